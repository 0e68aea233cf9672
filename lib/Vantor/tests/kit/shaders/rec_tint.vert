#version 450
// A position per vertex; the colour comes from the push constants.
layout(location = 0) in vec2 inPos;
layout(push_constant) uniform Push {
  vec4 tint;
} pc;
layout(location = 0) out vec4 outColor;
void main() {
  gl_Position = vec4(inPos, 0.0, 1.0);
  outColor    = pc.tint;
}

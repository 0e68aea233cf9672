#version 450
// A position per vertex and white; no push constants.
layout(location = 0) in vec2 inPos;
layout(location = 0) out vec4 outColor;
void main() {
  gl_Position = vec4(inPos, 0.0, 1.0);
  outColor    = vec4(1.0);
}

// glslc: --target-env=vulkan1.2
#version 460
// A pair of small integers as red and green byte values.
layout(location = 0) flat in uvec2 who;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(float(who.x) / 255.0, float(who.y) / 255.0, 0.0, 1.0);
}

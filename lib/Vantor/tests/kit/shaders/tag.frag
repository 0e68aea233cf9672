// glslc: --target-env=vulkan1.2
#version 460
// Shows a vec4 varying and a uint one: red and green from the vec4, blue and alpha from the
// uint's low and second byte.
layout(location = 2) in vec4 tint;
layout(location = 3) flat in uint tag;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(tint.r, tint.g, float(tag & 0xFFu) / 255.0, float((tag >> 8) & 0xFFu) / 255.0);
}

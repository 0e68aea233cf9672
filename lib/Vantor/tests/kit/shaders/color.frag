// glslc: --target-env=vulkan1.2
#version 460
// The colour varying as it arrives.
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = color;
}

#version 450
layout(location = 0) out vec4 color;
layout(binding = 32) uniform sampler2D tooFar;

void main() {
  color = texture(tooFar, vec2(0.0));
}

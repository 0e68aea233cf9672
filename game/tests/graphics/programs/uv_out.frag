#version 450

// Writes the texture coordinate the full-screen triangle passes on.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(uv, 0.0, 1.0);
}

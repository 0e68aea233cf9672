#version 450

// The 2D painter's vertex: position already in device coordinates, texture coordinates, colour.
layout(location = 0) in vec3 inPos;
layout(location = 1) in vec2 inUV;
layout(location = 2) in vec4 inColor;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outUV;

void main() {
  outColor    = inColor;
  outUV       = inUV;
  gl_Position = vec4(inPos, 1.0);
}

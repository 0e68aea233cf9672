#version 450

// The textured program's vertex layout, so both draw from the same buffers; the coordinates are unused.
layout(location = 0) in vec3 inPos;
layout(location = 1) in vec2 inUV;
layout(location = 2) in vec4 inColor;

layout(location = 0) out vec4 outColor;

void main() {
  outColor    = inColor;
  gl_Position = vec4(inPos, 1.0);
}

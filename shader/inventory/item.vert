#version 450

// An item preview: the mesh's own vertices through the cell's matrix, unlit.
layout(push_constant, std430) uniform Push { mat4 viewProject; } push;

layout(location = 0) in vec3 inPos;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in uint inColor;

layout(location = 0) out vec2 uv;
// Not shaded, but passed on so that every attribute of the 36-byte vertex stays in the layout.
layout(location = 1) out vec3 normal;
layout(location = 2) flat out uint color;

void main() {
  uv          = inUv;
  normal      = inNormal;
  color       = inColor;
  gl_Position = push.viewProject * vec4(inPos, 1.0);
}

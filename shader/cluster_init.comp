#version 450

// Resets every command's indirect record before the views are culled: 192 vertices (one meshlet),
// no instance yet. The first vertex and instance words, set by the engine, stay.
layout(local_size_x = 32) in;

layout(push_constant, std430) uniform Push { uint meshShading; } push;

layout(std430, binding = 4) buffer Indirect { uint indirect[]; };

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if ((i + 1u) * 5u > uint(indirect.length()))
    return;
  indirect[i * 5u + 0u] = 192u;
  indirect[i * 5u + 1u] = 0u;
}

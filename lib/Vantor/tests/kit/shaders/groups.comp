// glslc: -g
#version 450
layout(local_size_x = 64) in;

// A fixed part of 16 bytes (the uint, padded to the array's alignment) and elements of 16 bytes.
layout(binding = 0) buffer Items {
  uint count;
  uvec4 items[];
} items;

void main() {
  if (gl_GlobalInvocationID.x < items.count)
    items.items[gl_GlobalInvocationID.x] += uvec4(gl_NumWorkGroups.x);
}

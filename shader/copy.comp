#version 450

// Copies a buffer word by word; the destination's length bounds the copy, so a source longer than
// the destination is cut, never written past.
layout(local_size_x = 64) in;

layout(std430, binding = 0) writeonly buffer Dst { uint dst[]; };
layout(std430, binding = 1) readonly buffer Src { uint src[]; };

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i < uint(dst.length()))
    dst[i] = src[i];
}

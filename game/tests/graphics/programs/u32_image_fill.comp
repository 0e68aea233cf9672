#version 450

// Fills an R32U storage image row by row from a buffer of the same number of words.
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, r32ui) uniform uimage2D dst;
layout(binding = 1, std430) readonly buffer Src { uint words[]; };

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(dst);
  if (at.x >= size.x || at.y >= size.y)
    return;
  imageStore(dst, at, uvec4(words[at.y * size.x + at.x]));
}

#version 450

// Fills the destination image from the source; a destination larger than the source repeats it.
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, rgba8) uniform writeonly image2D dst;
layout(binding = 1) uniform sampler2D src;

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(dst);
  if (at.x >= size.x || at.y >= size.y)
    return;
  const ivec2 srcSize = textureSize(src, 0);
  imageStore(dst, at, texelFetch(src, at % srcSize, 0));
}

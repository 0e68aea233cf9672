#version 450
// Reads every texel of an image through a sampler, in row order.
layout(local_size_x = 4, local_size_y = 4) in;
layout(binding = 0) uniform sampler2D source;
layout(binding = 1, std430) writeonly buffer Texels { vec4 texel[]; } dst;

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = textureSize(source, 0);
  if (at.x >= size.x || at.y >= size.y) return;
  dst.texel[at.y * size.x + at.x] = texelFetch(source, at, 0);
}

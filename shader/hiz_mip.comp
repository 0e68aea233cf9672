#version 450

// Every level of the depth pyramid above the first in one dispatch. Each invocation starts on a
// texel of level 1; of the four invocations that finish a 2 x 2 group, the last one (counted in a
// 3-bit field per level of the group's counter word) goes on to the group's texel one level up, so
// a level is only read once all of it below that texel is written. The last of a group clears its
// field again: the counters are zero after every build.
layout(local_size_x = 8, local_size_y = 8) in;

layout(push_constant, std430) uniform Push { uint mipCount; } push;

layout(binding = 0, r32ui) uniform coherent uimage2D counters;
layout(binding = 1, r16) uniform coherent image2D mip0;
layout(binding = 2, r16) uniform coherent image2D mip1;
layout(binding = 3, r16) uniform coherent image2D mip2;
layout(binding = 4, r16) uniform coherent image2D mip3;
layout(binding = 5, r16) uniform coherent image2D mip4;
layout(binding = 6, r16) uniform coherent image2D mip5;
layout(binding = 7, r16) uniform coherent image2D mip6;
layout(binding = 8, r16) uniform coherent image2D mip7;

// The last of the four invocations of a 2 x 2 group goes on, with the group's texel one level up.
bool advance(const uint l, const ivec2 size, inout ivec2 p) {
  const ivec2 g     = p / 2;
  const uint shift  = 3u * (l - 1u);
  const ivec2 inLvl = min(size - g * 2, ivec2(2));
  const uint group  = uint(inLvl.x * inLvl.y);
  const uint old    = imageAtomicAdd(counters, g, 1u << shift);
  if (((old >> shift) & 7u) + 1u != group)
    return false;
  imageAtomicAnd(counters, g, ~(7u << shift));
  p = g;
  return true;
}

// Level L from the level below it; clamped reads keep the edge of an odd level.
#define STEP(L, BELOW, CUR)                                                    \
  {                                                                            \
    const ivec2 size = imageSize(CUR);                                         \
    if (p.x >= size.x || p.y >= size.y)                                        \
      return;                                                                  \
    const ivec2 edge = imageSize(BELOW) - 1;                                   \
    float z          = 0.0;                                                    \
    for (int i = 0; i < 4; ++i)                                                \
      z = max(z, imageLoad(BELOW, min(p * 2 + ivec2(i & 1, i >> 1), edge)).x); \
    imageStore(CUR, p, vec4(z));                                               \
    memoryBarrierImage();                                                      \
    if (L >= last || !advance(L, size, p))                                     \
      return;                                                                  \
  }

void main() {
  ivec2 p         = ivec2(gl_GlobalInvocationID.xy);
  const uint last = min(push.mipCount, 8u) - 1u;
  if (last < 1u)
    return;
  STEP(1u, mip0, mip1)
  STEP(2u, mip1, mip2)
  STEP(3u, mip2, mip3)
  STEP(4u, mip3, mip4)
  STEP(5u, mip4, mip5)
  STEP(6u, mip5, mip6)
  STEP(7u, mip6, mip7)
}

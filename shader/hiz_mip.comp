#version 450

// The rest of the pyramid in one dispatch: every invocation reduces its 2 x 2 texels of the level
// below; the last of a group of four to finish goes on to the next level, so no level waits for a
// dispatch of its own. The counters keep a 3-bit field per level and are zero again at the end.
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

ivec2 levelSize(int l) {
  switch (l) {
    case 0: return imageSize(mip0);
    case 1: return imageSize(mip1);
    case 2: return imageSize(mip2);
    case 3: return imageSize(mip3);
    case 4: return imageSize(mip4);
    case 5: return imageSize(mip5);
    case 6: return imageSize(mip6);
  }
  return imageSize(mip7);
}

float load(int l, ivec2 p) {
  switch (l) {
    case 0: return imageLoad(mip0, p).x;
    case 1: return imageLoad(mip1, p).x;
    case 2: return imageLoad(mip2, p).x;
    case 3: return imageLoad(mip3, p).x;
    case 4: return imageLoad(mip4, p).x;
    case 5: return imageLoad(mip5, p).x;
    case 6: return imageLoad(mip6, p).x;
  }
  return imageLoad(mip7, p).x;
}

void store(int l, ivec2 p, float v) {
  switch (l) {
    case 1: imageStore(mip1, p, vec4(v)); break;
    case 2: imageStore(mip2, p, vec4(v)); break;
    case 3: imageStore(mip3, p, vec4(v)); break;
    case 4: imageStore(mip4, p, vec4(v)); break;
    case 5: imageStore(mip5, p, vec4(v)); break;
    case 6: imageStore(mip6, p, vec4(v)); break;
    case 7: imageStore(mip7, p, vec4(v)); break;
  }
}

void main() {
  ivec2 p        = ivec2(gl_GlobalInvocationID.xy);
  const int last = min(int(push.mipCount) - 1, 7);
  for (int level = 1; level <= last; ++level) {
    const ivec2 size = levelSize(level);
    if (p.x >= size.x || p.y >= size.y)
      return;
    const ivec2 below = levelSize(level - 1) - 1;
    float z = 0.0;
    for (int i = 0; i < 4; ++i)
      z = max(z, load(level - 1, min(p * 2 + ivec2(i & 1, i >> 1), below)));
    store(level, p, z);
    memoryBarrierImage();

    if (level == last)
      return;
    const ivec2 group = p / 2;
    const ivec2 first = group * 2;
    const int inside  = (min(first.x + 2, size.x) - first.x) * (min(first.y + 2, size.y) - first.y);
    const uint shift  = uint(3 * (level - 1));
    const uint old    = imageAtomicAdd(counters, group, 1u << shift);
    if (int((old >> shift) & 7u) + 1 != inside)
      return;
    // The last of its group: clear the field and go on with the group's texel.
    imageAtomicAnd(counters, group, ~(7u << shift));
    memoryBarrierImage();
    p = group;
  }
}

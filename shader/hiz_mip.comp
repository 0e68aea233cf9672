#version 450

// One level of the depth pyramid: every texel the farthest of its 2 x 2 texels of the level below
// (coordinates clamped to that level's last texel, so odd sizes keep their edge).
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, r16) uniform readonly image2D below;
layout(binding = 1, r16) uniform writeonly image2D level;

void main() {
  const ivec2 p    = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(level);
  if (p.x >= size.x || p.y >= size.y)
    return;
  const ivec2 last = imageSize(below) - 1;
  float z = 0.0;
  for (int i = 0; i < 4; ++i)
    z = max(z, imageLoad(below, min(p * 2 + ivec2(i & 1, i >> 1), last)).x);
  imageStore(level, p, vec4(z));
}

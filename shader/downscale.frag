#version 450

// Shrinks the source picture to the target: every target pixel is the plain average of the source
// texels of the rectangle it covers, so no texel is skipped or counted twice.
layout(push_constant) uniform Push {
  ivec2 dstSize;
} push;

layout(binding = 0) uniform sampler2D src;

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 srcSize = textureSize(src, 0);
  const ivec2 dst     = max(push.dstSize, ivec2(1));
  const ivec2 p       = ivec2(gl_FragCoord.xy);
  const ivec2 begin   = (p * srcSize) / dst;
  const ivec2 end     = max((p + 1) * srcSize / dst, begin + 1);

  vec4 sum = vec4(0);
  for (int y = begin.y; y < end.y; ++y)
    for (int x = begin.x; x < end.x; ++x) sum += texelFetch(src, ivec2(x, y), 0);
  const ivec2 n = end - begin;
  outColor      = sum / float(n.x * n.y);
}

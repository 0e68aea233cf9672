#version 450

// The point-light resolve without the tile lists: every pixel walks every visible light's
// triangle list, solid occluders only. No pass runs it; it is the reference the binned raster
// must match for opaque scenes.
#define POS_LIST_BINDING 4
#define OMNI_SOLID_ONLY
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 0, r11f_g11f_b10f) uniform writeonly image2D outputImageClr;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 5, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 6, std430) readonly buffer Visible { VisibleLights header; LightId list[]; } visible;
layout(binding = 7, rg32ui) uniform readonly uimage2D lightBins;

#include "rtsm/rtsm_omni_trace.glsl"

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(outputImageClr);
  if (any(greaterThanEqual(at, size)))
    return;
  const float z = texelFetch(depth, at, 0).r;
  vec3 sum = vec3(0);
  if (z < 1.0) {
    const vec3 n = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    const vec3 p = rayOrigin(scene, at, z, n, vec2(size));
    const uint count = min(visible.header.count, uint(visible.list.length()));
    for (uint k = 0u; k < count; ++k) {
      const uint        id  = visible.list[k].id;
      const LightSource l   = lights[id];
      const vec3        lp  = l.pos - push.originLwc;
      const vec3        toP = p - lp;
      const float       d   = length(toP);
      if (!(d < l.range) || !(d > 0.0))
        continue;
      const vec3 dir = toP / d;
      float power = max(0.0, -dot(dir, n)) * lightFalloff(d, l.range) * (1.0 / M_PI) * 0.25;
      const uvec2 bin = imageLoad(lightBins, ivec2(id, 0)).xy;
      const uint  prims = bin.x == NULL ? 0u : bin.y;
      for (uint t = 0u; t < prims && power > 0.0; ++t) {
        const RtsmTriangle tr = loadTriangle(pos.data[bin.x + t]);
        vec3 w;
        if (rayHitsTriangle(lp, dir, 0.0375 * l.range, d, tr.a, tr.b, tr.c, w) && (tr.flags & BK_SOLID) != 0u)
          power = 0.0;
      }
      sum += l.color * power;
    }
  }
  imageStore(outputImageClr, at, vec4(sum, 0));
}

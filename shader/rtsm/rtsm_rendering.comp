#version 450

// The sun mask without bins: every lit pixel tests every transformed meshlet's triangles, solid
// occluders only. No pass runs it; it is the reference the binned raster must match for opaque
// scenes.
#define POS_LIST_BINDING 5
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 0, r8) uniform image2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(outputImage);
  if (any(greaterThanEqual(at, size)))
    return;
  const float mask = imageLoad(outputImage, at).r;
  if (!(mask > 0.0))
    return;
  const float z  = texelFetch(depth, at, 0).r;
  const vec3  n  = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  const vec3  sp = (scene.viewVirtualShadowLwc * vec4(rayOrigin(scene, at, z, n, vec2(size)), 1.0)).xyz;
  const uint  meshlets = pos.data[0];
  for (uint m = 0u; m < meshlets; ++m) {
    const uint p = pos.data[1u + m];
    const vec4 r = meshletBounds(p);
    if (sp.x < r.x || sp.x > r.z || sp.y < r.y || sp.y > r.w || meshletDepth(p) < sp.z)
      continue;
    for (uint t = 0u; t < meshletPrimCount(p); ++t) {
      const RtsmTriangle tr = loadTriangle((p << 8) | t);
      if ((tr.flags & BK_SOLID) == 0u)
        continue;
      const vec3 w = barycentric(tr.a.xy, tr.b.xy, tr.c.xy, sp.xy);
      if (all(greaterThanEqual(w, vec3(0))) && dot(w, vec3(tr.a.z, tr.b.z, tr.c.z)) > sp.z) {
        imageStore(outputImage, at, vec4(0));
        return;
      }
    }
  }
}

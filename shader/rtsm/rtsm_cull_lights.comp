#version 450

// Point lights inside the main view and not hidden behind the depth pyramid join the visible
// list with the lower corner of their screen rectangle.
#define POS_LIST_BINDING 6
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 64) in;

layout(push_constant, std430) uniform Push {
  float znear;
  uint  lightCount;
} push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 2, std430) buffer Visible { VisibleLights header; LightId list[]; } visible;
layout(binding = 3, std430) readonly buffer VisList { RtsmHeader header; uvec2 pairs[]; } vis;
layout(binding = 4) uniform sampler2D hiZ;
layout(binding = 5, std430) readonly buffer Clusters { Cluster clusters[]; };

void main() {
  const uint id = gl_GlobalInvocationID.x;
  if (id >= push.lightCount || id >= uint(lights.length()))
    return;
  const LightSource l = lights[id];
  if (!(l.range > 0.0))
    return;
  for (int i = 0; i < 6; ++i)
    if (dot(vec4(l.pos, 1.0), scene.frustrum[i]) <= -l.range)
      return;

  const vec2 res = vec2(scene.screenRes);
  const vec3 c   = (scene.view * vec4(l.pos, 1.0)).xyz;
  vec4 rect = vec4(0, 0, 1, 1);
  const vec3  toCam   = normalize(scene.camPos - l.pos);
  const vec4  nearest = scene.viewProject * vec4(l.pos + toCam * l.range, 1.0);
  const bool  reachesNear = distance(scene.camPos, l.pos) <= l.range + push.znear || nearest.w <= push.znear;
  if (!reachesNear) {
    const vec3 corners[2] = vec3[](l.pos - l.range, l.pos + l.range);
    vec2 lo = vec2(1), hi = vec2(0);
    for (int k = 0; k < 8; ++k) {
      const vec3 p = vec3(corners[k & 1].x, corners[(k >> 1) & 1].y, corners[(k >> 2) & 1].z);
      const vec4 q = scene.viewProject * vec4(p, 1.0);
      const vec2 s = q.xy / max(q.w, push.znear) * 0.5 + 0.5;
      lo = min(lo, s);
      hi = max(hi, s);
    }
    rect = clamp(vec4(lo, hi), vec4(0), vec4(1));
    // The pyramid keeps the farthest depth of an area: a light whose nearest point lies behind
    // it over its whole rectangle is hidden.
    const ivec2 hs    = textureSize(hiZ, 0);
    const vec2  span  = (rect.zw - rect.xy) * vec2(hs);
    const int   mips  = textureQueryLevels(hiZ);
    const int   mip   = clamp(int(ceil(log2(max(max(span.x, span.y), 1.0)))), 0, mips - 1);
    const ivec2 ms    = textureSize(hiZ, mip);
    const ivec2 a     = clamp(ivec2(rect.xy * vec2(ms)), ivec2(0), ms - 1);
    const ivec2 b     = clamp(ivec2(rect.zw * vec2(ms)), ivec2(0), ms - 1);
    float far_ = 0.0;
    for (int y = a.y; y <= b.y && y <= a.y + 1; ++y)
      for (int x = a.x; x <= b.x && x <= a.x + 1; ++x)
        far_ = max(far_, texelFetch(hiZ, ivec2(x, y), mip).r);
    if (packHiZ(nearest.z / nearest.w) > far_ && b.x - a.x <= 1 && b.y - a.y <= 1)
      return;
  }
  const uvec2 low = uvec2(clamp(rect.xy * res, vec2(0), res));
  const uint  at  = atomicAdd(visible.header.count, 1u);
  if (at < uint(visible.list.length()))
    visible.list[at] = LightId(id, packU16x2(low), 0xFFFFFFFFu, 0u);
}

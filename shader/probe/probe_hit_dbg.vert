#version 450

// Debug view of the probes' ray hits: a small square at each stored hit (instanced per probe, 256
// samples of six vertices each).
#include "common.glsl"
#include "scene.glsl"
#include "probe/probe_common.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D probesGBuffDiff;
layout(binding = 2) uniform sampler2D probesGBuffRayT;
layout(binding = 3, std430) readonly buffer Probes {
  ProbesHeader header;
  Probe probe[];
};

layout(location = 0) out vec3 albedo;

const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));

void main() {
  const uint p = uint(gl_InstanceIndex);
  const uint s = uint(gl_VertexIndex) / 6u;
  if(p >= header.count || s >= probeRays || (probe[p].bits & TRACED_BIT) == 0u) {
    gl_Position = vec4(0, 0, -1, 1);
    return;
  }
  const ivec2 at = probeSampleTexel(p, s);
  const vec4  d  = texelFetch(probesGBuffDiff, at, 0);
  const float t  = texelFetch(probesGBuffRayT, at, 0).r * probeRayDistance;
  albedo = d.rgb;
  vec4 pos = scene.viewProject * vec4(probe[p].pos + probeRayDirection(s, probeRays) * t, 1.0);
  pos.xy += corners[gl_VertexIndex % 6] * 0.003 * pos.w;
  gl_Position = pos;
}

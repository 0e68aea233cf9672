#version 450

// The ambient light of a pixel from the probes around it: the eight corners of its grid cell that
// lie in front of its surface, each weighed by how squarely it faces them and by distance; the sky
// probe when none is traced. Added to the scene like the plain ambient pass.
#include "common.glsl"
#include "scene.glsl"
#include "lighting/tonemapping.glsl"
#include "probe/probe_common.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  probesLighting;
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
layout(binding = 5) uniform sampler2D  ssao;
layout(binding = 6, std430) readonly buffer HashTable { uint hashTable[]; };
layout(binding = 7, std430) readonly buffer Probes {
  ProbesHeader header;
  Probe probe[];
};

layout(location = 0) out vec4 outColor;

vec3 unproject(vec2 pix, float z) {
  const vec2 ndc = pix * scene.screenResInv * 2.0 - 1.0;
  const vec4 p   = scene.viewProjectInv * vec4(ndc, z, 1.0);
  return p.xyz / p.w;
}

vec3 probeValue(uint id, vec3 n) {
  vec3 ret = vec3(0);
  for(uint axis = 0u; axis < 3u; ++axis) {
    const uint side = n[axis] >= 0.0 ? 1u : 0u;
    ret += texelFetch(probesLighting, probeLightingTexel(id, axis, side), 0).rgb * (n[axis] * n[axis]);
  }
  return ret;
}

bool findProbe(vec3 corner, out uint id) {
  id = hashTable[probeGridHash(probeGridPos(corner)) % uint(hashTable.length())];
  for(uint i = 0u; i < probeMaxChain; ++i) {
    if(id >= header.count || id >= uint(probe.length()))
      return false;
    if((probe[id].bits & TRACED_BIT) != 0u && isSameProbe(probe[id].pos, corner))
      return true;
    id = probe[id].pNext;
  }
  return false;
}

void main() {
  const ivec2 at   = ivec2(gl_FragCoord.xy);
  const float z    = texelFetch(depth, at, 0).r;
  const vec4  diff = texelFetch(gbufDiffuse, at, 0);
  const vec3  n    = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  const vec3  pos  = unproject(vec2(at) + 0.5, z);
  const float d    = distance(unproject(vec2(at) + vec2(-0.5, 0.5), z), unproject(vec2(at) + vec2(1.5, 0.5), z));
  const int   level = probeLevel(d, scene.probeGridBias);
  const float step  = probeStep(level);
  const ivec3 cell  = ivec3(floor((pos + n * probeCageBias) / step));

  vec3  sum  = vec3(0);
  float wsum = 0.0;
  for(int i = 0; i < 8; ++i) {
    const vec3 corner = vec3(cell + ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1)) * step;
    const vec3 toC    = corner - pos;
    if(dot(toC, n) <= 0.0)
      continue;
    uint id;
    if(!findProbe(corner, id))
      continue;
    const float d2 = dot(toC, toC);
    float w = max(0.01, dot(normalize(toC), n)) / (d2 + 0.00001);
    if((probe[id].bits & BAD_BIT) != 0u)
      w *= 0.00001;
    sum += probeValue(id, n) * w;
    wsum += w;
  }
  // No weight at all (up to the smallest denormal): the sky probe.
  const vec3 gi = wsum > uintBitsToFloat(8u) ? sum / wsum : probeValue(0u, n);
  const vec3 ambient = gi + (n.y * 0.25 + 0.75) * vec3(0.3, 0.26, 1.0) * 0.36 * Fd_Lambert;
  const float ao     = texelFetch(ssao, at, 0).r;
  outColor = vec4(ambient * textureAlbedo(diff.rgb) * ao * scene.exposure, 1.0);
}

#version 450

// The screen asks for probes: every geometry pixel wants the eight corners of the grid cell around
// it. VOTE marks the probes that exist (REUSE_BIT) and lets the pixels vote for the missing ones
// (the lowest pixel index wins a corner); ALLOC, after the prune, makes the winners' probes.
#include "common.glsl"
#include "scene.glsl"
#include "probe/probe_common.glsl"

layout(local_size_x = 16, local_size_y = 8) in;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 4, std430) buffer VoteTable { uint voteTable[]; };
layout(binding = 5, std430) buffer HashTable { uint hashTable[]; };
layout(binding = 6, std430) buffer Probes {
  ProbesHeader header;
  Probe probe[];
};
layout(binding = 7, std430) buffer FreeList {
  int  cursor;
  uint list[];
} freeList;

shared uint  leader;
shared ivec4 leaderCell;

vec3 unproject(vec2 pix, float z) {
  const vec2 ndc = pix * scene.screenResInv * 2.0 - 1.0;
  const vec4 p   = scene.viewProjectInv * vec4(ndc, z, 1.0);
  return p.xyz / p.w;
}

// Whether a traced probe already sits at the corner; its chain is walked for at most 8 steps.
bool findProbe(uint h, vec3 corner, out uint id) {
  id = hashTable[h];
  for(uint i = 0u; i < probeMaxChain; ++i) {
    if(id >= header.count || id >= uint(probe.length()))
      return false;
    if((probe[id].bits & TRACED_BIT) != 0u && isSameProbe(probe[id].pos, corner))
      return true;
    id = probe[id].pNext;
  }
  return false;
}

void processCorner(vec3 corner, int level, vec3 pos, vec3 n, uint pixel) {
  if(n != vec3(0) && dot(corner - pos, n) < -0.1)
    return;
  const ivec3 g = probeGridPos(corner);
  const uint  h = probeGridHash(g) % uint(hashTable.length());
#if defined(VOTE)
  uint id;
  if(findProbe(h, corner, id)) {
    atomicOr(probe[id].bits, REUSE_BIT);
    return;
  }
  atomicMin(voteTable[h], pixel);
#elif defined(ALLOC)
  if(voteTable[h] != pixel)
    return;
  voteTable[h] = 0xFFFFFFFFu;
  uint id;
  const int at = atomicAdd(freeList.cursor, -1) - 1;
  if(at >= 0 && at < freeList.list.length())
    id = freeList.list[at];
  else
    id = atomicAdd(header.count, 1u);
  // Beyond the capacity the probe is not made this frame.
  if(id >= uint(probe.length()))
    return;
  probe[id].pos    = corner;
  probe[id].pNext  = NULL_PROBE;
  probe[id].normal = n;
  probe[id].bits   = 0u;
#endif
}

void main() {
  const ivec2 size  = textureSize(depth, 0);
  const ivec2 at    = ivec2(gl_GlobalInvocationID.xy);
  const bool  inside = all(lessThan(at, size));
  const float z      = inside ? texelFetch(depth, at, 0).r : 1.0;
  const bool  valid  = inside && z < SKY_DEPTH;

  if(gl_LocalInvocationIndex == 0u)
    leader = 0xFFFFFFFFu;
  barrier();
  if(valid)
    atomicMin(leader, gl_LocalInvocationIndex);

  vec3  pos   = vec3(0);
  vec3  n     = vec3(0);
  ivec3 cell  = ivec3(0);
  int   level = 0;
  if(valid) {
    n   = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    pos = unproject(vec2(at) + 0.5, z);
    const float d = distance(unproject(vec2(at) + vec2(-0.5, 0.5), z), unproject(vec2(at) + vec2(1.5, 0.5), z));
    level = probeLevel(d, scene.probeGridBias);
    cell  = ivec3(floor((pos + n * probeCageBias) / probeStep(level)));
  }
  barrier();
  if(valid && gl_LocalInvocationIndex == leader)
    leaderCell = ivec4(cell, level);
  barrier();
  if(!valid)
    return;

  // Pixels in the leader's cell are served by the leader, which asks for the whole cell.
  const bool sameAsLeader = ivec4(cell, level) == leaderCell;
  if(sameAsLeader && gl_LocalInvocationIndex != leader)
    return;
  if(gl_LocalInvocationIndex == leader)
    n = vec3(0);

  const uint  pixel = uint(at.y) * uint(size.x) + uint(at.x);
  const float step  = probeStep(level);
  for(int i = 0; i < 8; ++i) {
    const ivec3 c = cell + ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    processCorner(vec3(c) * step, level, pos, n, pixel);
  }
}

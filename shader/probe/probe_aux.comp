#version 450

// The probe buffers' housekeeping, one program per define: INIT (the first frame), CLEAR (the
// vote table and the frame's counters), CLEAR_HASH, MAKE_HASH (the chains of the traced probes)
// and PRUNE (free every probe that no pixel asked for this frame).
#include "probe/probe_common.glsl"

layout(local_size_x = 64) in;

layout(binding = 0, std430) buffer VoteTable { uint voteTable[]; };
layout(binding = 1, std430) buffer HashTable { uint hashTable[]; };
layout(binding = 2, std430) buffer Probes {
  ProbesHeader header;
  Probe probe[];
};
layout(binding = 3, std430) buffer FreeList {
  int  cursor;
  uint list[];
} freeList;

void main() {
  const uint i = gl_GlobalInvocationID.x;
#if defined(INIT)
  if(i == 0u) {
    probe[0].pos    = vec3(0);
    probe[0].pNext  = NULL_PROBE;
    probe[0].normal = vec3(0, 1, 0);
    probe[0].bits   = 0u;
    header.count       = 1u;
    header.iterator    = 0u;
    header.iterator2   = 0u;
    header.tracedCount = 0u;
    freeList.cursor    = 0;
  }
#elif defined(CLEAR)
  if(i < uint(voteTable.length()))
    voteTable[i] = 0xFFFFFFFFu;
  if(i == 0u) {
    header.count       = min(header.count, uint(probe.length()));
    header.iterator    = 0u;
    header.iterator2   = 0u;
    header.tracedCount = 0u;
    freeList.cursor    = 0;
  }
#elif defined(CLEAR_HASH)
  if(i < uint(hashTable.length()))
    hashTable[i] = 0xFFFFFFFFu;
#elif defined(MAKE_HASH)
  if(i == 0u || i >= header.count || i >= uint(probe.length()))
    return;
  const uint bits = probe[i].bits;
  if((bits & TRACED_BIT) == 0u || (bits & UNUSED_BIT) != 0u)
    return;
  const uint h    = probeGridHash(probeGridPos(probe[i].pos)) % uint(hashTable.length());
  probe[i].pNext  = atomicExchange(hashTable[h], i);
#elif defined(PRUNE)
  if(i == 0u || i >= header.count || i >= uint(probe.length()))
    return;
  probe[i].pNext = NULL_PROBE;
  const uint bits = probe[i].bits;
  if((bits & REUSE_BIT) != 0u) {
    probe[i].bits = bits & ~(REUSE_BIT | UNUSED_BIT);
    return;
  }
  probe[i].bits = bits | UNUSED_BIT;
  const int at  = atomicAdd(freeList.cursor, 1);
  if(at >= 0 && at < freeList.list.length())
    freeList.list[at] = i;
#endif
}

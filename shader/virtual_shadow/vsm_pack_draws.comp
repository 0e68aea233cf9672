#version 450

#extension GL_GOOGLE_include_directive : enable

#include "drawing.glsl"
#include "virtual_shadow/vsm_common.glsl"

// The collected page tasks sorted by draw command. PASS0 (one group): each command's range starts
// at the sum of the counts before it, and its count returns to 0. PASS1 (one task per
// invocation): every task is appended to its command's range, the bucket id alone in its third
// word.
layout(local_size_x = 128) in;

layout(binding = 1, std430) readonly buffer Tasks { uvec4 tasks[]; };
layout(binding = 2, std430) writeonly buffer Payload { uvec4 payload[]; };
layout(binding = 3, std430) buffer Indirect { uint indirect[]; };
layout(binding = 4, std430) buffer Pages { VsmHeader header; uint pageList[]; };
#if defined(PASS0)
layout(binding = 5, std430) writeonly buffer Dispatch { uint dispatch[]; };
shared uint sums[128];
#endif

void main() {
#if defined(PASS0)
  const uint n     = uint(indirect.length()) / INDIRECT_WORDS;
  const uint tid   = gl_LocalInvocationIndex;
  const uint per   = (n + 127u) / 128u;
  const uint first = tid * per;
  uint local = 0;
  for(uint c = first; c < min(first + per, n); ++c)
    local += indirect[c * INDIRECT_WORDS + 1u];
  sums[tid] = local;
  barrier();
  if(tid == 0u) {
    uint acc = 0;
    for(uint k = 0; k < 128u; ++k) {
      const uint v = sums[k];
      sums[k]      = acc;
      acc += v;
    }
    const uint tasks = min(header.meshletCount, uint(VSM_MAX_TASKS));
    if(dispatch.length() >= 3) {
      dispatch[0] = (tasks + 127u) / 128u;
      dispatch[1] = 1u;
      dispatch[2] = 1u;
    }
  }
  barrier();
  uint at = sums[tid];
  for(uint c = first; c < min(first + per, n); ++c) {
    const uint cnt = indirect[c * INDIRECT_WORDS + 1u];
    indirect[c * INDIRECT_WORDS + 4u] = at;
    indirect[c * INDIRECT_WORDS + 1u] = 0u;
    at += cnt;
  }
#else
  const uint i = gl_GlobalInvocationID.x;
  if(i >= min(header.meshletCount, uint(VSM_MAX_TASKS)) || i >= uint(tasks.length()))
    return;
  const uvec4 t  = tasks[i];
  const uint cmd = t.z & 0xFFFFu;
  if((cmd + 1u) * INDIRECT_WORDS > uint(indirect.length()))
    return;
  const uint at = indirect[cmd * INDIRECT_WORDS + 4u] + atomicAdd(indirect[cmd * INDIRECT_WORDS + 1u], 1u);
  if(at < uint(payload.length()))
    payload[at] = uvec4(t.x, t.y, t.z >> 16, t.w);
#endif
}

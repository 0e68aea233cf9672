#version 450

// One vote per work group of 64: word 2g of the result holds workgroupAny over the group's input
// words, word 2g + 1 workgroupAll; each vote is taken twice in a row, as loops do.
#include "scalar_ops.glsl"

layout(local_size_x = 64) in;

layout(std430, binding = 0) readonly buffer Input {
  uint votes[];
};
layout(std430, binding = 1) writeonly buffer Results {
  uint results[];
};

void main() {
  const bool v = votes[gl_GlobalInvocationID.x] != 0u;
  bool any = workgroupAny(v);
  any      = workgroupAny(v) && any;
  bool all = workgroupAll(v);
  all      = workgroupAll(v) && all;
  if (gl_LocalInvocationIndex == 0u) {
    results[gl_WorkGroupID.x * 2u]      = any ? 1u : 0u;
    results[gl_WorkGroupID.x * 2u + 1u] = all ? 1u : 0u;
  }
}

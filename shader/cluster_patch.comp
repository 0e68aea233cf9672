#version 450

// Scatters changed cluster records: entry i of the source goes to record indices[i] of the table.
layout(local_size_x = 64) in;

struct Cluster {
  vec4 sphere;
  uint bucketId_commandId;
  uint firstMeshlet;
  uint meshletCount;
  uint instanceId;
};

layout(push_constant, std430) uniform Push { uint count; } push;

layout(std430, binding = 0) buffer Dst { Cluster clusters[]; };
layout(std430, binding = 1) readonly buffer Src { Cluster records[]; };
layout(std430, binding = 2) readonly buffer Idx { uint indices[]; };

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i >= push.count)
    return;
  const uint dst = indices[i];
  // An index past the table (it never shrinks, but the two may disagree after a failed upload)
  // is dropped instead of written outside it.
  if (dst >= uint(clusters.length()))
    return;
  clusters[dst] = records[i];
}

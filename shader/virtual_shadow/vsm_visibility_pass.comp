#version 450

#extension GL_GOOGLE_include_directive : enable

#include "drawing.glsl"
#include "scene.glsl"
#include "virtual_shadow/vsm_common.glsl"
#include "virtual_shadow/vsm_lights.glsl"

// Which clusters each page draws: row y < 16 of the dispatch tests the clusters against the sun
// pages of level y, row 16 against the point-light pages. A taken cluster writes one task per
// meshlet and counts them into its draw command; the packing passes sort the tasks by command.
layout(local_size_x = 1024) in;

layout(push_constant, std430) uniform Push { uint meshletCount; } push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, std430) writeonly buffer Tasks { uvec4 tasks[]; };
layout(binding = 2, std430) readonly buffer Heap { uint heap[]; };
layout(binding = 3, std430) readonly buffer Buckets { Bucket bucket[]; };
layout(binding = 4, std430) buffer Indirect { uint indirect[]; };
layout(binding = 5, std430) readonly buffer Clusters { Cluster clusters[]; };
layout(binding = 6, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 7, r32ui) uniform readonly uimage3D pageHiZ;
layout(binding = 8, std430) buffer Pages { VsmHeader header; uint pageList[]; };

shared uint pages[VSM_ALLOC_LIMIT];
shared uint pageIds[VSM_ALLOC_LIMIT];
shared uint pageNum;

bool frustumTest(const vec3 c, const float r) {
  for(int i = 0; i < 6; ++i)
    if(dot(vec4(c, 1.0), scene.frustrum[i]) <= -r)
      return false;
  return true;
}

// Reserves and writes the tasks of a cluster for a page; false when the frame's tasks run out.
bool takeCluster(const Cluster cl, uint pageId) {
  // Reserved only while it fits, so the counter never runs past the tasks actually written.
  const uint limit = min(uint(VSM_MAX_TASKS), uint(tasks.length()));
  uint at = header.meshletCount;
  while(true) {
    if(at + cl.meshletCount > limit)
      return false;
    const uint seen = atomicCompSwap(header.meshletCount, at, at + cl.meshletCount);
    if(seen == at)
      break;
    at = seen;
  }
  for(uint k = 0; k < cl.meshletCount; ++k)
    tasks[at + k] = uvec4(cl.instanceId, cl.firstMeshlet + k, cl.bucketId_commandId, pageId);
  const uint cmd = cl.bucketId_commandId & 0xFFFFu;
  if((cmd + 1u) * INDIRECT_WORDS <= uint(indirect.length()))
    atomicAdd(indirect[cmd * INDIRECT_WORDS + 1u], cl.meshletCount);
  return true;
}

// Whether some marked receiver under the rectangle (in cells of the level) lies at or in front of
// the cluster's far depth.
bool depthTest(vec4 rect, ivec2 cell, ivec2 size, int mip, float farDepth) {
  const ivec2 lo = max(ivec2(floor(rect.xy)), cell);
  const ivec2 hi = min(ivec2(ceil(rect.zw)) - 1, cell + size - 1);
  for(int y = lo.y; y <= hi.y; ++y)
    for(int x = lo.x; x <= hi.x; ++x) {
      if(x < 0 || y < 0 || x >= VSM_PAGE_TBL_SIZE || y >= VSM_PAGE_TBL_SIZE)
        continue;
      const uint key = imageLoad(pageHiZ, ivec3(x, y, mip)).r;
      if(key != 0xFFFFFFFFu && uintBitsToFloat(key) <= farDepth)
        return true;
    }
  return false;
}

void main() {
  const uint row   = gl_GlobalInvocationID.y;
  const uint i     = gl_GlobalInvocationID.x;
  const bool omni  = row == uint(VSM_PAGE_MIPS);
  if(gl_LocalInvocationIndex == 0u)
    pageNum = 0u;
  barrier();
  const uint listed = min(header.pageCount, uint(VSM_MAX_PAGES));
  for(uint k = gl_LocalInvocationIndex; k < listed; k += gl_WorkGroupSize.x) {
    const uint e = pageList[k];
    if(vsmPageSize(e).x == 0 || vsmPageIsOmni(e) != omni || (!omni && vsmPageMip(e) != int(row)))
      continue;
    const uint at = atomicAdd(pageNum, 1u);
    if(at < uint(VSM_ALLOC_LIMIT)) {
      pages[at]   = e;
      pageIds[at] = k;
    }
  }
  barrier();
  if(i >= push.meshletCount || i >= uint(clusters.length()))
    return;
  const Cluster cl = clusters[i];
  if(cl.sphere.w <= 0.0)
    return;
  if(row == 0u && frustumTest(cl.sphere.xyz, cl.sphere.w))
    atomicAdd(header.counterV, cl.meshletCount);
  const uint count = min(pageNum, uint(VSM_ALLOC_LIMIT));

  if(!omni) {
    const int   mip = int(row);
    const vec4  c   = scene.viewVirtualShadow * vec4(cl.sphere.xyz, 1.0);
    const float r   = cl.sphere.w;
    const vec2  dz  = vec2(c.z - r / 51200.0, c.z + r / 51200.0);
    if(dz.y < 0.0 || dz.x > 1.0)
      return;
    const vec2 lo   = vsmPageCoord(c.xy - vec2(r / 1024.0), mip);
    const vec2 hi   = vsmPageCoord(c.xy + vec2(r / 1024.0), mip);
    const vec2 span = (hi - lo) * float(VSM_PAGE_SIZE);
    if(span.x < 32.0 || span.y < 32.0)
      return;
    for(uint k = 0; k < count; ++k) {
      const ivec2 cell = vsmPageCell(pages[k]);
      const ivec2 sz   = vsmPageSize(pages[k]);
      if(hi.x <= float(cell.x) || hi.y <= float(cell.y) || lo.x >= float(cell.x + sz.x) || lo.y >= float(cell.y + sz.y))
        continue;
      if(!depthTest(vec4(lo, hi), cell, sz, mip, dz.y))
        continue;
      if(!takeCluster(cl, pageIds[k]))
        return;
    }
    return;
  }

  const float r = cl.sphere.w * 1.41421356;
  for(uint k = 0; k < count; ++k) {
    const uint lf = vsmPageLightFace(pages[k]);
    if(lf / 6u >= uint(lights.length()))
      continue;
    const LightSource l = lights[lf / 6u];
    const vec3 d        = cl.sphere.xyz - l.pos;
    if(length(d) > l.range + cl.sphere.w)
      continue;
    const vec3 f = vsmOmniFaceSpace(d, int(lf % 6u));
    if(-f.y + f.z < -r || f.y + f.z < -r || -f.x + f.z < -r || f.x + f.z < -r)
      continue;
    if(!takeCluster(cl, pageIds[k]))
      return;
  }
}

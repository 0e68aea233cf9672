#version 450

#extension GL_GOOGLE_include_directive : enable

#include "virtual_shadow/vsm_common.glsl"

// The start of a frame's pages: empty tables, page depths at their far end, zero counters.
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, std430) buffer Pages { VsmHeader header; uint pageList[]; };
layout(binding = 1, r32ui) uniform writeonly uimage3D pageTbl;
layout(binding = 2, r32ui) uniform writeonly uimage3D pageHiZ;

void main() {
  const ivec3 at = ivec3(gl_GlobalInvocationID);
  if(any(greaterThanEqual(at, imageSize(pageTbl))))
    return;
  imageStore(pageTbl, at, uvec4(0));
  imageStore(pageHiZ, at, uvec4(0xFFFFFFFFu));

  if(at.x == 0 && at.y == 0) {
    header.pagePerMip[at.z] = 0;
    header.pageBbox[at.z]   = ivec4(255, 255, 0, 0);
  }
  if(at == ivec3(0)) {
    header.pageCount     = 0;
    header.meshletCount  = 0;
    header.counterM      = 0;
    header.counterV      = 0;
    header.pageOmniCount = 0;
  }
}

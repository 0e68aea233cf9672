#version 450

#extension GL_GOOGLE_include_directive : enable

#include "virtual_shadow/vsm_common.glsl"

// Orders the listed pages by area, largest first, keeping list order among equals. Each entry's
// place is the number of entries that go before it. Built beside the listing; no pass runs it.
layout(local_size_x = 1024) in;

layout(binding = 0, std430) buffer Pages { VsmHeader header; uint pageList[]; };

shared uint entries[VSM_MAX_PAGES];

uint area(uint e) {
  const ivec2 s = vsmPageSize(e);
  return uint(s.x * s.y);
}

void main() {
  const uint count = min(header.pageCount, uint(VSM_MAX_PAGES));
  for(uint k = gl_LocalInvocationIndex; k < count; k += 1024u)
    entries[k] = pageList[k];
  barrier();
  for(uint k = gl_LocalInvocationIndex; k < count; k += 1024u) {
    const uint a = area(entries[k]);
    uint place   = 0;
    for(uint j = 0; j < count; ++j) {
      const uint b = area(entries[j]);
      if(b > a || (b == a && j < k))
        ++place;
    }
    pageList[place] = entries[k];
  }
}

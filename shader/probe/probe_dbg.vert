#version 450

// Probe debug view: a small camera-facing square per probe (instanced, six vertices each).
#include "common.glsl"
#include "scene.glsl"
#include "probe/probe_common.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2, std430) readonly buffer Probes {
  ProbesHeader header;
  Probe probe[];
};

layout(location = 0) out vec2 local;
layout(location = 1) flat out uint probeId;

const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));

void main() {
  probeId = uint(gl_InstanceIndex);
  local   = corners[gl_VertexIndex % 6];
  if(probeId >= header.count || (probe[probeId].bits & UNUSED_BIT) != 0u) {
    gl_Position = vec4(0, 0, -1, 1);
    return;
  }
  vec4 p = scene.viewProject * vec4(probe[probeId].pos, 1.0);
  p.xy += local * 0.01 * p.w;
  gl_Position = p;
}

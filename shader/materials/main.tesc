#version 450

#extension GL_GOOGLE_include_directive : enable

// Landscape water: each triangle is split finer the larger it looks on screen.

#include "materials/materials_common.glsl"

layout(vertices = 3) out;

layout(location = 0) flat in uint bucketIdIn[];
layout(location = 1) in Varyings shInp[];
layout(location = 0) flat out uint bucketIdOut[];
layout(location = 1) out Varyings shOut[];

float cross2(vec2 a, vec2 b) {
  return a.x * b.y - a.y * b.x;
}

void main() {
  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
  bucketIdOut[gl_InvocationID]        = bucketIdIn[gl_InvocationID];
  shOut[gl_InvocationID]              = shInp[gl_InvocationID];

  if (gl_InvocationID == 0) {
    const vec2 p0 = gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w;
    const vec2 p1 = gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w;
    const vec2 p2 = gl_in[2].gl_Position.xy / gl_in[2].gl_Position.w;
    gl_TessLevelInner[0] = (abs(cross2(p1 - p0, p2 - p0)) + 0.5) * 16.0;
    // Outer level i is the edge opposite vertex i.
    gl_TessLevelOuter[0] = (length(p2 - p1) + 0.5) * 16.0 + 1.0;
    gl_TessLevelOuter[1] = (length(p0 - p2) + 0.5) * 16.0 + 1.0;
    gl_TessLevelOuter[2] = (length(p1 - p0) + 0.5) * 16.0 + 1.0;
  }
}

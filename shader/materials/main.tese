#version 450

#extension GL_GOOGLE_include_directive : enable

// Landscape water: the split points ride on the waves.

#include "materials/materials_common.glsl"
#include "water/gerstner_wave.glsl"

layout(triangles, fractional_odd_spacing, cw) in;

layout(location = 0) flat in uint bucketIdIn[];
layout(location = 1) in Varyings shInp[];
layout(location = 0) flat out uint bucketIdOut;
layout(location = 1) out Varyings shOut;

#define LERP(f) (shInp[0].f * gl_TessCoord.x + shInp[1].f * gl_TessCoord.y + shInp[2].f * gl_TessCoord.z)

void main() {
  const uint b = bucketIdIn[0];
  bucketIdOut  = b;
  vec4 clip    = gl_in[0].gl_Position * gl_TessCoord.x + gl_in[1].gl_Position * gl_TessCoord.y +
                 gl_in[2].gl_Position * gl_TessCoord.z;
#if defined(MAT_VARYINGS_UV)
  shOut.uv = LERP(uv);
#endif
#if defined(MAT_VARYINGS_COLOR)
  shOut.color = LERP(color);
#endif
  vec3 pos    = LERP(pos);
  vec3 normal = LERP(normal);
  if (bucket[b].waveMaxAmplitude > 0.0) {
#if defined(BINDLESS)
    const float amplitude = 10.0;
#else
    const float amplitude = max(10.0, bucket[0].waveMaxAmplitude * 0.5);
#endif
    const Wave w = wave(pos, 0.0, 10, amplitude, scene.tickCount32);
    pos += w.offset;
    clip += scene.viewProject * vec4(w.offset, 0.0);
    normal = w.normal;
  } else {
    normal = normalize(normal);
  }
  shOut.pos    = pos;
  shOut.normal = normal;
  gl_Position  = clip;
}

#version 450

#extension GL_GOOGLE_include_directive : enable

// The fog of the epipolar quality, which no setting selects: the sun light marched along the
// pixel's epipolar slice (see vsm_fog_trace) up to the pixel, the scene dimmed by the volume's
// transmittance.
#include "common.glsl"
#include "scene.glsl"
#include "epipolar/epipolar.glsl"

layout(binding = 1) uniform sampler3D fogLutMs;
layout(binding = 2) uniform sampler2D depth;
layout(binding = 3, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 4) uniform sampler2D fogDbg;
layout(binding = 5, std430) readonly buffer Epipoles { Epipole epipoles[]; };

layout(location = 0) out vec4 outColor;

float linearDepth(float d) {
  return scene.clipInfo.x / (d * scene.clipInfo.y + scene.clipInfo.z);
}

void main() {
  const vec2  screen = vec2(textureSize(depth, 0));
  const ivec2 at     = ivec2(gl_FragCoord.xy);
  const float z      = min(texelFetch(depth, at, 0).r, 0.9999);
  const vec2  sun    = epSunPoint(scene.viewProject, scene.sunDir, screen);
  const int   slice  = min(epSliceOf(vec2(at) + 0.5, sun, screen), epipoles.length() - 1);
  const Epipole e    = epipoles[slice];

  const vec2 ndc = (vec2(at) + 0.5) / screen * 2.0 - 1.0;
  const vec4 f4  = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  const vec4 s   = scene.viewVirtualShadowLwc * vec4(f4.xyz / f4.w, 1.0);
  const float u  = clamp((dot(s.xy - e.rayOrig, e.rayDir) - e.tMin) / (e.tMax - e.tMin), 0.0, 1.0);
  const vec3 lum = texelFetch(fogDbg, ivec2(min(int(u * float(EP_SAMPLES)), EP_SAMPLES - 1), slice), 0).rgb;

  const float frac = clamp((linearDepth(z) - linearDepth(0.0)) / (linearDepth(0.9999) - linearDepth(0.0)), 0.0, 1.0);
  const float tr   = textureLod(fogLutMs, vec3(vec2(at) / screen, frac), 0).a;
  outColor = vec4(lum * scene.exposure, 1.0 - tr);
}

#version 450

#extension GL_GOOGLE_include_directive : enable

#include "common.glsl"
#include "scene.glsl"
#include "epipolar/epipolar.glsl"

// The fog's sun-occlusion mask from the epipolar shadow samples: per pixel, 32 jittered samples
// along its view ray in virtual-shadow space, each looked up in the pixel's slice; bit i is set
// when sample i is lit.
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, r32ui) uniform writeonly uimage2D occlusionLut;
layout(binding = 1) uniform sampler2D epTrace;
layout(binding = 2, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 3, std430) readonly buffer Epipoles { Epipole epipoles[]; };
layout(binding = 4) uniform sampler2D depth;

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(occlusionLut);
  if(any(greaterThanEqual(at, size)))
    return;
  const vec2 screen = vec2(textureSize(depth, 0));
  const ivec2 dp    = min(ivec2((vec2(at) + 0.5) / vec2(size) * screen), ivec2(screen) - 1);
  const float z     = min(texelFetch(depth, dp, 0).r, 0.9999);
  const vec2  sun   = epSunPoint(scene.viewProject, scene.sunDir, screen);
  const int   slice = min(epSliceOf(vec2(dp) + 0.5, sun, screen), epipoles.length() - 1);
  const Epipole e   = epipoles[slice];

  const vec2 ndc = (vec2(dp) + 0.5) / screen * 2.0 - 1.0;
  const vec4 n4  = scene.viewProjectLwcInv * vec4(ndc, 0.0, 1.0);
  const vec4 f4  = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  const vec4 s0  = scene.viewVirtualShadowLwc * vec4(n4.xyz / n4.w, 1.0);
  const vec4 s1  = scene.viewVirtualShadowLwc * vec4(f4.xyz / f4.w, 1.0);
  const float noise = interleavedGradientNoise(vec2(at));

  uint bits = 0u;
  for(int i = 0; i < 32; ++i) {
    const float t  = (float(i) + 0.3) / 32.0 + noise / 32.0;
    const vec4  s  = mix(s0, s1, t);
    const float d  = dot(s.xy - e.rayOrig, e.rayDir);
    const float u  = clamp((d - e.tMin) / (e.tMax - e.tMin), 0.0, 1.0);
    const float st = texelFetch(epTrace, ivec2(min(int(u * float(EP_SAMPLES)), EP_SAMPLES - 1), slice), 0).r;
    if(st < s.z)
      bits |= 1u << uint(i);
  }
  imageStore(occlusionLut, at, uvec4(bits));
}

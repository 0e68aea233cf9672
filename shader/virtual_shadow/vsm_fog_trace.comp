#version 450

#extension GL_GOOGLE_include_directive : enable

#include "common.glsl"
#include "scene.glsl"
#include "epipolar/epipolar.glsl"

// A march of the scattered sun light along each epipolar slice: texel (i, slice) holds the light
// gathered from the slice's start to sample i, counting only the samples the epipolar shadow
// image leaves lit. For the epipolar fog quality, which no setting selects; no pass runs it.
layout(local_size_x = 128) in;

layout(binding = 0) uniform sampler2D epTrace;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2, std430) readonly buffer Epipoles { Epipole epipoles[]; };
layout(binding = 3, r11f_g11f_b10f) uniform writeonly image2D fogDbg;

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(fogDbg);
  if(any(greaterThanEqual(at, size)) || at.y >= epipoles.length())
    return;
  const Epipole e = epipoles[at.y];
  const float z   = min(e.dBegin, e.dEnd);
  const float dt  = (e.tMax - e.tMin) / float(EP_SAMPLES);
  float lit = 0.0;
  for(int i = 0; i <= at.x && i < EP_SAMPLES; ++i) {
    const float st = texelFetch(epTrace, ivec2(i, at.y), 0).r;
    if(st < z)
      lit += dt;
  }
  imageStore(fogDbg, at, vec4(scene.sunColor * lit * scene.GSunIntensity * 1e-3, 1.0));
}

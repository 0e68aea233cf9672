#version 450

// The tint of the water around a camera under the surface: the transmittance along the view ray
// multiplies the scene, and with SCATTERING the sun light scattered into the ray is added.
#include "common.glsl"
#include "scene.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D depth;

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at  = ivec2(gl_FragCoord.xy);
  const float z   = texelFetch(depth, at, 0).r;
  const vec2  ndc = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  const vec4  p   = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  const float len = length(p.xyz / p.w);
  const vec3  transmittance = exp(-(len / 5000.0) * vec3(4, 2, 1) * 1.25);
#if defined(SCATTERING)
  const float f = fresnel(dot(normalize(scene.sunDir), vec3(0, 1, 0)), IorWater);
  outColor = vec4(f * scene.sunColor * (1.0 - exp(-len / 20000.0)) * scene.exposure * transmittance, 0.0);
#else
  outColor = vec4(transmittance, 1.0);
#endif
}

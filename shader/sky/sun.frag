#version 450

// The sprite's picture, dimmed by the atmosphere between the eye and the body.
#include "sky/sky_common.glsl"
#include "scene.glsl"

layout(push_constant, std430) uniform Push {
  vec2  sunPos;
  vec2  sunSz;
  vec3  sunDir;
  float GSunIntensity;
  mat4  viewProjectInv;
  uint  isSun;
} push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D image;
layout(binding = 2) uniform sampler2D transLut;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

void main() {
  const vec4 tex = texture(image, uv);
  const vec3 d   = normalize(push.sunDir);
  const vec3 tr  = push.isSun != 0u ? textureLod(transLut, lutUv(RPlanet + max(scene.plPosY, 1.0), d.y), 0).rgb
                                    : vec3(1);
  const vec3 clr = pow(tex.rgb, vec3(2.2)) * tex.a * push.GSunIntensity * tr * scene.exposure;
  outColor = vec4(clr, 1.0);
}

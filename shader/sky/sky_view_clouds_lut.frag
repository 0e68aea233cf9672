#version 450

// The sky-view table with the cloud and star layers laid over it.
#include "sky/clouds.glsl"
#include "scene.glsl"

layout(push_constant, std140) uniform Push { vec2 size; } push;
layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D viewLut;
layout(binding = 2) uniform sampler2D day0;
layout(binding = 3) uniform sampler2D day1;
layout(binding = 4) uniform sampler2D night0;
layout(binding = 5) uniform sampler2D night1;

layout(location = 0) out vec4 outColor;

vec3 skyViewLutDir(vec2 uv) {
  const float az = (uv.x - 0.5) * 2.0 * M_PI;
  const float s  = uv.y * 2.0 - 1.0;
  const float a  = sign(s) * s * s * M_PI * 0.5;
  return vec3(cos(a) * cos(az), sin(a), cos(a) * sin(az));
}

void main() {
  const vec2 uv  = gl_FragCoord.xy / push.size;
  const vec3 rd  = skyViewLutDir(uv);
  vec3 sky       = textureLod(viewLut, uv, 0).rgb;
  if(rd.y > 0.0) {
    // The light on the clouds: the sky towards four horizontal directions.
    vec3 light = vec3(0);
    for(int i = 0; i < 4; ++i) {
      const float a = float(i) * 0.5 * M_PI;
      light += textureLod(viewLut, skyViewLutUv(vec3(cos(a), 0.0, sin(a))), 0).rgb;
    }
    light *= 0.25;
    const vec3 ro = vec3(0, RPlanet + max(scene.plPosY, 1.0), 0);
    const vec4 c  = cloudsColor(cloudsUv(ro, rd), scene.cloudsDir, scene.isNight, light, day0, day1, night0, night1);
    sky = sky * (1.0 - c.a) + c.rgb * c.a;
  }
  outColor = vec4(sky, 1.0);
}

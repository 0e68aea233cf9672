#version 450

// The sky behind the scene: the sky-view table along each pixel's view direction with the cloud
// and star layers, scaled to the frame's exposure. Drawn at depth 1, so only pixels without
// geometry receive it.
#include "sky/clouds.glsl"
#include "scene.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 3) uniform sampler2D viewLut;
layout(binding = 4) uniform sampler3D fogLut;
#if defined(SEPARABLE)
layout(binding = 5) uniform sampler3D fogLutMs;
#endif
layout(binding = 6) uniform sampler2D day0;
layout(binding = 7) uniform sampler2D day1;
layout(binding = 8) uniform sampler2D night0;
layout(binding = 9) uniform sampler2D night1;

layout(location = 0) out vec4 outColor;

void main() {
  const vec2 ndc = gl_FragCoord.xy * scene.screenResInv * 2.0 - 1.0;
  const vec4 p   = scene.viewProjectLwcInv * vec4(ndc, 1.0, 1.0);
  const vec3 rd  = normalize(p.xyz / p.w);

  // The fog pass adds the fog volume's last slice over the sky (shadowed at high quality), so it is
  // left out here.
  const vec3 uvw = vec3(gl_FragCoord.xy * scene.screenResInv, 1.0);
  vec3 fogLast   = textureLod(fogLut, uvw, 0).rgb;
#if defined(SEPARABLE)
  fogLast += textureLod(fogLutMs, uvw, 0).rgb;
#endif
  vec3 sky = max(textureLod(viewLut, skyViewLutUv(rd), 0).rgb - fogLast, vec3(0));
  if(rd.y > 0.0) {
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
  const vec3 lum = sky * scene.GSunIntensity * scene.exposure;
  outColor = vec4(max(dither(lum, gl_FragCoord.xy, vec3(11, 11, 10)), vec3(0)), 1.0);
}

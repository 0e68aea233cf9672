#ifndef SKY_COMMON_GLSL
#define SKY_COMMON_GLSL

// The atmosphere model of the sky tables: scattering and absorption per metre at a height, the
// phase functions, and the mappings of the transmittance and multiple-scattering tables.
#include "common.glsl"

const float RAtmos = RAtmosphere;

struct ScatteringValues {
  vec3 rayleighScattering;
  float mieScattering;
  vec3 extinction;
};

// `h` in metres above the ground; `clouds` the cloud amount of the sky (0 for the static tables).
ScatteringValues scatteringValues(float h, float clouds) {
  const float km = h / 1000.0;
  const float rayleighDensity = exp(-km / 8.0);
  const float mieDensity      = exp(-km / 1.2);
  const float c               = max(0.0, clouds - 0.2);

  ScatteringValues ret;
  ret.rayleighScattering = vec3(0.175, 0.409, 1.0) * 1e-6 * 33.1 * rayleighDensity * exp(-5.0 * c);
  ret.mieScattering      = 3.996e-6 * mieDensity * exp(5.0 * c);
  const float mieAbsorption = 4.40e-6 * mieDensity;
  const vec3  ozone         = vec3(0.650, 1.881, 0.085) * 1e-6 * max(0.0, 1.0 - abs(km - 25.0) / 15.0);
  ret.extinction = ret.rayleighScattering + ret.mieScattering + mieAbsorption + ozone;
  return ret;
}

float rayleighPhase(float cosTheta) {
  return 3.0 / (16.0 * M_PI) * (1.0 + cosTheta * cosTheta);
}

float miePhase(float cosTheta) {
  const float g = 0.8;
  const float k = 3.0 / (8.0 * M_PI) * (1.0 - g * g) / (2.0 + g * g);
  return k * (1.0 + cosTheta * cosTheta) / pow(1.0 + g * g - 2.0 * g * cosTheta, 1.5);
}

// Table coordinates of a height (metres from the centre) and the cosine of the sun's zenith angle.
vec2 lutUv(float height, float cosZenith) {
  return vec2(0.5 + 0.5 * cosZenith, clamp((height - RPlanet) / (RAtmos - RPlanet), 0.0, 1.0));
}

void lutParams(vec2 uv, out float height, out float cosZenith) {
  cosZenith = uv.x * 2.0 - 1.0;
  height    = RPlanet + uv.y * (RAtmos - RPlanet);
}

// Whether a ray from `ro` along `rd` meets the ground ahead.
bool hitsGround(vec3 ro, vec3 rd) {
  const float b = dot(ro, rd);
  const float c = dot(ro, ro) - RPlanet * RPlanet;
  return b < 0.0 && b * b - c >= 0.0;
}

float groundDistance(vec3 ro, vec3 rd) {
  const float b = dot(ro, rd);
  const float c = dot(ro, ro) - RPlanet * RPlanet;
  return -b - sqrt(max(b * b - c, 0.0));
}

float atmosphereDistance(vec3 ro, vec3 rd) {
  const float b = dot(ro, rd);
  const float c = dot(ro, ro) - RAtmos * RAtmos;
  return -b + sqrt(max(b * b - c, 0.0));
}

vec3 sunTransmittance(in sampler2D transLut, vec3 pos, vec3 sunDir) {
  const float h = length(pos);
  const vec3  up = pos / h;
  return textureLod(transLut, lutUv(h, dot(sunDir, up)), 0).rgb;
}

#endif

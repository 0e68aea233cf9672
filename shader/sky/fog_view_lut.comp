#version 450

// Aerial perspective over the view frustum: per column of the volume the light scattered into the
// view ray up to each depth slice, and the mean transmittance so far. With SEPARABLE the sun's (and
// moon's) single scattering goes to one volume and the multiple scattering with the transmittance
// to the other, so the fog pass can shadow the first along the view ray.
#include "sky/sky_common.glsl"
#include "scene.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D transLut;
layout(binding = 2) uniform sampler2D multiScatLut;
layout(binding = 3) uniform sampler2D cloudsLut;
#if defined(SEPARABLE)
layout(binding = 4, rgba16f) uniform writeonly image3D fogLut;
layout(binding = 5, rgba16f) uniform writeonly image3D fogLutMs;
#else
layout(binding = 4, rgba16f) uniform writeonly image3D fogLut;
#endif

vec3 scatterFrom(vec3 p, vec3 rd, vec3 lightDir, ScatteringValues sv) {
  if(hitsGround(p, lightDir))
    return vec3(0);
  const float c = dot(rd, lightDir);
  return sunTransmittance(transLut, p, lightDir) *
         (sv.rayleighScattering * rayleighPhase(c) + sv.mieScattering * miePhase(c));
}

void main() {
  const ivec3 size = imageSize(fogLut);
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  if(any(greaterThanEqual(at, size.xy)))
    return;
  const vec2 ndc  = (vec2(at) + 0.5) / vec2(size.xy) * 2.0 - 1.0;
  const vec4 n4   = scene.viewProjectLwcInv * vec4(ndc, 0.0, 1.0);
  const vec4 f4   = scene.viewProjectLwcInv * vec4(ndc, 0.9999, 1.0);
  const vec3 near = n4.xyz / n4.w * 0.01, far = f4.xyz / f4.w * 0.01;
  const vec3 rd   = normalize(far - near);
  const vec3 ro   = vec3(0, RPlanet + max(scene.plPosY, 1.0), 0) + near;
  const vec3 sunDir = normalize(scene.sunDir);
  const vec3 moon   = normalize(vec3(-1, 1, 0));
  const vec3 moonK  = scene.isNight * NightAmbient / max(scene.GSunIntensity, 1.0);
  const float clouds = textureLod(cloudsLut, vec2((scene.isNight + 0.5) * 0.5, 0.5), 0).a;
  const float tMax  = min(atmosphereDistance(ro, rd), 50.0 * length(far - near));

  vec3 lum = vec3(0), lumMs = vec3(0), throughput = vec3(1);
  float t = 0.0;
  for(int i = 0; i < size.z; ++i) {
    const float tn = tMax * (float(i) + 0.3) / float(size.z);
    const float dt = tn - t;
    t = tn;
    const vec3 p = ro + rd * t;
    const ScatteringValues sv = scatteringValues(max(length(p) - RPlanet, 0.0), clouds);
    const vec3 ext     = max(sv.extinction, vec3(1e-12));
    const vec3 sampleT = exp(-dt * ext);
    const vec3 ms      = textureLod(multiScatLut, lutUv(length(p), dot(normalize(p), sunDir)), 0).rgb;
    const vec3 Ssun = scatterFrom(p, rd, sunDir, sv) + scatterFrom(p, rd, moon, sv) * moonK;
    const vec3 Sms  = ms * (sv.rayleighScattering + sv.mieScattering);
    lum   += throughput * (Ssun - Ssun * sampleT) / ext;
    lumMs += throughput * (Sms - Sms * sampleT) / ext;
    throughput *= sampleT;
    const float meanT = (throughput.r + throughput.g + throughput.b) / 3.0;
#if defined(SEPARABLE)
    imageStore(fogLut, ivec3(at, i), vec4(lum, 0.0));
    imageStore(fogLutMs, ivec3(at, i), vec4(lumMs, meanT));
#else
    imageStore(fogLut, ivec3(at, i), vec4(lum + lumMs, meanT));
#endif
  }
}

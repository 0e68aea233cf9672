#version 450

// Runs one helper of common.glsl per case: the case names the helper and gives its arguments, the
// result goes out as raw 32-bit words (floats by their bits).
#include "common.glsl"

layout(local_size_x = 64) in;

struct Case {
  uint op;
  uint pad0, pad1, pad2;
  vec4 a;
  vec4 b;
};

layout(std430, binding = 0) readonly buffer Cases {
  Case cases[];
};
layout(std430, binding = 1) writeonly buffer Results {
  uvec4 results[];
};

layout(push_constant) uniform Push {
  uint count;
} push;

uvec4 bits(vec4 v) {
  return floatBitsToUint(v);
}

uvec4 run(Case c) {
  const vec4 a  = c.a;
  const vec4 b  = c.b;
  const uvec4 ua = floatBitsToUint(a);
  switch (c.op) {
    case 0: return bits(vec4(fresnelSchlick(a.x, a.y)));
    case 1: return bits(vec4(fresnel(a.x, a.y)));
    case 2: return bits(vec4(srgbEncode(a.xyz), 0));
    case 3: return bits(vec4(srgbDecode(a.xyz), 0));
    case 4: return bits(mixClr(a, b));
    case 5: return bits(vec4(interleavedGradientNoise(a.xy)));
    case 6: return bits(vec4(dither(a.xyz, b.xy, vec3(b.z)), 0));
    case 7: return uvec4(pcg3d(ua.xyz), 0);
    case 8: return uvec4(isGBufFlat(a.x), isATest(a.x), isGBufWater(a.x), decodeHint(a.x));
    case 9: return bits(vec4(packHiZ(a.x)));
    case 10: return bits(vec4(rayIntersect(a.xyz, b.xyz, b.w)));
    case 11: return bits(vec4(skyViewLutUv(a.xyz), 0, 0));
    case 12: return bits(vec4(hammersley(ua.x, ua.y), 0, 0));
    case 13: return bits(vec4(sampleHemisphere(a.xy), 0));
    case 14: return bits(vec4(sampleHemisphereCos(a.xy), 0));
    case 15: return bits(vec4(sampleSphereFibonacci(ua.x, ua.y), 0));
    case 16:
    case 17: {
      mat4 p    = mat4(0);
      p[0][0]   = b.x;
      p[1][1]   = b.y;
      p[2][2]   = b.z;
      p[3][2]   = b.w;
      p[2][3]   = 1.0;
      return bits(vec4(c.op == 16u ? projectiveProject(p, a.xyz) : projectiveUnproject(p, a.xyz), 0));
    }
    case 18: return bits(vec4(linearDepth(a.x, b.xyz)));
    case 19: return uvec4(encodeNormal(a.xyz), 0, 0, 0);
    case 20: return bits(vec4(decodeNormal(ua.x), 0));
    case 21: return uvec4(packR11G11B10F(a.xyz), 0, 0, 0);
    case 22: return bits(vec4(unpackR11G11B10F(ua.x), 0));
    case 23: return uvec4(packU16x2(ua.xy), unpackU16x2(ua.z), 0);
    case 24: return uvec4(packU8x4(ua), 0, 0, 0);
    case 25: return uvec4(packU565_16(ua.xyz, ua.w), 0, 0, 0);
    case 26: return bits(vec4(RPlanet, RClouds, RAtmosphere, Fd_Lambert));
    case 27: return bits(vec4(Ffresnel, IorWater, IorAir, GMoonIntensity));
    case 28: return bits(vec4(NightAmbient, GGroundAlbedo));
    case 29: return bits(vec4(WaterAlbedo, 0));
    case 30: return uvec4(packR11G11B10E4F(a.xyz), 0, 0, 0);
    case 31: return bits(vec4(unpackR11G11B10E4F(ua.x), 0));
    case 32: return uvec4(packR11G11B10E4F(unpackR11G11B10E4F(ua.x)), 0, 0, 0);
  }
  return uvec4(0xDEADBEEFu);
}

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i < push.count)
    results[i] = run(cases[i]);
}

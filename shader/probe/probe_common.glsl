#ifndef PROBE_COMMON_GLSL
#define PROBE_COMMON_GLSL

// The GI probes' grid, records and atlas places, shared by every probe program.
const float probeGridStep    = 25.0;
const float probeCageBias    = 2.5;
const float probeBadHitT     = 5.0;
const float probeRayDistance = 20000.0;
const float SKY_DEPTH        = 0.999995;
const uint  probeRays        = 256u;
const uint  probeMaxChain    = 8u;
const uint  NULL_PROBE       = 0xFFFFFFFFu;

const uint UNUSED_BIT = 0x1u;
const uint TRACED_BIT = 0x2u;
const uint REUSE_BIT  = 0x4u;
const uint BAD_BIT    = 0x8u;
const uint NEW_BIT    = 0x10u;

// Sample bits, kept in the alpha of the probe G-buffer's albedo.
const uint SAMPLE_OPAQUE   = 0x1u;
const uint SAMPLE_BAD      = 0x2u;
const uint SAMPLE_SKY      = 0x4u;
const uint SAMPLE_SEMI_SKY = 0x8u;

struct ProbesHeader {
  uint count;
  uint iterator;
  uint iterator2;
  uint tracedCount;
  uint watch;
  uint padd[11];
};

struct Probe {
  vec3 pos;
  uint pNext;
  vec3 normal;
  uint bits;
};

// Grid coordinates are in level-0 units; the arithmetic wraps at 32 bits.
uint probeGridHash(ivec3 g) {
  const uvec3 u = uvec3(g);
  return u.x * 18397u + u.y * 20483u + u.z * 29303u;
}

ivec3 probeGridPos(vec3 pos) {
  return ivec3(round(pos / probeGridStep));
}

bool isSameProbe(vec3 a, vec3 b) {
  const vec3 d = a - b;
  return dot(d, d) <= 1.0;
}

ivec2 probeSampleTexel(uint p, uint s) {
  return ivec2(((p & 0xFFu) << 4) + (s & 0xFu), ((p >> 8) << 4) + ((s >> 4) & 0xFu));
}

ivec2 probeLightingTexel(uint p, uint axis, uint side) {
  return ivec2((p & 0xFFu) * 3u + axis, ((p >> 8) & 0xFFu) * 2u + side);
}

// Ray i of n: the Fibonacci lattice mapped to the sphere.
vec3 probeRayDirection(uint i, uint n) {
  const float phi = 1.6180339887498949;
  const float u   = (float(i) + 0.5) / float(n);
  const float v   = fract(float(i) / phi);
  const float lon = 2.0 * 3.14159265358979 * v;
  const float lat = acos(2.0 * u - 1.0) - 0.5 * 3.14159265358979;
  return vec3(cos(lat) * cos(lon), sin(lat), cos(lat) * sin(lon));
}

// The grid level of a pixel whose neighbours lie d cm apart.
int probeLevel(float d, float bias) {
  if(!(d > 0.0))
    return 0;
  return max(0, int(floor(bias + log2(d / probeGridStep))));
}

float probeStep(int level) {
  return probeGridStep * exp2(float(level));
}

#endif

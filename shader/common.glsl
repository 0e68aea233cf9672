#ifndef COMMON_GLSL
#define COMMON_GLSL

// Helpers nearly every program shares: physical constants of the sky and water, colour and noise
// utilities, G-buffer hints, sampling patterns, projections and the packings of the render targets.

const float M_PI = 3.141592653589793;

// Sizes of the atmosphere model, in metres from the planet's centre.
const float RPlanet     = 6360000.0;
const float RClouds     = RPlanet + 3000.0;
const float RAtmosphere = 6460000.0;

const float Ffresnel       = 0.02;
const float IorWater       = 1.0 / 1.52;
const float IorAir         = 1.52;
const vec3  WaterAlbedo    = vec3(0.8, 0.9, 1.0);
const float GMoonIntensity = 0.36;
const vec3  NightAmbient   = vec3(0.3, 0.26, 1.0) * GMoonIntensity;
const float GGroundAlbedo  = 0.3;
const float Fd_Lambert     = 1.0 / M_PI;

// Colours to tell debug outputs apart.
const vec3 debugColors[10] = vec3[](vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(1, 1, 0), vec3(1, 0, 1),
                                    vec3(0, 1, 1), vec3(1, 0.5, 0), vec3(0.5, 0, 1), vec3(0.5, 0.5, 0.5),
                                    vec3(1, 1, 1));

// Schlick's approximation of the reflectance at normal incidence f0.
float fresnelSchlick(float f0, float cosTheta) {
  const float k = 1.0 - clamp(cosTheta, 0.0, 1.0);
  return f0 + (1.0 - f0) * (k * k * k * k * k);
}

// The dielectric Fresnel equations, unpolarised: cosI the cosine of the incident ray against the
// normal, eta the ratio of the indices (incident over transmitted). Total internal reflection is 1.
float fresnel(float cosI, float eta) {
  cosI             = clamp(cosI, 0.0, 1.0);
  const float sinT = eta * sqrt(max(0.0, 1.0 - cosI * cosI));
  if (sinT >= 1.0)
    return 1.0;
  const float cosT = sqrt(max(0.0, 1.0 - sinT * sinT));
  const float rs   = (eta * cosI - cosT) / (eta * cosI + cosT);
  const float rp   = (eta * cosT - cosI) / (eta * cosT + cosI);
  return 0.5 * (rs * rs + rp * rp);
}

vec3 srgbEncode(vec3 c) {
  return pow(max(c, vec3(0)), vec3(1.0 / 2.2));
}

vec3 srgbDecode(vec3 c) {
  return pow(max(c, vec3(0)), vec3(2.2));
}

// Composites `src` over `dst`, neither premultiplied.
vec4 mixClr(vec4 src, vec4 dst) {
  const float a = (1.0 - src.a) * dst.a + src.a;
  if (a <= 0.0)
    return vec4(0);
  const vec3 c = (src.rgb * src.a + dst.rgb * dst.a * (1.0 - src.a)) / a;
  return vec4(c, a);
}

float interleavedGradientNoise(vec2 pixel) {
  return fract(52.9829189 * fract(0.06711056 * pixel.x + 0.00583715 * pixel.y));
}

// Spreads the rounding of a target of `bits` bits per channel over neighbouring pixels.
vec3 dither(vec3 color, vec2 pixel, vec3 bits) {
  const float n = interleavedGradientNoise(pixel) - 0.5;
  return color + n / (exp2(bits) - 1.0);
}

// A well-mixing hash of three integers into three.
uvec3 pcg3d(uvec3 v) {
  v = v * 1664525u + 1013904223u;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  v ^= v >> 16u;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  return v;
}

// The hint bits the G-buffer keeps in the albedo's alpha.
uint decodeHint(float v) {
  return uint(v * 255.0 + 0.5);
}

bool isGBufFlat(float v) {
  return (decodeHint(v) & 2u) != 0u;
}

bool isATest(float v) {
  return (decodeHint(v) & 4u) != 0u;
}

bool isGBufWater(float v) {
  return (decodeHint(v) & 8u) != 0u;
}

// The depth pyramid keeps only the far end of the depth range, stretched.
float packHiZ(float z) {
  return (z - 0.95) * 20.0;
}

// The distance along the unit direction rd from ro to the sphere of radius r around the origin:
// the exit when ro is inside, the nearest entry ahead otherwise, -1 when the ray misses it.
float rayIntersect(vec3 ro, vec3 rd, float r) {
  const float b   = dot(ro, rd);
  const float c   = dot(ro, ro) - r * r;
  const float dsc = b * b - c;
  if (dsc < 0.0)
    return -1.0;
  const float s  = sqrt(dsc);
  const float t0 = -b - s;
  const float t1 = -b + s;
  if (t0 >= 0.0)
    return t0;
  if (t1 >= 0.0)
    return t1;
  return -1.0;
}

// Where a view direction (y up) lies in the sky-view table: the azimuth across, the altitude down
// with more rows near the horizon.
vec2 skyViewLutUv(vec3 dir) {
  dir           = normalize(dir);
  const float u = atan(dir.z, dir.x) / (2.0 * M_PI) + 0.5;
  const float a = asin(clamp(dir.y, -1.0, 1.0));
  const float v = 0.5 + 0.5 * sign(a) * sqrt(abs(a) * 2.0 / M_PI);
  return vec2(u, v);
}

vec2 hammersley(uint i, uint n) {
  return vec2(float(i) / float(n), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

// Directions on the hemisphere around +z from two uniform numbers.
vec3 sampleHemisphere(vec2 u) {
  const float phi = 2.0 * M_PI * u.x;
  const float c   = u.y;
  const float s   = sqrt(max(0.0, 1.0 - c * c));
  return vec3(cos(phi) * s, sin(phi) * s, c);
}

vec3 sampleHemisphereCos(vec2 u) {
  const float phi = 2.0 * M_PI * u.x;
  const float r   = sqrt(u.y);
  return vec3(cos(phi) * r, sin(phi) * r, sqrt(max(0.0, 1.0 - u.y)));
}

// Point i of n spread evenly over the unit sphere along the golden-angle spiral.
vec3 sampleSphereFibonacci(uint i, uint n) {
  const float golden = M_PI * (3.0 - sqrt(5.0));
  const float y      = 1.0 - (float(i) + 0.5) * 2.0 / float(n);
  const float r      = sqrt(max(0.0, 1.0 - y * y));
  const float phi    = golden * float(i);
  return vec3(cos(phi) * r, y, sin(phi) * r);
}

// A perspective projection reduced to its diagonal terms and the depth row.
vec3 projectiveProject(mat4 proj, vec3 pos) {
  const vec4 c = vec4(pos.x * proj[0][0], pos.y * proj[1][1], pos.z * proj[2][2] + proj[3][2], pos.z * proj[2][3]);
  return c.xyz / c.w;
}

vec3 projectiveUnproject(mat4 proj, vec3 ndc) {
  const float z = proj[3][2] / (ndc.z * proj[2][3] - proj[2][2]);
  const float w = z * proj[2][3];
  return vec3(ndc.x * w / proj[0][0], ndc.y * w / proj[1][1], z);
}

// The view distance of a depth value, from (near * far, near - far, far).
float linearDepth(float d, vec3 clipInfo) {
  return clipInfo.x / (clipInfo.y * d + clipInfo.z);
}

// Octahedral normals in two signed 16-bit halves.
vec2 octWrap(vec2 v) {
  return (1.0 - abs(v.yx)) * vec2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0);
}

uint encodeNormal(vec3 n) {
  n /= (abs(n.x) + abs(n.y) + abs(n.z));
  const vec2 p = n.z >= 0.0 ? n.xy : octWrap(n.xy);
  return packSnorm2x16(p);
}

vec3 decodeNormal(uint v) {
  const vec2 p = unpackSnorm2x16(v);
  vec3 n       = vec3(p, 1.0 - abs(p.x) - abs(p.y));
  const float t = max(-n.z, 0.0);
  n.x += n.x >= 0.0 ? -t : t;
  n.y += n.y >= 0.0 ? -t : t;
  return normalize(n);
}

// Three non-negative floats as 11, 11 and 10 bits (red lowest), from their half-float bits rounded
// to the nearest kept mantissa.
uint packR11G11B10F(vec3 c) {
  c              = clamp(c, vec3(0), vec3(65000.0));
  const uint r   = packHalf2x16(vec2(c.r, 0)) & 0x7FFFu;
  const uint g   = packHalf2x16(vec2(c.g, 0)) & 0x7FFFu;
  const uint b   = packHalf2x16(vec2(c.b, 0)) & 0x7FFFu;
  const uint r11 = min((r + 8u) >> 4u, 0x7BFu);
  const uint g11 = min((g + 8u) >> 4u, 0x7BFu);
  const uint b10 = min((b + 16u) >> 5u, 0x3DFu);
  return r11 | (g11 << 11u) | (b10 << 22u);
}

vec3 unpackR11G11B10F(uint v) {
  const uint r = (v & 0x7FFu) << 4u;
  const uint g = ((v >> 11u) & 0x7FFu) << 4u;
  const uint b = ((v >> 22u) & 0x3FFu) << 5u;
  return vec3(unpackHalf2x16(r).x, unpackHalf2x16(g).x, unpackHalf2x16(b).x);
}

// The same word with one more mantissa bit per channel (7, 7 and 6) for a four-bit exponent: the
// half-float bits below the top exponent bit, so the range ends just below 2. For colours that are
// known to stay below that, such as blend weights and display-referred values.
uint packR11G11B10E4F(vec3 c) {
  c              = clamp(c, vec3(0), vec3(2.0));
  const uint r   = packHalf2x16(vec2(c.r, 0)) & 0x7FFFu;
  const uint g   = packHalf2x16(vec2(c.g, 0)) & 0x7FFFu;
  const uint b   = packHalf2x16(vec2(c.b, 0)) & 0x7FFFu;
  const uint r11 = min((r + 4u) >> 3u, 0x7FFu);
  const uint g11 = min((g + 4u) >> 3u, 0x7FFu);
  const uint b10 = min((b + 8u) >> 4u, 0x3FFu);
  return r11 | (g11 << 11u) | (b10 << 22u);
}

vec3 unpackR11G11B10E4F(uint v) {
  const uint r = (v & 0x7FFu) << 3u;
  const uint g = ((v >> 11u) & 0x7FFu) << 3u;
  const uint b = ((v >> 22u) & 0x3FFu) << 4u;
  return vec3(unpackHalf2x16(r).x, unpackHalf2x16(g).x, unpackHalf2x16(b).x);
}

uint packU16x2(uvec2 v) {
  return (v.x & 0xFFFFu) | (v.y << 16u);
}

uvec2 unpackU16x2(uint v) {
  return uvec2(v & 0xFFFFu, v >> 16u);
}

uint packU8x4(uvec4 v) {
  return (v.x & 0xFFu) | ((v.y & 0xFFu) << 8u) | ((v.z & 0xFFu) << 16u) | (v.w << 24u);
}

uvec4 unpackU8x4(uint v) {
  return uvec4(v & 0xFFu, (v >> 8u) & 0xFFu, (v >> 16u) & 0xFFu, v >> 24u);
}

// Five, six and five bits (lowest first) and a 16-bit value above them.
uint packU565_16(uvec3 c, uint v) {
  return (c.x & 0x1Fu) | ((c.y & 0x3Fu) << 5u) | ((c.z & 0x1Fu) << 11u) | (v << 16u);
}

uvec4 unpackU565_16(uint v) {
  return uvec4(v & 0x1Fu, (v >> 5u) & 0x3Fu, (v >> 11u) & 0x1Fu, v >> 16u);
}

#endif

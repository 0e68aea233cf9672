#ifndef RTSM_OMNI_TRACE_GLSL
#define RTSM_OMNI_TRACE_GLSL

// The shadowed light of one light entry at a pixel. Needs `pos`, and `textures` with
// `samplerMain` unless OMNI_SOLID_ONLY.

// The light entry at `e` seen from the camera-relative point p with normal n.
vec3 entryLight(uint e, vec3 p, vec3 n) {
  const vec3  lp    = scratchVec3(e);
  const float range = uintBitsToFloat(pos.data[e + 3u]);
  const uint  prims = pos.data[e + 4u] & 0xFFFFu;
  const vec3  color = scratchVec3(e + 5u + prims);
  const vec3  toP   = p - lp;
  const float d     = length(toP);
  if (!(d < range) || !(d > 0.0))
    return vec3(0);
  const vec3  dir   = toP / d;
  float power = max(0.0, -dot(dir, n)) * lightFalloff(d, range) * (1.0 / M_PI) * 0.25;
  if (!(power > 0.0))
    return vec3(0);
  // Occluders next to the light (its own fixture) cast nothing.
  const float tmin = 0.0375 * range;
  for (uint k = 0u; k < prims && power > 0.0; ++k) {
    const RtsmTriangle t = loadTriangle(pos.data[e + 5u + k]);
    vec3 w;
    if (!rayHitsTriangle(lp, dir, tmin, d, t.a, t.b, t.c, w))
      continue;
#if defined(OMNI_SOLID_ONLY)
    power = 0.0;
#else
    if ((t.flags & BK_SOLID) != 0u) {
      power = 0.0;
      break;
    }
    const vec2 uv = w.x * t.ta + w.y * t.tb + w.z * t.tc;
    power *= 1.0 - textureLod(sampler2D(textures[nonuniformEXT(t.bucket)], samplerMain), uv, 0.0).a;
#endif
  }
  return color * power;
}

#endif

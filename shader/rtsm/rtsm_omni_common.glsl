#ifndef RTSM_OMNI_COMMON_GLSL
#define RTSM_OMNI_COMMON_GLSL

// The point-light chain's records: the visible-light list, a light of a tile's list (id, face
// mask, six face rectangles in ordered bits) and the ray test against a triangle.

struct VisibleLights {
  uint count;
  uint one1;
  uint one2;
  uint pad;
};

const uint FaceRectWords = 4u;

// Whether the segment from `ro` along `rd` between tmin and tmax crosses the triangle; the
// barycentrics of the crossing go to `w`.
bool rayHitsTriangle(vec3 ro, vec3 rd, float tmin, float tmax, vec3 a, vec3 b, vec3 c, out vec3 w) {
  const vec3  e1  = b - a, e2 = c - a;
  const vec3  pv  = cross(rd, e2);
  const float det = dot(e1, pv);
  w = vec3(0);
  if (abs(det) < 1e-12)
    return false;
  const float inv = 1.0 / det;
  const vec3  tv  = ro - a;
  const float u   = dot(tv, pv) * inv;
  const vec3  qv  = cross(tv, e1);
  const float v   = dot(rd, qv) * inv;
  const float t   = dot(e2, qv) * inv;
  if (u < 0.0 || v < 0.0 || u + v > 1.0 || t < tmin || t > tmax)
    return false;
  w = vec3(1.0 - u - v, u, v);
  return true;
}

#endif

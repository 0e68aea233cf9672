#ifndef EPIPOLAR_GLSL
#define EPIPOLAR_GLSL

// Epipolar slices of the fog: 2048 lines from the screen's edges towards the sun's screen point,
// shared between the four edges in proportion to the screen's sides. A slice records its ray in
// virtual-shadow space: origin (the camera), direction, the distances along it that the slice's
// pixels reach, and the shadow depths of its near and far ends.
const int EP_SLICES  = 2048;
const int EP_SAMPLES = 1024;

struct Epipole {
  vec2  rayOrig;
  vec2  rayDir;
  float tMin;
  float tMax;
  float dBegin;
  float dEnd;
};

// Slices of the top edge (the bottom edge has as many; left and right share the rest).
int epTopSlices(vec2 screen) {
  return int(0.5 * screen.x / (screen.x + screen.y) * float(EP_SLICES));
}

// The edge point of a slice in pixels: top, bottom, left, then right.
vec2 epEdgePoint(int slice, vec2 screen) {
  const int top  = epTopSlices(screen);
  const int side = (EP_SLICES - 2 * top) / 2;
  if(slice < top)
    return vec2((float(slice) + 0.5) / float(top) * screen.x, 0.0);
  if(slice < 2 * top)
    return vec2((float(slice - top) + 0.5) / float(top) * screen.x, screen.y);
  if(slice < 2 * top + side)
    return vec2(0.0, (float(slice - 2 * top) + 0.5) / float(side) * screen.y);
  return vec2(screen.x, (float(slice - 2 * top - side) + 0.5) / float(max(side, 1)) * screen.y);
}

// The slice whose edge point the line from `sun` through `px` leaves the screen at.
int epSliceOf(vec2 px, vec2 sun, vec2 screen) {
  vec2 d = px - sun;
  if(dot(d, d) < 1e-6)
    d = vec2(0, -1);
  float t = 1e30;
  int   edge = 0;
  float u    = 0.0;
  if(d.y < 0.0 && (0.0 - sun.y) / d.y < t) { t = (0.0 - sun.y) / d.y; edge = 0; }
  if(d.y > 0.0 && (screen.y - sun.y) / d.y < t) { t = (screen.y - sun.y) / d.y; edge = 1; }
  if(d.x < 0.0 && (0.0 - sun.x) / d.x < t) { t = (0.0 - sun.x) / d.x; edge = 2; }
  if(d.x > 0.0 && (screen.x - sun.x) / d.x < t) { t = (screen.x - sun.x) / d.x; edge = 3; }
  const vec2 e = sun + d * t;
  const int top  = epTopSlices(screen);
  const int side = (EP_SLICES - 2 * top) / 2;
  if(edge == 0) return clamp(int(e.x / screen.x * float(top)), 0, top - 1);
  if(edge == 1) return top + clamp(int(e.x / screen.x * float(top)), 0, top - 1);
  if(edge == 2) return 2 * top + clamp(int(e.y / screen.y * float(side)), 0, side - 1);
  return 2 * top + side + clamp(int(e.y / screen.y * float(side)), 0, side - 1);
}

// The sun's point on the screen in pixels, clamped to the screen.
vec2 epSunPoint(mat4 viewProject, vec3 sunDir, vec2 screen) {
  const vec4 s = viewProject * vec4(sunDir, 0.0);
  vec2 ndc     = abs(s.w) > 1e-6 ? s.xy / s.w : vec2(0);
  if(s.w < 0.0)
    ndc = -ndc * 1e6;
  return clamp((ndc * 0.5 + 0.5) * screen, vec2(0), screen);
}

#endif

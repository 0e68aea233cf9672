/*
 * Works out how air dims and scatters sunlight, by marching rays through a spherical shell between
 * RPlanet and RAtmos. The scattering coefficients at a height feed transmittance, which the table
 * samples once at each texel centre. The multiple-scattering term then reads that table instead of
 * marching a second ray towards the sun at each step. Positions are metres from the planet's
 * centre, while scattering takes the height above ground, so callers subtract RPlanet first.
 */
#include "atmosphere.h"

#include <algorithm>
#include <cmath>

namespace game_kit::atmosphere {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V3 {
  double x, y, z;
};
V3 add(V3 a, V3 b, double t) { return {a.x + b.x * t, a.y + b.y * t, a.z + b.z * t}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(V3 a) { return std::sqrt(dot(a, a)); }

// The ray meets the sphere only if it heads inwards (b < 0) and the quadratic has a real root. The
// direction must have length one, since the quadratic's leading factor is left out.
bool hitsGround(V3 ro, V3 rd) {
  const double b = dot(ro, rd), c = dot(ro, ro) - RPlanet * RPlanet;
  return b < 0 && b * b - c >= 0;
}
// The nearer root, where the ray enters the ground; it means something only after hitsGround has
// said yes. The clamp keeps a rounding error on a grazing ray from giving NaN.
double groundDistance(V3 ro, V3 rd) {
  const double b = dot(ro, rd), c = dot(ro, ro) - RPlanet * RPlanet;
  return -b - std::sqrt(std::max(b * b - c, 0.0));
}
// The farther root, as the start lies inside the outer sphere and the nearer one is behind it.
double atmosphereDistance(V3 ro, V3 rd) {
  const double b = dot(ro, rd), c = dot(ro, ro) - RAtmos * RAtmos;
  return -b + std::sqrt(std::max(b * b - c, 0.0));
}

Rgb transmittanceAt(V3 p, V3 sun, const TransmittanceTable& table) {
  const double h = len(p);
  return table.at(h, dot(sun, {p.x / h, p.y / h, p.z / h}));
}

}  // namespace

Scattering scattering(double h) {
  const double km = h / 1000.0;
  const double rd = std::exp(-km / 8.0), md = std::exp(-km / 1.2);
  Scattering s;
  const double ray[3] = {0.175, 0.409, 1.0}, oz[3] = {0.650, 1.881, 0.085};
  s.mie                 = 3.996e-6 * md;
  // Ozone forms a tent over height: full at 25 km, half at 17.5 km and none below 10 km or above
  // 40 km. It only absorbs, so it enters the extinction alone.
  const double ozoneK   = std::max(0.0, 1.0 - std::abs(km - 25.0) / 15.0);
  for (int i = 0; i < 3; ++i) {
    s.rayleigh[i]   = ray[i] * 1e-6 * 33.1 * rd;
    s.extinction[i] = s.rayleigh[i] + s.mie + 4.40e-6 * md + oz[i] * 1e-6 * ozoneK;
  }
  return s;
}

double rayleighPhase(double c) {
  return 3.0 / (16.0 * kPi) * (1 + c * c);
}

// With g = 0.8 light goes mostly forwards: the power term is 0.008 at c = 1 and 5.832 at c = -1,
// so the forward value is 729 times the backward one.
double miePhase(double c) {
  const double g = 0.8;
  return 3.0 / (8.0 * kPi) * (1 - g * g) * (1 + c * c) / ((2 + g * g) * std::pow(1 + g * g - 2 * g * c, 1.5));
}

Rgb transmittance(double h, double cosZ) {
  const V3 ro{0, h, 0}, rd{std::sqrt(std::max(0.0, 1 - cosZ * cosZ)), cosZ, 0};
  if (hitsGround(ro, rd)) return {0, 0, 0};
  const double dt = atmosphereDistance(ro, rd) / 40.0;
  Rgb depth{0, 0, 0};
  for (int i = 0; i < 40; ++i) {
    // Each step is sampled at its middle, and the optical depths add up before the one exponential
    // at the end.
    const Scattering s = scattering(len(add(ro, rd, (i + 0.5) * dt)) - RPlanet);
    for (int c = 0; c < 3; ++c) depth[c] += s.extinction[c] * dt;
  }
  return {std::exp(-depth[0]), std::exp(-depth[1]), std::exp(-depth[2])};
}

TransmittanceTable::TransmittanceTable(int w, int h) : w(w), h(h), texels(size_t(w) * h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      texels[size_t(y) * w + x] =
          transmittance(RPlanet + (y + 0.5) / h * (RAtmos - RPlanet), (x + 0.5) / w * 2 - 1);
}

Rgb TransmittanceTable::at(double height, double cosZ) const {
  const double u = 0.5 + 0.5 * cosZ, v = std::clamp((height - RPlanet) / (RAtmos - RPlanet), 0.0, 1.0);
  // Taking off half a texel undoes the centre offset of the constructor: u = (3 + 0.5) / w gives
  // fx = 3, so a centre returns its own texel unblended.
  const double fx = u * w - 0.5, fy = v * h - 0.5;
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const double ax = fx - x0, ay = fy - y0;
  auto tex = [&](int x, int y) { return texels[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; };
  Rgb out;
  for (int c = 0; c < 3; ++c) {
    const double top = tex(x0, y0)[c] * (1 - ax) + tex(x0 + 1, y0)[c] * ax;
    const double bot = tex(x0, y0 + 1)[c] * (1 - ax) + tex(x0 + 1, y0 + 1)[c] * ax;
    out[c]           = top * (1 - ay) + bot * ay;
  }
  return out;
}

Rgb multiScattering(double h, double cosZ, const TransmittanceTable& table) {
  const V3 ro{0, h, 0}, sun{0, cosZ, std::sqrt(std::max(0.0, 1 - cosZ * cosZ))};
  Rgb lum{0, 0, 0}, fms{0, 0, 0};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      // Even steps in the cosine of phi give each of the eight bands the same solid angle, so the
      // 64 directions can be averaged without weights.
      const double theta = kPi * (i + 0.5) / 8, phi = std::acos(1 - 2 * (j + 0.5) / 8);
      const V3 rd{std::cos(theta) * std::sin(phi), std::cos(phi), std::sin(theta) * std::sin(phi)};
      const bool ground = hitsGround(ro, rd);
      const double tMax = ground ? groundDistance(ro, rd) : atmosphereDistance(ro, rd);
      Rgb tp{1, 1, 1};
      double t = 0;
      for (int s = 0; s < 20; ++s) {
        // Samples sit 0.3 into each twentieth of the ray, so the first step is shorter (0.3 / 20)
        // than the others (1 / 20).
        const double tn = tMax * (s + 0.3) / 20, dt = tn - t;
        t               = tn;
        const V3 p      = add(ro, rd, t);
        const Scattering sv = scattering(len(p) - RPlanet);
        const double shadow = hitsGround(p, sun) ? 0 : 1;
        const Rgb st        = transmittanceAt(p, sun, table);
        for (int c = 0; c < 3; ++c) {
          const double sc  = sv.rayleigh[c] + sv.mie;
          const double ext = std::max(sv.extinction[c], 1e-12);
          const double T   = std::exp(-dt * ext);
          const double S   = shadow * st[c] * sc / (4 * kPi);
          // The exact integral of a constant source over a step that dims it, which stays accurate
          // for long steps. The floor on ext prevents a division by zero.
          lum[c] += tp[c] * (S - S * T) / ext;
          fms[c] += tp[c] * (sc - sc * T) / ext;
          tp[c] *= T;
        }
      }
      if (ground) {
        const V3 p = add(ro, rd, tMax);
        const double l = len(p);
        if (dot({p.x / l, p.y / l, p.z / l}, sun) > 0) {
          const Rgb st = transmittanceAt(p, sun, table);
          for (int c = 0; c < 3; ++c) lum[c] += tp[c] * st[c] * 0.3;
        }
      }
    }
  Rgb out;
  // Each further bounce returns the fraction fms / 64 of the one before, and the endless sum is 1
  // / (1 - fraction): a fraction of 0.5 doubles the light.
  for (int c = 0; c < 3; ++c) out[c] = (lum[c] / 64) / (1 - fms[c] / 64);
  return out;
}

}  // namespace game_kit::atmosphere

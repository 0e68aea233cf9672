/*
 * Checks the camera's matrices against references computed in double precision. D4 supplies the
 * matrix algebra, refView and refShadow chain it into the expected view and shadow matrices, and
 * expectSameMap sends the same points through the float matrix and its reference. The tests set a
 * camera's position, angles and viewport before they read its matrices, since the projection is
 * all zeros until a viewport is set. The remaining tests derive the morphed projection, the
 * listener and the debug text from that same camera state.
 */
#include "camerafixture.h"

#include <camera.h>
#include <game/globaleffects.h>
#include <morrak.h>
#include <world/objects/globalfx.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using Vantor::Matrix4x4;
using Vantor::Vec3;

namespace {

// Double-precision matrices for column vectors, m[c][r], written from the textbook forms.
struct D4 {
  // Starts out zeroed, which operator* needs to add up its sums in place and identity() to get
  // away with setting the diagonal alone. The column comes first, so m[3][0] is the x translation.
  std::array<std::array<double, 4>, 4> m{};

  static D4 identity() {
    D4 d;
    for (int i = 0; i < 4; ++i) d.m[i][i] = 1;
    return d;
  }
  // The right operand acts on a point first, so the chains in refView and refShadow read from
  // right to left.
  D4 operator*(const D4& o) const {
    D4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) r.m[c][row] += m[k][row] * o.m[c][k];
    return r;
  }
  // Right-handed rotation by deg degrees about the unit axis (x, y, z).
  static D4 rotation(double deg, double x, double y, double z) {
    const double a = deg * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
    // Laid out by row, so the loop below swaps the indices while copying into d. For 90 degrees
    // about y, c = 0, s = 1 and t = 1, and the point (1, 0, 0) goes to (0, 0, -1).
    const double rows[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                               {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                               {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    D4 d = identity();
    for (int r = 0; r < 3; ++r)
      for (int c2 = 0; c2 < 3; ++c2) d.m[c2][r] = rows[r][c2];
    return d;
  }
  static D4 translation(double x, double y, double z) {
    D4 d    = identity();
    d.m[3][0] = x;
    d.m[3][1] = y;
    d.m[3][2] = z;
    return d;
  }
  static D4 scale(double x, double y, double z) {
    D4 d    = identity();
    d.m[0][0] = x;
    d.m[1][1] = y;
    d.m[2][2] = z;
    return d;
  }
  // Gauss-Jordan elimination on the pair [M | I]: the row steps that turn the left half into the
  // identity turn the right half into the inverse. M must be invertible, or a pivot is zero and
  // the division gives infinities or NaN.
  D4 inverse() const {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        a[r][c]     = m[c][r];
        a[r][c + 4] = r == c ? 1 : 0;
      }
    for (int p = 0; p < 4; ++p) {
      // Takes the row with the largest entry in column p as pivot. A 90 degree turn has (nearly)
      // zero entries on its diagonal, so dividing without the swap would ruin the result.
      int best = p;
      for (int r = p + 1; r < 4; ++r)
        if (std::abs(a[r][p]) > std::abs(a[best][p])) best = r;
      for (int c = 0; c < 8; ++c) std::swap(a[p][c], a[best][c]);
      // Copied before the loop because a[p][p] itself becomes 1 on the way, which would leave the
      // later columns undivided. The factor f below is copied for the same reason.
      const double d = a[p][p];
      for (int c = 0; c < 8; ++c) a[p][c] /= d;
      for (int r = 0; r < 4; ++r) {
        if (r == p) continue;
        const double f = a[r][p];
        for (int c = 0; c < 8; ++c) a[r][c] -= f * a[p][c];
      }
    }
    D4 out;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) out.m[c][r] = a[r][c + 4];
    return out;
  }
  std::array<double, 3> project(double x, double y, double z) const {
    double o[4];
    for (int r = 0; r < 4; ++r) o[r] = m[0][r] * x + m[1][r] * y + m[2][r] * z + m[3][r];
    return {o[0] / o[3], o[1] / o[3], o[2] / o[3]};
  }
  static D4 of(const Matrix4x4& f) {
    D4 d;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) d.m[c][r] = f.at(c, r);
    return d;
  }
};

// The eye moves to the origin first, then come the fixed quarter turn about y, the spins about z,
// y and x, and last the flip of all three axes. With zero spin a point 100 along +x from the eye
// turns to (0, 0, -100) and ends at (0, 0, 100).
D4 refView(const Vec3& pos, const Vec3& spin) {
  const D4 r = D4::rotation(spin.x, 1, 0, 0) * D4::rotation(spin.y, 0, 1, 0) * D4::rotation(spin.z, 0, 0, 1) *
               D4::rotation(90, 0, 1, 0);
  return D4::scale(-1, -1, -1) * r * D4::translation(-pos.x, -pos.y, -pos.z);
}

// The cascade as its steps say, each as a product of whole matrices.
D4 refShadow(const Vec3& C, double theta, const D4& vp, Vec3 L, int layer) {
  double lx = L.x, ly = L.y, lz = L.z;
  // Keeps the later division by |ly| bounded for a light near the horizon. The sign survives and a
  // plain 0 counts as positive: (1, 0, 0) becomes (0.999975, 0.005, 0). The horizontal part cannot
  // be zero here unless the whole light vector is nearly zero.
  if (std::abs(ly) < 0.005) {
    ly               = std::signbit(ly) ? -0.005 : 0.005;
    const double hor = std::sqrt(lx * lx + lz * lz);
    lx *= 0.999975 / hor;
    lz *= 0.999975 / hor;
  }
  const auto c  = vp.project(C.x, C.y, C.z);
  const D4 inv  = vp.inverse();
  // Unprojecting the left and right edges of the screen at the centre's own height and depth gives
  // w, the world width the view covers there. Cascade 0 spans that width, but at least 1024;
  // cascade 1 has a fixed span.
  const auto a  = inv.project(-1, c[1], c[2]);
  const auto b  = inv.project(1, c[1], c[2]);
  const double w = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
  const double h = layer == 0 ? 1 / std::max(1024.0, w) : 1 / 5120.0;
  const double v = layer == 0 ? 1 / 5120.0 : 1 / 25600.0;

  // S p = R · Scale(h, v, h) · (C − p).
  D4 s = D4::rotation(-90, 1, 0, 0) * D4::rotation(theta, 0, 1, 0) * D4::scale(h, v, h) *
         D4::translation(C.x, C.y, C.z) * D4::scale(-1, -1, -1);
  // Replaces the x and y that world height contributes, shearing the map along the light. With the
  // light above, a step along L then leaves map x and y unchanged, so a caster and its shadow
  // share a texel position.
  const double sl = std::abs(ly), sx = lx / sl, sz = lz / sl;
  const double ang = -theta * std::acos(-1.0) / 180;
  s.m[1][0]        = h * (sx * std::cos(ang) - sz * std::sin(ang));
  s.m[1][1]        = h * (sx * std::sin(ang) + sz * std::cos(ang));

  // Turns the light's heading onto the x axis, squashes by |ly| and turns back. The shear above
  // grows with 1 / |ly|, so at 0.005 it is 200 times the light's horizontal part, and this scale
  // takes that factor out again. The squash leaves x = -0.5 in place.
  const double phi   = std::atan2(lz, lx) * 180 / std::acos(-1.0);
  const double delta = std::fmod(phi, 360.0) - std::fmod(theta, 360.0);
  const D4 k = D4::rotation(delta, 0, 0, 1) * D4::translation(-0.5, 0, 0) * D4::scale(sl, 1, 1) *
               D4::translation(0.5, 0, 0) * D4::rotation(-delta, 0, 0, 1);
  s = k * s;
  if (layer == 1) {
    // Makes w = 1 - 0.4 y, a perspective warp for cascade 1: at y = 1 coordinates are divided by
    // 0.6 and at y = -1 by 1.4.
    D4 wm      = D4::identity();
    wm.m[1][3] = -0.4;
    s          = wm * s;
  }
  // The shear moved the centre off the origin. o is the world point that now lands there, so
  // shifting the input by o - C brings C back to it before the final offset.
  const auto o = s.inverse().project(0, 0, 0);
  s            = s * D4::translation(o[0] - C.x, o[1] - C.y, o[2] - C.z);
  return (layer == 0 ? D4::translation(0, 0.8, 0.5) : D4::translation(0, 0.5, 0.5)) * s;
}

// Compared by where they take points, relative to the size of the result.
void expectSameMap(const Matrix4x4& got, const D4& want, double tol, const std::string& what) {
  const double pts[][3] = {{0, 0, 0}, {100, 0, 0}, {0, 250, 0}, {0, 0, -400}, {1200, -300, 800}, {-50, 60, 70}};
  for (const auto& p : pts) {
    // Compared before the perspective divide, so a difference in w shows up as well.
    double g[4] = {}, w[4] = {};
    for (int r = 0; r < 4; ++r) {
      g[r] = got.at(0, r) * p[0] + got.at(1, r) * p[1] + got.at(2, r) * p[2] + got.at(3, r);
      w[r] = want.m[0][r] * p[0] + want.m[1][r] * p[1] + want.m[2][r] * p[2] + want.m[3][r];
    }
    // At least 1, so that the origin and near-zero results keep a usable tolerance; a point at 400
    // with tol 1e-5 may be off by 0.004.
    const double size = std::max({1.0, std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(g[r], w[r], tol * std::max(size, std::abs(w[r]))) << what << " point " << p[0] << "," << p[1] << "," << p[2] << " row " << r;
  }
}

TEST(CameraViews, ProjectionAndViews) {
  Camera cam;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cam.projective().data()[i], 0) << "nothing before a viewport";
  cam.setViewport(1600, 900);
  Matrix4x4 p;
  p.perspective(Morrak::options().cameraFov, 1600.f / 900.f, 10, 100000);
  EXPECT_EQ(cam.projective(), p) << "no world, no morph";

  struct Case {
    Vec3 origin, shake, angles;
  } const cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{100, 200, -300}, {0, 0, 0}, {30, 45, 0}},
      {{-1000, 50, 20}, {3, -2, 1}, {-20, 190, 0}},
  };
  for (const Case& c : cases) {
    cam.setPosition(c.origin);
    cam.shake = c.shake;
    cam.setAngles({c.angles.x, c.angles.y});
    const std::string what = std::to_string(c.angles.y);
    // Only the full matrices contain the shaken eye, (-997, 48, 21) in the last case. The Lwc ones
    // must come out the same wherever the camera stands.
    expectSameMap(cam.view(), refView(c.origin + c.shake, c.angles), 1e-5, "view " + what);
    expectSameMap(cam.viewLwc(), refView({}, c.angles), 1e-5, "rotation only " + what);
    expectSameMap(cam.viewProj(), D4::of(p) * refView(c.origin + c.shake, c.angles), 1e-5, "view-projection " + what);
    expectSameMap(cam.viewProjLwc(), D4::of(p) * refView({}, c.angles), 1e-5, "relative " + what);
  }
}

TEST(CameraViews, MorphWhileAWorldRuns) {
  World world{"VIEW.ZEN"};
  CameraDefinitions defs = camerafixture::definitions();
  Camera cam;
  cam.bindContext(&world, nullptr, &defs);
  cam.setViewport(800, 600);
  const std::string args[] = {"1"};
  GlobalFx pulse           = world.globalFx()->startEffect("morph.fov", 0, args, 1);
  world.setTickCount(1250);
  Matrix4x4 want = cam.projection();
  world.globalFx()->morph(want);
  EXPECT_EQ(cam.projective(), want);
  // Proves that the effect is active at this tick; without it the equality above would also hold
  // for a morph that did nothing.
  EXPECT_NE(cam.projective(), cam.projection());
}

TEST(CameraViews, ShadowCascades) {
  struct Case {
    const char* what;
    Vec3 eye, angles, center, light;
    uint32_t vpW;
  } const cases[] = {
      {"light from above and aside", {0, 300, -500}, {20, 80, 0}, {0, 100, 0}, {0.3f, 0.9f, 0.3f}, 800},
      {"straight overhead", {0, 300, -500}, {20, 80, 0}, {0, 100, 0}, {0, 1, 0}, 800},
      {"low light held above the horizon", {100, 200, 300}, {10, -30, 0}, {150, 120, 250}, {0.8f, 0.001f, -0.6f}, 800},
      {"light from below the horizon", {100, 200, 300}, {10, -30, 0}, {150, 120, 250}, {-0.6f, -0.002f, 0.8f}, 800},
      {"zero height counts as above", {0, 0, 0}, {0, 0, 0}, {0, 0, 500}, {1, 0, 0}, 800},
      {"a far centre widens cascade 0", {0, 100, 0}, {0, 0, 0}, {-20000, 100, 0}, {0.2f, 0.7f, 0.1f}, 1920},
  };
  for (const Case& c : cases) {
    Camera cam;
    cam.setViewport(c.vpW, 600);
    cam.setPosition(c.eye);
    cam.setAngles({c.angles.x, c.angles.y});
    const Matrix4x4 vp = cam.viewProj();
    for (int layer = 0; layer < 2; ++layer) {
      const Matrix4x4 got = Camera::mkViewShadow(c.center, c.angles.y - 90, vp, c.light, size_t(layer));
      expectSameMap(got, refShadow(c.center, c.angles.y - 90, D4::of(vp), c.light, layer), 2e-3,
                    std::string(c.what) + " layer " + std::to_string(layer));
      // The centre lands on its map position at depth 0.5.
      Vec3 at = c.center;
      got.project(at);
      EXPECT_NEAR(at.x, 0, 1e-3) << c.what << layer;
      EXPECT_NEAR(at.y, layer == 0 ? 0.8 : 0.5, 1e-3) << c.what << layer;
      EXPECT_NEAR(at.z, 0.5, 1e-3) << c.what << layer;
    }
  }
}

TEST(CameraViews, CascadeZeroNeverShrinksBelowItsSpan) {
  // Straight down the light, a horizontal step of 1024 cm across the view moves the map by 1 unit up
  // close; from far it moves less, because the cascade grows with the view.
  auto spanAt = [](const Vec3& center) {
    Camera cam;
    cam.setViewport(1920, 1080);
    cam.setPosition({0, 100, 0});
    const Matrix4x4 m = Camera::mkViewShadow(center, -90, cam.viewProj(), {0, 1, 0}, 0);
    Vec3 a = center, b = center + Vec3{0, 0, 1024};
    m.project(a);
    m.project(b);
    return (b - a).length();
  };
  // Near the eye the view is narrower than 1024, so the floor applies and the step measures 1024 /
  // 1024 = 1. The far centre needs a view wider than 2048 to fall below 0.5.
  EXPECT_NEAR(spanAt({-300, 100, 0}), 1.f, 1e-3f);
  EXPECT_LT(spanAt({-30000, 100, 0}), 0.5f);
}

TEST(CameraViews, VirtualShadowView) {
  struct Case {
    Vec3 center, light;
  } const cases[] = {
      {{0, 0, 0}, {0, 1, 0}},
      {{100, 200, 300}, {0.6f, 0.8f, 0}},
      {{100, 200, 300}, {0, 0, 1}},       // along z: the basis comes from the x axis
      {{-5, 7, 9}, {0, 0.01f, -0.99995f}},
  };
  for (const Case& c : cases) {
    const Vec3 L = c.light;
    // Both forms are perpendicular to L. The first shrinks to zero length as L nears the z axis
    // and could not be normalised, so (0, 0, 1) takes the second and gives (0, 1, 0).
    Vec3 r       = std::abs(L.z) < 0.999f ? Vec3{L.y, -L.x, 0} : Vec3{0, L.z, -L.y};
    r            = r / r.length();
    const Vec3 u = Vec3::crossProduct(r, L);
    D4 basis     = D4::identity();
    for (int i = 0; i < 3; ++i) {
      const float rv[3] = {r.x, r.y, r.z}, uv[3] = {u.x, u.y, u.z}, lv[3] = {L.x, L.y, L.z};
      basis.m[i][0] = rv[i];
      basis.m[i][1] = uv[i];
      basis.m[i][2] = lv[i];
    }
    // Depth runs along the light: the centre sits at 0.5, and points 25600 before and behind it
    // reach 0 and 1.
    const D4 want = D4::translation(0, 0, 0.5) * D4::scale(1 / 1024.0, 1 / 1024.0, 1 / 51200.0) * basis *
                    D4::translation(-c.center.x, -c.center.y, -c.center.z);
    expectSameMap(Camera::mkViewShadowVsm(c.center, c.light), want, 1e-5, "vsm");
  }

  Camera cam;
  cam.setPosition({10, 20, 30});
  cam.shake = {1, 1, 1};
  EXPECT_EQ(cam.viewShadowVsmLwc({0, 1, 0}), Camera::mkViewShadowVsm({-11, -21, -31}, {0, 1, 0}))
      << "relative to the shaken eye";
  // The cascade inverts the view-projection, so it needs a viewport; the virtual shadow view above
  // takes only a centre and a light.
  cam.setViewport(800, 600);
  EXPECT_EQ(cam.viewShadowLwc({0, 1, 0}, 1),
            Camera::mkViewShadow({-10, -20, -30}, -90, cam.projective() * cam.viewLwc(), {0, 1, 0}, 1))
      << "the cascade centre does not subtract the shake";
}

TEST(CameraViews, ListenerAtTheNearPlane) {
  Camera cam;
  cam.setViewport(800, 600);
  struct Case {
    Vec3 eye, angles;
  } const cases[] = {{{0, 0, 0}, {0, 0, 0}}, {{500, 100, -200}, {0, 90, 0}}, {{0, 0, 0}, {30, 0, 0}}};
  for (const Case& c : cases) {
    cam.setPosition(c.eye);
    cam.setAngles({c.angles.x, c.angles.y});
    const Camera::ListenerPos lp = cam.listenerPosition();
    const Vec3 front             = Camera::calcLookAtAngles({}, lp.front * 100, {}, {});
    EXPECT_NEAR(front.x, c.angles.x, 1e-2f) << "the ears face the way the eye looks";
    // Wraps the difference into -180 to 180, so that headings a full turn apart count as equal:
    // 360 + 540 = 900, which leaves 180 and then 0.
    EXPECT_NEAR(std::fmod(front.y - c.angles.y + 540, 360.f) - 180, 0, 1e-2f);
    EXPECT_NEAR((lp.pos - c.eye).length(), 10, 0.01f) << "on the near plane";
    EXPECT_NEAR(lp.up.length(), 1, 1e-4f);
    EXPECT_NEAR(Vec3::dotProduct(lp.up, lp.front), 0, 1e-3f);
    // The sound device takes front × up as the right ear: it must be the side the screen shows right.
    Vec3 right = lp.pos + lp.front * 100 + Vec3::crossProduct(lp.front, lp.up) * 20;
    // With up reversed, the cross product would point the other way and the point would land at
    // negative x.
    cam.viewProj().project(right);
    EXPECT_GT(right.x, 0.01f);
  }
}

TEST(CameraViews, DeveloperOverlayLines) {
  Camera cam;
  cam.setPosition({0, 0, 100});
  cam.setTarget({1, 2, 3});
  // The expected azimuth of 160 is 360 - 200, the short way round between this spin and the
  // camera's angle of 0.
  cam.setSpin({0, 200});
  cam.setAngles({10, 0});
  const std::vector<std::string> want = {"RaysCasted: 0",           "PlayerPos : 1.000000 2.000000 3.000000",
                                         "targetVelo : 0.000000",   "Range To Player : 100.000000",
                                         "Azimuth : 160.000000",    "Elevation : 10.000000"};
  EXPECT_EQ(cam.debugLines(), want);
}

}  // namespace

/*
 * Derives the sound listener from the view-projection matrix and shows the camera's inner state
 * for debugging. The debug text and lines read what the last tick left behind: the followed point,
 * the eased target and the eye.
 */
#include "camera.h"

#include "resources.h"
#include "utils/dbgpainter.h"
#include "utils/vykfont.h"
#include "world/objects/npc.h"

#include <Vantor/2d/pen.h>

#include <cmath>
#include <cstdio>
#include <numbers>

using Vantor::Vec3;

namespace {

Vec3 unit(const Vec3& v) {
  // A zero vector comes back unchanged instead of being divided by zero.
  const float l = v.length();
  return l != 0 ? v / l : v;
}

float wrap180(float a) {
  // The remainder keeps its sign, so a single turn corrects it: -270 becomes 90.
  a = std::fmod(a, 360.f);
  if (a < -180) a += 360;
  if (a > 180) a -= 360;
  return a;
}

}  // namespace

// The centre of the near plane, so the ears move with the earthquake and field-of-view effects.
Camera::ListenerPos Camera::listenerPosition() const {
  Vantor::Matrix4x4 q = viewProj();
  q.inverse();
  // Clip-space points: the near-plane centre, one above it and one deeper in. Taken back to world
  // space, their differences from the centre give the up and front directions.
  Vec3 pos, p1(0, 1, 0), p2(0, 0, 1);
  q.project(pos);
  q.project(p1);
  q.project(p2);
  ListenerPos lp;
  lp.pos   = pos;
  lp.up    = unit(p1 - pos);
  lp.front = unit(p2 - pos);
  return lp;
}

std::vector<std::string> Camera::debugLines() const {
  char buf[256];
  std::vector<std::string> out;
  std::snprintf(buf, sizeof(buf), "RaysCasted: %d", int(raysCasted));
  out.emplace_back(buf);
  std::snprintf(buf, sizeof(buf), "PlayerPos : %f %f %f", double(state.target.x), double(state.target.y),
                double(state.target.z));
  out.emplace_back(buf);
  std::snprintf(buf, sizeof(buf), "targetVelo : %f", double(targetVelo));
  out.emplace_back(buf);
  std::snprintf(buf, sizeof(buf), "Range To Player : %f", double((inter.target - origin).length()));
  out.emplace_back(buf);
  // Opposite sign to azimuth(), which subtracts the eye's angle from the spin.
  std::snprintf(buf, sizeof(buf), "Azimuth : %f", double(wrap180(angles.y - state.spin.y)));
  out.emplace_back(buf);
  // calcLookAtAngles subtracted the rotation offset; adding it back leaves the bare look-at pitch.
  std::snprintf(buf, sizeof(buf), "Elevation : %f", double(inter.rotOffset.x + angles.x));
  out.emplace_back(buf);
  return out;
}

void Camera::debugDraw(DbgPainter& p) const {
  if (!dbg) return;
  p.setPen(Vantor::Pen(Vantor::Color(0, 1, 0, 1), Vantor::PaintDevice::Alpha, 1));
  // From the followed point to the eased target, then on to the eye; a long first line means the
  // target lags or carries a large offset.
  p.drawLine(state.target, inter.target);
  p.drawLine(inter.target, origin);
  if (const Npc* pl = player()) {
    const float a = (pl->rotation() + 90) * std::numbers::pi_v<float> / 180.f;
    // Half of a level bar 50 units long, centred on the target and turned 90 degrees from the
    // player's rotation.
    const Vec3 d  = Vec3(std::cos(a), 0, std::sin(a)) * 25.f;
    p.drawLine(inter.target - d, inter.target + d);
  }
  const VykFont& fnt = Resources::font(1.f);
  int y              = 300 + fnt.pixelSize();
  for (const std::string& line : debugLines()) {
    p.drawText(8, y, line);
    y += fnt.pixelSize();
  }
}

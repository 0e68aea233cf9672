#include "camera.h"

// The ears follow the eye; they face the followed point, or along +z while the eye stands on it.
Camera::ListenerPos Camera::listenerPosition() const {
  ListenerPos lp;
  lp.pos               = origin + shake;
  lp.up                = {0, 1, 0};
  const Vantor::Vec3 d = target - origin;
  lp.front             = d.quadLength() > 0 ? Vantor::Vec3::normalize(d) : Vantor::Vec3{0, 0, 1};
  return lp;
}

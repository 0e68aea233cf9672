#include "camera.h"

#include <algorithm>

Camera::Camera() {
  viewProjMat.identity();
}

void Camera::onRotateMouse(const Vantor::PointF& d) {
  spinState.x += d.x;
  spinState.y += d.y;
}

void Camera::setViewport(uint32_t w, uint32_t h) {
  vpWidth  = w;
  vpHeight = h;
}

void Camera::changeZoom(int delta) {
  if (fpEnable) return;
  userRange += delta > 0 ? -0.02f : 0.02f;
  userRange = std::clamp(userRange, 0.f, 1.f);
}

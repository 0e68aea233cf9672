/*
 * Scales the system's speed to a factor: 10 gives 1.0, an out-of-range 50 counts as 20 and gives
 * 2.0, and no value gives 1.0.
 */
#include "mouseutil.h"

#include <algorithm>

float MouseUtil::mouseSysSpeed() {
  return mouseSysSpeed(&MouseUtil::systemSpeed);
}

float MouseUtil::mouseSysSpeed(const SpeedQuery& query) {
  const std::optional<int> v = query();
  if (!v) return 1.f;
  return float(std::clamp(*v, 1, 20)) / 10.f;
}

/*
 * Reports no speed, so mouseSysSpeed() uses the factor 1.
 */
#include "mouseutil.h"

std::optional<int> MouseUtil::systemSpeed() {
  return std::nullopt;
}

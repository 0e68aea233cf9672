/*
 * Converts with localtime_r(), which fills the caller's own buffer.
 */
#include "utils/localtime.h"

bool LocalTime::of(std::time_t moment, std::tm& out) {
  out = std::tm{};
  return localtime_r(&moment, &out) != nullptr;
}

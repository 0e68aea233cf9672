/*
 * Converts with localtime_s(), which returns 0 on success.
 */
#include "utils/localtime.h"

bool LocalTime::of(std::time_t moment, std::tm& out) {
  out = std::tm{};
  if (localtime_s(&out, &moment) == 0) return true;
  // A failed call can leave -1 in the fields.
  out = std::tm{};
  return false;
}

/*
 * Sets the TZ environment variable, then makes the C library re-read it.
 */
#include <skarda_kit/time_zone.h>

#include <cstdlib>
#include <ctime>

namespace skarda_kit {
void set_time_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}
}  // namespace skarda_kit

#include <skarda_kit/time_zone.h>

#include <cstdlib>
#include <ctime>

namespace skarda_kit {
void set_time_zone(const char* zone) {
  // The C runtime reads its own copy of TZ, which _putenv_s sets and _tzset parses.
  _putenv_s("TZ", zone);
  _tzset();
}
}  // namespace skarda_kit

#pragma once

namespace skarda_kit {
/// Makes `zone` (a TZ value, e.g. "UTC" or "CET-1") the process's local time zone for mktime and
/// localtime from now on (time_zone_posix.cpp, time_zone_win32.cpp).
void set_time_zone(const char* zone);
}  // namespace skarda_kit

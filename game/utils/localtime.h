#pragma once

#include <ctime>

// The calendar fields of a moment in the user's time zone. The C library's localtime() shares one
// buffer between threads; each system has its own form that does not (localtime_r, localtime_s):
// localtime_posix.cpp, localtime_win32.cpp.
class LocalTime {
 public:
  LocalTime() = delete;

  // False when the system cannot convert the moment; `out` is then left zeroed.
  static bool of(std::time_t moment, std::tm& out);
};

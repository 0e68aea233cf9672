#pragma once

#include <Vantor/utility/export.h>

namespace Vantor {

// The process environment, as libraries that read their settings from it at start-up see it
// (environment_posix.cpp, environment_win32.cpp).
class VANTOR_API Environment final {
 public:
  Environment() = delete;

  // Sets the variable unless it is set already: the user's own setting wins.
  static void setDefault(const char* name, const char* value);
};

}  // namespace Vantor

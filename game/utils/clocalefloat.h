#pragma once

// Numbers in data texts use a dot whatever the user's locale says: strtof in the "C" locale, with
// each system's own call for a fixed locale (clocalefloat_posix.cpp, clocalefloat_win32.cpp).
class CLocaleFloat {
 public:
  CLocaleFloat() = delete;

  // As strtof: leading white space skipped, `*end` set past the number, or to `text` when there is
  // none.
  static float parse(const char* text, char** end);
};

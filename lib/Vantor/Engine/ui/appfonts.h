#pragma once

#include <Vantor/utility/export.h>

#include <cstddef>

// The TrueType faces built into the library (Roboto, Apache License 2.0): the default font's faces.
struct VANTOR_API AppFonts {
  const char* data;
  size_t len;

  static const AppFonts Roboto_Regular_ttf;
  static const AppFonts Roboto_Bold_ttf;
  static const AppFonts Roboto_Italic_ttf;
  static const AppFonts Roboto_BoldItalic_ttf;
};

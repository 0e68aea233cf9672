#pragma once

#include <string>
#include <string_view>

// File-name helpers over 8-bit names, for the resource loaders. Extensions are given without the dot.
class FileExt final {
 public:
  // With ext null: the name has no '.'. Otherwise the name ends in '.' and ext, ignoring case.
  static bool hasExt(std::string_view s, const char* ext);
  // When hasExt holds, replaces the extension (or, with extIn null, appends one); else leaves s.
  static bool exchangeExt(std::string& s, const char* extIn, const char* extOut);
};

#pragma once

#include <Vantor/utility/export.h>

#include <string>
#include <string_view>

namespace Vantor {

// The UTF-16 form of a UTF-8 path or name, for the wide-character ("W") calls of Windows, which
// read the narrow forms in the local code page instead. Defined on Windows only
// (widepath_win32.cpp): the POSIX calls take UTF-8 as it is.
class VANTOR_API WidePath final {
 public:
  WidePath() = delete;

  // Malformed UTF-8 gives an empty string, which names no file: opening it fails as for a missing
  // one.
  static std::wstring fromUtf8(std::string_view utf8);
  // The UTF-8 form of a wide name the system returned; an unpaired surrogate gives an empty string.
  static std::string toUtf8(std::wstring_view wide);
};

}  // namespace Vantor

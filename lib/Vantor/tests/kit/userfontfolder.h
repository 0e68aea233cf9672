#pragma once

#include <string>
#include <vector>

namespace vantor_kit {

// Where the engine's font-folder lookup looks for the user's own fonts, for the tests that point it
// at a folder of theirs (userfontfolder_posix.cpp, userfontfolder_win32.cpp).
struct UserFontFolder {
  // The environment variables the lookup reads.
  static std::vector<const char*> variables();
  // Points the lookup at a home folder (a variable set to `home`)...
  static void pointAt(const std::string& home);
  // ...where it reads the fonts of this folder below it, '/' between its parts.
  static std::string below();
};

}  // namespace vantor_kit

#include "userfontfolder.h"

#include "environmentvariable.h"

namespace vantor_kit {

// The Windows folder's fonts are the system's own and cannot be moved; only the per-user folder
// follows a variable.
std::vector<const char*> UserFontFolder::variables() {
  return {"LOCALAPPDATA"};
}

void UserFontFolder::pointAt(const std::string& home) {
  setEnvironmentVariable("LOCALAPPDATA", home.c_str());
}

std::string UserFontFolder::below() {
  return "Microsoft/Windows/Fonts";
}

}  // namespace vantor_kit

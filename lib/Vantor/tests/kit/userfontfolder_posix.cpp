#include "userfontfolder.h"

#include "environmentvariable.h"

namespace vantor_kit {

std::vector<const char*> UserFontFolder::variables() {
  return {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
}

void UserFontFolder::pointAt(const std::string& home) {
  setEnvironmentVariable("HOME", home.c_str());
}

// The old per-user folder, which the lookup reads beside the XDG ones.
std::string UserFontFolder::below() {
  return ".fonts";
}

}  // namespace vantor_kit

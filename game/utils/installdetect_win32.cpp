#include "utils/installdetect.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shlobj.h>

namespace {

// The folder as the shell spells it (with '\\'), or empty when it reports none: a 32-bit system
// has no separate 32-bit folder.
std::u16string programFiles(bool x86) {
  wchar_t path[MAX_PATH] = {};
  const int folder       = x86 ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES;
  if (FAILED(::SHGetFolderPathW(nullptr, folder, nullptr, 0, path))) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(path));
}

}  // namespace

std::vector<InstallDetect::Root> InstallDetect::systemRoots() {
  std::vector<Root> roots;
  for (const bool x86 : {false, true}) {
    std::u16string folder = programFiles(x86);
    if (!folder.empty()) roots.push_back({Root::ProgramFiles, std::move(folder)});
  }
  return roots;
}

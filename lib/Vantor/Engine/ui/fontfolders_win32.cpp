#include "fontfolders.h"

#include <windows.h>

#include <string>

namespace Vantor {

namespace {

// The variable's value, empty when it is unset; the wide form, as Windows keeps it.
std::wstring variable(const wchar_t* name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
  if (got == 0 || got >= n) return {};
  value.resize(got);
  return value;
}

}  // namespace

std::vector<std::filesystem::path> FontFolders::system() {
  std::vector<std::filesystem::path> dirs;
  // Fonts installed for one user only (Windows 10 1809 on).
  const std::wstring local = variable(L"LOCALAPPDATA");
  if (!local.empty()) dirs.emplace_back(std::filesystem::path(local) / L"Microsoft" / L"Windows" / L"Fonts");
  wchar_t windows[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
  if (n > 0 && n < MAX_PATH) dirs.emplace_back(std::filesystem::path(std::wstring(windows, n)) / L"Fonts");
  return dirs;
}

}  // namespace Vantor

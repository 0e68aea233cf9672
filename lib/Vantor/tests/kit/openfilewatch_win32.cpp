#include "openfilewatch.h"

#include <windows.h>

#include <filesystem>
#include <utility>

namespace vantor_kit {

OpenFileWatch::OpenFileWatch(std::string file) : path(std::move(file)) {}

// A file this process still holds cannot be opened without sharing.
bool OpenFileWatch::leftOpen() const {
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(h);
  return false;
}

}  // namespace vantor_kit

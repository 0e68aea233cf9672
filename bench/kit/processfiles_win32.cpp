#include "processfiles.h"

#include <windows.h>

#include <string>

namespace bench_kit {

std::filesystem::path ProcessFiles::programFolder() {
  // A path longer than the buffer comes back cut to its size: grow until it fits.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
}

std::string ProcessFiles::scratchPath(std::string_view name) {
  const std::u8string utf8 =
      (std::filesystem::temp_directory_path() / std::to_wstring(::GetCurrentProcessId())).u8string();
  return std::string(utf8.begin(), utf8.end()) + "_" + std::string(name);
}

std::uint64_t ProcessFiles::bytesRead() {
  IO_COUNTERS io{};
  return ::GetProcessIoCounters(::GetCurrentProcess(), &io) ? io.ReadTransferCount : 0;
}

}  // namespace bench_kit

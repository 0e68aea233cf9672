#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace bench_kit {

// What a benchmark learns about its own process's files (processfiles_posix.cpp,
// processfiles_win32.cpp).
class ProcessFiles final {
 public:
  ProcessFiles() = delete;

  // The folder of the running program, where a benchmark keeps the large fixtures it writes once.
  static std::filesystem::path programFolder();
  // A file name of the system's temporary folder that holds `name` and this process's number, so
  // runs side by side do not share it; in UTF-8, as the libraries under test take paths.
  static std::string scratchPath(std::string_view name);
  // The bytes this process has read through the system's read calls so far, cache hits included.
  static std::uint64_t bytesRead();
};

}  // namespace bench_kit

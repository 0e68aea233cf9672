/*
 * Answers from procfs and the temporary folder, asking afresh on each call and keeping no state.
 */
#include "processfiles.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace bench_kit {

std::filesystem::path ProcessFiles::programFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string ProcessFiles::scratchPath(std::string_view name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + std::string(name)))
      .string();
}

std::uint64_t ProcessFiles::bytesRead() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key) {
    if (key == "rchar:") {
      in >> value;
      return value;
    }
    // Drops the rest of the line, so the next word read is a key again.
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

}  // namespace bench_kit

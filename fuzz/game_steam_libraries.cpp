// Parses the input as Steam's library list.
#include "utils/steamlibraries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folders = SteamLibraries::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (folders.size() > SteamLibraries::kMaxFolders) std::abort();
  size_t total = 0;
  for (auto& f : folders) {
    if (f.empty()) std::abort();
    total += f.size();
  }
  // Folder text may not outgrow its source: sizes of 6 and 5 from a 10-byte input total 11 and
  // abort. An empty input must therefore give no folders.
  if (total > size) std::abort();
  return 0;
}

/*
 * Turns text and byte lists into the contents a Files map holds, and writes such a map to disk,
 * stopping with an exception at the first file that fails.
 */
#include "demofiles.h"

#include <fstream>
#include <stdexcept>

namespace demo {

std::vector<std::byte> bytesOf(const std::string& text) {
  std::vector<std::byte> out(text.size());
  for (size_t i = 0; i < text.size(); ++i) out[i] = std::byte(static_cast<unsigned char>(text[i]));
  return out;
}

std::vector<std::byte> bytesOf(const std::vector<std::uint8_t>& data) {
  std::vector<std::byte> out(data.size());
  for (size_t i = 0; i < data.size(); ++i) out[i] = std::byte(data[i]);
  return out;
}

std::size_t writeFiles(const std::filesystem::path& root, const Files& files) {
  std::size_t total = 0;
  for (const auto& [rel, bytes] : files) {
    const std::filesystem::path path = root / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so the check below also sees a write that fails only then;
    // a failed open ends up there too.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    total += bytes.size();
  }
  return total;
}

}  // namespace demo

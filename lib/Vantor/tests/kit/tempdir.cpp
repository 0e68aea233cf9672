#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vantor_kit {

namespace {

// The paths are UTF-8 with "/" on every system, as the engine takes them; the standard library's
// narrow form would be the local code page on Windows.
std::filesystem::path hostPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& p) {
  const std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  const std::filesystem::path folder =
      base && *base ? hostPath(base) : std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 pick(seed());
  // A name no other test process took: creating the folder is the claim.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path p = folder / ("vantor-test-" + std::to_string(pick() % 1000000000000ull));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      root = utf8Of(p);
      return;
    }
    if (ec) break;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(hostPath(root), ec);
}

std::string TempDir::file(const std::string& name) const {
  return root + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::string p = file(name);
  std::ofstream out(hostPath(p), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
  return p;
}

std::string TempDir::mkdir(const std::string& name) const {
  const std::string p = file(name);
  std::filesystem::create_directory(hostPath(p));
  return p;
}

}  // namespace vantor_kit

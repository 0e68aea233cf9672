/*
 * Compares the number of open descriptors with the number at construction, then looks for one that
 * points at the watched file.
 */
#include "openfilewatch.h"

#include <filesystem>
#include <utility>

namespace vantor_kit {

namespace {

constexpr const char* kDescriptors = "/proc/self/fd";

// The listing's own descriptor is counted every time, so it cancels out in the comparison.
size_t descriptorCount() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(kDescriptors)) ++n;
  return n;
}

}  // namespace

OpenFileWatch::OpenFileWatch(std::string file)
    : path(std::move(file)), descriptorsBefore(descriptorCount()) {}

bool OpenFileWatch::leftOpen() const {
  if (descriptorCount() != descriptorsBefore) return true;
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) return false;
  // Equal counts can hide one descriptor closed and another opened.
  for (const auto& e : std::filesystem::directory_iterator(kDescriptors)) {
    std::error_code gone;  // an entry can close before it is read: the listing's own
    if (std::filesystem::read_symlink(e.path(), gone) == file) return true;
  }
  return false;
}

}  // namespace vantor_kit

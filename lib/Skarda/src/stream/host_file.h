#pragma once
#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace skarda::detail {
/// A host file opened for reading whole. The constructor checks that the path opens and is a
/// regular file whose size can be read, before anyone allocates a buffer for it; failures throw
/// `std::length_error` naming the path.
class HostFile {
 public:
  explicit HostFile(const std::filesystem::path& path);
  ~HostFile();
  HostFile(const HostFile&)            = delete;
  HostFile& operator=(const HostFile&) = delete;

  [[nodiscard]] std::size_t size() const noexcept { return _m_size; }

  /// Reads the whole file into `buffer` (which holds `size()` bytes); throws when it comes short.
  void read_into(std::byte* buffer);

 private:
  std::filesystem::path _m_path;
  std::FILE* _m_file  = nullptr;
  std::size_t _m_size = 0;
};
}  // namespace skarda::detail

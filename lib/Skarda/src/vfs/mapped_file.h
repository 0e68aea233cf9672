#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace skarda::detail {
/// A host file mapped into memory read-only and private. Only the pages that are touched are
/// ever read, and the kernel may drop clean ones again, so a mapped archive costs address space
/// rather than resident memory.
///
/// The mapping sees the file as it is, not as it was: a file cut short by another process while
/// it is mapped makes any access to the lost pages raise SIGBUS. Game folders are read-only to
/// the program; a size that changes between opening and mapping is refused outright.
class MappedFile {
 public:
  /// An empty mapping.
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&)            = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  /// Maps the file. A path that does not open as a regular file, or whose size changes while it
  /// is mapped, throws `std::length_error` naming it. A file that cannot be mapped (it is empty,
  /// or its file system does not map) yields an empty mapping and the reason in `why_not`.
  static MappedFile map(const std::filesystem::path& path, std::string& why_not);

  [[nodiscard]] bool mapped() const noexcept { return _m_bytes != nullptr; }
  [[nodiscard]] const std::byte* data() const noexcept { return _m_bytes; }
  [[nodiscard]] std::size_t size() const noexcept { return _m_size; }

 private:
  MappedFile(const std::byte* bytes, std::size_t size) noexcept : _m_bytes(bytes), _m_size(size) {}
  void release() noexcept;

  const std::byte* _m_bytes = nullptr;
  std::size_t _m_size       = 0;
};
}  // namespace skarda::detail

/*
 * Hands a mapping from one owner to another: the source is left null with size 0, so a single
 * object unmaps it, and assignment first releases what it held.
 */
#include <skarda/vfs/mapped_file.h>

#include <utility>

// Mapping and unmapping differ by platform (mapped_file_posix.cpp, mapped_file_win32.cpp).
namespace skarda::detail {
MappedFile::MappedFile(MappedFile&& other) noexcept
    : _m_bytes(std::exchange(other._m_bytes, nullptr)), _m_size(std::exchange(other._m_size, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    _m_bytes = std::exchange(other._m_bytes, nullptr);
    _m_size  = std::exchange(other._m_size, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  release();
}
}  // namespace skarda::detail

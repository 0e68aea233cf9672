/*
 * Shares owned file bytes between copies through a heap count: copying raises it, release lowers
 * it and the last holder frees both. A null count marks borrowed bytes, which are never freed
 * here.
 */
#include <skarda/vfs/file_descriptor.h>

#include <utility>

namespace skarda {
VfsFileDescriptor::VfsFileDescriptor(const VfsFileDescriptor& other)
    : memory(other.memory),
      size(other.size),
      raw_size(other.raw_size),
      zipped(other.zipped),
      refcnt(other.refcnt) {
  if (refcnt != nullptr) ++*refcnt;
}

VfsFileDescriptor& VfsFileDescriptor::operator=(const VfsFileDescriptor& other) {
  if (this != &other) {
    // The copy counts itself first, so the bytes outlive the release inside the move: a count of 1
    // becomes 2 and stays 2.
    VfsFileDescriptor copy(other);
    *this = std::move(copy);
  }
  return *this;
}

VfsFileDescriptor& VfsFileDescriptor::operator=(VfsFileDescriptor&& other) noexcept {
  if (this != &other) {
    release();
    memory       = other.memory;
    size         = other.size;
    raw_size     = other.raw_size;
    zipped       = other.zipped;
    refcnt       = other.refcnt;
    // Without its count the source no longer takes part in freeing.
    other.refcnt = nullptr;
  }
  return *this;
}

VfsFileDescriptor::~VfsFileDescriptor() {
  release();
}

void VfsFileDescriptor::release() noexcept {
  if (refcnt == nullptr) return;
  if (--*refcnt == 0) {
    delete[] memory;
    delete refcnt;
  }
  refcnt = nullptr;
}
}  // namespace skarda

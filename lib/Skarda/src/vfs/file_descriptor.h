#pragma once
#include <cstddef>

namespace skarda {
/// The bytes of one file. A descriptor made with `del` owns its bytes: copies share them through
/// a plain (non-atomic) count and the last one frees them. Otherwise the bytes are borrowed from a
/// buffer someone else keeps alive, as for every file the Vfs mounts.
class VfsFileDescriptor {
 public:
  // Inline, as a mount makes one for every file it brings.
  VfsFileDescriptor(const std::byte* mem, std::size_t len, bool del = false, bool zip = false,
                    std::size_t raw = 0)
      : memory(mem),
        size(len),
        raw_size(raw == 0 ? len : raw),
        zipped(zip),
        refcnt(del ? new std::size_t(1) : nullptr) {}
  VfsFileDescriptor(const VfsFileDescriptor& other);
  VfsFileDescriptor(VfsFileDescriptor&& other) noexcept
      : memory(other.memory),
        size(other.size),
        raw_size(other.raw_size),
        zipped(other.zipped),
        refcnt(other.refcnt) {
    other.refcnt = nullptr;
  }
  VfsFileDescriptor& operator=(const VfsFileDescriptor& other);
  VfsFileDescriptor& operator=(VfsFileDescriptor&& other) noexcept;
  ~VfsFileDescriptor();

  const std::byte* memory = nullptr;
  std::size_t size        = 0;
  std::size_t raw_size    = 0;
  bool zipped             = false;
  std::size_t* refcnt     = nullptr;

 private:
  void release() noexcept;
};
}  // namespace skarda

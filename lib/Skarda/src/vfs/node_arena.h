#pragma once
#include <cstddef>
#include <memory>
#include <vector>

namespace skarda::detail {
/// The memory of one Vfs's tree nodes: carved from large blocks in the order nodes are made,
/// so a mount allocates once per block rather than once per entry, and the entries of one
/// directory lie side by side. A freed node waits on a list for the next one of its size;
/// the blocks go back only when the arena does, after the tree.
///
/// Used only while the tree is edited, which never overlaps other use of the Vfs.
class VfsNodeArena {
 public:
  VfsNodeArena()                               = default;
  VfsNodeArena(const VfsNodeArena&)            = delete;
  VfsNodeArena& operator=(const VfsNodeArena&) = delete;

  [[nodiscard]] void* allocate(std::size_t bytes);
  void deallocate(void* p, std::size_t bytes) noexcept;

 private:
  static constexpr std::size_t alignment   = alignof(std::max_align_t);
  static constexpr std::size_t first_block = std::size_t{16} << 10;
  static constexpr std::size_t last_block  = std::size_t{1} << 20;

  struct Free {
    Free* next;
  };

  std::vector<std::unique_ptr<std::byte[]>> _m_blocks;
  std::byte* _m_next   = nullptr;
  std::byte* _m_end    = nullptr;
  std::size_t _m_block = first_block;
  /// Freed nodes of `_m_free_size` bytes, the size of nearly every request; others are left be.
  Free* _m_free            = nullptr;
  std::size_t _m_free_size = 0;
};
}  // namespace skarda::detail

#pragma once
#include <skarda/vfs/node_arena.h>

#include <cstddef>
#include <memory>
#include <type_traits>

namespace skarda::detail {
/// The allocator of a directory's children: from a Vfs's node arena for the directories the Vfs
/// makes, from the heap for free nodes (the default) and for every copy, so that a copy never
/// outlives memory it borrowed. Moves and swaps carry the allocator with the children.
template <typename T>
class VfsNodeAllocator {
 public:
  using value_type                             = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap            = std::true_type;
  using propagate_on_container_copy_assignment = std::false_type;

  VfsNodeAllocator() noexcept = default;
  explicit VfsNodeAllocator(VfsNodeArena* arena) noexcept : _m_arena(arena) {}
  template <typename U>
  VfsNodeAllocator(const VfsNodeAllocator<U>& other) noexcept : _m_arena(other.arena()) {}

  [[nodiscard]] T* allocate(std::size_t n) {
    if (_m_arena == nullptr) return std::allocator<T>().allocate(n);
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(_m_arena->allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (_m_arena == nullptr)
      std::allocator<T>().deallocate(p, n);
    else
      _m_arena->deallocate(p, n * sizeof(T));
  }

  [[nodiscard]] VfsNodeAllocator select_on_container_copy_construction() const noexcept { return {}; }
  [[nodiscard]] VfsNodeArena* arena() const noexcept { return _m_arena; }

  template <typename U>
  friend bool operator==(const VfsNodeAllocator& a, const VfsNodeAllocator<U>& b) noexcept {
    return a.arena() == b.arena();
  }

 private:
  VfsNodeArena* _m_arena = nullptr;
};
}  // namespace skarda::detail

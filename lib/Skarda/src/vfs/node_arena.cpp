#include <skarda/vfs/node_arena.h>

#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARDA_ARENA_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SKARDA_ARENA_POISON 1
#endif
#ifdef SKARDA_ARENA_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace skarda::detail {
namespace {
constexpr std::size_t round_up(std::size_t n, std::size_t to) noexcept {
  return (n + to - 1) / to * to;
}

// A node on the free list keeps only its link readable, so that a use after it was freed is
// reported as the heap's own nodes would be.
void poison(void* p, std::size_t bytes) noexcept {
#ifdef SKARDA_ARENA_POISON
  __asan_poison_memory_region(static_cast<std::byte*>(p) + sizeof(void*), bytes - sizeof(void*));
#else
  (void)p, (void)bytes;
#endif
}
void unpoison(void* p, std::size_t bytes) noexcept {
#ifdef SKARDA_ARENA_POISON
  __asan_unpoison_memory_region(p, bytes);
#else
  (void)p, (void)bytes;
#endif
}
}  // namespace

void* VfsNodeArena::allocate(std::size_t bytes) {
  bytes = round_up(bytes == 0 ? 1 : bytes, alignment);
  if (bytes == _m_free_size && _m_free != nullptr) {
    Free* f = _m_free;
    _m_free = f->next;
    unpoison(f, bytes);
    return f;
  }
  if (bytes > std::size_t(_m_end - _m_next)) {
    // A request beyond the largest block gets a block of its own.
    const std::size_t size =
        bytes > last_block ? bytes : (bytes > _m_block ? round_up(bytes, _m_block) : _m_block);
    _m_blocks.reserve(_m_blocks.size() + 1);
    _m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    _m_next = _m_blocks.back().get();
    _m_end  = _m_next + size;
    if (_m_block < last_block) _m_block *= 2;
  }
  void* p = _m_next;
  _m_next += bytes;
  if (_m_free_size == 0) _m_free_size = bytes;
  return p;
}

void VfsNodeArena::deallocate(void* p, std::size_t bytes) noexcept {
  bytes = round_up(bytes == 0 ? 1 : bytes, alignment);
  if (bytes != _m_free_size) return;  // stays unused until the arena goes
  auto* f = ::new (p) Free{_m_free};
  _m_free = f;
  poison(p, bytes);
}
}  // namespace skarda::detail

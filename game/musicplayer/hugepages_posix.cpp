#include "musicplayer/hugepages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
// Smaller pools would waste much of their last page.
constexpr size_t kHugePool = size_t(8) << 20;
}  // namespace

void* HugePages::allocate(size_t bytes) {
  if (bytes < kHugePool) return nullptr;
  void* p = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
  // Only a hint: the block is as good without it.
  if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

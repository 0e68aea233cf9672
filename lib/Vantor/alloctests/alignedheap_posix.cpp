#include "alignedheap.h"

#include <cstdlib>

void* alignedAllocate(std::size_t align, std::size_t size) {
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t n = (size + align - 1) / align * align;
  return std::aligned_alloc(align, n == 0 ? align : n);
}

void alignedRelease(void* p) noexcept {
  std::free(p);
}

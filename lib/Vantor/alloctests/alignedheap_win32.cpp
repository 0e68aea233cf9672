/*
 * Serves aligned blocks from the Windows C library, asking for one byte when the size is zero.
 */
#include "alignedheap.h"

#include <malloc.h>

void* alignedAllocate(std::size_t align, std::size_t size) {
  return _aligned_malloc(size == 0 ? 1 : size, align);
}

void alignedRelease(void* p) noexcept {
  _aligned_free(p);
}

/*
 * Wraps malloc and free, counting blocks made and still live; failAfter counts down successful
 * allocations and refuses them at zero, while a negative value sets no limit.
 */
#include "kitheap.h"

#include <cstdlib>

namespace sonvek::tsfkit {

void* kitAlloc(KitHeap& heap, size_t bytes) {
  if (heap.failAfter == 0) return nullptr;
  // A request for zero bytes still gets a block, so null always means failure.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (!block) return nullptr;
  if (heap.failAfter > 0) --heap.failAfter;
  ++heap.allocations;
  ++heap.live;
  return block;
}

void kitFree(KitHeap& heap, void* block) {
  if (!block) return;
  std::free(block);
  --heap.live;
}

}  // namespace sonvek::tsfkit

// The one pair of functions through which the kit takes memory from the C heap. Each synth keeps
// its own tally, so tests can see that rendering takes nothing and that a close gives it all back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonvek::tsfkit {

struct KitHeap {
  uint64_t allocations = 0;   // successful allocations so far
  uint64_t live        = 0;   // blocks not yet freed
  int64_t failAfter    = -1;  // tests: allocations that may still succeed; -1 means no limit
};

void* kitAlloc(KitHeap& heap, size_t bytes);
void kitFree(KitHeap& heap, void* block);

}  // namespace sonvek::tsfkit

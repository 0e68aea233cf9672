// The music library's heap hook for tests: counts allocations and live blocks and can fail a
// chosen allocation. The library takes its heap hooks only before its first allocation, so a test
// program installs this from a static initialiser (installTestHeap) before any test runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonvek_kit {

// Installs the hooks; true when the library took them.
bool installTestHeap();

class TestHeap {
 public:
  // The n-th allocation from now (1 = the next) fails; 0 switches failing off.
  static void failAt(uint64_t n);
  // Every allocation from the n-th on fails, until failAt(0).
  static void failFrom(uint64_t n);
  static uint64_t allocations();
  static int64_t liveBlocks();
};

// Fails the n-th allocation while alive and restores normal service at scope end.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(uint64_t n) { TestHeap::failAt(n); }
  ~ScopedAllocationFailure() { TestHeap::failAt(0); }
};

}  // namespace sonvek_kit

namespace sonvek_kit {

// A copy of the bytes in a Dm_alloc block, for the parse calls that take their buffer over.
void* dmBuffer(const void* bytes, size_t length);

}  // namespace sonvek_kit

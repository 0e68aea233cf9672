/*
 * Puts a counter in front of the program's heap. The operator new forms and the __wrap_ functions
 * raise the calling thread's tally first and then go to the underlying allocator, so a request
 * that fails is counted too. The operators reach __real_malloc or alignedAllocate directly.
 * allocationCount() hands out the running total, which frees never lower, so callers compare two
 * readings.
 */
#include "countingnew.h"

#include "alignedheap.h"
#include "allocationtally.h"

#include <cstdlib>
#include <new>

// The program links with --wrap for the C allocator, so malloc, calloc and realloc called from the
// engine's code land here as well: code that allocates through the C heap cannot slip past the count.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
}

namespace {
// Calls __real_malloc and not malloc, which would land in __wrap_malloc and count one operator new
// twice.
void* allocate(std::size_t size) {
  tallyAllocation();
  // malloc(0) may return null, which would read as a failure here; operator new must give a real
  // address even for size 0.
  if (void* p = __real_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  tallyAllocation();
  if (void* p = alignedAllocate(std::size_t(align), size)) return p;
  throw std::bad_alloc();
}
}  // namespace

std::size_t allocationCount() { return allocationTally(); }

extern "C" {
void* __wrap_malloc(std::size_t size) {
  tallyAllocation();
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  tallyAllocation();
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size) {
  // Counts one per call, even if the block grows in place.
  tallyAllocation();
  return __real_realloc(p, size);
}
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The align_val_t forms pair with allocateAligned, so their blocks go back through alignedRelease
// and not through free.
void operator delete(void* p, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete[](void* p, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { alignedRelease(p); }

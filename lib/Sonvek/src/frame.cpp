/*
 * Holds the process-wide hooks for memory and random numbers, plus small helpers for GUIDs and
 * command types. Both hooks start with C library defaults, so the library works before a caller
 * sets its own. Dm_alloc and Dm_free go through one callback pair with a shared context, and that
 * pair can no longer be replaced once the allocation count is above zero.
 */
#include "globals.h"
#include "util/array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* DmInt_defaultAlloc(void*, size_t length) {
  return std::malloc(length);
}
void DmInt_defaultFree(void*, void* block) {
  std::free(block);
}
uint32_t DmInt_defaultRng(void*) {
  return uint32_t(std::rand());
}

}  // namespace

DmMemoryAlloc DmGlob_alloc = DmInt_defaultAlloc;
DmMemoryFree DmGlob_free   = DmInt_defaultFree;
void* DmGlob_allocContext  = nullptr;
std::atomic<uint64_t> DmGlob_allocCount{0};
DmRng DmGlob_rngCallback = DmInt_defaultRng;
void* DmGlob_rngContext  = nullptr;

extern "C" DmResult Dm_setHeapAllocator(DmMemoryAlloc alloc, DmMemoryFree free, void* context) {
  // A block must go back to the free function that matches its allocator, so a swap is refused
  // after the first allocation. Dm_free does not lower the count, so freeing every block does not
  // lift this.
  if (DmGlob_allocCount.load() != 0) return DmResult_INVALID_STATE;
  if (alloc == nullptr || free == nullptr) return DmResult_INVALID_ARGUMENT;
  DmGlob_alloc        = alloc;
  DmGlob_free         = free;
  DmGlob_allocContext = context;
  return DmResult_SUCCESS;
}

extern "C" void* Dm_alloc(size_t length) {
  void* block = DmGlob_alloc(DmGlob_allocContext, length);
  if (block == nullptr) return nullptr;
  // Counted only after success, so a failed first allocation still lets the allocator be changed.
  DmGlob_allocCount.fetch_add(1);
  // A custom allocator need not clear its memory; callers get zeroed blocks either way.
  std::memset(block, 0, length);
  return block;
}

extern "C" void Dm_free(void* block) {
  DmGlob_free(DmGlob_allocContext, block);
}

extern "C" void Dm_setRandomNumberGenerator(DmRng rng, void* context) {
  if (rng == nullptr) {
    DmGlob_rngCallback = DmInt_defaultRng;
    DmGlob_rngContext  = nullptr;
    return;
  }
  DmGlob_rngCallback = rng;
  DmGlob_rngContext  = context;
}

extern "C" uint32_t Dm_rand(void) {
  return DmGlob_rngCallback(DmGlob_rngContext);
}

extern "C" int32_t Dm_randRange(int32_t range) {
  // Zero is answered early because the remainder below would divide by zero.
  if (range == 0) return 0;
  uint32_t r = uint32_t(range);
  // With range 10 the remainder is 0 to 9 and its half 0 to 4, so the result lies between 6 and
  // 10.
  return int32_t(r - ((Dm_rand() % r) / 2));
}

// A C caller may hand any int as the embellishment, which C++ reads as outside the enumeration's range:
// the default branch is there for exactly those, so the range check is off for this one reader.
extern "C" __attribute__((no_sanitize("enum"))) DmCommandType Dm_embellishmentToCommand(
    DmEmbellishmentType embellishment) {
  switch (embellishment) {
    case DmEmbellishment_FILL:
      return DmCommand_FILL;
    case DmEmbellishment_INTRO:
      return DmCommand_INTRO;
    case DmEmbellishment_BREAK:
      return DmCommand_BREAK;
    case DmEmbellishment_END:
      return DmCommand_END;
    case DmEmbellishment_END_AND_INTRO:
      return DmCommand_END_AND_INTRO;
    default:
      return DmCommand_GROOVE;
  }
}

extern "C" bool DmGuid_equals(const DmGuid* a, const DmGuid* b) {
  // Two null pointers count as equal; a null and a GUID do not.
  if (a == nullptr || b == nullptr) return a == b;
  return std::memcmp(a->data, b->data, sizeof a->data) == 0;
}

extern "C" size_t DmGuid_toString(const DmGuid* guid, char* out, size_t length) {
  if (guid == nullptr) return 0;
  // With length 0 snprintf writes nothing but still returns the full 36 characters, so a null
  // buffer measures the text.
  if (out == nullptr) length = 0;
  const uint8_t* g = guid->data;
  int n = std::snprintf(out, length, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                        g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12],
                        g[13], g[14], g[15]);
  return n < 0 ? 0 : size_t(n);
}

DM_ARRAY_DEFINE(DmResolverList, DmResolver, nullptr)

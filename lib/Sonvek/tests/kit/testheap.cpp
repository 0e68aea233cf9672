/*
 * Gives the library malloc-based heap hooks and keeps atomic counters that tests read and steer.
 * Requests are numbered from 1, and allocate returns null when a number matches the point set
 * through failAt or failFrom. A refused request still counts as an allocation, but not as a live
 * block.
 */
#include "testheap.h"

#include <sonvek/sonvek.h>

#include <atomic>
#include <cstdlib>

namespace sonvek_kit {

namespace {

std::atomic<uint64_t> gAllocations{0};
std::atomic<int64_t> gLive{0};
std::atomic<uint64_t> gFailAt{0};
std::atomic<bool> gFailOnward{false};

void* allocate(void*, size_t length) {
  uint64_t index  = ++gAllocations;
  uint64_t failAt = gFailAt.load();
  if (failAt != 0 && (index == failAt || (gFailOnward && index >= failAt))) return nullptr;
  void* block = std::malloc(length == 0 ? 1 : length);
  if (block != nullptr) ++gLive;
  return block;
}

void release(void*, void* block) {
  if (block == nullptr) return;
  --gLive;
  std::free(block);
}

}  // namespace

bool installTestHeap() {
  return Dm_setHeapAllocator(allocate, release, nullptr) == DmResult_SUCCESS;
}

void TestHeap::failAt(uint64_t n) {
  gFailOnward = false;
  // After 10 requests, n = 1 selects request 11.
  gFailAt     = n == 0 ? 0 : gAllocations.load() + n;
}

void TestHeap::failFrom(uint64_t n) {
  failAt(n);
  // Set after failAt, which clears the flag.
  gFailOnward = n != 0;
}

uint64_t TestHeap::allocations() {
  return gAllocations.load();
}
int64_t TestHeap::liveBlocks() {
  return gLive.load();
}

}  // namespace sonvek_kit

#include <cstring>

namespace sonvek_kit {

void* dmBuffer(const void* bytes, size_t length) {
  void* block = Dm_alloc(length == 0 ? 1 : length);
  if (block != nullptr && length != 0) std::memcpy(block, bytes, length);
  return block;
}

}  // namespace sonvek_kit

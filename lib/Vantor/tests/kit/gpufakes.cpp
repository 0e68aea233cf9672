/*
 * Counts destructions and waits in the shared FakeCounters, keeps buffer contents in host memory,
 * and logs what the memory provider does as events that tests can count.
 */
#include "gpufakes.h"

#include <chrono>
#include <thread>

namespace vantor_kit {

FakeTexture::~FakeTexture() {
  if (counters != nullptr) ++counters->destroyed;
}

FakeBuffer::~FakeBuffer() {
  if (counters != nullptr) ++counters->destroyed;
}

// offset + size must stay within `bytes`, as the copy is not bounded here.
void FakeBuffer::update(const void* data, size_t offset, size_t size) {
  std::memcpy(bytes.data() + offset, data, size);
  lastOffset = offset;
  lastSize   = size;
  ++updateCount;
}

void FakeBuffer::read(void* data, size_t offset, size_t size) {
  std::memcpy(data, bytes.data() + offset, size);
}

FakeSwapchain::~FakeSwapchain() {
  if (counters != nullptr) ++counters->destroyed;
}

FakeFence::~FakeFence() {
  if (counters != nullptr) ++counters->destroyed;
}

// Blocks until another thread sets `signalled`, looking once a millisecond. Both waits need
// counters to be non-null.
void FakeFence::wait() {
  ++counters->waits;
  while (!signalled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The timeout is ignored: the answer is the present state, given at once.
bool FakeFence::wait(uint64_t) {
  ++counters->waits;
  return signalled.load();
}

void RecordingCommandBuffer::barrier(const Api::SyncDesc& s, const Api::BarrierDesc* desc, size_t cnt) {
  calls.push_back(BarrierCall{s, std::vector<Api::BarrierDesc>(desc, desc + cnt)});
}

// The last freed block waits in one slot. A request of the same size and type takes it back as
// 'r'; a different one first pushes it out as 'f', even if the new allocation then fails.
FakeProvider::DeviceMemory FakeProvider::alloc(size_t size, uint32_t typeId) {
  if (lastFree != 0) {
    if (lastSize == size && lastType == typeId) {
      DeviceMemory m = lastFree;
      lastFree       = 0;
      events.push_back({'r', m, size, typeId});
      return m;
    }
    events.push_back({'f', lastFree, lastSize, lastType});
    lastFree = 0;
  }
  // Failure is reported as 0. Any failure clears failNext, also one caused by failAbove.
  if (failNext || size > failAbove) {
    failNext = false;
    return 0;
  }
  DeviceMemory m = next++;
  events.push_back({'a', m, size, typeId});
  return m;
}

// The 'f' event is logged when a block leaves the slot, so the block freed last is not yet
// counted.
void FakeProvider::free(DeviceMemory m, size_t size, uint32_t typeId) {
  if (lastFree != 0) events.push_back({'f', lastFree, lastSize, lastType});
  lastFree = m;
  lastSize = size;
  lastType = typeId;
}

size_t FakeProvider::count(char what) const {
  size_t n = 0;
  for (auto& e : events)
    if (e.what == what) ++n;
  return n;
}

}  // namespace vantor_kit

#include "instancestorage.h"

#include "graphics/shaders.h"
#include "resources.h"
#include "utils/workers.h"

#include <Vantor/graphics/device.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>

namespace {

constexpr size_t blocksPerWord = 32;
constexpr size_t maxPathBytes  = 256;
constexpr size_t gpuStep       = 4096;

size_t roundUp(size_t v, size_t step) {
  return (v + step - 1) / step * step;
}

size_t nextPow2(size_t v) {
  size_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

InstanceStorage::Id::Id(Id&& other) noexcept : owner(other.owner), rgn(other.rgn) {
  other.owner = nullptr;
}

InstanceStorage::Id& InstanceStorage::Id::operator=(Id&& other) noexcept {
  std::swap(owner, other.owner);
  std::swap(rgn, other.rgn);
  return *this;
}

InstanceStorage::Id::~Id() {
  if (owner != nullptr) owner->free(rgn);
}

void InstanceStorage::Id::set(const Vantor::Matrix4x4* m) {
  if (owner == nullptr || rgn.asize == 0) return;
  std::memcpy(owner->dataCpu.data() + rgn.begin, m, rgn.asize);
  owner->markRange(rgn.begin, rgn.asize);
}

void InstanceStorage::Id::set(const Vantor::Matrix4x4& m, size_t offset) {
  if (owner == nullptr) return;
  assert((offset + 1) * sizeof(m) <= rgn.asize);
  const size_t at = rgn.begin + offset * sizeof(m);
  uint8_t* dst    = owner->dataCpu.data() + at;
  if (std::memcmp(dst, &m, sizeof(m)) == 0) return;
  std::memcpy(dst, &m, sizeof(m));
  owner->markBlock(at);
}

void InstanceStorage::Id::set(const void* data, size_t offset, size_t size) {
  if (owner == nullptr || size == 0) return;
  assert(offset + size <= rgn.asize);
  const size_t at = rgn.begin + offset;
  uint8_t* dst    = owner->dataCpu.data() + at;
  if (std::memcmp(dst, data, size) == 0) return;
  const auto* src = static_cast<const uint8_t*>(data);
  if (offset % blockSz != 0) {
    // Neighbours may write their own blocks at the same time: each byte marks its own block.
    for (size_t i = 0; i < size; ++i) {
      dst[i] = src[i];
      owner->markBlock(at + i);
    }
    return;
  }
  for (size_t i = 0; i < size; i += blockSz) {
    const size_t n = std::min(blockSz, size - i);
    std::memcpy(dst + i, src + i, n);
    owner->markBlock(at + i);
  }
}

InstanceStorage::InstanceStorage() {
  dataCpu.reserve(131072);
  dataCpu.resize(blockSz);
  const Vantor::Matrix4x4 ident = Vantor::Matrix4x4::mkIdentity();
  std::memcpy(dataCpu.data(), &ident, sizeof(ident));
  patchCpu.reserve(4194304);
  patchBlock.reserve(16384);
  uploadTh = std::thread([this] { uploadMain(); });
}

InstanceStorage::~InstanceStorage() {
  {
    std::lock_guard<std::mutex> guard(sync);
    uploadFId = 2;
  }
  uploadCnd.notify_all();
  uploadTh.join();
}

void InstanceStorage::uploadMain() {
  Workers::setThreadName("InstanceStorage upload");
  std::unique_lock<std::mutex> lk(sync);
  while (true) {
    // The predicate is tested before the first wait, so a hand-over made before the thread got
    // here is not lost.
    uploadCnd.wait(lk, [this] { return uploadFId != -1; });
    if (uploadFId == 2) return;
    patchGpu[uploadFId].update(patchCpu.data(), 0, patchCpu.size());
    uploadFId = -1;
    // join() waits on the same condition.
    uploadCnd.notify_all();
  }
}

void InstanceStorage::join() {
  std::unique_lock<std::mutex> lk(sync);
  uploadCnd.wait(lk, [this] { return uploadFId < 0 || uploadFId == 2; });
}

InstanceStorage::Id InstanceStorage::alloc(size_t size) {
  if (size == 0) return Id(*this, Range{});
  const size_t b = roundUp(nextPow2(size), alignment);

  for (size_t i = 0; i < rgn.size(); ++i)
    if (rgn[i].size == b) {
      const Range r{rgn[i].begin, b, size};
      rgn.erase(rgn.begin() + ptrdiff_t(i));
      return Id(*this, r);
    }

  Range* best = nullptr;
  for (Range& r : rgn)
    if (r.size > b && (best == nullptr || r.size < best->size)) best = &r;
  if (best != nullptr) {
    const Range r{best->begin, b, size};
    best->begin += b;
    best->size -= b;
    return Id(*this, r);
  }

  const Range r{dataCpu.size(), b, size};
  dataCpu.resize(dataCpu.size() + b, 0);
  blockCnt = (dataCpu.size() + blockSz - 1) / blockSz;
  durty.resize((blockCnt + blocksPerWord - 1) / blocksPerWord, 0);
  return Id(*this, r);
}

bool InstanceStorage::realloc(Id& id, size_t size) {
  if (size == 0) {
    if (id.rgn.asize == 0) return false;
    if (id.owner != nullptr) id.owner->free(id.rgn);
    id.owner = this;
    id.rgn   = Range{};
    return true;
  }
  if (size <= id.rgn.size) {
    id.rgn.asize = size;
    return false;
  }
  Id next = alloc(size);
  if (id.owner != nullptr && id.rgn.asize > 0) {
    std::memmove(dataCpu.data() + next.rgn.begin, dataCpu.data() + id.rgn.begin, id.rgn.asize);
    markRange(next.rgn.begin, id.rgn.asize);
  }
  // The old range goes back to its owner with the swapped-out handle.
  id = std::move(next);
  return true;
}

void InstanceStorage::free(const Range& r) {
  // An empty range holds no block; listing it would only lengthen the scans.
  if (r.size == 0) return;
  for (Range& f : rgn) {
    if (f.begin + f.size == r.begin) {
      f.size += r.size;
      return;
    }
    if (f.begin == r.begin + r.size) {
      f.begin = r.begin;
      f.size += r.size;
      return;
    }
  }
  auto at = std::lower_bound(rgn.begin(), rgn.end(), r.begin,
                             [](const Range& a, size_t begin) { return a.begin < begin; });
  rgn.insert(at, Range{r.begin, r.size, 0});
}

void InstanceStorage::markBlock(size_t byteOffset) {
  const size_t block = byteOffset / blockSz;
  std::atomic_ref<uint32_t> word(durty[block / blocksPerWord]);
  const uint32_t bit = uint32_t(1) << (block % blocksPerWord);
  // Objects placed from several workers share these words; a bit already set is only read, so the
  // cache line is not taken from the others for nothing.
  if ((word.load(std::memory_order_relaxed) & bit) == 0) word.fetch_or(bit, std::memory_order_relaxed);
}

void InstanceStorage::markRange(size_t begin, size_t size) {
  for (size_t b = begin / blockSz; b * blockSz < begin + size; ++b) markBlock(b * blockSz);
}

bool InstanceStorage::isDirty(size_t block) const {
  std::atomic_ref<uint32_t> word(const_cast<uint32_t&>(durty[block / blocksPerWord]));
  return (word.load(std::memory_order_relaxed) >> (block % blocksPerWord)) & 1u;
}

size_t InstanceStorage::buildPatch() {
  patchBlock.clear();
  size_t payload = 0;
  for (size_t i = 0; i < blockCnt;) {
    if (i % blocksPerWord == 0 && durty[i / blocksPerWord] == 0) {
      i += blocksPerWord;
      continue;
    }
    if (!isDirty(i)) {
      ++i;
      continue;
    }
    size_t f = i + 1;
    while (f < blockCnt && isDirty(f)) ++f;
    for (size_t at = i * blockSz; at < f * blockSz; at += maxPathBytes) {
      const size_t n = std::min(maxPathBytes, f * blockSz - at);
      patchBlock.push_back(Path{uint32_t(at), uint32_t(payload), uint32_t(n)});
      payload += n;
    }
    i = f + 1;
  }
  std::fill(durty.begin(), durty.end(), 0);
  if (patchBlock.empty()) return 0;

  const size_t table = sizeof(Path) * patchBlock.size();
  patchCpu.resize(table + payload);
  for (Path& p : patchBlock) {
    p.src += uint32_t(table);
    std::memcpy(patchCpu.data() + p.src, dataCpu.data() + p.dst, p.size);
    p.dst /= 4;
    p.src /= 4;
    p.size /= 4;
  }
  std::memcpy(patchCpu.data(), patchBlock.data(), table);
  return patchBlock.size();
}

bool InstanceStorage::commit(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  join();
  Vantor::Device& device = Resources::device();
  const size_t dataSize  = roundUp(dataCpu.size(), gpuStep);
  if (dataSize != dataGpu.byteSize()) {
    // Made before anything changes, so a refused size leaves the mirror and the mask as they were.
    Vantor::StorageBuffer next;
    if (dataSize > 0) {
      next = device.ssbo(Vantor::BufferHeap::Device, Vantor::Uninitialized, dataSize);
      next.update(dataCpu.data(), 0, dataCpu.size());
      // The step's tail is zero on the GPU as in the mirror: a range that grows into it and is
      // then written with zeros marks nothing, and must not read leftovers.
      const std::vector<uint8_t> tail(dataSize - dataCpu.size(), 0);
      next.update(tail.data(), dataCpu.size(), tail.size());
    }
    Resources::recycle(std::move(dataGpu));
    dataGpu = std::move(next);
    std::fill(durty.begin(), durty.end(), 0);
    return true;
  }

  const size_t paths = buildPatch();
  if (paths == 0) return false;

  Vantor::StorageBuffer& slot = patchGpu[fId];
  // Grown by whole steps, so a patch a little larger than the last one fits the same buffer.
  if (slot.byteSize() < patchCpu.size())
    slot = device.ssbo(Vantor::BufferHeap::Upload, Vantor::Uninitialized, roundUp(patchCpu.size(), gpuStep));

  {
    std::lock_guard<std::mutex> guard(sync);
    uploadFId = fId;
  }
  uploadCnd.notify_all();

  cmd.setFramebuffer({});
  cmd.setBinding(0, dataGpu);
  cmd.setBinding(1, slot);
  cmd.setPipeline(Shaders::inst().patch);
  cmd.dispatch(paths, 1, 1);
  return false;
}

/*
 * Stores the cluster records in one array whose index is the cluster id, and keeps a GPU copy in
 * step with it. Allocation takes a run from the free list or extends the array, and each change
 * sets a bit per record plus one shared flag. commit clears that flag and either uploads
 * everything into a new buffer or has a compute pass scatter the marked records into the existing
 * one. Allocation and release restructure the shared vectors without a lock, so they must not
 * overlap with marking on worker threads.
 */
#include "drawclusters.h"

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/shaders.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

#include <algorithm>
#include <cstring>

// pos and r fill the first 16 bytes, so the two 16-bit ids share the word at 16 and the instance
// follows two more words at 20 and 24.
static_assert(offsetof(DrawClusters::Cluster, commandId) == 16);
static_assert(offsetof(DrawClusters::Cluster, bucketId) == 18);
static_assert(offsetof(DrawClusters::Cluster, instanceId) == 28);

namespace {

constexpr size_t gpuStep = 4096;

// Placement marks clusters from every worker at once. A read-modify-write takes the cache line for
// itself even when the bit is already there, so a bit that is set is only read: the workers then
// share the line instead of passing it around.
void setBit(std::vector<uint32_t>& mask, size_t i) {
  std::atomic_ref<uint32_t> word(mask[i / 32]);
  const uint32_t bit = uint32_t(1) << (i % 32);
  if ((word.load(std::memory_order_relaxed) & bit) == 0) word.fetch_or(bit, std::memory_order_relaxed);
}

}  // namespace

DrawClusters::DrawClusters() {
  scratch.header.reserve(4096 / sizeof(uint32_t));
  scratch.patch.reserve(1024);
}

size_t DrawClusters::implAlloc(size_t count) {
  Range* larger = nullptr;
  // An exact fit wins at once; otherwise the last larger range found is used. It is cut from its
  // end, which leaves begin and so the list's order untouched: asking for 3 from [10, 18) returns
  // 15 and leaves [10, 15).
  for (size_t i = 0; i < freeList.size(); ++i) {
    Range& r = freeList[i];
    const size_t sz = r.end - r.begin;
    if (sz == count) {
      const size_t at = r.begin;
      freeList.erase(freeList.begin() + ptrdiff_t(i));
      return at;
    }
    if (sz > count) larger = &r;
  }
  if (larger != nullptr) {
    larger->end -= count;
    return larger->end;
  }
  const size_t at = clusters.size();
  // Growing may move the array, so references obtained through operator[] do not survive an
  // allocation.
  clusters.resize(at + count);
  return at;
}

void DrawClusters::markNew(size_t first, size_t count) {
  // One bit per record, rounded up to whole words: 33 clusters need 2. This is where the mask
  // grows, so it has to run before any bit of a new record is set.
  clustersDurty.resize((clusters.size() + 31) / 32, 0);
  for (size_t i = first; i < first + count; ++i) setBit(clustersDurty, i);
  clustersDurtyBit.exchange(true);
}

uint32_t DrawClusters::alloc(const PackedMesh::Cluster* cx, size_t firstMeshlet, size_t meshletCount,
                             uint16_t bucketId, uint16_t commandId) {
  if (commandId == 0xFFFF) return 0xFFFFFFFF;
  const size_t first = implAlloc(meshletCount);
  for (size_t k = 0; k < meshletCount; ++k) {
    // cx is read from its start, while firstMeshlet only offsets the number stored in the record.
    Cluster& c     = clusters[first + k];
    c.pos          = cx[k].pos;
    c.r            = cx[k].r;
    c.commandId    = commandId;
    c.bucketId     = bucketId;
    c.firstMeshlet = uint32_t(firstMeshlet + k);
    c.meshletCount = 1;
    c.instanceId   = noInstance;
  }
  markNew(first, meshletCount);
  return uint32_t(first);
}

uint32_t DrawClusters::alloc(const DrawBuckets::Bucket& b, size_t firstMeshlet, size_t meshletCount,
                             uint16_t bucketId, uint16_t commandId) {
  const size_t at = implAlloc(1);
  Cluster& c      = clusters[at];
  c.r             = 0;
  // Waves move vertices beyond the mesh's own box, so their amplitude widens the culling sphere.
  if (b.staticMesh != nullptr) c.r = b.staticMesh->bbox.rConservative + b.mat.waveMaxAmplitude;
  else if (b.animMesh != nullptr) c.r = b.animMesh->bbox.rConservative;
  c.commandId    = commandId;
  c.bucketId     = bucketId;
  c.firstMeshlet = uint32_t(firstMeshlet);
  c.meshletCount = uint32_t(meshletCount);
  c.instanceId   = noInstance;
  markNew(at, 1);
  return uint32_t(at);
}

void DrawClusters::free(uint32_t id, uint32_t numCluster) {
  // A range that leaves the array is ignored as a whole, which also covers the 0xFFFFFFFF that
  // alloc returns for an object that is not drawn.
  if (numCluster == 0 || size_t(id) + numCluster > clusters.size()) return;
  for (size_t i = id; i < size_t(id) + numCluster; ++i) {
    clusters[i]   = Cluster();
    // Freed records stay in the array and are still dispatched over by culling, so they are marked
    // for upload too; the negative radius sets them apart from live ones.
    clusters[i].r = -1;
    setBit(clustersDurty, i);
  }
  clustersDurtyBit.exchange(true);

  const Range r{id, size_t(id) + numCluster};
  // The list stays sorted by begin and neighbours are joined. Freeing [4, 6) between [0, 4) and
  // [6, 9) first joins the right side to [4, 9), then the left to [0, 9). Erasing next leaves the
  // iterator at valid, as it lies before the erased element.
  auto at = std::lower_bound(freeList.begin(), freeList.end(), r.begin,
                             [](const Range& a, size_t begin) { return a.begin < begin; });
  at = freeList.insert(at, r);
  auto next = at + 1;
  if (next != freeList.end() && next->begin == at->end) {
    at->end = next->end;
    freeList.erase(next);
  }
  if (at != freeList.begin()) {
    auto prev = at - 1;
    if (prev->end == at->begin) {
      prev->end = at->end;
      freeList.erase(at);
    }
  }
}

void DrawClusters::markClusters(size_t id, size_t count) {
  // Relaxed bits say nothing about the record contents, so workers must be synchronised with the
  // committing thread before commit reads them. The indices are not checked and must lie inside
  // the array.
  for (size_t i = id; i < id + count; ++i) setBit(clustersDurty, i);
  // The flag every marking shares: written only when it changes (see setBit).
  if (!clustersDurtyBit.load(std::memory_order_relaxed)) clustersDurtyBit.store(true, std::memory_order_relaxed);
}

bool DrawClusters::commit(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  if (!clustersDurtyBit.exchange(false)) return false;
  // A step holds 4096 / 32 = 128 records: going from 128 to 129 clusters doubles the size to 8192
  // bytes and forces a new buffer, while 129 to 256 are patched in place.
  const size_t size = (clusters.size() * sizeof(Cluster) + gpuStep - 1) / gpuStep * gpuStep;
  if (size != clustersGpu.byteSize()) {
    Vantor::StorageBuffer next;
    if (size > 0) {
      next = Resources::device().ssbo(Vantor::BufferHeap::Device, Vantor::Uninitialized, size);
      next.update(clusters.data(), 0, clusters.size() * sizeof(Cluster));
    }
    Resources::recycle(std::move(clustersGpu));
    clustersGpu = std::move(next);
    // The full upload already carried every pending change, so leftover bits would only repeat
    // them in the next patch.
    std::fill(clustersDurty.begin(), clustersDurty.end(), 0);
    return true;
  }
  patchClusters(cmd, fId);
  return false;
}

void DrawClusters::patchClusters(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  scratch.header.clear();
  scratch.patch.clear();
  for (size_t w = 0; w < clustersDurty.size(); ++w) {
    uint32_t bits = clustersDurty[w];
    if (bits == 0) continue;
    clustersDurty[w] = 0;
    for (size_t r = 0; r < 32; ++r) {
      if (((bits >> r) & 1u) == 0) continue;
      const size_t i = w * 32 + r;
      // The last mask word can reach past the end of the array.
      if (i >= clusters.size()) continue;
      // header and patch run in parallel: entry n of one is the target index of record n in the
      // other.
      scratch.header.push_back(uint32_t(i));
      scratch.patch.push_back(clusters[i]);
    }
  }
  if (scratch.header.empty()) return;

  Vantor::Device& device = Resources::device();
  // fId selects one of two buffer pairs and must be 0 or 1.
  Patch& p               = patch[fId];
  const size_t idxBytes  = scratch.header.size() * sizeof(uint32_t);
  const size_t dataBytes = scratch.patch.size() * sizeof(Cluster);
  // This slot is not in flight, so its buffers may be written in place or dropped at once. They
  // only grow, by whole steps: the same clusters moving every frame fill the same buffers rather
  // than making new ones each time.
  auto write = [&device](Vantor::StorageBuffer& buf, const void* data, size_t bytes) {
    if (bytes > buf.byteSize())
      buf = device.ssbo(Vantor::BufferHeap::Upload, Vantor::Uninitialized, (bytes + gpuStep - 1) / gpuStep * gpuStep);
    buf.update(data, 0, bytes);
  };
  write(p.indices, scratch.header.data(), idxBytes);
  write(p.data, scratch.patch.data(), dataBytes);

  const uint32_t count = uint32_t(scratch.header.size());
  cmd.setFramebuffer({});
  cmd.setBinding(0, clustersGpu);
  cmd.setBinding(1, p.data);
  cmd.setBinding(2, p.indices);
  cmd.setPushData(count);
  // One thread per marked record, with the count also pushed to the program.
  cmd.setPipeline(Shaders::inst().clusterPatch);
  cmd.dispatchThreads(count, 1, 1);
}

#pragma once

#include "graphics/drawbuckets.h"
#include "graphics/mesh/packedmesh.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/math/basicpoint.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The culling units of a scene: one 32-byte record per meshlet of world-space geometry and one per
// object otherwise. Records are edited in place (also from worker threads, each on its own
// clusters), marked, and reach the GPU as a full upload when the array crossed a 4,096-byte step,
// else as a scattered patch of the marked records.
class DrawClusters {
 public:
  static constexpr uint32_t noInstance = 0xFFFFFFFF;

  // The GPU record (std430 `Cluster`); the programs read the two ids as one word,
  // (bucketId << 16) | commandId.
  struct Cluster {
    Vantor::Vec3 pos;
    float r               = 0;
    uint16_t commandId    = 0;
    uint16_t bucketId     = 0;
    uint32_t firstMeshlet = 0;
    uint32_t meshletCount = 0;
    uint32_t instanceId   = 0;
  };

  struct Range {
    size_t begin = 0;
    size_t end   = 0;
    bool operator==(const Range&) const = default;
  };

  DrawClusters();

  // One cluster per meshlet from the meshlets' spheres; the first index, or 0xFFFFFFFF (nothing
  // allocated) for the "not drawn" command.
  uint32_t alloc(const PackedMesh::Cluster* cx, size_t firstMeshlet, size_t meshletCount, uint16_t bucketId,
                 uint16_t commandId);
  // One cluster for a whole object; its position and instance are the caller's to set.
  uint32_t alloc(const DrawBuckets::Bucket& b, size_t firstMeshlet, size_t meshletCount, uint16_t bucketId,
                 uint16_t commandId);
  void free(uint32_t id, uint32_t numCluster);
  // After the owner edited clusters in place.
  void markClusters(size_t id, size_t count = 1);

  // True after a full upload.
  bool commit(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  size_t size() const { return clusters.size(); }
  const Vantor::StorageBuffer& ssbo() const { return clustersGpu; }
  Cluster& operator[](size_t i) { return clusters[i]; }
  const Cluster& operator[](size_t i) const { return clusters[i]; }

 private:
  struct ScratchPatch {
    std::vector<uint32_t> header;
    std::vector<Cluster> patch;
  };
  struct Patch {
    Vantor::StorageBuffer indices;
    Vantor::StorageBuffer data;
  };

  size_t implAlloc(size_t count);
  void markNew(size_t first, size_t count);
  void patchClusters(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  std::vector<Cluster> clusters;
  std::vector<Range> freeList;
  Vantor::StorageBuffer clustersGpu;
  std::vector<uint32_t> clustersDurty;
  std::atomic_bool clustersDurtyBit{false};
  ScratchPatch scratch;
  Patch patch[2];

  friend struct DrawClustersAccess;
};

static_assert(sizeof(DrawClusters::Cluster) == 32);

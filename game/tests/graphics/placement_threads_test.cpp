#include "graphics/drawclusters.h"
#include "graphics/instancestorage.h"
#include "instancestorageaccess.h"
#include "utils/workers.h"

#include <Vantor/math/matrix.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Also built into the ThreadSanitizer program: objects placed from every worker at once write
// neighbouring instance blocks and clusters and mark them in shared words; no mark may be lost.
TEST(PlacementThreads, WorkersPlacingNeighboursLoseNoMark) {
  constexpr size_t n = 4000;
  InstanceStorage storage;
  std::vector<InstanceStorage::Id> ids;
  ids.reserve(n);
  for (size_t i = 0; i < n; ++i) ids.push_back(storage.alloc(sizeof(Vantor::Matrix4x4)));
  DrawClusters clusters;
  std::vector<PackedMesh::Cluster> spheres(n);
  for (auto& s : spheres) s.r = 1;
  const uint32_t first = clusters.alloc(spheres.data(), 0, n, 1, 2);
  ASSERT_NE(first, 0xFFFFFFFFu);

  Workers::overrideConcurrency(8);
  const std::vector<uint32_t>& mask = InstanceStorageAccess::mask(storage);
  for (int round = 0; round < 3; ++round) {
    // The marks of the last round go with a patch, as a frame's commit takes them.
    InstanceStorageAccess::buildPatch(storage);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    Workers::parallelFor(order, [&](size_t& i) {
      Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
      m.translate(float(i), float(round), 0);
      ids[i].set(m, 0);
      clusters[first + i].pos = Vantor::Vec3(float(i), float(round), 0);
      clusters.markClusters(first + i);
    });
    size_t unmarked = 0;
    for (const auto& id : ids) {
      const size_t block = id.offsetId();
      ASSERT_LT(block / 32, mask.size());
      unmarked += ((mask[block / 32] >> (block % 32)) & 1u) == 0;
    }
    EXPECT_EQ(unmarked, 0u) << "round " << round;
  }
  Workers::overrideConcurrency(0);
}

// Which clusters the virtual-shadow visibility pass draws into which page on lavapipe, the task
// limit of a frame (lowered in a test build of the program), and the packing of the collected tasks
// into each draw command's range.
#include "postpassesfixture.h"

#include "graphics/lightgroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace postpasses;

// Feeds hand-made clusters and page entries through the visibility program and the two packing
// programs, then reads the GPU buffers back and compares them with a table of cases. The fixture
// builds the programs and the sun matrix once per test; its run method uploads fresh buffers for
// each case, so no counter carries over. Within a run, the volume is filled first, the visibility
// pass appends tasks and counts, and the packing passes turn these into a payload ordered by draw
// command. The test body then walks each command's range in that payload and maps every task back
// to its cluster.
constexpr size_t HeaderWords = 88;
constexpr uint32_t Commands  = 2;
// Sizes the task and payload buffers, four words per task, and bounds the read-back loop; a case
// expecting more than 64 tasks would need it raised.
constexpr uint32_t MaxTasks  = 64;

// Uploaded byte for byte, so field order and the 32-byte size must match what the programs read.
// The command id sits in the low 16 bits of bucketIdCommandId and the bucket id in the high 16.
struct ClusterRec {
  float sphere[4];
  uint32_t bucketIdCommandId, firstMeshlet, meshletCount, instanceId;
};
static_assert(sizeof(ClusterRec) == 32);

// Bit 0 set marks a point-light page, with the light and face number from bit 1 up: face 4 of
// light 0 gives 0x11000009.
uint32_t omniPage(uint32_t lightFace) { return 1u | lightFace << 1 | 1u << 24 | 1u << 28; }
// Bit 0 stays clear here, which tells a sun page from a point-light one. Each of x and y has 8
// bits before the next field starts; cell (16, 16) of level 0 gives 0x11002020.
uint32_t sunPage(int x, int y, int mip) { return uint32_t(x) << 1 | uint32_t(y) << 9 | uint32_t(mip) << 17 | 1u << 24 | 1u << 28; }

class VsmVisibilityGpu : public PostPassesGpu {
 protected:
  void SetUp() override {
    PostPassesGpu::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before the device is used.
    if (HasFatalFailure()) return;
    if (!Shaders::isVsmSupported()) GTEST_SKIP() << "the device does not pass isVsmSupported";
    const TestShader& small = TestShader::vsm_visibility_pass_small_comp_sprv;
    smallLimit              = dev->pipeline(dev->shader(small.data, small.len));
    const TestShader& io    = TestShader::u32_volume_io_comp_sprv;
    volumeIo                = dev->pipeline(dev->shader(io.data, io.len));
    // Sun space: the world's x and y, depth z - 19.5.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -19.5f, 1};
    // Column-major, so the -19.5 is a translation in z: a cluster at z = 20 lands at sun depth
    // 0.5, and x = y = 0 is the middle of the 32 x 32 cells, cell (16, 16).
    makeScene(8, 8, [&](auto& u) { u.viewVirtualShadow = Vantor::Matrix4x4(m); });
  }

  struct Result {
    uint32_t meshletCount = 0;
    // Five words per command; the test reads word 1 as the task count and word 4 as the start of
    // the command's range.
    std::vector<uint32_t> indirect;
    std::vector<uint32_t> payload;  // uvec4 per task
    // First word of the dispatch buffer, expected to be the task count divided by 128, rounded up.
    uint32_t groups = 0;
  };

  // Runs the visibility pass over `clusters` and `pages`, then both packing passes.
  Result run(const Vantor::ComputePipeline& visibility, const std::vector<ClusterRec>& clusters,
             const std::vector<uint32_t>& pages, const std::vector<uint32_t>& hiZCells) {
    std::vector<uint32_t> list(HeaderWords + 4096, 0);
    list[0] = uint32_t(pages.size());
    std::copy(pages.begin(), pages.end(), list.begin() + HeaderWords);
    const LightGroup::LightSsbo light{Vec3(0, 0, 0), 1.0f, Vec3(1, 1, 1), 0};
    // Counts and offsets start at zero, so whatever is read back from them was written by the
    // passes.
    std::vector<uint32_t> indirect(Commands * 5, 0);
    for (uint32_t c = 0; c < Commands; ++c) indirect[c * 5] = 192;
    // Buckets are 16 * 8 words, eight records of 64 bytes, enough for bucket id 7, the highest
    // used by the cases.
    const std::vector<uint32_t> zeros(MaxTasks * 4, 0), three(3, 0), heap(16, 0), buckets(16 * 8, 0);

    Vantor::StorageBuffer pageList = dev->ssbo(list.data(), list.size() * 4);
    Vantor::StorageBuffer lights   = dev->ssbo(&light, sizeof(light));
    Vantor::StorageBuffer cmds     = dev->ssbo(indirect.data(), indirect.size() * 4);
    Vantor::StorageBuffer cls      = dev->ssbo(clusters.data(), clusters.size() * sizeof(ClusterRec));
    Vantor::StorageBuffer tasks    = dev->ssbo(zeros.data(), zeros.size() * 4);
    Vantor::StorageBuffer payload  = dev->ssbo(zeros.data(), zeros.size() * 4);
    Vantor::StorageBuffer dispatch = dev->ssbo(three.data(), three.size() * 4);
    Vantor::StorageBuffer inst     = dev->ssbo(heap.data(), heap.size() * 4);
    Vantor::StorageBuffer bk       = dev->ssbo(buckets.data(), buckets.size() * 4);
    Vantor::StorageBuffer cells    = dev->ssbo(hiZCells.data(), hiZCells.size() * 4);
    Vantor::StorageImage hiZ       = dev->image3d(Vantor::TextureFormat::R32U, 32, 32, 16);
    // Qualified because this class's own run hides the base method of the same name.
    PostPassesGpu::run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, hiZ, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, cells);
      enc.setPushData(uint32_t(0));
      enc.setPipeline(volumeIo);
      // Must come before the visibility dispatch, which reads the volume bound again at slot 7.
      enc.dispatchThreads(32, 32, 16);

      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, tasks);
      enc.setBinding(2, inst);
      enc.setBinding(3, bk);
      enc.setBinding(4, cmds);
      enc.setBinding(5, cls);
      enc.setBinding(6, lights);
      enc.setBinding(7, hiZ, Vantor::Sampler::nearest(), 0);
      enc.setBinding(8, pageList);
      enc.setPushData(uint32_t(clusters.size()));
      enc.setPipeline(visibility);
      enc.dispatchThreads(uint32_t(clusters.size()), 17, 1);

      // Slots 1 to 4 still hold the visibility pass's buffers and are bound anew for the packing
      // passes; both of these share one set of bindings.
      enc.setBinding(1, tasks);
      enc.setBinding(2, payload);
      enc.setBinding(3, cmds);
      enc.setBinding(4, pageList);
      enc.setBinding(5, dispatch);
      enc.setPipeline(shaders->vsmPackDraw0);
      enc.dispatch(1, 1, 1);
      enc.setPipeline(shaders->vsmPackDraw1);
      enc.dispatch(1, 1, 1);
    });
    Result r;
    std::vector<uint32_t> head(4);
    dev->readBytes(pageList, head.data(), head.size() * 4);
    // Word 1 of the page list's header is the task counter; it was uploaded as zero.
    r.meshletCount = head[1];
    r.indirect.resize(indirect.size());
    dev->readBytes(cmds, r.indirect.data(), r.indirect.size() * 4);
    r.payload.resize(zeros.size());
    dev->readBytes(payload, r.payload.data(), r.payload.size() * 4);
    std::vector<uint32_t> d(3);
    dev->readBytes(dispatch, d.data(), d.size() * 4);
    r.groups = d[0];
    return r;
  }

  Vantor::ComputePipeline smallLimit, volumeIo;
};

// Bucket 7 with command 1 packs to 0x70001. The ids must stay below 65536 to keep the halves
// apart.
ClusterRec cluster(Vec3 at, float r, uint32_t meshlets, uint32_t firstMeshlet, uint32_t command, uint32_t bucket) {
  return ClusterRec{{at.x, at.y, at.z, r}, bucket << 16 | command, firstMeshlet, meshlets, 0};
}

// The light sits at the origin with range 1; the pages are its faces +z (id 0), -z (1) and +x (2),
// then the sun's cell (16, 16) of level 0 (id 3), under which the cell's marked depth lies. A
// cluster at (0, 0, 20), far from the light, lies at sun depth 0.5; of radius 10 it spans 40
// texels of its page.
TEST_F(VsmVisibilityGpu, ClustersGoToThePagesTheyTouchWithinTheTaskLimit) {
  const std::vector<uint32_t> omni = {omniPage(4), omniPage(5), omniPage(0)};
  std::vector<uint32_t> sun = omni;
  sun.push_back(sunPage(16, 16, 0));
  // Index 528, inside the first 32 x 32 slice, which is level 0.
  const uint32_t marked = 16 * 32 + 16;
  struct Want {
    uint32_t firstMeshlet, page;
  };
  const struct {
    const char* what;
    bool smallLimit;
    std::vector<ClusterRec> clusters;
    std::vector<uint32_t> pages;
    uint32_t hiZ;  // the depth key of the sun cell, all bits set when unmarked
    uint32_t tasks;
    // Left empty for the small-limit case, where which clusters win the room is not fixed and only
    // their number is checked.
    std::vector<Want> want;  // for each taken cluster (by first meshlet) its page
  } cases[] = {
      {"in front of the +z face: that face's page only", false, {cluster({0, 0, 0.5f}, 0.05f, 3, 10, 1, 7)}, omni,
       ~0u, 3, {{10, 0}}},
      {"beyond range plus radius: nothing", false, {cluster({0, 0, 1.2f}, 0.1f, 3, 10, 1, 7)}, omni, ~0u, 0, {}},
      {"inside range plus radius: drawn", false, {cluster({0, 0, 1.05f}, 0.1f, 3, 10, 1, 7)}, omni, ~0u, 3, {{10, 0}}},
      {"on the edge between +z and +x: both faces", false, {cluster({0.5f, 0, 0.5f}, 0.05f, 2, 4, 0, 3)}, omni, ~0u,
       4, {{4, 0}, {4, 2}}},
      {"a cluster of radius 0 is skipped", false, {cluster({0, 0, 0.5f}, 0, 3, 10, 1, 7)}, omni, ~0u, 0, {}},
      {"a sun page whose cell holds a depth in front of the cluster", false, {cluster({0, 0, 20}, 10, 2, 20, 0, 5)},
       sun, 0, 2, {{20, 3}}},
      {"a sun page whose cell was never marked: nothing", false, {cluster({0, 0, 20}, 10, 2, 20, 0, 5)}, sun, ~0u, 0,
       {}},
      {"a sun page and a cluster too small for 32 texels", false, {cluster({0, 0, 20}, 4, 2, 20, 0, 5)}, sun, 0, 0,
       {}},
      {"room for five tasks: two clusters of two fit, the others are left out", true,
       {cluster({0, 0, 0.5f}, 0.05f, 2, 0, 0, 1), cluster({0, 0, 0.5f}, 0.05f, 2, 2, 1, 1),
        cluster({0, 0, 0.5f}, 0.05f, 2, 4, 0, 1), cluster({0, 0, 0.5f}, 0.05f, 2, 6, 1, 1)},
       omni, ~0u, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every cell but the marked one stays unmarked, so only the sun page at (16, 16) can receive
    // clusters.
    std::vector<uint32_t> cells(32 * 32 * 16, ~0u);
    cells[marked] = c.hiZ;
    const Result r = run(c.smallLimit ? smallLimit : shaders->vsmVisibilityPass, c.clusters, c.pages, cells);
    EXPECT_EQ(r.meshletCount, c.tasks);
    // 0 tasks give 0 groups, while 2, 3 or 4 give 1.
    EXPECT_EQ(r.groups, (c.tasks + 127) / 128);

    // Each command's range starts where the one before ends and holds its own tasks, whole
    // clusters with the bucket id alone in the third word.
    uint32_t at = 0, total = 0;
    // A multiset, so a cluster drawn twice into the same page shows up as a mismatch.
    std::multiset<std::pair<uint32_t, uint32_t>> taken;  // (first meshlet, page) per cluster
    for (uint32_t cmd = 0; cmd < Commands; ++cmd) {
      const uint32_t count = r.indirect[cmd * 5 + 1], offset = r.indirect[cmd * 5 + 4];
      // Holds for an empty command too: with four tasks in command 0, command 1 must start at 4
      // though it has none.
      EXPECT_EQ(offset, at) << "command " << cmd;
      for (uint32_t k = offset; k < offset + count && k < MaxTasks; ++k) {
        const uint32_t* t = &r.payload[k * 4];
        // Meshlet ranges of the clusters in a case do not overlap, so the meshlet id alone
        // identifies the cluster.
        const auto cl     = std::find_if(c.clusters.begin(), c.clusters.end(), [&](const ClusterRec& x) {
          return t[1] >= x.firstMeshlet && t[1] < x.firstMeshlet + x.meshletCount;
        });
        // Fatal, because the lines below dereference the iterator.
        ASSERT_NE(cl, c.clusters.end()) << "task " << k;
        EXPECT_EQ(cl->bucketIdCommandId & 0xFFFFu, cmd) << "task " << k;
        EXPECT_EQ(t[2], cl->bucketIdCommandId >> 16) << "task " << k;
        // Counts each cluster once per page, by its first meshlet; the edge case's four tasks
        // become the two pairs (4, 0) and (4, 2).
        if (t[1] == cl->firstMeshlet) taken.insert({cl->firstMeshlet, t[3]});
      }
      at += count;
      total += count;
    }
    EXPECT_EQ(total, c.tasks);
    if (!c.smallLimit) {
      std::multiset<std::pair<uint32_t, uint32_t>> want;
      for (const Want& w : c.want) want.insert({w.firstMeshlet, w.page});
      EXPECT_EQ(taken, want);
    } else {
      // Four tasks holding two first meshlets mean that no cluster of two was split to use up the
      // fifth place.
      EXPECT_EQ(taken.size(), 2u) << "whole clusters only";
    }
  }
}

}  // namespace

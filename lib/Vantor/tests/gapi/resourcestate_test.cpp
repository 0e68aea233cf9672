/*
 * Checks which barriers ResourceState emits for a sequence of resource uses, layout requests and
 * render passes. Each test records uses, calls flush() or finalize(), and reads the barriers back
 * from a RecordingCommandBuffer, where a call carries one stage dependency (sync) and a list of
 * image transitions (desc). Nothing is emitted before the flush, so tests clear the recorded calls
 * between steps to look at the last one alone. The fixture starts with its readers cleared,
 * because a fresh state behaves as if every stage had already read everything.
 */
#include <Vantor/gapi/resourcestate.h>

#include <vantor_kit/gpufakes.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Vantor;
using Detail::ResourceState;
using vantor_kit::RecordingCommandBuffer;

namespace {

// Ids are single bits in a 32-bit mask, so they repeat after 32 resources: bit(1) and bit(33) are
// both 1u << 1.
constexpr NonUniqResId bit(uint32_t n) {
  return NonUniqResId(1u << (n % 32));
}

struct ResourceStateTest : ::testing::Test {
  ResourceState rs;
  RecordingCommandBuffer cmd;
  vantor_kit::FakeCounters counters;

  // Without this, the first write in a test would already wait for the assumed readers and add a
  // barrier that the test did not cause.
  void SetUp() override { rs.clearReaders(); }

  std::unique_ptr<vantor_kit::FakeTexture> texture(uint32_t mips = 1, NonUniqResId id = bit(5)) {
    return std::make_unique<vantor_kit::FakeTexture>(&counters, mips, id);
  }
};

TEST_F(ResourceStateTest, HazardsBetweenStagesGiveTheirBarriers) {
  // One earlier and one later use of the same resource, with the dependency expected between them.
  // SyncStage::None in dst stands for no barrier at all.
  struct Row {
    const char* name;
    PipelineStage firstStage;
    bool firstWrites;
    PipelineStage secondStage;
    bool secondWrites;
    SyncStage src, dst;
  } rows[] = {
      {"write after write in compute", S_Compute, true, S_Compute, true,
       SyncStage::ComputeRead | SyncStage::ComputeWrite, SyncStage::ComputeRead | SyncStage::ComputeWrite},
      {"compute read after a copy", S_Transfer, true, S_Compute, false, SyncStage::Transfer,
       SyncStage::ComputeRead},
      {"copy over what graphics read", S_Graphics, false, S_Transfer, true, SyncStage::GraphicsRead,
       SyncStage::TransferDst},
      {"read after read", S_Compute, false, S_Graphics, false, SyncStage::None, SyncStage::None},
  };
  for (auto& r : rows) {
    // A new state for each row keeps the uses of one row from becoming hazards in the next.
    ResourceState s;
    RecordingCommandBuffer c;
    s.clearReaders();
    const NonUniqResId id = bit(3);
    // The first argument takes the ids read and the second the ids written, so the flag puts the
    // id on one side and I_None on the other.
    s.onUavUsage(r.firstWrites ? I_None : id, r.firstWrites ? id : I_None, r.firstStage, false);
    s.flush(c);
    // Drops anything the first use emitted, so that only the barrier between the two uses is
    // counted.
    c.calls.clear();
    s.onUavUsage(r.secondWrites ? I_None : id, r.secondWrites ? id : I_None, r.secondStage, false);
    s.flush(c);
    if (r.dst == SyncStage::None) {
      EXPECT_TRUE(c.calls.empty()) << r.name;
      continue;
    }
    ASSERT_EQ(c.calls.size(), 1u) << r.name;
    EXPECT_EQ(c.calls[0].sync.prev, r.src) << r.name;
    EXPECT_EQ(c.calls[0].sync.next, r.dst) << r.name;
    // A buffer-like hazard needs only the stage dependency, with no image transition.
    EXPECT_TRUE(c.calls[0].desc.empty()) << r.name;
  }
}

TEST_F(ResourceStateTest, HostAccessAddsTheHostStage) {
  rs.onTranferUsage(I_None, bit(1), false);
  // The last argument marks host access: the reader's own stage stays in the destination and
  // TransferHost is added to it.
  rs.onUavUsage(bit(1), I_None, S_Compute, true);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  EXPECT_EQ(cmd.calls[0].sync.next, SyncStage::ComputeRead | SyncStage::TransferHost);
}

// Uses plain TEST since the fixture would clear the readers. The same single write is recorded
// twice: on an untouched state it must wait for the assumed readers, on a cleared one it has
// nothing to wait for.
TEST(ResourceStateInitial, EveryStageHasReadEverything) {
  ResourceState rs;
  RecordingCommandBuffer cmd;
  rs.onUavUsage(I_None, bit(9), S_Compute, false);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  EXPECT_NE(cmd.calls[0].sync.prev, SyncStage::None);
  EXPECT_EQ(cmd.calls[0].sync.next, SyncStage::ComputeWrite);

  ResourceState cleared;
  RecordingCommandBuffer cmd2;
  cleared.clearReaders();
  cleared.onUavUsage(I_None, bit(9), S_Compute, false);
  cleared.flush(cmd2);
  EXPECT_TRUE(cmd2.calls.empty());
}

// 32 % 32 is 0, so both ids are the same bit and the graphics read waits for a write to what may
// be another resource. Sharing a bit can add a barrier but cannot lose one.
TEST_F(ResourceStateTest, ResourcesSharingABitSynchroniseAsOne) {
  rs.onUavUsage(I_None, bit(0), S_Compute, false);
  rs.onUavUsage(bit(32), I_None, S_Graphics, false);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  EXPECT_EQ(cmd.calls[0].sync.next, SyncStage::GraphicsRead);
}

TEST_F(ResourceStateTest, ARenderPassMovesItsColourTargetAndBack) {
  auto tex = texture();
  Detail::FrameBufferDesc fbo;
  fbo.frm[0]        = TextureFormat::RGBA8;
  fbo.att[0]        = tex.get();
  fbo.desc[0].load  = AccessOp::Clear;
  fbo.desc[0].store = AccessOp::Preserve;
  rs.beginRendering(cmd, fbo);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  ASSERT_EQ(cmd.calls[0].desc.size(), 1u);
  auto& b = cmd.calls[0].desc[0];
  EXPECT_EQ(b.texture, tex.get());
  EXPECT_EQ(b.mip, 0u);
  // All bits set means that the barrier is for a texture and not for a swapchain image.
  EXPECT_EQ(b.swId, 0xFFFFFFFFu);
  EXPECT_EQ(b.prev, ResourceLayout::Default);
  EXPECT_EQ(b.next, ResourceLayout::ColorAttach);
  // The pass clears the target on load, so its old contents need not survive the transition.
  EXPECT_TRUE(b.discard);

  rs.endRendering(cmd);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 2u);
  ASSERT_EQ(cmd.calls[1].desc.size(), 1u);
  EXPECT_EQ(cmd.calls[1].desc[0].next, ResourceLayout::Default);
  // The pass stored its result with Preserve, so the way back to the default layout must keep the
  // pixels.
  EXPECT_FALSE(cmd.calls[1].desc[0].discard);
  // Once the image is back in its default layout, the state no longer tracks it.
  EXPECT_TRUE(rs.images().empty());
}

TEST_F(ResourceStateTest, DepthAndSwapchainTargets) {
  auto depth = texture();
  vantor_kit::FakeSwapchain sw(&counters, 3, 8, 8);
  Detail::FrameBufferDesc fbo;
  fbo.sw[0]         = &sw;
  fbo.imgId[0]      = 2;
  fbo.frm[0]        = TextureFormat::Undefined;
  fbo.desc[0].load  = AccessOp::Preserve;
  fbo.frm[1]        = TextureFormat::Depth24S8;
  fbo.att[1]        = depth.get();
  // Readonly for both load and store selects DepthReadOnly as the layout, and the contents are
  // kept.
  fbo.desc[1].load  = AccessOp::Readonly;
  fbo.desc[1].store = AccessOp::Readonly;
  rs.beginRendering(cmd, fbo);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  ASSERT_EQ(cmd.calls[0].desc.size(), 2u);
  // Textures sort before swapchain images (null texture pointers first).
  auto& swb = cmd.calls[0].desc[0];
  auto& db  = cmd.calls[0].desc[1];
  EXPECT_EQ(swb.swapchain, &sw);
  EXPECT_EQ(swb.swId, 2u);
  // A swapchain image is tracked as a whole, whereas the colour texture in the test above is
  // tracked by mip.
  EXPECT_EQ(swb.mip, ResourceState::AllMips);
  EXPECT_EQ(swb.next, ResourceLayout::ColorAttach);
  EXPECT_FALSE(swb.discard);
  EXPECT_EQ(db.next, ResourceLayout::DepthReadOnly);
  EXPECT_FALSE(db.discard);
}

// One flush hands over at most 64 transitions per call, so 70 become 64 + 6. Both calls must carry
// the same dependency, or the second batch would not be ordered against the earlier copy.
TEST_F(ResourceStateTest, SeventyTransitionsArriveAsSixtyFourAndSixWithOneDependency) {
  std::vector<std::unique_ptr<vantor_kit::FakeTexture>> tex;
  for (int i = 0; i < 70; ++i) tex.push_back(texture(1, bit(uint32_t(i))));
  rs.onTranferUsage(I_None, bit(1), false);
  rs.onUavUsage(bit(1), I_None, S_Compute, false);
  // Requests go in from last to first, so the ascending texture order checked below does not
  // simply follow the order of creation.
  for (auto it = tex.rbegin(); it != tex.rend(); ++it)
    rs.setLayout(**it, ResourceLayout::TransferDst, 0, true);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 2u);
  EXPECT_EQ(cmd.calls[0].desc.size(), 64u);
  EXPECT_EQ(cmd.calls[1].desc.size(), 6u);
  EXPECT_EQ(cmd.calls[0].sync.prev, cmd.calls[1].sync.prev);
  EXPECT_EQ(cmd.calls[0].sync.next, cmd.calls[1].sync.next);
  EXPECT_EQ(cmd.calls[0].sync.next, SyncStage::ComputeRead);
  for (auto& call : cmd.calls)
    for (size_t i = 1; i < call.desc.size(); ++i) EXPECT_LT(call.desc[i - 1].texture, call.desc[i].texture);
}

TEST_F(ResourceStateTest, ABatchWithoutTransitionsNeedsADestination) {
  rs.flush(cmd);
  EXPECT_TRUE(cmd.calls.empty());
}

TEST_F(ResourceStateTest, LayoutRequestsOverMipsAndForcedLayouts) {
  auto tex = texture(4);
  // AllMips on a texture of 4 mips expands into one tracked entry per mip, with ids 0 to 3.
  rs.setLayout(*tex, ResourceLayout::TransferDst, ResourceState::AllMips, false);
  ASSERT_EQ(rs.images().size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rs.images()[i].id, i);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  ASSERT_EQ(cmd.calls[0].desc.size(), 4u);
  EXPECT_EQ(cmd.calls[0].desc[3].mip, 3u);

  auto other = texture(2, bit(7));
  // Forcing a layout records it as already reached, so the next flush has no transition to emit.
  // The four mips flushed before are not emitted again either.
  rs.forceLayout(*other, ResourceLayout::TransferSrc);
  cmd.calls.clear();
  rs.flush(cmd);
  EXPECT_TRUE(cmd.calls.empty());
}

TEST_F(ResourceStateTest, JoinWritersChecksWithoutRecording) {
  rs.onUavUsage(I_None, bit(2), S_Compute, false);
  // Asks for a dependency on pending writers as if graphics were about to read, without naming a
  // resource.
  rs.joinWriters(S_Graphics);
  rs.flush(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  EXPECT_EQ(cmd.calls[0].sync.next, SyncStage::GraphicsRead);
  // The speculative read left no reader behind: a later compute write needs no barrier.
  cmd.calls.clear();
  // Had joinWriters() registered graphics as a reader, this compute write would have to wait for
  // it, as a copy does over what graphics read.
  ResourceState s;
  s.clearReaders();
  s.joinWriters(S_Graphics);
  s.onUavUsage(I_None, bit(2), S_Compute, false);
  s.flush(cmd);
  EXPECT_TRUE(cmd.calls.empty());
}

TEST_F(ResourceStateTest, FinalizeReturnsEveryImageAndResets) {
  {
    ResourceState fresh;
    RecordingCommandBuffer c;
    // The assumed readers of a new state do not count as work to finish, so nothing is emitted.
    fresh.finalize(c);
    EXPECT_TRUE(c.calls.empty());
  }
  auto tex = texture(2);
  // Only mip 1 of the two is moved, so finalize() has a single transition to undo.
  rs.setLayout(*tex, ResourceLayout::TransferDst, 1, false);
  rs.flush(cmd);
  cmd.calls.clear();
  rs.finalize(cmd);
  ASSERT_EQ(cmd.calls.size(), 1u);
  ASSERT_EQ(cmd.calls[0].desc.size(), 1u);
  EXPECT_EQ(cmd.calls[0].desc[0].next, ResourceLayout::Default);
  EXPECT_TRUE(rs.images().empty());
  EXPECT_EQ(rs.pendingSource(), SyncStage::None);
  // Initial state again: every stage counts as having read everything.
  cmd.calls.clear();
  // This write would pass without a barrier if the readers were still cleared as in SetUp(). The
  // one call shows that finalize() restored the assumed readers.
  rs.onUavUsage(I_None, bit(4), S_Transfer, false);
  rs.flush(cmd);
  EXPECT_EQ(cmd.calls.size(), 1u);
}

}  // namespace

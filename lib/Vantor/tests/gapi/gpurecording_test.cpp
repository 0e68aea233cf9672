/*
 * Checks what a VCommandBuffer records and how it splits a recording into chunks, each a Vulkan
 * command buffer of its own. Two tests need no device and pin the mapping from access ops and
 * formats to attachment settings. The others record through the fixture, finish with run, then
 * compare the logged commands, the chunk list and in places the pixels copied to a host buffer.
 * Clearing log.entries between recordings keeps their counts apart. Where the device emulates
 * dynamic rendering with render passes, emulated() selects which log entries to expect.
 */
#include "gpurecordingtest.h"
#include "vkobjectcounter.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vtexture.h>

#include <array>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;
using Log = VCommandLog;
using gpu_recording::GpuRecording;

namespace {

TEST(VRecordingRules, LoadAndStoreOpsOfEachAccess) {
  struct Case {
    AccessOp op;
    VkAttachmentLoadOp load;
    VkAttachmentStoreOp store;
    // The store op expected when storeOp is told that the device lacks NONE. It differs from store
    // only for Readonly.
    VkAttachmentStoreOp storeWithoutNone;
  };
  const Case cases[] = {
      {AccessOp::Discard, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
       VK_ATTACHMENT_STORE_OP_DONT_CARE},
      {AccessOp::Preserve, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
       VK_ATTACHMENT_STORE_OP_STORE},
      {AccessOp::Clear, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
       VK_ATTACHMENT_STORE_OP_STORE},
      // NONE (1000301000) only where the device has it; STORE keeps the contents otherwise.
      {AccessOp::Readonly, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_NONE,
       VK_ATTACHMENT_STORE_OP_STORE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VCommandBuffer::loadOp(c.op), c.load) << int(c.op);
    EXPECT_EQ(VCommandBuffer::storeOp(c.op, true), c.store) << int(c.op);
    EXPECT_EQ(VCommandBuffer::storeOp(c.op, false), c.storeWithoutNone) << int(c.op);
  }
  EXPECT_EQ(uint32_t(VCommandBuffer::storeOp(AccessOp::Readonly, true)), 1000301000u);
}

TEST(VRecordingRules, DepthFormatsMakeTheDepthAttachment) {
  // Walks the whole enum, so a new depth format fails here until it joins the list below, and a
  // new colour format needs no change.
  for (uint8_t f = 0; f < uint8_t(TextureFormat::Last); ++f) {
    const auto tf    = TextureFormat(f);
    const bool depth = tf == TextureFormat::Depth16 || tf == TextureFormat::Depth24x8 ||
                       tf == TextureFormat::Depth24S8 || tf == TextureFormat::Depth32F;
    EXPECT_EQ(VCommandBuffer::isDepthAttachment(tf), depth) << int(f);
  }
}

TEST_F(GpuRecording, FirstBeginAllocatesOneBufferAndLaterRecordingsReuseIt) {
  auto cmd = commandBuffer();
  EXPECT_FALSE(cmd->isRecording());
  cmd->begin();
  EXPECT_TRUE(cmd->isRecording());
  EXPECT_EQ(log.count(Log::AllocateCommandBuffer), 1u);
  const VkCommandBuffer first = cmd->impl;
  run(*cmd);
  EXPECT_FALSE(cmd->isRecording());
  // Ending a recording moves the current command buffer into the chunk list and leaves impl null.
  EXPECT_EQ(chunkList(*cmd), std::vector<VkCommandBuffer>{first});
  EXPECT_EQ(cmd->impl, VkCommandBuffer(VK_NULL_HANDLE));

  // begin takes the single finished chunk back out of the list. The second round shows that a
  // reused buffer can be reused again.
  for (int round = 0; round < 2; ++round) {
    log.entries.clear();
    cmd->begin(SyncHint::NoPendingReads);
    EXPECT_EQ(cmd->impl, first);
    EXPECT_TRUE(cmd->chunks.empty());
    EXPECT_EQ(log.count(Log::AllocateCommandBuffer), 0u);
    EXPECT_EQ(log.count(Log::FreeCommandBuffer), 0u);
    run(*cmd);
  }
}

TEST_F(GpuRecording, PassesOpenChunksAndTheirBarriersGoToTheChunkBefore) {
  auto a   = target(8, 8);
  auto b   = target(8, 8);
  auto out = hostBuffer(8 * 8 * 4);
  auto cmd = commandBuffer();
  cmd->begin();
  const VkCommandBuffer first = cmd->impl;
  // Both textures start from the Default layout, so each pass needs a barrier to bring its target
  // into an attachment layout.
  cmd->bless(a, ResourceLayout::Default);
  cmd->bless(b, ResourceLayout::Default);
  Pass pa, pb;
  pa.add(a, TextureFormat::RGBA8, AccessOp::Clear, AccessOp::Preserve, Vec4(1, 0, 0, 1));
  pb.add(b, TextureFormat::RGBA8, AccessOp::Clear, AccessOp::Preserve, Vec4(0, 0, 1, 1));

  // After transfers only, the pass stays in the first command buffer.
  pass(*cmd, pa, 8, 8);
  EXPECT_EQ(cmd->impl, first);
  EXPECT_EQ(cmd->state, VCommandBuffer::PostRenderPass);
  // A barrier the first pass needed had no chunk before it: a leading one was made.
  const auto lead = chunkList(*cmd);
  ASSERT_EQ(lead.size(), 1u);
  EXPECT_NE(lead[0], first);

  // Entries from this index on belong to the second pass.
  const size_t mark = log.entries.size();
  // Begun and ended by hand rather than through pass(), so the log can be looked at while the pass
  // is still open.
  cmd->beginRendering(pb.fbo, pb.count, 8, 8);
  const VkCommandBuffer second = cmd->impl;
  // The first command buffer has already held a pass, so this one opens a new chunk and the first
  // moves to the end of the list.
  EXPECT_NE(second, first);
  EXPECT_EQ(chunkList(*cmd).back(), first);
  // b's move to an attachment layout is written at the end of the first chunk, once the pass ends.
  size_t barriersBefore = 0;
  for (size_t i = mark; i < log.entries.size(); ++i)
    if (log.entries[i].kind == Log::PipelineBarrier) ++barriersBefore;
  EXPECT_EQ(barriersBefore, 0u);
  cmd->endRendering();
  bool transitionInFirst = false;
  for (size_t i = mark; i < log.entries.size(); ++i) {
    const auto& e = log.entries[i];
    if (e.kind != Log::PipelineBarrier) continue;
    // Every barrier the second pass causes has to land in the first chunk, since the second
    // already begins with the pass itself.
    EXPECT_EQ(e.cmd, uint64_t(first));
    for (auto& img : e.images)
      if (img.image == uint64_t(b.impl) && img.newLayout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
        transitionInFirst = true;
  }
  EXPECT_TRUE(transitionInFirst);
  cmd->copy(out, 0, b, 8, 8, 0);
  run(*cmd);
  // The list is in execution order: the leading chunk comes first although it was allocated after
  // the first one.
  EXPECT_EQ(chunkList(*cmd), (std::vector<VkCommandBuffer>{lead[0], first, second}));

  std::vector<uint32_t> px(64);
  out.read(px.data(), 0, px.size() * 4);
  // Blue as RGBA8 is the bytes 00 00 FF FF, which read as a little-endian word are 0xFFFF0000.
  for (uint32_t p : px) ASSERT_EQ(p, 0xFFFF0000u);

  // The next recording keeps the first chunk and frees the others.
  log.entries.clear();
  cmd->begin();
  // Of the three chunks only the head of the list is kept, and that is now the leading one.
  EXPECT_EQ(log.count(Log::FreeCommandBuffer), 2u);
  EXPECT_EQ(cmd->impl, lead[0]);
  run(*cmd);
}

TEST_F(GpuRecording, ManyPassesGrowTheChunkListPastItsFirstNode) {
  auto a   = target(4, 4);
  auto out = hostBuffer(4 * 4 * 4);
  auto cmd = commandBuffer();
  cmd->begin();
  cmd->bless(a, ResourceLayout::Default);
  for (int i = 0; i < 40; ++i) {
    Pass p;
    // Only the first pass clears. The other 39 load what is there, so green at the end shows that
    // the contents survived every chunk boundary.
    p.add(a, TextureFormat::RGBA8, i == 0 ? AccessOp::Clear : AccessOp::Preserve, AccessOp::Preserve,
          Vec4(0, 1, 0, 1));
    pass(*cmd, p, 4, 4);
  }
  cmd->copy(out, 0, a, 4, 4, 0);
  run(*cmd);
  const auto list = chunkList(*cmd);
  // The first pass stays in the buffer begin opened, the other 39 open one each, and the leading
  // chunk for barriers makes 41.
  EXPECT_EQ(list.size(), 41u);
  // No handle may appear twice, which a slip at the edge between two list nodes could cause.
  EXPECT_EQ(std::set<VkCommandBuffer>(list.begin(), list.end()).size(), list.size());
  uint32_t px[16] = {};
  out.read(px, 0, sizeof(px));
  for (uint32_t p : px) EXPECT_EQ(p, 0xFF00FF00u);

  log.entries.clear();
  cmd->begin();
  // All but the head of the 41 are freed.
  EXPECT_EQ(log.count(Log::FreeCommandBuffer), 40u);
  run(*cmd);
}

TEST_F(GpuRecording, PassAttachmentsViewportAndScissor) {
  auto c0  = target(16, 8);
  auto c1  = target(16, 8);
  auto z   = target(16, 8, TextureFormat::Depth32F);
  auto zro = target(16, 8, TextureFormat::Depth32F);
  auto cmd = commandBuffer();
  cmd->begin();
  for (VTexture* t : {&c0, &c1, &z, &zro}) cmd->bless(*t, ResourceLayout::Default);
  Pass p;
  p.add(c0, TextureFormat::RGBA8, AccessOp::Clear, AccessOp::Discard, Vec4(0.25f, 0.5f, 0.75f, 1));
  p.add(c1, TextureFormat::RGBA8, AccessOp::Preserve, AccessOp::Preserve);
  // Depth has a single clear value. All four components are equal, so the check does not depend on
  // which one is taken.
  p.add(z, TextureFormat::Depth32F, AccessOp::Clear, AccessOp::Preserve, Vec4(0.5f, 0.5f, 0.5f, 0.5f));
  pass(*cmd, p, 16, 8);
  // The depth attachment is read only: its own layout, LOAD, and NONE only where the device has it.
  Pass ro;
  ro.add(zro, TextureFormat::Depth32F, AccessOp::Readonly, AccessOp::Readonly);
  pass(*cmd, ro, 16, 8);
  run(*cmd);

  // Both paths log the same argument order, so the checks below serve either one.
  auto begins = log.of(emulated() ? Log::BeginRenderPass : Log::BeginRendering);
  ASSERT_EQ(begins.size(), 2u);
  // The arguments are x, y, width and height of the render area, then the number of colour
  // attachments and whether there is a depth attachment.
  EXPECT_EQ(begins[0]->args[0], 0u);
  EXPECT_EQ(begins[0]->args[1], 0u);
  EXPECT_EQ(begins[0]->args[2], 16u);
  EXPECT_EQ(begins[0]->args[3], 8u);
  EXPECT_EQ(begins[0]->args[4], 2u);
  EXPECT_EQ(begins[0]->args[5], 1u);
  const auto& at = begins[0]->attachments;
  // Colour attachments come in the order they were added, and depth is last.
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0].view, uint64_t(c0.fboView(0)));
  EXPECT_EQ(at[0].format, uint32_t(VK_FORMAT_R8G8B8A8_UNORM));
  EXPECT_EQ(at[0].layout, uint32_t(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
  EXPECT_EQ(at[0].loadOp, uint32_t(VK_ATTACHMENT_LOAD_OP_CLEAR));
  EXPECT_EQ(at[0].storeOp, uint32_t(VK_ATTACHMENT_STORE_OP_DONT_CARE));
  EXPECT_FLOAT_EQ(at[0].clear[2], 0.75f);
  EXPECT_EQ(at[1].loadOp, uint32_t(VK_ATTACHMENT_LOAD_OP_LOAD));
  EXPECT_EQ(at[1].storeOp, uint32_t(VK_ATTACHMENT_STORE_OP_STORE));
  EXPECT_TRUE(at[2].depth);
  EXPECT_EQ(at[2].format, uint32_t(VK_FORMAT_D32_SFLOAT));
  EXPECT_EQ(at[2].layout, uint32_t(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL));
  EXPECT_FLOAT_EQ(at[2].clear[0], 0.5f);

  ASSERT_EQ(begins[1]->attachments.size(), 1u);
  const auto& r = begins[1]->attachments[0];
  // A pass with depth alone has no colour attachments.
  EXPECT_EQ(begins[1]->args[4], 0u);
  EXPECT_EQ(r.layout, uint32_t(VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL));
  EXPECT_EQ(r.loadOp, uint32_t(VK_ATTACHMENT_LOAD_OP_LOAD));
  EXPECT_EQ(r.storeOp, uint32_t(device().props.hasStoreOpNone ? VK_ATTACHMENT_STORE_OP_NONE
                                                              : VK_ATTACHMENT_STORE_OP_STORE));

  for (Log::Kind k : {Log::SetViewport, Log::SetScissor}) {
    auto v = log.of(k);
    ASSERT_EQ(v.size(), 2u);
    // Each pass sets viewport and scissor to its full render area.
    EXPECT_EQ(v[0]->args, (std::vector<uint64_t>{0, 0, 16, 8}));
  }
  EXPECT_EQ(log.count(emulated() ? Log::EndRenderPass : Log::EndRendering), 2u);
  if (emulated()) {
    // The render pass takes its clear values colours first, then depth.
    const auto& c = begins[0]->clears;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.f}));
    // c1 is loaded, not cleared, yet it keeps a zero entry: Vulkan indexes clear values by
    // attachment number, and without it the depth value would sit at index 1 instead of 2.
    EXPECT_EQ(c[1], (std::array<float, 4>{0.f, 0.f, 0.f, 0.f}));
    EXPECT_FLOAT_EQ(c[2][0], 0.5f);
    // Arguments 6 and 7 are the render pass and the framebuffer. The two passes differ in their
    // attachments, so they cannot share a render pass.
    for (auto* b : begins) {
      EXPECT_NE(b->args[6], 0u);
      EXPECT_NE(b->args[7], 0u);
    }
    EXPECT_NE(begins[0]->args[6], begins[1]->args[6]);
  } else {
    // Dynamic rendering carries each clear value in its attachment, so the separate list stays
    // empty.
    EXPECT_TRUE(begins[0]->clears.empty());
  }
}

TEST_F(GpuRecording, ARepeatedFrameCreatesNoVulkanObject) {
  // Taken before the targets exist, to prove that the counter moves at all. With a dead counter
  // the final comparison would hold for nothing.
  const uint64_t start = vantor_test::VkObjectCounter::total();
  auto a               = target(8, 8);
  auto z               = target(8, 8, TextureFormat::Depth32F);
  // The counter sees what the engine makes.
  EXPECT_GT(vantor_test::VkObjectCounter::total(), start);
  auto cmd   = commandBuffer();
  // Two passes over the same attachments with different access, the second reading depth only, so
  // a frame needs more than one layout and load op per target.
  auto frame = [&] {
    cmd->begin();
    cmd->bless(a, ResourceLayout::Default);
    cmd->bless(z, ResourceLayout::Default);
    Pass p;
    p.add(a, TextureFormat::RGBA8, AccessOp::Clear, AccessOp::Preserve, Vec4(0, 0, 0, 1));
    p.add(z, TextureFormat::Depth32F, AccessOp::Clear, AccessOp::Preserve, Vec4(1, 1, 1, 1));
    pass(*cmd, p, 8, 8);
    Pass q;
    q.add(a, TextureFormat::RGBA8, AccessOp::Preserve, AccessOp::Preserve);
    q.add(z, TextureFormat::Depth32F, AccessOp::Readonly, AccessOp::Readonly);
    pass(*cmd, q, 8, 8);
    run(*cmd);
  };
  frame();
  if (emulated()) {
    // Clearing and loading the same attachments: two render passes, two framebuffers.
    auto rp = log.of(Log::BeginRenderPass);
    ASSERT_EQ(rp.size(), 2u);
    EXPECT_NE(rp[0]->args[6], rp[1]->args[6]);
    EXPECT_NE(rp[0]->args[7], rp[1]->args[7]);
  }
  // The first frame may create whatever it needs. The next two have to find all of it again, or
  // the total grows with every frame drawn.
  const uint64_t warm = vantor_test::VkObjectCounter::total();
  frame();
  frame();
  EXPECT_EQ(vantor_test::VkObjectCounter::total(), warm) << vantor_test::VkObjectCounter::report();
}

TEST_F(GpuRecording, ResetRestoresBindingsAndKeepsThePipelineState) {
  auto buf = hostBuffer(64);
  auto tex = target(4, 4);
  auto cmd = commandBuffer();
  cmd->begin();
  Sampler s = Sampler::nearest();
  // Slots 3, 31 and 5 receive a texture, a buffer and a bare sampler, so reset has a non-default
  // value to undo in each kind of binding.
  cmd->setBinding(
      3, &tex, 2,
      ComponentMapping{ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R},
      s);
  cmd->setBinding(31, &buf, 16);
  cmd->setBinding(5, s);
  // Written by hand, as no draw or dispatch here would fill them in.
  cmd->bindings.read  = NonUniqResId(4);
  cmd->bindings.write = NonUniqResId(8);
  cmd->bindings.host  = true;
  EXPECT_TRUE(cmd->bindings.durty);
  EXPECT_EQ(cmd->bindings.offset[31], 16u);
  // The offset array serves both kinds of resource: the third argument is kept whether the slot
  // holds a buffer or a texture.
  EXPECT_EQ(cmd->bindings.offset[3], 2u);
  run(*cmd);
  // A null entry is enough to show that reset empties the list.
  cmd->swapchainSync.push_back(nullptr);
  const auto stateBefore = cmd->state;
  cmd->reset();

  const VCommandBuffer::Bindings fresh;
  // The cast picks the base class's comparison. Component maps, samplers, ids and flags are
  // checked one by one below.
  EXPECT_TRUE(static_cast<const Detail::Bindings&>(cmd->bindings) == fresh);
  for (size_t i = 0; i < MaxBindings; ++i) {
    EXPECT_EQ(cmd->bindings.map[i], ComponentMapping()) << i;
    EXPECT_EQ(cmd->bindings.smp[i], Sampler()) << i;
  }
  EXPECT_EQ(cmd->bindings.read, I_None);
  EXPECT_EQ(cmd->bindings.write, I_None);
  EXPECT_FALSE(cmd->bindings.host);
  EXPECT_FALSE(cmd->bindings.durty);
  EXPECT_TRUE(cmd->swapchainSync.empty());
  // reset leaves state as the last recording left it, and the following begin has to cope with
  // that.
  EXPECT_EQ(cmd->state, stateBefore);
  cmd->begin();
  run(*cmd);
}

TEST_F(GpuRecording, SlotsAndPushDataOutsideTheirArraysAreRefused) {
  auto buf = hostBuffer(64);
  auto tex = target(4, 4);
  auto cmd = commandBuffer();
  cmd->begin();
  const Sampler s;
  // Lowered so that a refused call that still touched the bindings would show as durty again.
  cmd->bindings.durty = false;
  // Slots run from 0 to 31, so 32 is the first one outside. 31 is accepted further down.
  EXPECT_THROW(cmd->setBinding(32, &tex, 0, ComponentMapping(), s), std::out_of_range);
  EXPECT_THROW(cmd->setBinding(32, &buf, 0), std::out_of_range);
  // The cast only picks the overload, since a bare nullptr would be ambiguous.
  EXPECT_THROW(cmd->setBinding(40, static_cast<Api::DescArray*>(nullptr)), std::out_of_range);
  EXPECT_THROW(cmd->setBinding(32, static_cast<Api::AccelerationStructure*>(nullptr)), std::out_of_range);
  // The largest index would wrap to 0 in a check that adds one first.
  EXPECT_THROW(cmd->setBinding(size_t(-1), s), std::out_of_range);
  // array keeps one bit per slot in 32 bits. Shifting by 32 or 40 is undefined, so the range check
  // has to precede the bit update.
  EXPECT_EQ(cmd->bindings.array, 0u);
  EXPECT_FALSE(cmd->bindings.durty);

  // One byte more than the push block holds.
  uint8_t data[257];
  for (size_t i = 0; i < sizeof(data); ++i) data[i] = uint8_t(i);
  cmd->pushData.durty = false;
  EXPECT_THROW(cmd->setPushData(data, 257), std::out_of_range);
  EXPECT_FALSE(cmd->pushData.durty);
  // A full block fits, and its size is kept whole.
  cmd->setPushData(data, 256);
  // 256 does not fit in eight bits: a size stored in a byte would read 0 here.
  EXPECT_EQ(cmd->pushData.size, 256u);
  EXPECT_TRUE(cmd->pushData.durty);
  EXPECT_EQ(std::memcmp(cmd->pushData.data, data, 256), 0);
  cmd->setBinding(31, static_cast<Api::DescArray*>(nullptr));
  // A descriptor array marks its slot even when the pointer is null. Binding a buffer to the same
  // slot then has to clear the bit, or the slot would still count as an array.
  EXPECT_EQ(cmd->bindings.array, 1u << 31);
  cmd->setBinding(31, &buf, 0);
  EXPECT_EQ(cmd->bindings.array, 0u);
  run(*cmd);
}

TEST_F(GpuRecording, DebugMarkersOpenCloseAndCutLongNames) {
  auto cmd = commandBuffer();
  cmd->begin();
  cmd->setDebugMarker("shadow");
  cmd->setDebugMarker("");
  // An empty name closes the open region.
  EXPECT_FALSE(cmd->isDbgRegion);
  // With no region open this one records nothing, as an end without its begin would unbalance the
  // markers.
  cmd->setDebugMarker("");
  const std::string longName(300, 'q');
  cmd->setDebugMarker(longName);
  // The view is 9 characters long with a zero after "ui", and the name stops there. Regions do not
  // nest: a new name first closes the one still open.
  cmd->setDebugMarker(std::string_view("ui\0hidden", 9));
  // Left open: end closes it.
  run(*cmd);
  EXPECT_FALSE(cmd->isDbgRegion);
  // Three begin and end pairs: "shadow" closed by the empty name, the long name by "ui", and "ui"
  // by the end of the recording.
  EXPECT_EQ(log.kinds(),
            (std::vector<Log::Kind>{Log::AllocateCommandBuffer, Log::DebugMarkerBegin, Log::DebugMarkerEnd,
                                    Log::DebugMarkerBegin, Log::DebugMarkerEnd, Log::DebugMarkerBegin,
                                    Log::DebugMarkerEnd}));
  auto names = log.of(Log::DebugMarkerBegin);
  EXPECT_EQ(names[0]->text, "shadow");
  EXPECT_EQ(names[1]->text, std::string(127, 'q'));
  EXPECT_EQ(names[2]->text, "ui");
}

struct GpuRecordingNoMarkers : GpuRecording {
  // Hides the debug marker capability, so the device behaves as one without the extension.
  uint32_t extraMask() const override { return CapabilityMask::DebugMarker; }
};

TEST_F(GpuRecordingNoMarkers, MarkersAreLoggedWhereTheDeviceHasNone) {
  ASSERT_FALSE(device().props.hasDebugMarker);
  auto cmd = commandBuffer();
  cmd->begin();
  cmd->setDebugMarker("frame");
  run(*cmd);
  // The log entry is written whether or not the Vulkan call can be made, so marker order can be
  // checked on either kind of device.
  ASSERT_EQ(log.of(Log::DebugMarkerBegin).size(), 1u);
  EXPECT_EQ(log.of(Log::DebugMarkerBegin)[0]->text, "frame");
  EXPECT_EQ(log.count(Log::DebugMarkerEnd), 1u);
}

TEST_F(GpuRecording, MeshDispatchWithoutMeshShadersIsRefused) {
  if (device().props.meshlets.meshShader)
    GTEST_SKIP() << "the device has mesh shaders (Mesa 22's lavapipe has none)";
  auto buf = hostBuffer(64);
  auto cmd = commandBuffer();
  cmd->begin();
  // Returns false when nothing was thrown or the code is a different one. Other exception types
  // pass through and fail the test.
  auto refused = [](auto&& fn) {
    try {
      fn();
      return false;
    } catch (const std::system_error& e) {
      return e.code() == make_error_code(GraphicsErrc::UnsupportedExtension);
    }
  };
  EXPECT_TRUE(refused([&] { cmd->dispatchMesh(1, 1, 1); }));
  EXPECT_TRUE(refused([&] { cmd->dispatchMeshIndirect(buf, 0); }));
  // The refusal has to come before the draw is logged or recorded, and the recording must still
  // run to its end afterwards.
  EXPECT_EQ(log.count(Log::DrawMeshTasks) + log.count(Log::DrawMeshTasksIndirect), 0u);
  run(*cmd);
}

}  // namespace

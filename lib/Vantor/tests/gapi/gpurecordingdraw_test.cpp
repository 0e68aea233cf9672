/*
 * Records graphics and compute work through the real command buffer and checks it from two sides:
 * the log tells which Vulkan commands went out, and the pixels and counters read back tell what
 * they did. Each test builds its resources with the fixture's helpers, draws a quad into an 8x8
 * target, copies the target to a host buffer and submits. Log positions taken before a call
 * separate the commands it added. Results are read after run(), which waits for the GPU.
 */
#include "gpurecordingtest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/graphics/renderstate.h>
#include <vantor_kit/recordingshaders.h>

#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;
using Log = VCommandLog;
using gpu_recording::GpuRecording;
using vantor_kit::RecordingShaders;
using vantor_kit::SpirvProgram;

namespace {

// Draws and dispatches on real pipelines: what is bound again, what is not, and what it draws.
struct GpuRecordingDraws : GpuRecording {
  Api::PShader shader(SpirvProgram p) { return api().createShader(&device(), p.words, p.bytes); }
  // Culling is off, so the winding of the test quads can't decide whether they are drawn. The
  // local shader handles end with this function, while the tests go on using the pipeline.
  Api::PPipeline pipeline(SpirvProgram vs, SpirvProgram fs) {
    auto v                 = shader(vs);
    auto f                 = shader(fs);
    const Api::Shader* s[] = {v.get(), f.get()};
    RenderState st;
    st.setCullFaceMode(RenderState::CullMode::NoCull);
    return api().createPipeline(&device(), st, Topology::Triangles, s, 2);
  }
  Api::PCompPipeline compute(SpirvProgram cs) {
    auto c = shader(cs);
    return api().createComputePipeline(&device(), c.get());
  }
  VBuffer buffer(const void* data, size_t size, MemUsage usage) {
    return device().allocator.alloc(data, size, usage | MemUsage::Transfer, BufferHeap::Upload);
  }
  // The top-left quarter of an 8x8 target in two triangles, with `pad` floats after each position.
  VBuffer quad(size_t pad) {
    // Clip space -1 to 0 is half of each side, so pixels 0 to 3 of 8, 16 pixels in all. The stride
    // follows from pad: 2 floats make 8 bytes, one more makes 12.
    const float pos[6][2] = {{-1, -1}, {0, -1}, {0, 0}, {-1, -1}, {0, 0}, {-1, 0}};
    std::vector<float> v;
    for (auto& p : pos) {
      v.push_back(p[0]);
      v.push_back(p[1]);
      for (size_t i = 0; i < pad; ++i) v.push_back(7.f);
    }
    return buffer(v.data(), v.size() * sizeof(float), MemUsage::VertexBuffer);
  }
  // Callers take log.entries.size() before acting, so the result is just what the action recorded,
  // in order.
  std::vector<Log::Kind> since(size_t mark) const {
    std::vector<Log::Kind> r;
    for (size_t i = mark; i < log.entries.size(); ++i) r.push_back(log.entries[i].kind);
    return r;
  }
  // Searches backwards, so it finds an earlier draw's entry if the latest logged none of that
  // kind. The pointer holds only until the log grows.
  const Log::Entry* lastOf(Log::Kind k) const {
    for (size_t i = log.entries.size(); i > 0; --i)
      if (log.entries[i - 1].kind == k) return &log.entries[i - 1];
    return nullptr;
  }
  // Four bytes a pixel, with red in the lowest byte and alpha in the highest on a little-endian
  // host: 0xFF00FF00 is opaque green.
  std::vector<uint32_t> pixels(VBuffer& out, size_t n) {
    std::vector<uint32_t> px(n);
    out.read(px.data(), 0, n * 4);
    return px;
  }
  static bool inQuad(size_t i) { return i % 8 < 4 && i / 8 < 4; }
};

TEST_F(GpuRecordingDraws, DrawsBindOnlyWhatChanged) {
  auto target8         = target(8, 8);
  auto out             = hostBuffer(8 * 8 * 4);
  const float one[4]   = {1, 1, 1, 1};
  auto ubo             = buffer(one, sizeof(one), MemUsage::UniformBuffer);
  const uint32_t zero  = 0;
  auto hits            = buffer(&zero, 4, MemUsage::StorageBuffer);
  auto vbo8            = quad(0);
  auto vbo12           = quad(1);
  auto p               = pipeline(RecordingShaders::tintVert(), RecordingShaders::countFrag());
  auto cmd             = commandBuffer();
  using K              = Log::Kind;
  // 32 bytes, twice the pipeline's push block. The fives are the excess, which must not reach the
  // push command.
  const float red[8]   = {1, 0, 0, 1, 5, 5, 5, 5};
  const float green[4] = {0, 1, 0, 1};

  cmd->begin();
  cmd->bless(target8, ResourceLayout::Default);
  Pass pass;
  pass.add(target8, TextureFormat::RGBA8, AccessOp::Clear, AccessOp::Preserve, Vec4(0, 0, 0, 1));
  cmd->beginRendering(pass.fbo, pass.count, 8, 8);
  cmd->setPipeline(*p);
  cmd->setBinding(0, &ubo, 0);
  cmd->setBinding(1, &hits, 0);
  cmd->setPushData(red, sizeof(red));

  // Marked after the setters: the pipeline, descriptor and push commands are expected with the
  // draw, not when the state is set.
  size_t m = log.entries.size();
  cmd->draw(&vbo8, 8, 0, 6, 0, 1);
  EXPECT_EQ(since(m), (std::vector<K>{K::BindVertexBuffer, K::BindDescriptorSet, K::BindPipeline,
                                      K::PushConstants, K::Draw}));
  const uint64_t first = lastOf(K::BindPipeline)->args[1];
  // The pipeline's block is 16 bytes: that much goes out, whatever was set.
  EXPECT_EQ(lastOf(K::PushConstants)->args[1], 16u);
  EXPECT_EQ(lastOf(K::PushConstants)->args[0], uint64_t(VK_SHADER_STAGE_VERTEX_BIT));

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<K> expect;
  };
  // Each step starts from the state the one before left, so their order matters. A changed stride
  // needs another pipeline, and the descriptor set and push constants are expected again with it.
  // With no vertex buffer given, the last one stays bound and the same quad is drawn, which the
  // hit count relies on.
  const Step steps[] = {
      {"unchanged", [&] { cmd->draw(&vbo8, 8, 0, 6, 0, 1); }, {K::Draw}},
      {"new push data",
       [&] {
         cmd->setPushData(green, sizeof(green));
         cmd->draw(&vbo8, 8, 0, 6, 0, 1);
       },
       {K::PushConstants, K::Draw}},
      {"no vertex buffer", [&] { cmd->draw(nullptr, 8, 0, 6, 0, 1); }, {K::Draw}},
      {"new stride",
       [&] { cmd->draw(&vbo12, 12, 0, 6, 0, 1); },
       {K::BindVertexBuffer, K::BindDescriptorSet, K::BindPipeline, K::PushConstants, K::Draw}},
      {"old stride again",
       [&] { cmd->draw(&vbo8, 8, 0, 6, 0, 1); },
       {K::BindVertexBuffer, K::BindDescriptorSet, K::BindPipeline, K::PushConstants, K::Draw}},
      {"binding set again",
       [&] {
         cmd->setBinding(1, &hits, 0);
         cmd->draw(&vbo8, 8, 0, 6, 0, 1);
       },
       {K::BindDescriptorSet, K::Draw}},
  };
  std::vector<uint64_t> pipelines;
  for (const Step& s : steps) {
    m = log.entries.size();
    s.act();
    EXPECT_EQ(since(m), s.expect) << s.what;
    // A step without a BindPipeline of its own yields the handle bound before, so there is one
    // entry per step: index 3 is the new stride, index 4 the old.
    pipelines.push_back(lastOf(K::BindPipeline)->args[1]);
  }
  // Stride 12 is an instance of its own; stride 8 finds the first again.
  EXPECT_NE(pipelines[3], first);
  EXPECT_EQ(pipelines[4], first);

  cmd->endRendering();
  cmd->copy(out, 0, target8, 8, 8, 0);
  run(*cmd);

  const auto px = pixels(out, 64);
  for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], inQuad(i) ? 0xFF00FF00u : 0xFF000000u) << i;
  uint32_t count = 0;
  hits.read(&count, 0, 4);
  // The first draw and the six steps make seven draws of 16 pixels: 112 hits.
  EXPECT_EQ(count, 7u * 16u);
}

// Three draws share one vertex buffer and stride, so a single vertex bind is enough, while the
// index bind is expected from each, even the identical second one. Push data set for a pipeline
// without a push block must produce no command.
TEST_F(GpuRecordingDraws, IndexedDrawsBindTheIndexBufferEveryTimeAndNoPushBlockSendsNothing) {
  auto target8              = target(8, 8);
  auto out                  = hostBuffer(8 * 8 * 4);
  const float quarter[4]    = {0.25f, 0.25f, 0.25f, 1};
  auto ubo                  = buffer(quarter, sizeof(quarter), MemUsage::UniformBuffer);
  const uint32_t zero       = 0;
  auto hits                 = buffer(&zero, 4, MemUsage::StorageBuffer);
  const float corners[4][2] = {{-1, -1}, {0, -1}, {0, 0}, {-1, 0}};
  auto vbo                  = buffer(corners, sizeof(corners), MemUsage::VertexBuffer);
  const uint16_t idx16[6]   = {0, 1, 2, 0, 2, 3};
  const uint32_t idx32[6]   = {0, 1, 2, 0, 2, 3};
  auto ibo16                = buffer(idx16, sizeof(idx16), MemUsage::IndexBuffer);
  auto ibo32                = buffer(idx32, sizeof(idx32), MemUsage::IndexBuffer);
  auto p                    = pipeline(RecordingShaders::plainVert(), RecordingShaders::countFrag());
  auto cmd                  = commandBuffer();

  cmd->begin();
  cmd->bless(target8, ResourceLayout::Default);
  Pass pass;
  pass.add(target8, TextureFormat::RGBA8, AccessOp::Clear, AccessOp::Preserve, Vec4(0, 0, 0, 1));
  cmd->beginRendering(pass.fbo, pass.count, 8, 8);
  cmd->setPipeline(*p);
  cmd->setBinding(0, &ubo, 0);
  cmd->setBinding(1, &hits, 0);
  const uint32_t junk[4] = {1, 2, 3, 4};
  cmd->setPushData(junk, sizeof(junk));
  cmd->drawIndexed(&vbo, 8, 0, ibo16, IndexClass::i16, 0, 6, 0, 1);
  cmd->drawIndexed(&vbo, 8, 0, ibo16, IndexClass::i16, 0, 6, 0, 1);
  // Starts at index 3 and takes 3: corners 0, 2, 3, the lower-left half of the quad.
  cmd->drawIndexed(&vbo, 8, 0, ibo32, IndexClass::i32, 3, 3, 0, 1);
  cmd->endRendering();
  cmd->copy(out, 0, target8, 8, 8, 0);
  run(*cmd);

  auto ib = log.of(Log::BindIndexBuffer);
  ASSERT_EQ(ib.size(), 3u);
  EXPECT_EQ(ib[0]->args, (std::vector<uint64_t>{uint64_t(ibo16.impl), VK_INDEX_TYPE_UINT16}));
  EXPECT_EQ(ib[1]->args, ib[0]->args);
  EXPECT_EQ(ib[2]->args, (std::vector<uint64_t>{uint64_t(ibo32.impl), VK_INDEX_TYPE_UINT32}));
  EXPECT_EQ(log.count(Log::BindVertexBuffer), 1u);
  EXPECT_EQ(log.count(Log::PushConstants), 0u);
  EXPECT_EQ(log.of(Log::DrawIndexed)[2]->args, (std::vector<uint64_t>{3, 1, 3, 0, 0}));

  const auto px = pixels(out, 64);
  // 0.25 * 255 is 63.75, which rounds to 64, or 0x40. Overlapping draws have the same colour, so
  // their order doesn't show.
  for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], inQuad(i) ? 0xFF404040u : 0xFF000000u) << i;
  uint32_t count = 0;
  hits.read(&count, 0, 4);
  // The last draw is one triangle of the quad: 6 pixel centres lie inside it, and the tie rule gives
  // it some of the 4 on the diagonal.
  EXPECT_GE(count, 32u + 6u);
  EXPECT_LE(count, 32u + 10u);
}

TEST_F(GpuRecordingDraws, DispatchesSynchroniseAndIndirectBuffersAreTracked) {
  auto target8             = target(8, 8);
  auto out                 = hostBuffer(8 * 8 * 4);
  // Read as indirect draw arguments: 6 vertices, 1 instance, first vertex 0, first instance 0. In
  // mid it becomes {16, 11, 10, 10}, and in args it is {6, 1, 0, 0} again.
  const uint32_t src[4]    = {6, 1, 0, 0};
  auto srcBuf              = buffer(src, sizeof(src), MemUsage::StorageBuffer);
  auto mid                 = buffer(nullptr, 16, MemUsage::StorageBuffer);
  auto args                = buffer(nullptr, 16, MemUsage::StorageBuffer | MemUsage::Indirect);
  const float one[4]       = {1, 1, 1, 1};
  auto ubo                 = buffer(one, sizeof(one), MemUsage::UniformBuffer);
  const uint32_t zero      = 0;
  auto hits                = buffer(&zero, 4, MemUsage::StorageBuffer);
  auto hits2               = buffer(&zero, 4, MemUsage::StorageBuffer);
  const uint32_t groups[3] = {1, 1, 1};
  auto dispatchArgs        = buffer(groups, sizeof(groups), MemUsage::StorageBuffer | MemUsage::Indirect);
  auto vbo                 = quad(0);
  auto c                   = compute(RecordingShaders::addComp());
  auto p                   = pipeline(RecordingShaders::plainVert(), RecordingShaders::countFrag());
  // With equal ids the mask check after the indirect draw would pass even if one buffer were
  // dropped.
  ASSERT_NE(hits.nonUniqId, hits2.nonUniqId);
  auto cmd = commandBuffer();

  cmd->begin();
  cmd->bless(target8, ResourceLayout::Default);
  // mid = src + 10, then args = mid - 10 through the indirect dispatch: the second reads what the
  // first wrote, so a barrier must lie between them.
  cmd->setComputePipeline(*c);
  EXPECT_EQ(cmd->state, VCommandBuffer::Compute);
  cmd->setBinding(0, &mid, 0);
  cmd->setBinding(1, &srcBuf, 0);
  const uint32_t add10 = 10;
  cmd->setPushData(&add10, 4);
  // Plants stale bits in both masks. The dispatch must drop them, so that write then holds no bit
  // outside mid's id.
  cmd->bindings.read  = NonUniqResId(0x80000000u);
  cmd->bindings.write = NonUniqResId(0x80000000u);
  cmd->dispatch(1, 1, 1);
  // Compute starts its hazard masks afresh.
  EXPECT_EQ(cmd->bindings.write & ~mid.nonUniqId, I_None);
  EXPECT_NE(cmd->bindings.write & mid.nonUniqId, I_None);
  EXPECT_NE(cmd->bindings.read & srcBuf.nonUniqId, I_None);
  const size_t afterFirst = log.entries.size();
  cmd->setBinding(0, &args, 0);
  cmd->setBinding(1, &mid, 0);
  // Wraps to 4294967286. Unsigned addition modulo 2^32 then takes 10 away, so 16 becomes 6.
  const uint32_t sub10 = uint32_t(-10);
  cmd->setPushData(&sub10, 4);
  cmd->dispatchIndirect(dispatchArgs, 0);
  // The search stops at the indirect dispatch, since a barrier logged later couldn't order the
  // two. args[0] is the source stage mask.
  bool barrierBetween = false;
  for (size_t i = afterFirst; i < log.entries.size(); ++i) {
    if (log.entries[i].kind == Log::DispatchIndirect) break;
    if (log.entries[i].kind == Log::PipelineBarrier &&
        (log.entries[i].args[0] & VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT) != 0)
      barrierBetween = true;
  }
  EXPECT_TRUE(barrierBetween);
  const VkCommandBuffer computeChunk = cmd->impl;

  // The pass after compute opens a chunk; the draw takes its vertex count from what compute wrote.
  Pass pass;
  pass.add(target8, TextureFormat::RGBA8, AccessOp::Clear, AccessOp::Preserve, Vec4(0, 0, 0, 1));
  cmd->beginRendering(pass.fbo, pass.count, 8, 8);
  EXPECT_NE(cmd->impl, computeChunk);
  cmd->setPipeline(*p);
  cmd->setBinding(0, &ubo, 0);
  cmd->setBinding(1, &hits, 0);
  cmd->draw(&vbo, 8, 0, 6, 0, 1);
  cmd->setBinding(1, &hits2, 0);
  const size_t beforeIndirect = log.entries.size();
  cmd->drawIndirect(args, 0);
  // Graphics gathers the storage it writes over the whole pass.
  EXPECT_EQ(cmd->bindings.write & (hits.nonUniqId | hits2.nonUniqId), hits.nonUniqId | hits2.nonUniqId);
  // Draws never flush.
  for (size_t i = beforeIndirect; i < log.entries.size(); ++i)
    EXPECT_NE(log.entries[i].kind, Log::PipelineBarrier);
  const size_t beforeEnd = log.entries.size();
  cmd->endRendering();
  // The indirect read waits for the compute write, at the end of the compute chunk.
  bool indirectWait = false;
  // These barriers are logged after the draws but belong to the compute chunk's command buffer,
  // ahead of the pass, as the e.cmd check confirms. args[1] is the destination stage mask.
  for (size_t i = beforeEnd; i < log.entries.size(); ++i) {
    const auto& e = log.entries[i];
    if (e.kind != Log::PipelineBarrier) continue;
    EXPECT_EQ(e.cmd, uint64_t(computeChunk));
    if ((e.args[1] & VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT) != 0) indirectWait = true;
  }
  EXPECT_TRUE(indirectWait);
  cmd->copy(out, 0, target8, 8, 8, 0);
  run(*cmd);

  uint32_t a[4] = {};
  args.read(a, 0, sizeof(a));
  EXPECT_EQ(a[0], 6u);
  EXPECT_EQ(a[1], 1u);
  uint32_t h1 = 0, h2 = 0;
  hits.read(&h1, 0, 4);
  hits2.read(&h2, 0, 4);
  EXPECT_EQ(h1, 16u);
  EXPECT_EQ(h2, 16u);
  const auto px = pixels(out, 64);
  for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], inQuad(i) ? 0xFFFFFFFFu : 0xFF000000u) << i;
}

}  // namespace

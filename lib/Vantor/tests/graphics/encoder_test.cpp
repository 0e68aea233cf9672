/*
 * Drives the command encoder against a fake backend that logs the calls it receives as lines of
 * text, so a test can state the exact calls and their order. The fixture opens a recording on one
 * command buffer and empties the log; a test then works through the encoder and reads the log with
 * take(), which also clears it, so an expectation covers just the calls since the last clearing.
 * Refusals are checked by the exception or its error code, and mostly by a log that stayed empty
 * as well. Log lines name backend objects by kind and number, such as tex1 or buf2, so the order
 * in which a test creates its resources is part of what it expects.
 */
#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/device.h>

#include <vantor_kit/fakebackend.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Vantor;
using vantor_kit::FakeBackend;
using Lines = std::vector<std::string>;

namespace {

// Turns a throwing call into a value to compare: the code of a std::system_error, or a default
// code (value 0) when fn returns normally. Exceptions of other types pass through to the caller,
// so tests that expect one of those use their own try block.
std::error_code codeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

// A device over the fake backend with a recording open; the log starts empty after `begin`.
struct EncoderOverFake : ::testing::Test {
  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse, so an encoder still open at the end of a test ends its recording while the buffer,
  // the device and the log exist.
  FakeBackend api;
  Device dev{api};
  CommandBuffer cmd = dev.commandBuffer();
  // Optional so that a test can end the recording midway with reset(), which runs the encoder's
  // destructor, and open another with emplace().
  std::optional<Encoder<CommandBuffer>> enc;

  void SetUp() override {
    enc.emplace(cmd.startEncoding(dev));
    api.log.clear();
  }
  // Needs an engaged `enc`: after enc.reset() it must not be called until emplace() has filled it
  // again.
  Encoder<CommandBuffer>& e() { return *enc; }
  // Looks without clearing: lines checked through log() are still there for the next take().
  Lines& log() { return api.log.lines; }
  // The log since the last call.
  Lines take() {
    Lines l = api.log.lines;
    api.log.clear();
    return l;
  }
};

TEST_F(EncoderOverFake, OneEncoderAtATimePerBuffer) {
  // A try block rather than codeOf because the message is checked too; FAIL() leaves the test at
  // once if nothing was thrown.
  try {
    cmd.startEncoding(dev);
    FAIL() << "the buffer is still being recorded";
  } catch (const ConcurentRecordingException& ex) {
    EXPECT_STREQ(ex.what(), "the command buffer is already in recording state");
  }
  // The refused second start must not have reached the backend, or the recording in progress would
  // be disturbed.
  EXPECT_TRUE(log().empty());
  enc.reset();
  EXPECT_EQ(take(), (Lines{"end"}));
  auto again = cmd.startEncoding(dev);
  EXPECT_EQ(take(), (Lines{"begin"})) << "the same backend buffer is reused";
}

TEST_F(EncoderOverFake, AnEmptyBufferOrOneOfAnotherDeviceIsReplaced) {
  enc.reset();
  // A default-made buffer has no backend buffer yet, so startEncoding has to create one through
  // the device it is given. It is cmd2 because the fixture's own buffer took the first number.
  CommandBuffer none;
  api.log.clear();
  { auto e2 = none.startEncoding(dev); }
  EXPECT_EQ(take(), (Lines{"createCommandBuffer cmd2", "begin", "end"}));
  EXPECT_FALSE(none.isEmpty());

  // A second backend with its own log: the release of the old buffer shows up in `api`, the
  // creation and recording of the new one in `otherApi`.
  FakeBackend otherApi;
  Device other(otherApi);
  api.log.clear();
  { auto e3 = cmd.startEncoding(other); }
  EXPECT_EQ(take(), (Lines{"~commandBuffer"})) << "the old backend buffer goes";
  EXPECT_EQ(otherApi.log.with("createCommandBuffer").size(), 1u);
  EXPECT_EQ(otherApi.log.lines.back(), "end");
  // `cmd` belongs to the fixture and outlives otherApi and `other`. It now holds a buffer of that
  // device, so it has to let go of it here, while both still exist.
  cmd = CommandBuffer();
}

// Ending is tied to ownership: the destructor of the encoder that holds the recording closes an
// open pass first and the recording second, and a move hands that duty on.
TEST_F(EncoderOverFake, TheLastOwnerEndsThePassThenTheRecording) {
  auto target = dev.attachment(TextureFormat::RGBA8, 8, 8);
  e().setFramebuffer({{target, Vec4(), Preserve}});
  api.log.clear();
  {
    Encoder<CommandBuffer> moved(std::move(*enc));
    enc.reset();
    EXPECT_TRUE(log().empty()) << "a moved-from encoder ends nothing";
    // No setFramebuffer is needed after the move, as the open pass went along with the recording;
    // otherwise this draw would throw DrawCallWithoutFbo.
    moved.draw(nullptr, 0, 3);
    EXPECT_EQ(take(), (Lines{"draw null stride=0 first=0 count=3 inst=0+1"}));
  }
  EXPECT_EQ(take(), (Lines{"endRendering", "end"}));
}

// Two recordings are open at once here: the fixture's with a pass in it, and one on `second` with
// none. The assignment has to finish the first before it takes over the other.
TEST_F(EncoderOverFake, MoveAssignmentEndsTheRecordingTheTargetHeld) {
  auto target = dev.attachment(TextureFormat::RGBA8, 8, 8);
  e().setFramebuffer({{target, Vec4(), Preserve}});
  CommandBuffer second = dev.commandBuffer();
  auto other           = second.startEncoding(dev);
  api.log.clear();

  e() = std::move(other);
  EXPECT_EQ(take(), (Lines{"endRendering", "end"}));
  // The first buffer is free again; the second is recorded through the target now, outside a pass.
  auto restarted = cmd.startEncoding(dev);
  EXPECT_EQ(take(), (Lines{"begin"}));
  // The target took over the state of `other`, which never had a framebuffer, so the pass that was
  // open before the assignment must not count any more.
  EXPECT_EQ(codeOf([&] { e().draw(nullptr, 0, 3); }), GraphicsErrc::DrawCallWithoutFbo);
  // This ends the recording of `second`, not of `cmd`: `restarted` still holds that one. `other`
  // was moved from and has nothing left to end.
  enc.reset();
  EXPECT_EQ(take(), (Lines{"end"}));
  // Would throw ConcurentRecordingException if the reset above had not freed the second buffer.
  EXPECT_NO_THROW(second.startEncoding(dev));
}

TEST_F(EncoderOverFake, FramebufferChecksCountAndSizes) {
  std::vector<Attachment> colour;
  // Nine attachments of one size, so that in the cases about the count the size cannot be the
  // reason for a refusal.
  for (int i = 0; i < 9; ++i) colour.push_back(dev.attachment(TextureFormat::RGBA8, 800, 600));
  auto depth  = dev.zbuffer(TextureFormat::Depth16, 800, 600);
  auto tall   = dev.zbuffer(TextureFormat::Depth16, 800, 601);
  auto narrow = dev.attachment(TextureFormat::RGBA8, 799, 600);
  Attachment empty;
  api.log.clear();

  // Describes the first n colour attachments; n may be at most 9, the length of `colour`.
  auto desc = [&](size_t n) {
    std::vector<AttachmentDesc> d;
    for (size_t i = 0; i < n; ++i) d.emplace_back(colour[i], Discard, Preserve);
    return d;
  };

  // The first three cases pin the limit down as a total of nine with depth included: 8 colour + 1
  // depth = 9 and 9 colour + 0 depth = 9 are accepted, 9 + 1 = 10 is refused. The others stay
  // below the limit and are refused for a size or for the kind of target.
  struct Case {
    const char* what;
    std::function<void()> fn;
    bool accepted;
  } cases[] = {
      {"8 colour and depth",
       [&] {
         auto d = desc(8);
         e().setFramebuffer({d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}, {depth, 1.f, Discard});
       },
       true},
      {"9 colour and depth, all of one size",
       [&] {
         auto d = desc(9);
         e().setFramebuffer({d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]}, {depth, 1.f, Discard});
       },
       false},
      {"9 colour",
       [&] {
         auto d = desc(9);
         e().setFramebuffer({d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]});
       },
       true},
      {"depth one row taller",
       [&] {
         e().setFramebuffer({{colour[0], Discard, Preserve}}, {tall, 1.f, Discard});
       },
       false},
      {"colour one column narrower",
       [&] {
         e().setFramebuffer({{colour[0], Discard, Preserve}, {narrow, Discard, Preserve}});
       },
       false},
      {"an empty target",
       [&] {
         e().setFramebuffer({{empty, Discard, Preserve}});
       },
       false},
      {"a depth description among the colours",
       [&] {
         e().setFramebuffer({{depth, Discard, Preserve}});
       },
       false},
  };
  // The cases share one encoder, so their order matters. The second one, for example, is refused
  // while the pass of the first is still open, and the draw after it expects no pass: a refused
  // framebuffer does not leave the previous pass running.
  for (auto& c : cases) {
    api.log.clear();
    bool threw = false;
    try {
      c.fn();
    } catch (const IncompleteFboException& ex) {
      threw = true;
      // One exception and one text serve all the refusals, including too many attachments and an
      // empty target, so the text does not tell which rule was broken.
      EXPECT_STREQ(ex.what(), "inconsistent framebuffer dimensions");
    }
    EXPECT_EQ(!threw, c.accepted) << c.what;
    EXPECT_EQ(api.log.count("beginRendering"), c.accepted ? 1u : 0u) << c.what;
    // Accepted or not, the encoder is inside a pass exactly when it was accepted.
    EXPECT_EQ(codeOf([&] { e().draw(nullptr, 0, 1); }),
              c.accepted ? std::error_code() : make_error_code(GraphicsErrc::DrawCallWithoutFbo))
        << c.what;
  }
}

TEST_F(EncoderOverFake, TheDescriptionShowsEveryAttachmentInOrder) {
  vantor_kit::FakeSwapchain sw(nullptr, 2, 64, 32);
  // Image 1 of the swapchain, logged as sw1. It goes through the same Attachment type as a texture
  // but is logged with the format Undefined.
  Attachment image(&sw, 1);
  auto tex   = dev.attachment(TextureFormat::RGBA16F, 64, 32);  // tex1
  auto depth = dev.zbuffer(TextureFormat::Depth24S8, 64, 32);   // tex2
  api.log.clear();

  // In the log the size comes first, then one bracket per attachment with its name, format and
  // load/store pair, colours in list order and depth last. A clear value in the load place, Vec4
  // or 1.f, is shown as clear.
  e().setFramebuffer({{image, Vec4(0, 0, 0, 1), Preserve}, {tex, Preserve, Discard}}, {depth, 1.f, Preserve});
  EXPECT_EQ(take(),
            (Lines{"beginRendering 64x32 [sw1 Undefined clear/preserve] [tex1 RGBA16F preserve/discard] "
                   "[tex2 Depth24S8 clear/preserve]"}));

  // Depth alone takes the depth buffer's size.
  auto lone = dev.zbuffer(TextureFormat::Depth16, 16, 8);  // tex3
  api.log.clear();
  // Readonly alone stands for both load and store. The pass from above is still open, so
  // endRendering has to come before the new beginRendering.
  e().setFramebuffer({}, {lone, Readonly});
  EXPECT_EQ(take(), (Lines{"endRendering", "beginRendering 16x8 [tex3 Depth16 readonly/readonly]"}));

  // An empty list without depth is the way to leave a pass without starting another.
  e().setFramebuffer({});
  EXPECT_EQ(take(), (Lines{"endRendering"}));
  e().setFramebuffer({});
  EXPECT_TRUE(take().empty()) << "outside a pass an empty list does nothing";
}

// Setting the pipeline that is already current logs nothing. That memory lasts only as long as the
// pass, because a new pass starts with no render pipeline bound.
TEST_F(EncoderOverFake, PipelinesAreBoundOncePerPassAndOnlyWhereTheyBelong) {
  auto target                 = dev.attachment(TextureFormat::RGBA8, 8, 8);
  // Both are fetched before the log is cleared, so whatever their making logs stays out of the
  // expectations.
  const RenderPipeline& brush = dev.builtin().empty().brush;  // pipe2
  const RenderPipeline& pen   = dev.builtin().empty().pen;    // pipe1
  // The fake gives this work-group size to the pipeline made next, so it has to be set before
  // dev.pipeline().
  api.nextGroupSize           = IVec3(64, 1, 1);
  Shader cs                   = dev.shader("c", 1);
  ComputePipeline comp        = dev.pipeline(cs);  // comp1
  api.log.clear();

  // A render pipeline is refused outside a pass with the same code as a draw.
  EXPECT_EQ(codeOf([&] { e().setPipeline(brush); }), GraphicsErrc::DrawCallWithoutFbo);
  e().setFramebuffer({{target, Vec4(), Preserve}});
  e().setPipeline(brush);
  e().setPipeline(brush);
  e().setPipeline(pen);
  e().setPipeline(pen);
  // The same target again still ends the pass and opens a new one. The pen was current just
  // before, yet it must be bound again: six lines in all for eight calls.
  e().setFramebuffer({{target, Preserve, Preserve}});
  e().setPipeline(pen);
  EXPECT_EQ(take(), (Lines{"beginRendering 8x8 [tex1 RGBA8 clear/preserve]", "setPipeline pipe2",
                           "setPipeline pipe1", "endRendering",
                           "beginRendering 8x8 [tex1 RGBA8 preserve/preserve]", "setPipeline pipe1"}));

  // Compute is refused inside a pass; nothing is recorded for a refused call.
  auto args = dev.ssbo(Uninitialized, 16);
  api.log.clear();
  // The pass opened above is still running, so all five ways into compute have to be refused,
  // setting the pipeline included.
  for (auto& fn : std::vector<std::function<void()>>{
           [&] { e().setPipeline(comp); }, [&] { e().dispatch(1, 1, 1); }, [&] { e().dispatch(Size(2, 2)); },
           [&] { e().dispatchThreads(64, 1, 1); }, [&] { e().dispatchIndirect(args, 0); }})
    EXPECT_EQ(codeOf(fn), GraphicsErrc::ComputeCallInRenderPass);
  EXPECT_TRUE(take().empty());

  e().setFramebuffer({});
  e().setPipeline(comp);
  // The second call is skipped, as with render pipelines: one setComputePipeline line for two
  // calls.
  e().setPipeline(comp);
  e().dispatch(3, 2, 1);
  EXPECT_EQ(take(), (Lines{"endRendering", "setComputePipeline comp1", "dispatch 3x2x1"}));

  // A pass keeps the compute pipeline as it was; ending it with an empty list forgets it.
  e().setFramebuffer({{target, Preserve, Preserve}});
  e().setFramebuffer({{target, Preserve, Preserve}});
  e().setFramebuffer({});
  e().setPipeline(comp);
  EXPECT_EQ(take(), (Lines{"beginRendering 8x8 [tex1 RGBA8 preserve/preserve]", "endRendering",
                           "beginRendering 8x8 [tex1 RGBA8 preserve/preserve]", "endRendering",
                           "setComputePipeline comp1"}));
}

TEST_F(EncoderOverFake, AnEmptyPipelineIsRefusedWhileAnotherIsCurrent) {
  auto target = dev.attachment(TextureFormat::RGBA8, 8, 8);
  RenderPipeline none;
  ComputePipeline noComp;
  Shader cs            = dev.shader("c", 1);
  ComputePipeline comp = dev.pipeline(cs);
  api.log.clear();

  // With nothing current an empty pipeline changes nothing.
  e().setPipeline(noComp);
  // A render pipeline can be set only inside a pass, so the pass has to be opened before the empty
  // one is tried.
  e().setFramebuffer({{target, Vec4(), Preserve}});
  e().setPipeline(none);
  // Makes the brush current. The clear that follows drops its bind line, so that a second bind
  // would stand out in an empty log.
  e().setPipeline(dev.builtin().empty().brush);
  api.log.clear();
  EXPECT_EQ(codeOf([&] { e().setPipeline(none); }), GraphicsErrc::InvalidShaderModule);
  // The previous pipeline is still current: binding it again is skipped.
  e().setPipeline(dev.builtin().empty().brush);
  EXPECT_TRUE(take().empty());

  // The same steps for compute, which needs the pass closed first.
  e().setFramebuffer({});
  e().setPipeline(comp);
  api.log.clear();
  EXPECT_EQ(codeOf([&] { e().setPipeline(noComp); }), GraphicsErrc::InvalidShaderModule);
  // Logs nothing only if the refusal left `comp` current; had it been forgotten, a new
  // setComputePipeline line would appear.
  e().setPipeline(comp);
  EXPECT_TRUE(take().empty());
}

TEST_F(EncoderOverFake, EmptyResourcesAreRefusedBeforeTheBackend) {
  vantor_kit::FakeSwapchain sw(nullptr, 2, 8, 8);
  // Not empty, unlike the other resources here, but a swapchain image has no texture to sample, so
  // binding it is refused with the same code.
  Attachment image(&sw, 0);
  Texture2d tex;
  Attachment att;
  ZBuffer z;
  StorageImage img;
  Detail::ResourcePtr<Texture2d> page;
  UniformBuffer<float> ubo;
  DescriptorArray arr;
  StorageBuffer buf;
  AccelerationStructure tlas;
  const Sampler& s = Sampler::nearest();

  // One case per setBinding overload, since each has to do the check itself or pass it on.
  // InvalidUniformBuffer is the code not just for uniform buffers: a descriptor array and a
  // storage buffer at a non-zero offset report it too.
  struct Case {
    const char* what;
    std::function<void()> fn;
    GraphicsErrc code;
  } cases[] = {
      {"texture", [&] { e().setBinding(0, tex, s); }, GraphicsErrc::InvalidTexture},
      {"texture with mapping", [&] { e().setBinding(0, tex, ComponentMapping(), s); },
       GraphicsErrc::InvalidTexture},
      {"atlas page", [&] { e().setBinding(0, page, ComponentMapping(), s); }, GraphicsErrc::InvalidTexture},
      {"attachment", [&] { e().setBinding(0, att, s); }, GraphicsErrc::InvalidTexture},
      {"swapchain image", [&] { e().setBinding(0, image, s); }, GraphicsErrc::InvalidTexture},
      {"depth buffer", [&] { e().setBinding(0, z, s); }, GraphicsErrc::InvalidTexture},
      {"storage image", [&] { e().setBinding(0, img, s, 0); }, GraphicsErrc::InvalidTexture},
      {"uniform buffer", [&] { e().setBinding(0, ubo); }, GraphicsErrc::InvalidUniformBuffer},
      {"descriptor array", [&] { e().setBinding(0, arr); }, GraphicsErrc::InvalidUniformBuffer},
      {"storage buffer at an offset", [&] { e().setBinding(0, buf, 16); },
       GraphicsErrc::InvalidUniformBuffer},
      {"acceleration structure", [&] { e().setBinding(0, tlas); },
       GraphicsErrc::InvalidAccelerationStructure},
  };
  for (auto& c : cases) {
    EXPECT_EQ(codeOf(c.fn), c.code) << c.what;
    // Shows that the check runs before the backend is called.
    EXPECT_TRUE(take().empty()) << c.what;
  }
  // An empty storage buffer at offset 0 unbinds the slot.
  e().setBinding(3, buf, 0);
  EXPECT_EQ(take(), (Lines{"bind 3 null+0"}));
}

TEST_F(EncoderOverFake, BindingsReachTheBackendWithTheirLevelMappingAndOffset) {
  auto t   = dev.texture(Pixmap(4, 4, TextureFormat::RGBA8), false);  // tex1
  auto a   = dev.attachment(TextureFormat::RGBA8, 4, 4);              // tex2
  auto z   = dev.zbuffer(TextureFormat::Depth16, 4, 4);               // tex3
  auto img = dev.image2d(TextureFormat::RGBA8, 4, 4, true);           // tex4
  auto buf = dev.ssbo(Uninitialized, 512);                            // buf1
  auto ubo = dev.ubo(float(1));                                       // buf2
  // Refers to the texture `t` rather than to a copy, which is why slots 0, 1 and 2 are all logged
  // as tex1.
  Detail::ResourcePtr<Texture2d> page(t);
  // Differs from the default mapping, which is what makes the log mark slots 1 and 2 as swizzled.
  const ComponentMapping swizzle{ComponentSwizzle::R, ComponentSwizzle::R, ComponentSwizzle::R,
                                 ComponentSwizzle::G};
  api.log.clear();

  // Each bind uses its own slot, so no line can stand for another. The log names the nearest
  // sampler but adds nothing for the bilinear one, and shows mip=all unless a level is passed, as
  // for slot 5.
  e().setBinding(0, t, Sampler::nearest());
  e().setBinding(1, t, swizzle, Sampler::bilinear());
  e().setBinding(2, page, swizzle, Sampler::nearest());
  e().setBinding(3, a, Sampler::bilinear());
  e().setBinding(4, z, Sampler::bilinear());
  e().setBinding(5, img, Sampler::nearest(), 2);
  e().setBinding(6, img, Sampler::bilinear());
  e().setBinding(7, buf, 256);
  e().setBinding(8, ubo);
  e().setBinding(9, Sampler::nearest());
  EXPECT_EQ(take(), (Lines{"bind 0 tex1 mip=all nearest", "bind 1 tex1 mip=all swizzled",
                           "bind 2 tex1 mip=all swizzled nearest", "bind 3 tex2 mip=all",
                           "bind 4 tex3 mip=all", "bind 5 tex4 mip=2 nearest", "bind 6 tex4 mip=all",
                           "bind 7 buf1+256", "bind 8 buf2+0", "bind 9 sampler nearest"}));

  struct Push {
    float v[3];
  } push{};
  // The size is taken from the type: three floats of 4 bytes give 12.
  e().setPushData(push);
  e().setViewport(1, 2, 3, 4);
  e().setScissor(Rect(5, 6, 7, 8));
  e().setDebugMarker("shadow pass");
  EXPECT_EQ(take(), (Lines{"setPushData 12", "viewport 1,2 3x4", "scissor 5,6 7x8", "marker shadow pass"}));
}

TEST_F(EncoderOverFake, DrawsOfNothingNeverReachTheBackend) {
  auto target = dev.attachment(TextureFormat::RGBA8, 8, 8);
  // Nine floats of 4 bytes make the stride of 36 seen in the log.
  struct V {
    float p[9];
  };
  const V verts[4]        = {};
  const uint16_t small[6] = {0, 1, 2, 2, 1, 3};
  const uint32_t wide[3]  = {0, 1, 2};
  auto vbo                = dev.vbo(verts, 4);  // buf1
  auto ibo                = dev.ibo(small, 6);  // buf2
  auto ibo32              = dev.ibo(wide, 3);   // buf3
  IndexBuffer<uint16_t> noIndices;
  auto indirect = dev.ssbo(Uninitialized, 64);  // buf4

  // Without a pass the draw is refused even though the buffer and the range are valid.
  EXPECT_EQ(codeOf([&] { e().draw(vbo, 0, 4); }), GraphicsErrc::DrawCallWithoutFbo);
  EXPECT_EQ(codeOf([&] { e().drawIndirect(indirect, 0); }), GraphicsErrc::DrawCallWithoutFbo);
  EXPECT_EQ(codeOf([&] { e().dispatchMesh(1, 1, 1); }), GraphicsErrc::DrawCallWithoutFbo);
  e().setFramebuffer({{target, Vec4(), Preserve}});
  api.log.clear();

  // A count of zero is no error: the call returns without a log line. An empty index buffer counts
  // as nothing to draw as well, even with 6 indices asked for.
  e().draw(vbo, 0, 0);
  e().draw(nullptr, 0, 0);
  e().draw(vbo, ibo, 0, 0);
  e().draw(vbo, noIndices, 0, 6);
  e().implDraw(Detail::VideoBuffer(), 0, 0, 0, 0, 1);
  EXPECT_TRUE(take().empty());

  // The arguments are first, count, first instance and instance count, the last two being 0 and 1
  // by default; so (0, 4, 2, 5) is logged as first=0 count=4 inst=2+5. The index width, i16 or
  // i32, follows from the element type of the index buffer.
  e().draw(vbo, 1, 3);
  e().draw(vbo, 0, 4, 2, 5);
  e().draw(vbo, ibo, 3, 3);
  e().draw(vbo, ibo32, 0, 3, 1, 2);
  e().draw(nullptr, ibo, 0, 6, 0, 10);
  e().draw(nullptr, 0, 6, 0, 4);
  // An empty vertex buffer is allowed when the count is not zero and is logged as null, the same
  // as drawing with nullptr.
  e().implDraw(Detail::VideoBuffer(), 0, 0, 6, 0, 1);
  EXPECT_EQ(
      take(),
      (Lines{"draw buf1 stride=36 first=1 count=3 inst=0+1", "draw buf1 stride=36 first=0 count=4 inst=2+5",
             "drawIndexed buf1 stride=36 voffset=0 buf2 i16 first=3 count=3 inst=0+1",
             "drawIndexed buf1 stride=36 voffset=0 buf3 i32 first=0 count=3 inst=1+2",
             "drawIndexed null stride=0 voffset=0 buf2 i16 first=0 count=6 inst=0+10",
             "draw null stride=0 first=0 count=6 inst=0+4", "draw null stride=0 first=0 count=6 inst=0+1"}));

  // Indirect offsets are whole words; an empty indirect buffer has no commands.
  StorageBuffer none;
  // None of these is a multiple of 4; the offsets 8, 4 and 12 used below are.
  for (size_t off : {1, 2, 6})
    EXPECT_EQ(codeOf([&] { e().drawIndirect(indirect, off); }), GraphicsErrc::InvalidStorageBuffer);
  EXPECT_EQ(codeOf([&] { e().drawIndirect(none, 0); }), GraphicsErrc::InvalidStorageBuffer);
  EXPECT_EQ(codeOf([&] { e().dispatchMeshIndirect(indirect, 6); }), GraphicsErrc::InvalidStorageBuffer);
  EXPECT_TRUE(take().empty());
  e().drawIndirect(indirect, 8);
  e().dispatchMeshIndirect(indirect, 4);
  EXPECT_EQ(take(), (Lines{"drawIndirect buf4+8", "dispatchMeshIndirect buf4+4"}));

  // Indirect compute is refused inside a pass whatever its offset, so the pass has to end before
  // the offset check can be seen.
  e().setFramebuffer({});
  EXPECT_EQ(codeOf([&] { e().dispatchIndirect(indirect, 6); }), GraphicsErrc::InvalidStorageBuffer);
  e().dispatchIndirect(indirect, 12);
  EXPECT_EQ(take(), (Lines{"endRendering", "dispatchIndirect buf4+12"}));
}

// Each axis is divided by the group size and rounded up: 100 threads in groups of 64 need 2
// groups, 17 in groups of 8 need 3, and 0 threads stay 0 groups.
TEST_F(EncoderOverFake, ThreadCountsRoundUpToWholeWorkGroups) {
  struct Case {
    IVec3 group;
    size_t x, y, z;
    const char* line;  // null: refused
  } cases[] = {
      {IVec3(64, 1, 1), 100, 1, 1, "dispatch 2x1x1"},
      {IVec3(64, 1, 1), 64, 1, 1, "dispatch 1x1x1"},
      {IVec3(8, 8, 1), 17, 16, 3, "dispatch 3x2x3"},
      {IVec3(4, 4, 4), 0, 5, 9, "dispatch 0x2x3"},
      // A work-group size with a zero component cannot be divided by.
      {IVec3(0, 0, 0), 10, 1, 1, nullptr},
      {IVec3(8, 0, 1), 10, 1, 1, nullptr},
  };
  Shader cs = dev.shader("c", 1);
  // Holds the pipelines to the end of the test, so none is destroyed while it may still be the
  // encoder's current one.
  std::vector<ComputePipeline> keep;
  for (auto& c : cases) {
    // Read when the pipeline is made, so one shader can serve all the cases with different group
    // sizes.
    api.nextGroupSize = c.group;
    keep.push_back(dev.pipeline(cs));
    e().setPipeline(keep.back());
    api.log.clear();
    const auto err = codeOf([&] { e().dispatchThreads(c.x, c.y, c.z); });
    if (c.line == nullptr) {
      EXPECT_EQ(err, GraphicsErrc::InvalidShaderModule);
      EXPECT_TRUE(take().empty());
    } else {
      EXPECT_EQ(take(), (Lines{c.line}));
    }
  }
  api.nextGroupSize = IVec3(16, 16, 1);
  auto comp         = dev.pipeline(cs);
  e().setPipeline(comp);
  e().dispatchThreads(Size(33, 16));
  // 33 / 16 rounds up to 3 and 16 / 16 is exactly 1; a Size has no depth, so z is 1. Only the last
  // line is compared because making and setting the pipeline may have logged lines before it.
  EXPECT_EQ(api.log.lines.back(), "dispatch 3x1x1");

  // Without a compute pipeline there is no work-group size at all.
  enc.reset();
  enc.emplace(cmd.startEncoding(dev));
  api.log.clear();
  EXPECT_EQ(codeOf([&] { e().dispatchThreads(10, 1, 1); }), GraphicsErrc::InvalidShaderModule);
  EXPECT_TRUE(take().empty());
}

TEST_F(EncoderOverFake, MeshThreadsNeedAMeshPipeline) {
  auto target = dev.attachment(TextureFormat::RGBA8, 8, 8);
  Shader ms = dev.shader("m", 1), fs = dev.shader("f", 1);
  api.nextGroupSize = IVec3(32, 1, 1);
  // Takes the group size set just above, 32x1x1, which dispatchMeshThreads divides by.
  auto mesh         = dev.pipeline(RenderState(), Shader(), ms, fs);
  e().setFramebuffer({{target, Vec4(), Preserve}});
  api.log.clear();

  // There is an open pass but no pipeline yet, so the missing group size is what gets reported.
  EXPECT_EQ(codeOf([&] { e().dispatchMeshThreads(100, 1, 1); }), GraphicsErrc::InvalidShaderModule);
  // The built-ins are vertex pipelines: no work-group size.
  e().setPipeline(dev.builtin().empty().brush);
  api.log.clear();
  EXPECT_EQ(codeOf([&] { e().dispatchMeshThreads(100, 1, 1); }), GraphicsErrc::InvalidShaderModule);
  EXPECT_TRUE(take().empty());
  e().setPipeline(mesh);
  // 100 / 32 rounds up to 4 groups and 64 / 32 is 2, with 3 rows of height 1 staying 3.
  // dispatchMesh takes groups, not threads, so its 7 is passed on as it is. The number in pipe13
  // counts the pipelines made earlier and shifts if another one is created ahead of this one.
  e().dispatchMeshThreads(100, 1, 1);
  e().dispatchMeshThreads(Size(64, 3));
  e().dispatchMesh(7, 1, 1);
  EXPECT_EQ(take(),
            (Lines{"setPipeline pipe13", "dispatchMesh 4x1x1", "dispatchMesh 2x3x1", "dispatchMesh 7x1x1"}));
}

TEST_F(EncoderOverFake, CopiesAndMipsUseTheLevelsSizes) {
  auto tex    = dev.attachment(TextureFormat::RGBA8, 64, 32, true);    // tex1, 7 levels
  auto plain  = dev.attachment(TextureFormat::RGBA8, 256, 64, false);  // tex2, 1 level
  auto sample = dev.texture(Pixmap(64, 32, TextureFormat::RGBA8), true);   // tex3
  auto dst    = dev.ssbo(Uninitialized, 8192);                         // buf1
  vantor_kit::FakeSwapchain sw(nullptr, 2, 64, 32);
  Attachment image(&sw, 0);
  StorageBuffer none;
  api.log.clear();

  // A level halves the size each time and never goes below 1: level 1 of 64x32 is 32x16, and level
  // 6 is 64 >> 6 = 1 wide and 1 high, although 32 >> 6 would be 0.
  e().copy(tex, 1, dst, 0);
  e().copy(tex, 6, dst, 4);
  e().copy(sample, 0, dst, 16);
  e().generateMipmaps(tex);
  // Made without mips: its one level is all there is to generate.
  e().generateMipmaps(plain);
  EXPECT_EQ(take(), (Lines{"copy tex1 mip=1 32x16 -> buf1+0", "copy tex1 mip=6 1x1 -> buf1+4",
                           "copy tex3 mip=0 64x32 -> buf1+16", "generateMipmap tex1 64x32 levels=7",
                           "generateMipmap tex2 256x64 levels=1"}));

  // Offsets into the buffer must be multiples of 4, which 6 and 2 are not.
  EXPECT_EQ(codeOf([&] { e().copy(tex, 0, dst, 6); }), GraphicsErrc::InvalidStorageBuffer);
  EXPECT_EQ(codeOf([&] { e().copy(sample, 0, dst, 2); }), GraphicsErrc::InvalidStorageBuffer);
  EXPECT_EQ(codeOf([&] { e().copy(tex, 0, none, 0); }), GraphicsErrc::InvalidStorageBuffer);
  EXPECT_EQ(codeOf([&] { e().copy(Texture2d(), 0, dst, 0); }), GraphicsErrc::InvalidTexture);
  // A swapchain image fails here with an exception of its own, unlike in setBinding, which reports
  // InvalidTexture.
  for (auto& fn : std::vector<std::function<void()>>{[&] { e().copy(image, 0, dst, 0); },
                                                     [&] { e().generateMipmaps(image); }}) {
    try {
      fn();
      // Records the failure without leaving the test, so the second call is tried as well.
      ADD_FAILURE() << "a swapchain image is no texture";
    } catch (const BadTextureCastException& ex) {
      EXPECT_STREQ(ex.what(), "Cannot cast swapchain image to Texture2d");
    }
  }
  EXPECT_TRUE(take().empty());
}

}  // namespace

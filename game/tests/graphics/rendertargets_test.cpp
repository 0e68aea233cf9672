/*
 * Checks the static helpers of RenderTargets in two ways. The size and format choosers are plain
 * functions, so rows of inputs go in and the results are compared; for formats, a Props filled
 * with bit masks stands for the device. The lazy makers run over a fake backend that logs what it
 * creates, and the tests count those log lines to tell a kept resource from a new one. Because
 * those makers work on the object passed in, the calls inside one test build on each other and
 * their order matters.
 */
#include "graphics/rendertargets.h"

#include "commandline.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>

namespace {

using Vantor::TextureFormat;
using Props = RenderTargets::Props;

// Packs formats into a mask with one bit per format, at the position of its enum value; this is
// the layout the Props setters take. The 1 is widened to 64 bits before the shift, since a plain
// int shift would be undefined from bit 32 up.
uint64_t bits(std::initializer_list<TextureFormat> fs) {
  uint64_t b = 0;
  for (TextureFormat f : fs) b |= uint64_t(1) << uint32_t(f);
  return b;
}

}  // namespace

TEST(RenderTargetsSizes, InternalResolutionAndScale) {
  struct Row {
    uint32_t sw, sh;
    int index;
    Vantor::Size want;
    float scale;
  };
  // Sizes are cut down, not rounded: 1921 x 0.75 = 1440.75 gives 1440, and 1081 x 0.75 = 810.75
  // gives 810. A source of 1 x 1 at half scale therefore ends at 0 x 0, which a caller has to
  // expect. Index 0 is full size and 1 is three quarters; the indices outside 0 to 2, here 7 and
  // -1, give one half just like 2.
  const Row rows[] = {
      {1920, 1080, 0, {1920, 1080}, 1.f}, {1921, 1081, 1, {1440, 810}, 0.75f}, {1921, 1081, 2, {960, 540}, 0.5f},
      {3, 3, 1, {2, 2}, 0.75f},            {1, 1, 7, {0, 0}, 0.5f},            {640, 360, -1, {320, 180}, 0.5f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.sw) + "x" + std::to_string(r.sh) + " at " + std::to_string(r.index));
    EXPECT_EQ(RenderTargets::internalResolution(r.sw, r.sh, r.index), r.want);
    EXPECT_EQ(RenderTargets::internalResolutionScale(r.index), r.scale);
  }
}

TEST(RenderTargetsSizes, DepthPyramidBaseFitsSixtyFour) {
  struct Row {
    uint32_t w, h;
    Vantor::Size want;
  };
  // Both sides end as powers of two no larger than 64 and shrink by a common factor, so the shape
  // is roughly kept: 1280 x 720 becomes 64 x 32. A side never drops below 1: 4096 x 16 shrinks by
  // 64, which would leave a quarter of a texel, and gives 64 x 1. An empty 0 x 0 source gives 1 x
  // 1 as well.
  const Row rows[] = {
      {1920, 1080, {64, 64}}, {1280, 720, {64, 32}}, {1, 1, {1, 1}},   {64, 64, {64, 64}},
      {65, 1, {64, 1}},       {4096, 16, {64, 1}},   {100, 30, {64, 16}}, {0, 0, {1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    EXPECT_EQ(RenderTargets::hiZSize(r.w, r.h), r.want);
  }
}

// A format counts when the device offers it for both uses: render and sample for depth, store and
// sample for the sky tables. The main depth prefers 32 bits, then 24, then 16, while the shadow
// map starts at 16 and falls back to 24. The sky tables fall from packed floats to half floats to
// RGBA8.
TEST(RenderTargetsFormats, DepthAndSkyChoicesFollowTheDevice) {
  struct Row {
    const char* what;
    uint64_t depth, sampled, storage;
    TextureFormat zbuf, shadow, lutRgb, lutRgba;
  };
  const uint64_t all = bits({TextureFormat::Depth16, TextureFormat::Depth24x8, TextureFormat::Depth32F});
  // The last row has no depth format in both masks, as 32-bit can be rendered and 16-bit sampled.
  // The choosers report no failure then: they still answer Depth16 and RGBA8.
  const Row rows[] = {
      {"every depth format", all, all | bits({TextureFormat::R11G11B10UF, TextureFormat::RGBA16F}),
       bits({TextureFormat::R11G11B10UF, TextureFormat::RGBA16F}), TextureFormat::Depth32F, TextureFormat::Depth16,
       TextureFormat::R11G11B10UF, TextureFormat::RGBA16F},
      {"32-bit depth cannot be sampled", all, bits({TextureFormat::Depth16, TextureFormat::Depth24x8}), 0,
       TextureFormat::Depth24x8, TextureFormat::Depth16, TextureFormat::RGBA8, TextureFormat::RGBA8},
      {"only 24-bit depth", bits({TextureFormat::Depth24x8}), all | bits({TextureFormat::RGBA16F}),
       bits({TextureFormat::RGBA16F}), TextureFormat::Depth24x8, TextureFormat::Depth24x8, TextureFormat::RGBA16F,
       TextureFormat::RGBA16F},
      // The tables are sampled too: a storage format that cannot be sampled falls back.
      {"packed floats stored but not sampled", all, all | bits({TextureFormat::RGBA16F}),
       bits({TextureFormat::R11G11B10UF, TextureFormat::RGBA16F}), TextureFormat::Depth32F, TextureFormat::Depth16,
       TextureFormat::RGBA16F, TextureFormat::RGBA16F},
      {"nothing sampled", all, all, bits({TextureFormat::R11G11B10UF, TextureFormat::RGBA16F}),
       TextureFormat::Depth32F, TextureFormat::Depth16, TextureFormat::RGBA8, TextureFormat::RGBA8},
      {"nothing qualifies", bits({TextureFormat::Depth32F}), bits({TextureFormat::Depth16}), 0,
       TextureFormat::Depth16, TextureFormat::Depth16, TextureFormat::RGBA8, TextureFormat::RGBA8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new Props for each row, so that no mask of the row before leaks into this one.
    Props p;
    p.setDepthFormats(r.depth);
    p.setSamplerFormats(r.sampled);
    p.setStorageFormats(r.storage);
    EXPECT_EQ(RenderTargets::zBufferFormat(p), r.zbuf);
    EXPECT_EQ(RenderTargets::shadowFormat(p), r.shadow);
    // Both wishes are asked of the same device. In the row without sampled packed floats the first
    // wish falls back to RGBA16F, while the second gets exactly what it asked for.
    EXPECT_EQ(RenderTargets::skyFormat(p, TextureFormat::R11G11B10UF), r.lutRgb);
    EXPECT_EQ(RenderTargets::skyFormat(p, TextureFormat::RGBA16F), r.lutRgba);
    EXPECT_EQ(RenderTargets::depthFormatsLine(p), std::string("Depth format = ") + Vantor::formatName(r.zbuf) +
                                                      " Shadow format = " + Vantor::formatName(r.shadow));
  }
  // The loop builds its expected line with formatName, so a changed format name would alter both
  // sides alike. This literal pins the text itself.
  Props p;
  p.setDepthFormats(all);
  p.setSamplerFormats(all);
  EXPECT_EQ(RenderTargets::depthFormatsLine(p), "Depth format = Depth32F Shadow format = Depth16");
}

namespace {

// The helpers over a fake device, which logs every buffer and image it makes.
class RenderTargetsLazy : public ::testing::Test {
 protected:
  // The log is cleared last, so that whatever building the Resources creates stays out of the
  // counts in the tests.
  void SetUp() override {
    game_kit::Argv a({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
    res = std::make_unique<Resources>(fake);
    api.log.clear();
  }
  // Counts the log lines that start with the given text; rfind with position 0 can match at the
  // start alone. A shorter prefix such as "createStorage" thus counts all kinds of call whose
  // names begin that way.
  size_t made(const std::string& kind) const {
    return size_t(std::count_if(api.log.lines.begin(), api.log.lines.end(),
                                [&](const std::string& l) { return l.rfind(kind, 0) == 0; }));
  }

  // The order of the members matters: the device refers to the backend and the resources to the
  // device. Members are destroyed in reverse, so the resources go first and the backend last.
  vantor_kit::FakeBackend api;
  Vantor::Device fake{api};
  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
};

}  // namespace

// The two helpers differ on a smaller request. usesSsbo wants the exact size and makes a new
// buffer when it goes from 256 to 128 bytes, while usesScratch treats the size as a minimum and
// keeps its 1024 bytes when asked for 512.
TEST_F(RenderTargetsLazy, BuffersAreMadeOnlyWhenTheRequestChanges) {
  Vantor::StorageBuffer buf;
  RenderTargets::usesSsbo(buf, 256);
  RenderTargets::usesSsbo(buf, 256);
  EXPECT_EQ(buf.byteSize(), 256u);
  EXPECT_EQ(made("createBuffer"), 1u);
  RenderTargets::usesSsbo(buf, 128);
  EXPECT_EQ(buf.byteSize(), 128u);
  EXPECT_EQ(made("createBuffer"), 2u);
  RenderTargets::usesSsbo(buf, 0);
  EXPECT_TRUE(buf.isEmpty());

  Vantor::StorageBuffer scratch;
  RenderTargets::usesScratch(scratch, 1024);
  RenderTargets::usesScratch(scratch, 512);
  EXPECT_EQ(scratch.byteSize(), 1024u);
  RenderTargets::usesScratch(scratch, 2048);
  EXPECT_EQ(scratch.byteSize(), 2048u);
  // Two buffers for buf (256 and 128) and two for scratch (1024 and 2048). The request for 0 bytes
  // is not among them: it empties the buffer without creating another.
  EXPECT_EQ(made("createBuffer"), 4u);
}

TEST_F(RenderTargetsLazy, ABufferBeyondTheDeviceRangeIsRefusedAndTheOldOneKept) {
  Vantor::StorageBuffer buf;
  RenderTargets::usesSsbo(buf, 64);
  // Widened before the addition, so that a device range near the 32-bit limit cannot wrap to a
  // small, acceptable size.
  const uint64_t tooLarge = uint64_t(fake.properties().ssbo.maxRange) + 4;
  for (auto* f : {&RenderTargets::usesSsbo, &RenderTargets::usesScratch}) {
    try {
      f(buf, tooLarge);
      ADD_FAILURE() << "made a buffer past the device's range";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::error_code(Vantor::GraphicsErrc::TooLargeBuffer));
    }
    // The size is checked before the old buffer is given up, so the 64 bytes survive both refusals
    // and the owner still holds something usable.
    EXPECT_EQ(buf.byteSize(), 64u);
  }
}

TEST_F(RenderTargetsLazy, ImagesAreMadeOnlyWhenFormatSizeOrMipsChange) {
  Vantor::StorageImage img;
  struct Step {
    TextureFormat frm;
    uint32_t w, h, d;
    bool mips;
    size_t madeSoFar;
  };
  // One image goes through all steps, so each row is judged against the one before and madeSoFar
  // is a running total. Rows that repeat the last request leave the total alone; the others change
  // one thing each: the format, the height, the mips, then the depth.
  const Step steps[] = {
      {TextureFormat::R32U, 16, 8, 1, false, 1}, {TextureFormat::R32U, 16, 8, 1, false, 1},
      {TextureFormat::R16, 16, 8, 1, false, 2},  {TextureFormat::R16, 16, 9, 1, false, 3},
      {TextureFormat::R16, 16, 9, 1, true, 4},   {TextureFormat::R16, 16, 9, 1, true, 4},
      {TextureFormat::R16, 16, 9, 4, true, 5},   {TextureFormat::R16, 16, 9, 4, true, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + "x" + std::to_string(s.d));
    if (s.d == 1) RenderTargets::usesImage2d(img, s.frm, s.w, s.h, s.mips);
    else RenderTargets::usesImage3d(img, s.frm, s.w, s.h, s.d, s.mips);
    EXPECT_EQ(made("createStorage"), s.madeSoFar);
    EXPECT_EQ(img.format(), s.frm);
    EXPECT_EQ(uint32_t(img.w()), s.w);
  }
  Vantor::ZBuffer zb;
  RenderTargets::usesZBuffer(zb, TextureFormat::Depth16, 32, 32);
  const size_t afterFirst = api.log.lines.size();
  RenderTargets::usesZBuffer(zb, TextureFormat::Depth16, 32, 32);
  // Compares the whole log, not the creations alone, so a repeated request may not reach the
  // backend with any logged call.
  EXPECT_EQ(api.log.lines.size(), afterFirst);
  RenderTargets::usesZBuffer(zb, TextureFormat::Depth16, 64, 32);
  EXPECT_EQ(zb.w(), 64);
}

TEST(RenderTargetsDepth, ADepthBufferThatCannotBeSampledIsRefusedBeforeItIsKept) {
  // A device that renders 16-bit depth but cannot sample it.
  vantor_kit::FakeBackend api;
  // Clears the one bit for Depth16 and leaves the other sampled formats as they were. The list of
  // devices takes a copy of the properties, so it has to be filled after this change.
  api.props.setSamplerFormats(api.props.smpFormat & ~(uint64_t(1) << uint32_t(TextureFormat::Depth16)));
  api.gpus = {api.props};
  Vantor::Device fake{api};
  game_kit::GameFolder folder;
  game_kit::Argv a({"-g", folder.root()});
  static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
  CommandLine cmd(a.argc(), a.argv(), noInstall);
  Resources res(fake);
  Vantor::ZBuffer zb;
  // The first request makes the buffer and must not throw, which is why it stands outside the try.
  // The refusal comes with the second, equal request, the one that would keep the buffer.
  RenderTargets::usesZBuffer(zb, TextureFormat::Depth16, 32, 32);
  try {
    RenderTargets::usesZBuffer(zb, TextureFormat::Depth16, 32, 32);
    ADD_FAILURE() << "kept a depth buffer the passes cannot sample";
  } catch (const Vantor::BadTextureCastException& e) {
    EXPECT_STREQ(e.what(), "Format \"Depth16\" is not sampling capable");
  }
  // The counterpart: with a format that can be sampled, the repeated request returns a reference
  // to the very object passed in.
  Vantor::ZBuffer sampled;
  RenderTargets::usesZBuffer(sampled, TextureFormat::Depth32F, 32, 32);
  EXPECT_EQ(&RenderTargets::usesZBuffer(sampled, TextureFormat::Depth32F, 32, 32), &sampled);
}

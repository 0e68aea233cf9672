/*
 * Runs the front-end Device over a fake backend that records calls instead of driving a GPU, and
 * checks what Device refuses, converts and forwards. A test sets limits and capabilities in
 * `api.props` first, since constructing a Device reads them, then calls the factories. Results are
 * compared with the backend's log lines, with the arguments it kept (`pipelineCalls`,
 * `lastGeometry`, `lastDescriptors`) or with the error caught by `thrown`. Names such as tex1 or
 * shader5 are numbered in order of creation, and clearing the log does not restart the numbers.
 * The built-in programs take shader1 to shader4 and their pipelines pipe1 to pipe12, so a test's
 * own objects follow those.
 */
#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/rfile.h>

#include <vantor_kit/ddswriter.h>
#include <vantor_kit/dxtblocks.h>
#include <vantor_kit/fakebackend.h>
#include <vantor_kit/spirv_validator.h>
#include <vantor_kit/tempdir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace Vantor;
using vantor_kit::FakeBackend;

namespace {

// The text a front-end error carries in front of its category message ("4097" of
// "4097: Texture size is too large"); empty when none was passed.
std::string extraText(const std::system_error& e) {
  // A system_error built with a text joins it to the category message with ": ", and one built
  // without a text has the message alone. The equality test on the next line tells the two apart.
  const std::string what = e.what(), msg = e.code().message();
  if (what == msg) return {};
  // Searching from the end finds the separator before the message even if the text holds the same
  // words. For "65: Texture size is too large" the cut is at 2, which leaves "65". If the message
  // is not found, the whole string is returned, so a failed comparison shows it.
  const size_t cut = what.rfind(": " + msg);
  return cut == std::string::npos ? what : what.substr(0, cut);
}

// Runs `fn` and returns the code and extra text of the system_error it throws.
struct Thrown {
  // A default error_code has value 0 and converts to false, so `EXPECT_FALSE(t.code)` reads as
  // "nothing was thrown".
  std::error_code code;
  std::string text;
};
// An exception of a type other than system_error is not caught here; it leaves the helper and
// fails the running test.
Thrown thrown(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::system_error& e) {
    return {e.code(), extraText(e)};
  }
  return {};
}

// Builds a capability mask in which a format's enum value is its bit position: a format of value 3
// sets 8. The shift is done in 64 bits, so values have to stay below 64.
uint64_t bits(std::initializer_list<TextureFormat> f) {
  uint64_t b = 0;
  for (auto x : f) b |= uint64_t(1) << uint32_t(x);
  return b;
}

using Api   = AbstractGraphicsApi;
using Props = Api::Props;

// GoogleTest makes a new fixture for each test, so properties, log and name counters start afresh.
// The backend is a member and the devices are locals of the test body, so it outlives them, as
// their destructors still log to it.
struct DeviceOverFake : ::testing::Test {
  FakeBackend api;
};

TEST_F(DeviceOverFake, ConstructionOpensBuildsTheBuiltinsThenReadsTheCapabilities) {
  // Set before the Device exists, because the constructor copies the limit out through getCaps;
  // 777 serves as a value that is easy to recognise below.
  api.props.tex2d.maxSize = 777;
  {
    Device dev(api);
    // Stops the test here if nothing was logged, as front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(api.log.lines.empty());
    EXPECT_EQ(api.log.lines.front(), "createDevice ''");
    EXPECT_EQ(api.log.lines.back(), "getCaps");
    // Two sets, textured and not, times three blend modes, times lines and triangles: 2 * 3 * 2 =
    // 12.
    EXPECT_EQ(api.log.count("createPipeline pipe"), 12u);
    EXPECT_EQ(dev.properties().tex2d.maxSize, 777u);

    const Builtin::Item* items[] = {&dev.builtin().empty(), &dev.builtin().texture2d()};
    for (auto* it : items)
      for (auto* p : {&it->pen, &it->brush, &it->penB, &it->brushB, &it->penA, &it->brushA})
        EXPECT_FALSE(p->isEmpty());
    // The shader modules are released once the pipelines hold what they need.
    EXPECT_EQ(api.log.count("~shader"), 4u);
    // Leaves just the destructor's lines to be counted once the scope closes.
    api.log.clear();
  }
  // The built-ins go first, then the backend device.
  EXPECT_EQ(api.log.count("~pipeline"), 12u);
  EXPECT_EQ(api.log.lines.back(), "~device");
}

// Selection by type walks the backend's list in order, so of two discrete GPUs the earlier one
// wins. Unknown asks for no particular type and passes an empty name to the backend.
TEST_F(DeviceOverFake, ATypeOpensTheFirstGpuOfThatTypeByName) {
  auto gpu = [](const char* name, DeviceType t) {
    Props p;
    std::strcpy(p.name, name);
    p.type = t;
    return p;
  };
  // "big" stands before "bigger" on purpose: the Discrete case expects the first, and the lookup
  // by name at the end expects the second, which selection by type would not reach.
  api.gpus = {gpu("soft", DeviceType::Cpu), gpu("big", DeviceType::Discrete),
              gpu("bigger", DeviceType::Discrete)};

  struct Case {
    DeviceType type;
    const char* opened;  // null: NoDevice
  } cases[] = {
      {DeviceType::Unknown, "createDevice ''"},
      {DeviceType::Cpu, "createDevice 'soft'"},
      {DeviceType::Discrete, "createDevice 'big'"},
      {DeviceType::Integrated, nullptr},
      {DeviceType::Virtual, nullptr},
  };
  for (auto& c : cases) {
    // front() is read as this case's createDevice, so lines of the previous case, including its
    // destruction, have to go first.
    api.log.clear();
    if (c.opened == nullptr) {
      EXPECT_EQ(thrown([&] { Device d(api, c.type); }).code, GraphicsErrc::NoDevice) << int(c.type);
      // The search fails before a device is opened, so there is nothing to release.
      EXPECT_EQ(api.log.count("createDevice"), 0u);
    } else {
      Device d(api, c.type);
      EXPECT_EQ(api.log.lines.front(), c.opened);
    }
  }
  api.log.clear();
  Device named(api, std::string_view("bigger"));
  EXPECT_EQ(api.log.lines.front(), "createDevice 'bigger'");
}

// The error text is the offending side as a signed decimal, which lets a caller see -3 rather than
// a huge unsigned number.
TEST_F(DeviceOverFake, TextureSizesAreCheckedAgainstTheLimits) {
  api.props.tex2d.maxSize = 64;
  // Lower than the 2D limit, so a volume 40 wide is within 64 but over 32. It would be accepted if
  // image3d looked at the 2D limit.
  api.props.tex3d.maxSize = 32;
  Device dev(api);
  api.log.clear();

  struct Case {
    const char* what;
    std::function<void()> fn;
    const char* text;  // null: accepted
  } cases[] = {
      {"attachment wide", [&] { dev.attachment(TextureFormat::RGBA8, 65, 16); }, "65"},
      {"attachment tall", [&] { dev.attachment(TextureFormat::RGBA8, 16, 65); }, "65"},
      {"attachment at limit", [&] { dev.attachment(TextureFormat::RGBA8, 64, 64); }, nullptr},
      {"attachment negative w",
       [&] {
         dev.attachment(TextureFormat::RGBA8, Size{-3, 5}, false);
       },
       "-3"},
      {"attachment negative h",
       [&] {
         dev.attachment(TextureFormat::RGBA8, Size{4, -7}, false);
       },
       "-7"},
      {"attachment both negative",
       [&] {
         // With both sides negative the text names the lower one, -9 and not -3.
         dev.attachment(TextureFormat::RGBA8, Size{-3, -9}, false);
       },
       "-9"},
      {"zbuffer", [&] { dev.zbuffer(TextureFormat::Depth16, 100, 1); }, "100"},
      {"zbuffer negative",
       [&] {
         // The braces pick the overload that takes a signed Size; the width of -1 is then reported
         // as it was given.
         dev.zbuffer(TextureFormat::Depth16, Size{-1, 2});
       },
       "-1"},
      {"image2d", [&] { dev.image2d(TextureFormat::RGBA8, 1, 70); }, "70"},
      {"image2d negative",
       [&] {
         dev.image2d(TextureFormat::RGBA8, Size{2, -2});
       },
       "-2"},
      // Volumes have their own limit, also when it is below the 2D one.
      {"image3d depth", [&] { dev.image3d(TextureFormat::RGBA8, 4, 4, 33); }, "33"},
      {"image3d width", [&] { dev.image3d(TextureFormat::RGBA8, 40, 4, 4); }, "40"},
      {"image3d at limit", [&] { dev.image3d(TextureFormat::RGBA8, 32, 32, 32); }, nullptr},
      {"texture", [&] { dev.texture(Pixmap(65, 1, TextureFormat::R8), false); }, "65"},
      {"texture tall", [&] { dev.texture(Pixmap(1, 66, TextureFormat::R8), true); }, "66"},
  };
  for (auto& c : cases) {
    // The log is not cleared between cases, so its length before the call is kept; an unchanged
    // length shows that the check came before the backend call.
    const size_t before = api.log.lines.size();
    auto t              = thrown(c.fn);
    if (c.text == nullptr) {
      EXPECT_FALSE(t.code) << c.what;
      continue;
    }
    EXPECT_EQ(t.code, GraphicsErrc::TooLargeTexture) << c.what;
    EXPECT_EQ(t.text, c.text) << c.what;
    EXPECT_EQ(api.log.lines.size(), before) << c.what << ": nothing reaches the backend";
  }
}

// The chain is counted on the largest side, depth included. 256x64 gives 256, 128, 64, 32, 16, 8,
// 4, 2, 1, so 9 levels; 100x30 gives 100, 50, 25, 12, 6, 3, 1, so 7; 8x8x32 follows the 32 and
// gives 6. The cases share one device and one texture counter, which storage images use too, so
// inserting or moving a row changes the expected names after it.
TEST_F(DeviceOverFake, MipsHalveTheLargestSideDownToOne) {
  Device dev(api);
  struct Case {
    std::function<void()> fn;
    const char* line;
  } cases[] = {
      {[&] { dev.attachment(TextureFormat::RGBA8, 256, 64, true); },
       "createTexture tex1 256x64 RGBA8 mips=9"},
      {[&] { dev.attachment(TextureFormat::RGBA8, 256, 64, false); },
       "createTexture tex2 256x64 RGBA8 mips=1"},
      {[&] { dev.attachment(TextureFormat::RGBA8, 1, 1, true); }, "createTexture tex3 1x1 RGBA8 mips=1"},
      {[&] { dev.attachment(TextureFormat::RGBA8, 100, 30, true); },
       "createTexture tex4 100x30 RGBA8 mips=7"},
      {[&] { dev.zbuffer(TextureFormat::Depth24S8, 64, 64); }, "createTexture tex5 64x64 Depth24S8 mips=1"},
      {[&] { dev.image2d(TextureFormat::R32F, 3, 17, true); }, "createStorage tex6 3x17 R32F mips=5"},
      {[&] { dev.image3d(TextureFormat::R32F, 8, 8, 32, true); }, "createStorage tex7 8x8x32 R32F mips=6"},
      {[&] { dev.texture(Pixmap(16, 4, TextureFormat::RGBA8), true); },
       "createTexture tex8 pixmap 16x4 RGBA8 mips=5"},
      {[&] { dev.texture(Pixmap(16, 4, TextureFormat::RGBA8), false); },
       "createTexture tex9 pixmap 16x4 RGBA8 mips=1"},
  };
  for (auto& c : cases) {
    api.log.clear();
    c.fn();
    // One front-end call must make exactly one backend call; the assertion also guards the index
    // on the next line.
    ASSERT_EQ(api.log.lines.size(), 1u);
    EXPECT_EQ(api.log.lines[0], c.line);
  }
  // The level count must reach the handle as well as the backend: the cast to a texture reports
  // the same 9 as the log.
  auto a = dev.attachment(TextureFormat::RGBA8, 256, 64, true);
  EXPECT_EQ(textureCast(a).mipCount(), 9u);
  EXPECT_EQ(a.size(), Size(256, 64));
  auto img = dev.image3d(TextureFormat::R32F, 8, 4, 2);
  EXPECT_EQ(img.d(), 2);
  EXPECT_EQ(img.format(), TextureFormat::R32F);
}

TEST_F(DeviceOverFake, FormatsMustHaveTheCapabilityTheirUseNeeds) {
  // The four masks overlap only in part, so that a check against the wrong one shows. R8 can be
  // sampled but not attached, RG8 the reverse, and RGBA8 both. Depth24S8 is a depth format that
  // cannot be sampled, while Depth16 can be, and R32F is storage only.
  api.props.setSamplerFormats(bits({TextureFormat::RGBA8, TextureFormat::R8, TextureFormat::Depth16}));
  api.props.setAttachFormats(bits({TextureFormat::RGBA8, TextureFormat::RG8}));
  api.props.setDepthFormats(bits({TextureFormat::Depth16, TextureFormat::Depth24S8}));
  api.props.setStorageFormats(bits({TextureFormat::R32F}));
  Device dev(api);

  struct Case {
    const char* what;
    std::function<void()> fn;
    const char* refused;  // the format's name, or null when accepted
  } cases[] = {
      {"attachment sampled only", [&] { dev.attachment(TextureFormat::R8, 4, 4); }, nullptr},
      {"attachment colour only", [&] { dev.attachment(TextureFormat::RG8, 4, 4); }, nullptr},
      {"attachment neither", [&] { dev.attachment(TextureFormat::RGBA16F, 4, 4); }, "RGBA16F"},
      {"attachment of a signed size",
       [&] {
         // Goes through the signed Size overload, which must apply the same format check as the
         // one taking width and height.
         dev.attachment(TextureFormat::R32U, Size{4, 4});
       },
       "R32U"},
      {"zbuffer of colour", [&] { dev.zbuffer(TextureFormat::RGBA8, 4, 4); }, "RGBA8"},
      {"zbuffer", [&] { dev.zbuffer(TextureFormat::Depth24S8, 4, 4); }, nullptr},
      {"image2d", [&] { dev.image2d(TextureFormat::R32F, 4, 4); }, nullptr},
      {"image2d not storage", [&] { dev.image2d(TextureFormat::RGBA8, 4, 4); }, "RGBA8"},
      {"image3d not storage", [&] { dev.image3d(TextureFormat::DXT5, 4, 4, 4); }, "DXT5"},
      {"texture not sampled", [&] { dev.texture(Pixmap(4, 4, TextureFormat::RG16), false); }, "RG16"},
  };
  for (auto& c : cases) {
    auto t = thrown(c.fn);
    if (c.refused == nullptr) {
      EXPECT_FALSE(t.code) << c.what;
    } else {
      EXPECT_EQ(t.code, GraphicsErrc::UnsupportedTextureFormat) << c.what;
      // The error text is the name of the refused format.
      EXPECT_EQ(t.text, c.refused) << c.what;
    }
  }

  // A depth format the device cannot sample is marked, so a cast for sampling refuses it.
  auto z24 = dev.zbuffer(TextureFormat::Depth24S8, 4, 4);
  // Creation succeeds, as depth support is all a zbuffer needs; the refusal comes at the cast.
  // Depth16 below is in both masks and passes.
  EXPECT_THROW(textureCast(z24), BadTextureCastException);
  auto z16 = dev.zbuffer(TextureFormat::Depth16, 4, 4);
  EXPECT_NO_THROW(textureCast(z16));
}

// A DXT1 image of w x h with `levels` stored levels, every block one colour.
Pixmap dxt1(uint32_t w, uint32_t h, uint32_t levels) {
  // Writes a DDS file in memory and lets Pixmap parse it, which gives an image whose stored level
  // count is chosen by the test.
  Kit::DdsFile dds;
  dds.width        = w;
  dds.height       = h;
  dds.mipCount     = levels;
  const auto block = Kit::dxtSolidColor(255, 0, 0);
  for (uint32_t l = 0; l < levels; ++l) {
    // A side halves per level and stops at 1, since a shift alone would reach 0 on the short side
    // of a long image.
    const uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
    // DXT stores 4x4 blocks, so sides are rounded up to whole blocks. For 16x8 with 3 levels: 4*2
    // = 8 blocks, then 8x4 gives 2 and 4x2 gives 1, 11 in all.
    for (uint32_t b = 0; b < ((lw + 3) / 4) * ((lh + 3) / 4); ++b)
      dds.levels.insert(dds.levels.end(), block.begin(), block.end());
  }
  const auto bytes = dds.bytes();
  MemReader in(bytes);
  return Pixmap(in);
}

// An image keeps its format when the device samples it and the wanted levels are there. Otherwise
// RGB formats are widened to their RGBA counterpart, and DXT1 is unpacked to RGBA8. DXT1 with one
// level and mips asked for is unpacked too, although the device samples it, while a stored chain
// is uploaded whole whatever the flag says.
TEST_F(DeviceOverFake, TextureUploadPicksAFormatTheDeviceSamples) {
  const uint64_t dxt    = bits({TextureFormat::DXT1});
  // The four-channel targets of widening, without the RGB formats, so an RGB image has to be
  // converted under this mask.
  const uint64_t wide   = bits({TextureFormat::RGBA8, TextureFormat::RGBA16, TextureFormat::RGBA32F});
  const uint64_t rgb8Ok = bits({TextureFormat::RGB8});
  struct Case {
    const char* what;
    // The sampler mask of this case alone; the loop puts it in the properties and builds a new
    // Device to read it.
    uint64_t samplable;
    std::function<Pixmap()> image;
    bool mips;
    const char* upload;  // the backend line, or the refused format's name
    // Undefined marks a case that must be refused, and `upload` then holds a format name instead
    // of a backend line.
    TextureFormat result;
  } cases[] = {
      {"DXT1 of one level with mips is widened", dxt | wide, [] { return dxt1(16, 8, 1); }, true,
       "pixmap 16x8 RGBA8 mips=5", TextureFormat::RGBA8},
      {"DXT1 of one level without mips stays", dxt | wide, [] { return dxt1(16, 8, 1); }, false,
       "pixmap 16x8 DXT1 mips=1", TextureFormat::DXT1},
      {"DXT1 with its chain stays", dxt | wide, [] { return dxt1(16, 8, 3); }, true,
       "pixmap 16x8 DXT1 mips=3", TextureFormat::DXT1},
      {"DXT1 chain kept also without mips", dxt | wide, [] { return dxt1(16, 8, 3); }, false,
       "pixmap 16x8 DXT1 mips=3", TextureFormat::DXT1},
      {"DXT1 the device cannot sample", wide, [] { return dxt1(8, 8, 4); }, false, "pixmap 8x8 RGBA8 mips=1",
       TextureFormat::RGBA8},
      {"DXT1 when RGBA8 cannot be sampled either", bits({TextureFormat::RGBA16}),
       [] { return dxt1(8, 8, 1); }, true, "RGBA8", TextureFormat::Undefined},
      {"RGB8 widened", wide, [] { return Pixmap(4, 2, TextureFormat::RGB8); }, false,
       "pixmap 4x2 RGBA8 mips=1", TextureFormat::RGBA8},
      {"RGB16 widened", wide, [] { return Pixmap(4, 2, TextureFormat::RGB16); }, true,
       "pixmap 4x2 RGBA16 mips=3", TextureFormat::RGBA16},
      {"RGB32F widened", wide, [] { return Pixmap(4, 2, TextureFormat::RGB32F); }, false,
       "pixmap 4x2 RGBA32F mips=1", TextureFormat::RGBA32F},
      {"RGB8 sampled as it is", rgb8Ok, [] { return Pixmap(4, 2, TextureFormat::RGB8); }, false,
       "pixmap 4x2 RGB8 mips=1", TextureFormat::RGB8},
      {"RGB8 when RGBA8 cannot be sampled either", bits({TextureFormat::RGBA16}),
       [] { return Pixmap(4, 2, TextureFormat::RGB8); }, false, "RGBA8", TextureFormat::Undefined},
      {"other formats are not converted", wide, [] { return Pixmap(4, 2, TextureFormat::RG8); }, false, "RG8",
       TextureFormat::Undefined},
  };
  for (auto& c : cases) {
    api.props.setSamplerFormats(c.samplable);
    Device dev(api);
    const Pixmap pm = c.image();
    api.log.clear();
    Texture2d t;
    auto err = thrown([&] { t = dev.texture(pm, c.mips); });
    if (c.result == TextureFormat::Undefined) {
      EXPECT_EQ(err.code, GraphicsErrc::UnsupportedTextureFormat) << c.what;
      // When a conversion was tried, the text names its target: RGB8 with only RGBA16 samplable
      // reports "RGBA8". RG8 has no conversion and is reported under its own name.
      EXPECT_EQ(err.text, c.upload) << c.what;
      EXPECT_EQ(api.log.count("createTexture"), 0u) << c.what;
      continue;
    }
    ASSERT_FALSE(err.code) << c.what << ": " << err.text;
    ASSERT_EQ(api.log.lines.size(), 1u) << c.what;
    // Drops the call and the texture's name in front, so rows do not depend on how many textures
    // came before. Were "pixmap" missing, substr would throw out_of_range and fail the test.
    EXPECT_EQ(api.log.lines[0].substr(api.log.lines[0].find("pixmap")), c.upload) << c.what;
    EXPECT_EQ(api.lastPixmapFormat, c.result) << c.what << ": the pixmap is converted, not only relabelled";
    EXPECT_EQ(t.format(), c.result) << c.what;
    EXPECT_EQ(t.size(), Size(int(pm.w()), int(pm.h()))) << c.what;
  }
}

// The size requested is that of the level, each side shifted and kept at 1 or more. For 100x30,
// level 2 is 25x7 and level 5 is 3x1, because 30 >> 5 is 0.
TEST_F(DeviceOverFake, ReadPixelsAsksForTheLevelsSize) {
  Device dev(api);
  // Created in this order to become tex1 and tex2, the names the table expects. The storage
  // image's request also carries the word "storage".
  auto a  = dev.attachment(TextureFormat::RGBA8, 100, 30, true);
  auto si = dev.image2d(TextureFormat::R32F, 100, 30, true);
  api.log.clear();

  struct Case {
    std::function<Pixmap()> fn;
    const char* line;
    uint32_t w, h;
  } cases[] = {
      {[&] { return dev.readPixels(a, 0); }, "readPixels tex1 RGBA8 100x30 mip=0", 100, 30},
      {[&] { return dev.readPixels(a, 2); }, "readPixels tex1 RGBA8 25x7 mip=2", 25, 7},
      {[&] { return dev.readPixels(a, 5); }, "readPixels tex1 RGBA8 3x1 mip=5", 3, 1},
      {[&] { return dev.readPixels(textureCast(a), 6); }, "readPixels tex1 RGBA8 1x1 mip=6", 1, 1},
      {[&] { return dev.readPixels(si, 1); }, "readPixels tex2 R32F 50x15 mip=1 storage", 50, 15},
  };
  for (auto& c : cases) {
    api.log.clear();
    const Pixmap pm = c.fn();
    ASSERT_EQ(api.log.lines.size(), 1u);
    EXPECT_EQ(api.log.lines[0], c.line);
    EXPECT_EQ(pm.w(), c.w);
    EXPECT_EQ(pm.h(), c.h);
  }

  // Swapchain images are attachments too, but have no texture behind them, so reading one back has
  // to fail in the cast.
  vantor_kit::FakeSwapchain sw(nullptr, 2, 100, 30);
  Attachment image(&sw, 1);
  try {
    dev.readPixels(image);
    // Reached only if readPixels returned; without it a missing exception would pass unnoticed.
    FAIL() << "a swapchain image is no texture";
  } catch (const BadTextureCastException& e) {
    EXPECT_STREQ(e.what(), "Cannot cast swapchain image to Texture2d");
  }
}

// A zero-sized request gives an empty handle and makes no backend call, while one over the limit
// throws. Sizes reach the backend in bytes: three uint16_t indices become size=6.
TEST_F(DeviceOverFake, BufferFactoriesPassTheirUsageAndCheckTheirRanges) {
  api.props.ssbo.maxRange = 1024;
  // Exactly four floats: Small, at 16 bytes, sits on the limit and passes, and Big, at 32, does
  // not.
  api.props.ubo.maxRange  = 16;
  Device dev(api);
  api.log.clear();
  const uint8_t data[64] = {7};
  const uint16_t idx[3]  = {0, 1, 2};
  struct Small {
    float v[4];
  };
  struct Big {
    float v[8];
  };

  struct Case {
    const char* what;
    std::function<bool()> fn;  // returns whether the result is empty
    const char* line;          // the backend line; null: no call
  } cases[] = {
      {"ssbo with data", [&] { return dev.ssbo(data, 64).isEmpty(); }, "size=64 usage=319 heap=0 data"},
      {"ssbo uninitialised", [&] { return dev.ssbo(Uninitialized, 32).isEmpty(); },
       "size=32 usage=318 heap=0 nodata"},
      {"ssbo in upload memory", [&] { return dev.ssbo(BufferHeap::Upload, data, 8).isEmpty(); },
       "size=8 usage=319 heap=1 data"},
      {"ssbo for read-back", [&] { return dev.ssbo(BufferHeap::Readback, Uninitialized, 8).isEmpty(); },
       "size=8 usage=318 heap=2 nodata"},
      {"ssbo at the limit", [&] { return dev.ssbo(Uninitialized, 1024).isEmpty(); },
       "size=1024 usage=318 heap=0 nodata"},
      {"vbo", [&] { return dev.vbo(BufferHeap::Device, data, 5).isEmpty(); }, "size=5 usage=42 heap=0 data"},
      {"ibo", [&] { return dev.ibo(BufferHeap::Upload, idx, 3).isEmpty(); }, "size=6 usage=50 heap=1 data"},
      {"ubo", [&] { return dev.ubo(Small{}).isEmpty(); }, "size=16 usage=38 heap=1 data"},
      {"empty ssbo", [&] { return dev.ssbo(data, 0).isEmpty(); }, nullptr},
      {"empty uninitialised ssbo", [&] { return dev.ssbo(Uninitialized, 0).isEmpty(); }, nullptr},
      {"empty vbo", [&] { return dev.vbo(BufferHeap::Device, data, 0).isEmpty(); }, nullptr},
      {"empty ibo", [&] { return dev.ibo(BufferHeap::Device, idx, 0).isEmpty(); }, nullptr},
  };
  for (auto& c : cases) {
    api.log.clear();
    const bool empty = c.fn();
    // The table's null line stands for both outcomes at once: no backend call and an empty handle.
    EXPECT_EQ(empty, c.line == nullptr) << c.what;
    if (c.line == nullptr) {
      EXPECT_TRUE(api.log.lines.empty()) << c.what;
    } else {
      ASSERT_EQ(api.log.lines.size(), 1u) << c.what;
      // Searched for rather than compared whole, since the logged line starts with the call and
      // the buffer's name.
      EXPECT_NE(api.log.lines[0].find(c.line), std::string::npos) << c.what << ": " << api.log.lines[0];
    }
  }

  // size() counts elements and byteSize() counts bytes, so three uint16_t values give 3 and 6.
  auto v = dev.vbo(BufferHeap::Device, idx, 3);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.byteSize(), 6u);

  api.log.clear();
  EXPECT_EQ(thrown([&] { dev.ssbo(Uninitialized, 1025); }).code, GraphicsErrc::TooLargeBuffer);
  // `data` holds 64 bytes, far fewer than the 1025 claimed, so the range check has to come before
  // anything reads through the pointer.
  EXPECT_EQ(thrown([&] { dev.ssbo(BufferHeap::Upload, data, 1025); }).code, GraphicsErrc::TooLargeBuffer);
  EXPECT_EQ(thrown([&] { dev.ubo(Big{}); }).code, GraphicsErrc::TooLargeBuffer);
  EXPECT_TRUE(api.log.lines.empty());
}

TEST_F(DeviceOverFake, ReadBytesNeverAsksForMoreThanTheBufferHolds) {
  Device dev(api);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto buf              = dev.ssbo(data, 8);
  // Larger than the buffer under test, so the 9-byte request is wrong only for the source and not
  // for the destination.
  uint8_t out[16]       = {};
  dev.readBytes(buf, out, 8);
  EXPECT_EQ(std::memcmp(out, data, 8), 0);
  EXPECT_EQ(thrown([&] { dev.readBytes(buf, out, 9); }).code, GraphicsErrc::InvalidBufferUpdate);
  // An empty handle holds 0 bytes, so a read of a single byte is already past its end.
  EXPECT_EQ(thrown([&] { dev.readBytes(StorageBuffer(), out, 1); }).code, GraphicsErrc::InvalidBufferUpdate);
}

TEST_F(DeviceOverFake, ShadersComeFromMemoryFilesAndPaths) {
  Device dev(api);
  vantor_kit::TempDir dir;
  // The literal is split because a hex escape takes all hex digits that follow: "\x07abcd" would
  // be read as one oversized character. The length of 8 is given so the string does not depend on
  // a terminator.
  const std::string path = dir.write("prog.spv", std::string("\x03\x02\x23\x07"
                                                             "abcd",
                                                             8));
  api.log.clear();

  EXPECT_FALSE(dev.shader("\x03\x02\x23\x07", 4).isEmpty());
  {
    // The scope ends the reader's life before the same file is opened again by path.
    RFile f(path.c_str());
    EXPECT_FALSE(dev.shader(f).isEmpty());
  }
  EXPECT_FALSE(dev.shader(path.c_str()).isEmpty());
  // Copies char by char, which gives the right UTF-16 only while the path is plain ASCII.
  const std::u16string wide(path.begin(), path.end());
  EXPECT_FALSE(dev.shader(wide.c_str()).isEmpty());
  // Numbering goes on after the four built-in programs. The 4 is the length passed for the memory
  // source, and the three 8s are the file's full size, whichever way it was opened.
  EXPECT_EQ(api.log.with("createShader"),
            (std::vector<std::string>{"createShader shader5 4", "createShader shader6 8",
                                      "createShader shader7 8", "createShader shader8 8"}));

  api.log.clear();
  // The file fails to open before a module is requested, so the log stays empty.
  EXPECT_EQ(thrown([&] { dev.shader(dir.file("missing.spv").c_str()); }).code, SystemErrc::UnableToOpenFile);
  EXPECT_TRUE(api.log.lines.empty());
}

// A graphics pipeline passes five slots: vertex, two for tessellation, geometry, fragment. A mesh
// pipeline passes three: task, mesh, fragment. Stages that are not used are null but keep their
// place, so the fragment shader is last in each case.
TEST_F(DeviceOverFake, PipelineOverloadsFillTheirStageSlots) {
  Device dev(api);
  Shader a = dev.shader("a", 1), b = dev.shader("b", 1), c = dev.shader("c", 1), d = dev.shader("d", 1);
  // shader5 .. shader8
  const RenderState st;
  // Removes the twelve calls made for the built-ins.
  api.pipelineCalls.clear();

  struct Case {
    const char* what;
    std::function<RenderPipeline()> fn;
    Topology tp;
    std::vector<std::string> slots;
  } cases[] = {
      {"vertex, fragment",
       [&] { return dev.pipeline(Topology::Lines, st, a, b); },
       Topology::Lines,
       {"shader5", "null", "null", "null", "shader6"}},
      {"with geometry",
       [&] { return dev.pipeline(Topology::Points, st, a, b, c); },
       Topology::Points,
       {"shader5", "null", "null", "shader6", "shader7"}},
      {"with tessellation",
       [&] { return dev.pipeline(Topology::Triangles, st, a, b, c, d); },
       Topology::Triangles,
       {"shader5", "shader6", "shader7", "null", "shader8"}},
      {"an empty handle is an absent stage",
       [&] { return dev.pipeline(Topology::Triangles, st, a, Shader(), b); },
       Topology::Triangles,
       {"shader5", "null", "null", "null", "shader6"}},
      {"mesh with task",
       [&] { return dev.pipeline(st, a, b, c); },
       Topology::Triangles,
       {"shader5", "shader6", "shader7"}},
      {"mesh without task",
       [&] { return dev.pipeline(st, Shader(), b, c); },
       Topology::Triangles,
       {"null", "shader6", "shader7"}},
  };
  for (auto& cs : cases) {
    api.pipelineCalls.clear();
    EXPECT_FALSE(cs.fn().isEmpty()) << cs.what;
    ASSERT_EQ(api.pipelineCalls.size(), 1u) << cs.what;
    std::vector<std::string> got;
    // The stage pointers can be turned into names here because the shader handles a to d are still
    // alive.
    for (auto* s : api.pipelineCalls[0].stages) got.push_back(api.nameOf(s));
    EXPECT_EQ(got, cs.slots) << cs.what;
    EXPECT_EQ(api.pipelineCalls[0].tp, cs.tp) << cs.what;
  }

  api.log.clear();
  // Without a shader there is nothing to build: the result is an empty handle, and the backend is
  // not asked.
  EXPECT_TRUE(dev.pipeline(Shader()).isEmpty());
  EXPECT_TRUE(api.log.lines.empty());
  // The value the fake reports for the next compute pipeline; it has to come back through
  // workGroupSize() unchanged.
  api.nextGroupSize = IVec3(8, 4, 2);
  auto comp         = dev.pipeline(a);
  EXPECT_EQ(api.log.lines, (std::vector<std::string>{"createComputePipeline comp1 shader5"}));
  EXPECT_EQ(comp.workGroupSize(), IVec3(8, 4, 2));
}

TEST_F(DeviceOverFake, DescriptorArraysNeedNonUniformIndexing) {
  Texture2d none;
  std::vector<Texture2d> tex;
  std::vector<StorageBuffer> buf;
  {
    Device dev(api);
    // The arrays hold an empty handle and a null pointer, yet the missing feature is what gets
    // reported.
    const Texture2d* t[]     = {&none};
    const StorageBuffer* b[] = {nullptr};
    for (auto& fn : std::vector<std::function<void()>>{[&] { dev.descriptors(t, 1); },
                                                       [&] { dev.descriptors(t, 1, Sampler::nearest()); },
                                                       [&] { dev.descriptors(b, 1); }}) {
      auto e = thrown(fn);
      EXPECT_EQ(e.code, GraphicsErrc::UnsupportedExtension);
      EXPECT_EQ(e.text, "nonUniformIndexing");
    }
  }

  // The device above was built without the feature, so a second one is made after the switch.
  api.props.descriptors.nonUniformIndexing = true;
  Device dev(api);
  // 4 fit the stack array, 40 take the heap: both hand the same elements over.
  for (size_t n : {size_t(4), size_t(40)}) {
    tex.clear();
    buf.clear();
    std::vector<std::string> texNames, bufNames;
    for (size_t i = 0; i < n; ++i) {
      tex.push_back(dev.texture(Pixmap(2, 2, TextureFormat::RGBA8), false));
      // "createTexture " is 14 characters long, so the name starts there and runs to the next
      // space. For buffers below, "createBuffer " makes it 13.
      texNames.push_back(api.log.lines.back().substr(14, api.log.lines.back().find(' ', 14) - 14));
      buf.push_back(dev.ssbo(Uninitialized, 16));
      bufNames.push_back(api.log.lines.back().substr(13, api.log.lines.back().find(' ', 13) - 13));
    }
    // Pointers into `tex` and `buf` are taken only after both are filled, since a push_back that
    // reallocates would leave earlier ones dangling.
    std::vector<const Texture2d*> tp;
    std::vector<const StorageBuffer*> bp;
    std::vector<std::string> wantTex, wantBuf;
    for (size_t i = 0; i < n; ++i) {
      // Every third element is null, every fifth an empty handle: both hand over null.
      const bool null = i % 3 == 2, empty = i % 5 == 4;
      tp.push_back(null ? nullptr : empty ? &none : &tex[i]);
      // Buffers get no empty handles, only nulls, so element 4 is null in the texture list but a
      // real buffer here. With n = 4 only element 2 is null in either list.
      bp.push_back(null ? nullptr : &buf[i]);
      wantTex.push_back(null || empty ? "null" : texNames[i]);
      wantBuf.push_back(null ? "null" : bufNames[i]);
    }
    // Reads the backend's last descriptor list at the time of the call, so it is used right after
    // each descriptors() call.
    auto names = [&] {
      std::vector<std::string> r;
      for (auto* p : api.lastDescriptors) r.push_back(api.nameOf(p));
      return r;
    };
    EXPECT_FALSE(dev.descriptors(tp).isEmpty());
    EXPECT_EQ(names(), wantTex) << n;
    EXPECT_NE(api.log.with("createDescriptors").back().find(" textures=" + std::to_string(n) + " mip=all"),
              std::string::npos);
    EXPECT_FALSE(dev.descriptors(tp, Sampler::nearest()).isEmpty());
    EXPECT_EQ(names(), wantTex) << n;
    EXPECT_NE(api.log.with("createDescriptors").back().find(" sampler"), std::string::npos);
    EXPECT_FALSE(dev.descriptors(bp).isEmpty());
    EXPECT_EQ(names(), wantBuf) << n;
  }
}

// An empty list gives different results at the two levels: blas returns an empty handle without a
// backend call, while tlas still builds a structure with no instances.
TEST_F(DeviceOverFake, AccelerationStructuresNeedRayQueries) {
  {
    Device dev(api);
    auto vb = dev.ssbo(Uninitialized, 48), ib = dev.ssbo(Uninitialized, 12);
    RtGeometry g{&vb, 12, &ib, Detail::IndexClass::i32, 0, 3};
    RtInstance inst;
    api.log.clear();
    // The feature is checked before anything else, also for an empty list.
    for (auto& fn :
         std::vector<std::function<void()>>{[&] { dev.blas(&g, 1); }, [&] { dev.blas(nullptr, 0); },
                                            [&] { dev.tlas(&inst, 1); }, [&] { dev.tlas(nullptr, 0); }}) {
      auto e = thrown(fn);
      EXPECT_EQ(e.code, GraphicsErrc::UnsupportedExtension);
      EXPECT_EQ(e.text, "rayQuery");
    }
    EXPECT_TRUE(api.log.lines.empty());
  }

  // Set before the second device is built, as the first one was made without the feature.
  api.props.raytracing.rayQuery = true;
  Device dev(api);
  api.log.clear();
  EXPECT_TRUE(dev.blas(nullptr, 0).isEmpty());
  EXPECT_TRUE(dev.blas({}).isEmpty());
  EXPECT_TRUE(api.log.lines.empty());

  // 120 bytes give 10 vertices at stride 12 and 3 at stride 40, so the two geometries below show
  // that the count is worked out for each one.
  auto vb                  = dev.ssbo(Uninitialized, 120);
  // Takes four characters after "createBuffer ", which is the whole name while the buffer's number
  // has one digit.
  const std::string vbName = api.log.lines.back().substr(13, 4);
  auto ib                  = dev.ssbo(Uninitialized, 64);
  const std::string ibName = api.log.lines.back().substr(13, 4);
  auto one                 = dev.blas({RtGeometry{&vb, 12, &ib, Detail::IndexClass::i16, 6, 30},
                                       RtGeometry{&vb, 40, &ib, Detail::IndexClass::i32, 0, 3}});
  EXPECT_FALSE(one.isEmpty());
  ASSERT_EQ(api.lastGeometry.size(), 2u);
  EXPECT_EQ(api.nameOf(api.lastGeometry[0].vbo), vbName);
  EXPECT_EQ(api.nameOf(api.lastGeometry[0].ibo), ibName);
  EXPECT_EQ(api.lastGeometry[0].vboSz, 10u) << "vertex count = bytes / stride";
  EXPECT_EQ(api.lastGeometry[0].stride, 12u);
  EXPECT_EQ(api.lastGeometry[0].iboSz, 30u);
  EXPECT_EQ(api.lastGeometry[0].ioffset, 6u);
  EXPECT_EQ(api.lastGeometry[0].icls, Detail::IndexClass::i16);
  EXPECT_EQ(api.lastGeometry[1].vboSz, 3u);
  EXPECT_EQ(api.lastGeometry[1].icls, Detail::IndexClass::i32);

  // A stride of 0 would divide by zero; empty buffers give nothing to build from.
  StorageBuffer none;
  // The last case has a null pointer for its vertex buffer and gets the same error as an empty
  // handle.
  for (auto g : {RtGeometry{&vb, 0, &ib, Detail::IndexClass::i32, 0, 3},
                 RtGeometry{&none, 12, &ib, Detail::IndexClass::i32, 0, 3},
                 RtGeometry{&vb, 12, &none, Detail::IndexClass::i32, 0, 3},
                 RtGeometry{nullptr, 12, &ib, Detail::IndexClass::i32, 0, 3}})
    EXPECT_EQ(thrown([&] { dev.blas(&g, 1); }).code, GraphicsErrc::InvalidStorageBuffer);

  // Becomes as2: the four refused builds above used up no name.
  auto two = dev.blas({RtGeometry{&vb, 12, &ib, Detail::IndexClass::i32, 0, 3}});
  AccelerationStructure empty;
  const std::string oneName = "as1", twoName = "as2";
  RtInstance a, b, c;
  a.blas = &one;
  a.id   = 1;
  b.blas = &empty;
  b.id   = 2;
  c.blas = &two;
  c.id   = 3;
  api.log.clear();
  // Instance b points to an empty structure and is dropped, so the backend sees 2 instances. The
  // rest keep their order and ids, 1 and 3, and the structures are listed in step with them.
  auto top = dev.tlas({a, b, c});
  EXPECT_FALSE(top.isEmpty());
  EXPECT_EQ(api.log.lines, (std::vector<std::string>{"createTlas as3 2"}));
  ASSERT_EQ(api.lastInstances.size(), 2u);
  EXPECT_EQ(api.lastInstances[0].id, 1u);
  EXPECT_EQ(api.lastInstances[1].id, 3u);
  EXPECT_EQ(api.nameOf(api.lastStructures[0]), oneName);
  EXPECT_EQ(api.nameOf(api.lastStructures[1]), twoName);

  // Nothing left over still builds an (empty) top level.
  RtInstance lone;
  // `lone` was given no structure and b has an empty one, so both are dropped and the count logged
  // is 0.
  auto bare = dev.tlas({lone, b});
  EXPECT_EQ(api.log.lines.back(), "createTlas as4 0");
}

TEST_F(DeviceOverFake, SwapchainsSubmissionAndPresentation) {
  api.swapchainImages = 2;
  api.swapchainW      = 320;
  api.swapchainH      = 200;
  Device dev(api);
  api.log.clear();
  Swapchain sw = dev.swapchain(nullptr);
  EXPECT_EQ(sw.imageCount(), 2u);
  EXPECT_EQ(sw.w(), 320u);
  EXPECT_EQ(sw[1].size(), Size(320, 200));
  // Constructing a Swapchain directly must do the same as dev.swapchain: one createSwapchain call
  // and the backend's image count.
  Swapchain other(dev, nullptr);
  EXPECT_EQ(other.imageCount(), 2u);
  EXPECT_EQ(api.log.lines, (std::vector<std::string>{"createSwapchain sw1", "createSwapchain sw2"}));

  dev.present(other);
  EXPECT_EQ(api.log.lines.back(), "present sw2");

  auto cmd = dev.commandBuffer();
  EXPECT_FALSE(cmd.isEmpty());
  EXPECT_EQ(api.log.lines.back(), "createCommandBuffer cmd1");
  { auto enc = cmd.startEncoding(dev); }
  // The encoder above lives only inside its braces, so it is gone before the buffer is submitted.
  Fence f = dev.submit(cmd);
  EXPECT_EQ(api.log.lines.back(), "submit cmd1");
  // A timeout of 0 does not block, so the fence must already be signalled.
  EXPECT_TRUE(f.wait(0));
  dev.waitIdle();
  EXPECT_EQ(api.log.lines.back(), "waitIdle");
}

TEST_F(DeviceOverFake, AFailingBuiltinReleasesWhatWasMadeAndTheDevice) {
  // The first, a middle one, the last of the untextured set, the first and last of the textured.
  for (int at : {1, 4, 6, 7, 12}) {
    // Hides the fixture's backend, so each round starts with an empty log and fresh counters.
    FakeBackend api;
    api.failPipelineAt = at;
    EXPECT_EQ(thrown([&] { Device d(api); }).code, GraphicsErrc::OutOfVideoMemory) << at;
    // The count starts at 1, so a failure at 4 means three pipelines were made, and the next check
    // wants those same three released.
    EXPECT_EQ(api.log.count("createPipeline pipe"), size_t(at - 1)) << at;
    EXPECT_EQ(api.log.count("~pipeline"), size_t(at - 1)) << at;
    // Compared with each other rather than with a number, as how many modules exist depends on
    // where the failure falls.
    EXPECT_EQ(api.log.count("createShader"), api.log.count("~shader")) << at;
    EXPECT_EQ(api.log.lines.back(), "~device") << at;
    // Capabilities are read after the built-ins, so a constructor that failed there never gets
    // that far.
    EXPECT_EQ(api.log.count("getCaps"), 0u) << at;
  }
}

TEST_F(DeviceOverFake, BuiltinPipelinesHaveTheirTopologyAndRenderState) {
  Device dev(api);
  ASSERT_EQ(api.pipelineCalls.size(), 12u);
  using B = RenderState::BlendMode;
  // One row per pipeline of a set, in creation order: lines then triangles, for opaque, alpha and
  // additive blending. Both sets use the same six rows through i % 6.
  struct Want {
    Topology tp;
    B src, dst;
  } want[6] = {
      {Topology::Lines, B::One, B::Zero},
      {Topology::Triangles, B::One, B::Zero},
      {Topology::Lines, B::SrcAlpha, B::OneMinusSrcAlpha},
      {Topology::Triangles, B::SrcAlpha, B::OneMinusSrcAlpha},
      {Topology::Lines, B::One, B::One},
      {Topology::Triangles, B::One, B::One},
  };
  // The untextured set is made first, from the first pair of programs.
  for (size_t i = 0; i < 12; ++i) {
    const auto& call = api.pipelineCalls[i];
    const auto& w    = want[i % 6];
    EXPECT_EQ(call.tp, w.tp) << i;
    EXPECT_EQ(call.st.blendSource(), w.src) << i;
    EXPECT_EQ(call.st.blendDest(), w.dst) << i;
    EXPECT_EQ(call.st.blendOperation(), RenderState::BlendOp::Add) << i;
    EXPECT_EQ(call.st.zTestMode(), RenderState::ZTestMode::Always) << i;
    EXPECT_EQ(call.st.cullFaceMode(), RenderState::CullMode::Back) << i;
    EXPECT_FALSE(call.st.isRasterDiscardEnabled()) << i;
    EXPECT_FALSE(call.st.isZWriteEnabled()) << i;
    // Guards the fixed stage indexes used below.
    ASSERT_EQ(call.stages.size(), 5u);
    const bool textured = i >= 6;
    // Compares names kept as text at the time of the call. The modules themselves were released
    // when construction ended, so the stored pointers may be tested against null but not followed.
    EXPECT_EQ(call.stageNames[0], textured ? "shader3" : "shader1") << i;
    EXPECT_EQ(call.stageNames[4], textured ? "shader4" : "shader2") << i;
    for (size_t s : {1, 2, 3}) EXPECT_EQ(call.stages[s], nullptr) << i;
  }
  // The accessors hand out the pipelines in the order of the table.
  auto target = dev.attachment(TextureFormat::RGBA8, 4, 4);
  auto cmd    = dev.commandBuffer();
  auto enc    = cmd.startEncoding(dev);
  // The log is cleared after this, before each pipeline is set, so the encoder's setup does not
  // show in the comparison.
  enc.setFramebuffer({{target, Vec4(), Preserve}});
  // Runs on across both sets: the untextured pen is pipe1, its brush pipe2, and the textured
  // brushA is pipe12. A swapped accessor shows up as a wrong number.
  int n = 0;
  for (auto* it : {&dev.builtin().empty(), &dev.builtin().texture2d()})
    for (auto* p : {&it->pen, &it->brush, &it->penB, &it->brushB, &it->penA, &it->brushA}) {
      api.log.clear();
      enc.setPipeline(*p);
      EXPECT_EQ(api.log.lines, (std::vector<std::string>{"setPipeline pipe" + std::to_string(++n)}));
    }
}

// Whether the disassembly (raw ids) names a variable `var` and decorates it with `deco`.
bool decorated(const std::string& dis, const std::string& var, const std::string& deco) {
  // The quotes are part of the search, so a name matches only as a whole.
  const std::string name = "\"" + var + "\"";
  for (size_t at = dis.find("OpName %"); at != std::string::npos; at = dis.find("OpName %", at + 1)) {
    // `at + 7` is the position of the percent sign in "OpName %", so the id is taken with it: from
    // `OpName %12 "inPos"` comes "%12".
    const size_t idEnd = dis.find(' ', at + 7);
    if (dis.compare(idEnd + 1, name.size(), name) != 0) continue;
    const std::string id = dis.substr(at + 7, idEnd - at - 7);
    // The line break at the end keeps "Location 1" from matching "Location 10". If this id lacks
    // the decoration, the loop goes on, since another id may carry the same name.
    if (dis.find("OpDecorate " + id + " " + deco + "\n") != std::string::npos) return true;
  }
  return false;
}

// The four programs as the painter's vertex and binding layout needs them.
TEST_F(DeviceOverFake, BuiltinProgramsAreValidAndHaveTheirInterface) {
  Device dev(api);
  ASSERT_EQ(api.shaderSources.size(), 4u);
  struct Want {
    const char* program;
    std::vector<std::pair<const char*, const char*>> decorations;  // variable, decoration
  } want[4] = {
      {"empty.vert",
       {{"inPos", "Location 0"},
        {"inUV", "Location 1"},
        {"inColor", "Location 2"},
        {"outColor", "Location 0"}}},
      {"empty.frag", {{"inColor", "Location 0"}, {"outColor", "Location 0"}}},
      {"tex_brush.vert",
       {{"inPos", "Location 0"},
        {"inUV", "Location 1"},
        {"inColor", "Location 2"},
        {"outColor", "Location 0"},
        {"outUV", "Location 1"}}},
      {"tex_brush.frag",
       {{"inColor", "Location 0"},
        {"inUV", "Location 1"},
        {"texSampler", "DescriptorSet 0"},
        {"texSampler", "Binding 0"},
        {"outColor", "Location 0"}}},
  };
  for (size_t i = 0; i < 4; ++i) {
    const auto& src = api.shaderSources[i];
    // SPIR-V is a stream of 32-bit words, so a size that is no multiple of 4 means a cut or padded
    // program.
    ASSERT_EQ(src.size() % 4, 0u) << want[i].program;
    std::vector<uint32_t> words(src.size() / 4);
    // Copied into words rather than cast, because the source bytes need not be aligned for
    // uint32_t.
    std::memcpy(words.data(), src.data(), src.size());
    ASSERT_FALSE(words.empty());
    // The SPIR-V magic number; read as a word, it also shows that the byte order is that of the
    // host.
    EXPECT_EQ(words[0], 0x07230203u) << want[i].program;
    const auto v = vantor_kit::spirvValidate(words);
    EXPECT_TRUE(v.passed) << want[i].program << ": " << v.log;
    const std::string dis = vantor_kit::spirvDisassemble(words.data(), words.size());
    // Checks the decorations by variable name, which works only while the programs keep their
    // OpName debug names.
    for (auto& [var, deco] : want[i].decorations)
      EXPECT_TRUE(decorated(dis, var, deco)) << want[i].program << ": " << var << " " << deco;
    EXPECT_NE(dis.find("OpEntryPoint"), std::string::npos);
    EXPECT_NE(dis.find("\"main\""), std::string::npos);
  }
}

}  // namespace

/*
 * Uploads atlas pages to a real Vulkan device and reads them back, once straight through the
 * backend and once through the public device. Loading a sprite fills a page image in main memory;
 * the page's texture is made when pageRawData is first called and handed out again on later calls,
 * also for other sprites of that page.
 */
#include "../gapi/gputest.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/resourceptr.h>
#include <Vantor/graphics/sprite.h>
#include <Vantor/graphics/textureatlas.h>

#include <cstring>
#include <vector>

using namespace Vantor;

namespace {

// Page uploads straight through the Vulkan backend.
struct BackendUploader : Sprite::Uploader {
  BackendUploader(VulkanApi& api, Detail::VDevice& dev) : api(api), dev(dev) {}
  void waitIdle() override {
    // Counted so that a test can tell an upload from a reuse of the existing texture.
    ++waits;
    dev.waitIdle();
  }
  Texture2d texture(const Pixmap& pm, bool mips) override {
    return Texture2d(api.createTexture(&dev, pm, pm.format(), mips ? 0 : 1), int(pm.w()), int(pm.h()), 1,
                     pm.format());
  }

  VulkanApi& api;
  Detail::VDevice& dev;
  int waits = 0;
};

using GpuAtlas = GpuTest;

TEST_F(GpuAtlas, PageTextureHoldsTheConvertedSprites) {
  BackendUploader up(api(), device());
  TextureAtlas atlas;
  std::vector<uint8_t> glyph(12 * 16);
  for (size_t i = 0; i < glyph.size(); ++i) glyph[i] = uint8_t(i * 13);
  // Each 16-bit channel keeps its high byte: 0x22ff becomes 0x22, where rounding to the nearest
  // 8-bit value would give 0x23.
  const uint16_t rgba16[4] = {0x1100, 0x22ff, 0x3380, 0x4401};
  Sprite a                 = atlas.load(glyph.data(), 12, 16, TextureFormat::R8);
  Sprite b                 = atlas.load(rgba16, 1, 1, TextureFormat::RGBA16);

  const Texture2d& t = b.pageRawData(up);
  ASSERT_FALSE(t.isEmpty());
  EXPECT_EQ(up.waits, 1);
  // Both sprites share a page, so asking through the other one returns the same object and waits
  // for the device no second time.
  EXPECT_EQ(&a.pageRawData(up), &t);
  EXPECT_EQ(up.waits, 1);

  Pixmap back;
  api().readPixels(&device(), back, AbstractGraphicsApi::PTexture(Detail::ResourcePtr<Texture2d>(t).get()),
                   TextureFormat::RGBA8, 512, 512, 0, false);
  ASSERT_EQ(back.dataSize(), a.pageImage().dataSize());
  EXPECT_EQ(std::memcmp(back.data(), a.pageImage().data(), back.dataSize()), 0);
  // First pixel of row 16 in a page 512 pixels wide with 4 bytes each: the second sprite sits
  // right below the glyph, which is 16 rows high.
  const auto* px = static_cast<const uint8_t*>(back.data()) + (16 * 512) * 4;
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

}  // namespace

namespace {

using GpuAtlasDevice = GpuTest;

// The painter's road: pages reach the GPU through the public device.
TEST_F(GpuAtlasDevice, PageUploadsThroughThePublicDevice) {
  Device dev(api());
  TextureAtlas atlas;
  const uint8_t grey = 128;
  Sprite s           = atlas.load(&grey, 1, 1, TextureFormat::R8);
  const Texture2d& t = s.pageRawData(dev);
  ASSERT_FALSE(t.isEmpty());
  EXPECT_EQ(&s.pageRawData(dev), &t);
  const Pixmap back = dev.readPixels(t);
  ASSERT_EQ(back.dataSize(), s.pageImage().dataSize());
  const auto* px = static_cast<const uint8_t*>(back.data());
  // A single-channel sprite is stored as white with its value as alpha, so 128 becomes 255, 255,
  // 255, 128.
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{255, 255, 255, 128}));
  // A sprite that was never loaded has no page and yields an empty texture instead of an error.
  EXPECT_TRUE(Sprite().pageRawData(dev).isEmpty());
}

}  // namespace

/*
 * Exercises Device from the outside: what it reports about itself, which requests it refuses, and
 * what its textures and swapchain images hold afterwards. The expected limits are read from
 * properties(), so they follow whichever device the run finds. Refusals go through thrown(), which
 * turns an exception into a code and a detail text that can be compared separately. The swapchain
 * test also needs a display, and it destroys its window after the Device and Swapchain have gone.
 */
#include "validatedgpu.h"
#include "../api/displaytest.h"

#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <vantor_kit/fakebackend.h>
#include <vantor_kit/windowreadback.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

using namespace Vantor;

namespace {

struct GpuFrontEnd : ValidatedGpu {};

struct Thrown {
  std::error_code code;
  std::string text;
};
// Runs fn and splits a std::system_error into its code and the text put in front of the code's
// message. With what() equal to "4097: M" and message M, the text is "4097"; rfind takes the last
// match, so colons inside the detail survive. Without that separator the whole what() is kept. If
// nothing is thrown the result has a default code, which equals no real error, and other exception
// types pass through.
Thrown thrown(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::system_error& e) {
    const std::string what = e.what(), msg = e.code().message();
    const size_t cut = what.rfind(": " + msg);
    return {e.code(), what == msg ? std::string() : cut == std::string::npos ? what : what.substr(0, cut)};
  }
  return {};
}

TEST_F(GpuFrontEnd, DeviceTypeCapabilitiesAndGates) {
  const auto gpus = api->devices();
  ASSERT_FALSE(gpus.empty());
  bool discrete = false;
  for (auto& g : gpus) discrete = discrete || g.type == DeviceType::Discrete;
  // Where a discrete GPU exists the constructor could succeed, so the refusal is checked just on
  // machines without one.
  if (!discrete) {
    EXPECT_EQ(thrown([&] { Device d(*api, DeviceType::Discrete); }).code, GraphicsErrc::NoDevice);
  }

  Device dev(*api, DeviceType::Cpu);
  const auto& p = dev.properties();
  EXPECT_EQ(p.type, DeviceType::Cpu);
  // Holds as long as the CPU device is the first one the api lists.
  EXPECT_STREQ(p.name, gpus[0].name);
  for (auto* it : {&dev.builtin().empty(), &dev.builtin().texture2d()})
    for (auto* pl : {&it->pen, &it->brush, &it->penB, &it->brushB, &it->penA, &it->brushA})
      EXPECT_FALSE(pl->isEmpty());

  // Limits are the device's own.
  const uint32_t over = p.tex2d.maxSize + 1;
  for (auto& fn :
       std::vector<std::function<void()>>{[&] { dev.attachment(TextureFormat::RGBA8, over, 16); },
                                          [&] { dev.zbuffer(TextureFormat::Depth16, 16, over); }}) {
    auto e = thrown(fn);
    EXPECT_EQ(e.code, GraphicsErrc::TooLargeTexture);
    EXPECT_EQ(e.text, std::to_string(over));
  }
  // The depth of a volume has its own limit, apart from the 2D one used above.
  auto e3 = thrown([&] { dev.image3d(TextureFormat::RGBA8, 4, 4, p.tex3d.maxSize + 1); });
  EXPECT_EQ(e3.code, GraphicsErrc::TooLargeTexture);
  EXPECT_EQ(e3.text, std::to_string(p.tex3d.maxSize + 1));

  auto a = dev.attachment(TextureFormat::RGBA8, 256, 64, true);
  // The larger side sets the chain: 256 halves eight times to reach 1, and the base level makes
  // nine.
  EXPECT_EQ(textureCast(a).mipCount(), 9u);
  ASSERT_TRUE(p.hasDepthFormat(TextureFormat::Depth24S8));
  auto z = dev.zbuffer(TextureFormat::Depth24S8, 32, 32);
  EXPECT_NO_THROW(textureCast(z)) << "lavapipe samples Depth24S8";

  // Bindless arrays and ray queries are refused where the device lacks them (Mesa 22's lavapipe
  // lacks both, Mesa 25's has both).
  if (!p.descriptors.nonUniformIndexing) {
    Texture2d none;
    const Texture2d* t[] = {&none};
    auto d               = thrown([&] { dev.descriptors(t, 1); });
    EXPECT_EQ(d.code, GraphicsErrc::UnsupportedExtension);
    EXPECT_EQ(d.text, "nonUniformIndexing");
  }
  if (!p.raytracing.rayQuery) {
    for (auto& fn :
         std::vector<std::function<void()>>{[&] { dev.blas(nullptr, 0); }, [&] { dev.tlas(nullptr, 0); }}) {
      auto r = thrown(fn);
      EXPECT_EQ(r.code, GraphicsErrc::UnsupportedExtension);
      EXPECT_EQ(r.text, "rayQuery");
    }
  }
}

TEST_F(GpuFrontEnd, TexturesUploadInASampledFormatAndReadBackByLevel) {
  Device dev(*api);
  const auto& p = dev.properties();
  // The widening to RGBA8 checked below happens because the device cannot sample RGB8, so that
  // condition is pinned first.
  ASSERT_FALSE(p.hasSamplerFormat(TextureFormat::RGB8)) << "lavapipe does not sample three-channel images";

  Pixmap rgb(5, 3, TextureFormat::RGB8);
  auto* src = static_cast<uint8_t*>(rgb.data());
  // Since 17 is odd, these values do not repeat within 256 bytes, and a swapped channel or shifted
  // pixel shows up.
  for (size_t i = 0; i < rgb.dataSize(); ++i) src[i] = uint8_t(17 * i + 3);
  auto tex = dev.texture(rgb, false);
  EXPECT_EQ(tex.format(), TextureFormat::RGBA8);
  EXPECT_EQ(tex.mipCount(), 1u);
  const Pixmap back = dev.readPixels(tex);
  ASSERT_EQ(back.format(), TextureFormat::RGBA8);
  ASSERT_EQ(back.w(), 5u);
  ASSERT_EQ(back.h(), 3u);
  const auto* got = static_cast<const uint8_t*>(back.data());
  // Source pixels are 3 bytes apart and read-back pixels 4, over 5 * 3 = 15 pixels; the added
  // alpha must be opaque.
  for (size_t px = 0; px < 15; ++px) {
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(got[4 * px + c], src[3 * px + c]) << px << " " << c;
    EXPECT_EQ(got[4 * px + 3], 255) << px;
  }

  // A level's read-back has the level's size.
  auto big = dev.texture(Pixmap(100, 30, TextureFormat::RGBA8), true);
  // Sides halve rounding down and stop at 1: 100, 50, 25, 12, 6, 3, 1 gives seven levels, while 30
  // goes 15, 7, 3, 1, 1, 1.
  EXPECT_EQ(big.mipCount(), 7u);
  for (auto [mip, w, h] : {std::tuple{2u, 25u, 7u}, std::tuple{5u, 3u, 1u}, std::tuple{6u, 1u, 1u}}) {
    const Pixmap level = dev.readPixels(big, mip);
    EXPECT_EQ(level.w(), w) << mip;
    EXPECT_EQ(level.h(), h) << mip;
  }
  auto img = dev.image2d(TextureFormat::RGBA8, 16, 8, true);
  EXPECT_EQ(img.mipCount(), 5u);
  EXPECT_EQ(img.d(), 1);
}

TEST_F(GpuFrontEnd, AWindowsSwapchainThroughTheDevice) {
  VANTOR_REQUIRE_DISPLAY();
  vantor_kit::DisplayLock lock;
  SystemApi::Window* window = SystemApi::createWindow(nullptr, 320, 240);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(vantor_kit::waitViewable(window));
  {
    // This scope ends before destroyWindow, so the swapchain never outlives the window it presents
    // to.
    Device dev(*api);
    Swapchain sw      = dev.swapchain(window);
    const Rect client = SystemApi::windowClientRect(window);
    EXPECT_EQ(sw.w(), uint32_t(client.w));
    EXPECT_EQ(sw.h(), uint32_t(client.h));
    ASSERT_GE(sw.imageCount(), 2u);
    EXPECT_LT(sw.currentImage(), sw.imageCount());
    for (uint32_t i = 0; i < sw.imageCount(); ++i) {
      EXPECT_TRUE(sw[i].isSwapchainImage());
      EXPECT_EQ(sw[i].size(), Size(client.w, client.h));
      EXPECT_THROW(dev.readPixels(sw[i]), BadTextureCastException);
    }
    // Frames presented without a draw go through and leave the next image acquired.
    for (int f = 0; f < 4; ++f) dev.present(sw);
    EXPECT_LT(sw.currentImage(), sw.imageCount());
    // Lets the presented frames finish before the swapchain and device are torn down.
    dev.waitIdle();
  }
  SystemApi::destroyWindow(window);
}

}  // namespace

/*
 * Paints a small scene into a VectorImage, uploads it as a mesh, draws it over a blue clear and
 * checks chosen pixels of the read-back target. The frame runs twice through a call-counting api,
 * so the test also shows that an unchanged point count creates no new buffer. Expected colours are
 * worked out from the blend of each rectangle with what lies under it.
 */
#include "../gapi/gputest.h"

#include <Vantor/2d/painter.h>
#include <Vantor/2d/vectorimage.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/font.h>
#include <vantor_kit/countingapi.h>

#include <array>
#include <cstring>

using namespace Vantor;

namespace {

constexpr int W = 64, H = 48;
using Px = std::array<int, 4>;

// Expects four bytes per pixel and rows without padding, and does no bounds check; the caller
// asserts RGBA8 before using it.
Px pixelAt(const Pixmap& pm, int x, int y) {
  const auto* p = static_cast<const std::uint8_t*>(pm.data()) + 4 * (std::size_t(y) * pm.w() + std::size_t(x));
  return {p[0], p[1], p[2], p[3]};
}

// The coordinates serve the failure message alone; the tolerance applies to each channel
// separately.
void expectNear(const Px& got, const Px& want, int tolerance, int x, int y) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << x << "," << y << " channel " << c;
}

using GpuVectorImage = GpuTest;

// A frame of the game's UI: painted into a vector image, uploaded into a mesh, drawn over a clear.
TEST_F(GpuVectorImage, PaintedImageDrawsTheExpectedPixels) {
  // Sits between the Device and the real api, so the calls the Device makes can be counted by
  // name.
  vantor_kit::CountingApi counting(api());
  {
    Device dev(counting);
    TextureAtlas atlas(dev);
    const FontElement face(AppFonts::Roboto_Bold_ttf.data, AppFonts::Roboto_Bold_ttf.len);
    Font font(face, face, face, face);
    font.setPixelSize(16.f);

    Pixmap greyTexels(2, 2, TextureFormat::R8);
    std::memset(greyTexels.data(), 100, greyTexels.dataSize());
    const Texture2d grey = dev.texture(greyTexels, false);

    VectorImage image;
    const auto paint = [&] {
      PaintEvent e(image, atlas, std::uint32_t(W), std::uint32_t(H));
      Painter p(e, Painter::Clear);
      p.setFont(font);
      p.setBrush(Brush(Color(1, 0, 0, 1), PaintDevice::NoBlend));
      p.drawRect(2, 2, 10, 10);
      p.setBrush(Brush(Color(0, 1, 0, 0.5f), PaintDevice::Alpha));
      p.drawRect(8, 2, 10, 10);  // half over the red one
      p.setBrush(Brush(grey, PaintDevice::NoBlend, ClampMode::Repeat));
      p.drawRect(20, 2, 6, 6);
      p.setBrush(Brush(Color(1, 1, 1, 1), PaintDevice::NoBlend));
      p.drawText(2, 40, "HH");
    };

    auto target = dev.attachment(TextureFormat::RGBA8, W, H, false);
    auto cmd    = dev.commandBuffer();
    // Lives outside the frame lambda so that its vertex buffer can carry over from one frame to
    // the next.
    VectorImage::Mesh mesh;
    const auto frame = [&] {
      paint();
      mesh.update(dev, image, BufferHeap::Upload);
      {
        auto enc = cmd.startEncoding(dev);
        enc.setFramebuffer({{target, Vec4(0, 0, 1, 1), Preserve}});
        mesh.draw(enc);
      }
      // The wait lets the next frame record into the same command buffer and update the same mesh.
      dev.submit(cmd).wait();
    };
    frame();
    // The first frame has to create the buffer, so its calls are dropped and the count covers the
    // second frame alone.
    counting.clear();
    frame();
    EXPECT_EQ(counting.calls("createBuffer"), 0) << "the same point count reuses the vertex buffer";

    const Pixmap pm = dev.readPixels(target);
    ASSERT_EQ(pm.format(), TextureFormat::RGBA8);
    expectNear(pixelAt(pm, 4, 5), {255, 0, 0, 255}, 0, 4, 5);         // opaque red
    // Half of green 255 plus half of red 255 gives 128 in both. Alpha is blended by the same
    // factors: 0.5 * 0.5 + 1 * 0.5 = 0.75, or 191.
    expectNear(pixelAt(pm, 10, 5), {128, 128, 0, 191}, 2, 10, 5);     // green at half over red
    expectNear(pixelAt(pm, 15, 5), {0, 128, 128, 191}, 2, 15, 5);     // green at half over the clear
    expectNear(pixelAt(pm, 22, 4), {100, 100, 100, 255}, 1, 22, 4);   // R8 read as grey
    expectNear(pixelAt(pm, 40, 20), {0, 0, 255, 255}, 0, 40, 20);     // the clear colour
    // The grey rectangle covers x = 20 to 25, so this pixel is just past its right edge.
    expectNear(pixelAt(pm, 27, 4), {0, 0, 255, 255}, 0, 27, 4);
    // The text: the stems of 'H' are solid white somewhere on the line, and nothing below it.
    int white = 0;
    for (int y = 28; y < 40; ++y)
      for (int x = 2; x < 24; ++x) white += pixelAt(pm, x, y) == Px{255, 255, 255, 255};
    // Counts fully white pixels, since smoothed glyph edges are partly blue; the low bound avoids
    // depending on the exact glyph shape.
    EXPECT_GT(white, 10);
    for (int x = 0; x < W; ++x) expectNear(pixelAt(pm, x, 44), {0, 0, 255, 255}, 0, x, 44);
  }
}

}  // namespace

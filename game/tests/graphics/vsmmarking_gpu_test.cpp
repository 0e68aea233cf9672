// Sun page marking from a synthetic G-buffer on lavapipe: which cell of which level each pixel
// marks, with the nearest depth, and the pixels that mark nothing.
#include "postpassesfixture.h"

#include <game_kit/graphics/gbuffer.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace postpasses;

// Only the volume readback pipeline is kept between calls; each case builds its own G-buffer,
// tables and list, so no marks carry over.
class VsmMarkingGpu : public PostPassesGpu {
 protected:
  void SetUp() override {
    PostPassesGpu::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this test the
    // lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    if (!Shaders::isVsmSupported()) GTEST_SKIP() << "the device does not pass isVsmSupported";
    const TestShader& io = TestShader::u32_volume_io_comp_sprv;
    volumeIo             = dev->pipeline(dev->shader(io.data, io.len));
  }
  // Copies the volume into a buffer on the GPU and reads that back. Words come out x first, then
  // y, then level, so cell (x, y) of a level is at level * 1024 + y * 32 + x.
  std::vector<uint32_t> read(const Vantor::StorageImage& vol) {
    Vantor::StorageBuffer words = dev->ssbo(Vantor::Uninitialized, 32 * 32 * 16 * 4);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, vol, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, words);
      // 1 makes the shader copy from image to buffer; 0 selects the opposite direction.
      enc.setPushData(uint32_t(1));
      enc.setPipeline(volumeIo);
      enc.dispatchThreads(32, 32, 16);
    });
    std::vector<uint32_t> out(32 * 32 * 16);
    dev->readBytes(words, out.data(), out.size() * 4);
    return out;
  }
  Vantor::ComputePipeline volumeIo;
};

// Values stay clear of cell borders, which the depth's float steps could push either way.
// Shadow-space x = scale x depth - offset, y = 0, depth 0.5: each pixel's depth picks its point.
Vantor::Matrix4x4 shadowOfDepth(float scale, float offset) {
  // Each group of four is one column: the third multiplies depth and the fourth is the constant
  // part. The first two are zero, so a pixel's place on the screen has no influence on its point.
  const float m[16] = {0, 0, 0, 0, 0, 0, 0, 0, scale, 0, 0, 0, -offset, 0, 0.5f, 1};
  return Vantor::Matrix4x4(m);
}

TEST_F(VsmMarkingGpu, PixelsMarkTheCellOfTheirLevel) {
  struct Px {
    float x;  // shadow-space x the pixel lands on
    // 0 for ordinary pixels; Flat is the value that must keep a pixel from marking.
    uint8_t hint;
    // Compared with a sun direction of +y, so `down` faces away from the sun.
    Vec3 normal;
    // Writes depth 1 in place of the depth derived from x, which is then ignored.
    bool sky;
  };
  // A level spans -2^level to 2^level over 32 cells, so the cell is 32 * (x / 2^level + 1) / 2
  // rounded down. For 3.6 on level 2 that is 30.4, cell 30; for 0.6 on level 3 it is 17.2, cell
  // 17. Shadow-space y is 0 throughout, hence row 16.
  struct Mark {
    int x, y, level;
  };
  const Vec3 up(0, 1, 0), down(0, -1, 0);
  const struct {
    const char* what;
    // A step of 8 texels asks for level 3 at least, which moves x = 0.6 up from level 0, while x =
    // 21 needs level 5 for its distance anyway.
    float footprintStep;  // |vsmDdx| in clipmap texels
    std::vector<Px> px;
    // The complete set of marked cells: a cell left out must stay clear, so an empty list demands
    // an untouched table.
    std::vector<Mark> marks;
  } cases[] = {
      {"within one of the centre: level 0, either side",
       1, {{0.55f, 0, up, false}, {-0.45f, 0, up, false}}, {{24, 16, 0}, {8, 16, 0}}},
      {"3.6 out: level 2; 41 out: level 6", 1, {{3.6f, 0, up, false}, {41.f, 0, up, false}}, {{30, 16, 2}, {26, 16, 6}}},
      {"a larger footprint wins near the centre", 8, {{0.6f, 0, up, false}, {21.f, 0, up, false}},
       {{17, 16, 3}, {26, 16, 5}}},
      {"sky, flat and back-facing pixels mark nothing", 1,
       {{0.5f, 0, up, true}, {0.5f, game_kit::SyntheticGBuffer::Flat, up, false}, {0.5f, 0, down, false}}, {}},
      {"two cells sharing a slot of the group's table are both marked", 1,
       {{0.55f, 0, up, false}, {0.78f, 0, up, false}, {0.55f, 0, up, false}}, {{24, 16, 0}, {28, 16, 0}}},
      {"levels of 16 and more have no pages", 1, {{70000.f, 0, up, false}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t w = uint32_t(c.px.size()), h = 1;
    // Depth d maps to x = 100000 d - 50000, so x = X needs d = (X + 50000) / 100000.
    const float scale = 100000.f, offset = 50000.f;
    game_kit::SyntheticGBuffer g(w, h);
    const uint8_t grey[3] = {128, 128, 128};
    for (uint32_t i = 0; i < w; ++i)
      g.set(i, 0, grey, c.px[i].hint, c.px[i].normal, c.px[i].sky ? 1.f : (c.px[i].x + offset) / scale);
    makeScene(w, h, [&](auto& u) {
      u.sunDir               = up;
      u.viewVirtualShadowLwc = shadowOfDepth(scale, offset);
      // Turns the step from texels into a fraction of the 4096-texel clipmap.
      u.vsmDdx               = Vec4(c.footprintStep / 4096.f, 0, 0, 0);
      u.vsmDdy               = Vec4(0, c.footprintStep / 4096.f, 0, 0);
    });
    const Vantor::Texture2d diff  = dev->texture(pixmap(w, h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
    const Vantor::Texture2d norm  = words(w, h, g.normals);
    const Vantor::Texture2d depth = floats(w, h, g.depth);
    Vantor::StorageImage tbl      = dev->image3d(Vantor::TextureFormat::R32U, 32, 32, 16);
    Vantor::StorageImage hiZ      = dev->image3d(Vantor::TextureFormat::R32U, 32, 32, 16);
    Vantor::StorageBuffer list    = dev->ssbo(Vantor::Uninitialized, 352 + 4096 * 4);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, list);
      enc.setBinding(1, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(2, hiZ, Vantor::Sampler::nearest(), 0);
      // The clear has to come before marking: unmarked cells are expected to hold 0 in the table
      // and 0xFFFFFFFF in the depth volume afterwards.
      enc.setPipeline(shaders->vsmClear);
      enc.dispatchThreads(32, 32, 16);
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, diff, Vantor::Sampler::nearest());
      enc.setBinding(2, norm, Vantor::Sampler::nearest());
      enc.setBinding(3, depth, Vantor::Sampler::nearest());
      enc.setBinding(4, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(5, hiZ, Vantor::Sampler::nearest(), 0);
      enc.setPushData(0.25f);
      enc.setPipeline(shaders->vsmMarkPages);
      enc.dispatchThreads(w, h, 1);
    });
    const std::vector<uint32_t> t = read(tbl), z = read(hiZ);
    std::map<size_t, bool> want;
    // Same order as read() returns: cell (30, 16) of level 2 becomes 2048 + 512 + 30 = 2590.
    // Pixels sharing a cell need only one entry.
    for (const Mark& m : c.marks) want[size_t(m.level) * 1024 + size_t(m.y) * 32 + size_t(m.x)] = true;
    for (size_t i = 0; i < t.size(); ++i) {
      const bool marked = want.count(i) != 0;
      EXPECT_EQ(t[i], marked ? 1u : 0u) << "cell " << i % 32 << "," << (i / 32) % 32 << " level " << i / 1024;
      // The depth key of 0.5: the upper half of its bits.
      EXPECT_EQ(z[i], marked ? 0x3F000000u : 0xFFFFFFFFu) << "depth of cell " << i % 32 << " level " << i / 1024;
    }
  }
}

}  // namespace

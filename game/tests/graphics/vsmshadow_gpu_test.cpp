// Virtual shadow pages drawn by the material program and read by the sun and point-light passes on
// lavapipe: a floor with a quad occluder between it and the light, the occluder drawn into its page
// of the atlas, and the floor's pixels under it in shadow while those beside it stay lit.
#include "postpassesfixture.h"

#include "graphics/lightgroup.h"
#include "graphics/material.h"
#include "graphics/rendertargets.h"

#include <game_kit/graphics/gbuffer.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace postpasses;
using game_kit::SyntheticGBuffer;

constexpr uint32_t AtlasSize   = 8192;
constexpr size_t HeaderWords   = 88;  // the page list's header; entries follow
constexpr uint32_t ListEntries = 4096;

// A landscape vertex as the material programs pull it: position, normal, texture coordinate, colour.
struct Vert {
  float pos[3];
  float norm[3];
  float uv[2];
  uint32_t color;
};
static_assert(sizeof(Vert) == 36);

// One bucket record as the programs read it (64 bytes); the depth programs read nothing of it.
struct BucketRec {
  float words[16] = {};
};

// Landscape meshlets, each up to 64 vertices and 64 index words with the marker in the last.
struct Meshlets {
  std::vector<Vert> vbo;
  std::vector<uint32_t> ibo;

  // An axis-aligned rectangle at depth z (world = the identity camera's clip space); `both` adds
  // the reversed triangles, so the occluder casts a shadow whichever side the pass culls.
  uint32_t rect(float x0, float y0, float x1, float y1, float z, bool both) {
    const uint32_t m = uint32_t(vbo.size() / 64);
    vbo.resize(vbo.size() + 64, Vert{});
    ibo.resize(ibo.size() + 64, 0);
    const float c[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) vbo[m * 64 + i] = Vert{{c[i][0], c[i][1], z}, {0, 0, -1}, {0, 0}, 0xFFFFFFFFu};
    uint32_t* idx = &ibo[m * 64];
    idx[0]        = 0 | 1 << 8 | 2 << 16;
    idx[1]        = 0 | 2 << 8 | 3 << 16;
    uint32_t n    = 2;
    if (both) {
      idx[2] = 0 | 2 << 8 | 1 << 16;
      idx[3] = 0 | 3 << 8 | 2 << 16;
      n      = 4;
    }
    idx[63] = n << 16 | 4u << 24;
    return m;
  }
};

uint32_t omniPage(uint32_t lightFace, uint32_t side) { return 1u | lightFace << 1 | side << 24 | side << 28; }
uint32_t sunPage(int x, int y, int mip) { return uint32_t(x) << 1 | uint32_t(y) << 9 | uint32_t(mip) << 17 | 1u << 24 | 1u << 28; }

Vantor::Matrix4x4 columns(const std::array<float, 16>& m) { return Vantor::Matrix4x4(m.data()); }

const uint8_t kGrey[3] = {128, 128, 128};

class VsmShadowGpu : public PostPassesGpu {
 protected:
  // The pages are drawn by one indirect vertex draw of the cases' own: the material programs of the
  // vertex path are asked for, also on a device with mesh shaders (Mesa 25's lavapipe).
  std::vector<std::string> extraArgs() const override { return {"-ms", "0"}; }
  void SetUp() override {
    PostPassesGpu::SetUp();
    if (HasFatalFailure()) return;
    if (!Shaders::isVsmSupported()) GTEST_SKIP() << "the device does not pass isVsmSupported";
    pageData = dev->zbuffer(RenderTargets::shadowFormat(dev->properties()), AtlasSize, AtlasSize);
    Material mat;
    mat.alpha = Material::Solid;
    vsmPso    = shaders->materialPipeline(mat, DrawCommands::Landscape, Shaders::T_Vsm, false);
    ASSERT_NE(vsmPso, nullptr);
  }

  // The page list with `entries` at their atlas ids (the header's pageCount their number).
  Vantor::StorageBuffer pageList(const std::vector<uint32_t>& entries) {
    std::vector<uint32_t> words(HeaderWords + ListEntries, 0);
    words[0] = uint32_t(entries.size());
    std::copy(entries.begin(), entries.end(), words.begin() + HeaderWords);
    return dev->ssbo(words.data(), words.size() * 4);
  }

  // Clears the atlas to 0 and draws every meshlet into every page of `tasks` (page ids) with the
  // renderer's virtual-shadow pipeline of solid landscape, through one indirect command.
  void drawPages(const Meshlets& geo, const Vantor::StorageBuffer& list, const Vantor::StorageBuffer& lights,
                 const std::vector<uint32_t>& pages) {
    std::vector<uint32_t> tasks;
    for (uint32_t p : pages)
      for (uint32_t m = 0; m < geo.vbo.size() / 64; ++m) tasks.insert(tasks.end(), {0, m, 0, p});
    const uint32_t indirect[5]       = {192, uint32_t(tasks.size() / 4), 0, 0, 0};
    const BucketRec bucket;
    const Vantor::StorageBuffer pay  = dev->ssbo(tasks.data(), tasks.size() * 4);
    const Vantor::StorageBuffer cmd  = dev->ssbo(indirect, sizeof(indirect));
    const Vantor::StorageBuffer heap = dev->ssbo(std::vector<uint32_t>(16, 0).data(), 64);
    const Vantor::StorageBuffer bk   = dev->ssbo(&bucket, sizeof(bucket));
    const Vantor::StorageBuffer ibo  = dev->ssbo(geo.ibo.data(), geo.ibo.size() * 4);
    const Vantor::StorageBuffer vbo  = dev->ssbo(geo.vbo.data(), geo.vbo.size() * sizeof(Vert));
    run([&](auto& enc) {
      enc.setFramebuffer({}, {pageData, 0.f, Vantor::Preserve});
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, pay);
      enc.setBinding(2, heap);
      enc.setBinding(3, bk);
      enc.setBinding(4, ibo);
      enc.setBinding(5, vbo);
      enc.setBinding(8, list);
      enc.setBinding(9, lights);
      enc.setBinding(14, cmd);
      enc.setPushData(uint32_t(0));
      enc.setPipeline(*vsmPso);
      enc.drawIndirect(cmd, 0);
    });
  }

  // A floor facing the camera at depth `depth` over the whole picture.
  void floorGBuffer(uint32_t w, uint32_t h, float depth) {
    SyntheticGBuffer g(w, h);
    g.fill(kGrey, 0, Vec3(0, 0, -1), depth);
    diffuse = dev->texture(pixmap(w, h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
    normals = words(w, h, g.normals);
    zbuffer = depthOf(w, h, g.depth);
  }

  std::vector<Vec4> lightPass(uint32_t w, uint32_t h, const std::function<void(Vantor::Encoder<Vantor::CommandBuffer>&)>& draw) {
    Vantor::Attachment out = dev->attachment(Vantor::TextureFormat::RGBA32F, w, h);
    run([&](auto& enc) {
      enc.setFramebuffer({{out, Vec4(), Vantor::Preserve}}, {zbuffer, Vantor::Readonly});
      enc.setPushData(Vec3(0, 0, 0));
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, diffuse, Vantor::Sampler::nearest());
      enc.setBinding(2, normals, Vantor::Sampler::nearest());
      enc.setBinding(3, zbuffer, Vantor::Sampler::nearest());
      draw(enc);
    });
    return readColours(out);
  }

  // A full-screen sun pass over the page table `tbl` and page list `list`.
  std::vector<Vec4> sunPass(uint32_t w, uint32_t h, const Vantor::StorageImage& tbl,
                            const Vantor::StorageBuffer& list, const Vantor::RenderPipeline& pipeline) {
    return lightPass(w, h, [&](auto& enc) {
      enc.setBinding(4, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(5, list);
      enc.setBinding(6, pageData, Vantor::Sampler::nearest());
      enc.setPipeline(pipeline);
      enc.setPushData(0.f);
      enc.draw(nullptr, 0, 3);
    });
  }

  static float luminance(const Vec4& c) { return c.x + c.y + c.z; }

  // Loads the sun's page table (32 x 32 x 16 cells, level by level).
  Vantor::StorageImage pageTable(const std::vector<uint32_t>& cells) {
    const TestShader& io          = TestShader::u32_volume_io_comp_sprv;
    const Vantor::ComputePipeline up = dev->pipeline(dev->shader(io.data, io.len));
    Vantor::StorageImage tbl      = dev->image3d(Vantor::TextureFormat::R32U, 32, 32, 16);
    const Vantor::StorageBuffer w = dev->ssbo(cells.data(), cells.size() * 4);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, tbl, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, w);
      enc.setPushData(uint32_t(0));
      enc.setPipeline(up);
      enc.dispatchThreads(32, 32, 16);
    });
    return tbl;
  }

  Vantor::ZBuffer pageData;
  const Vantor::RenderPipeline* vsmPso = nullptr;
  Vantor::Texture2d diffuse, normals;
  Vantor::ZBuffer zbuffer;
};

// The camera is the identity, so a pixel's world position is its clip position: a floor at depth
// 0.9 facing the camera, a light in front of it and a quad occluder between them, the floor's pixel
// (8, 8) behind the quad and a pixel beside it that sees the light past the quad's edge, through
// the same cube face. The floor is drawn single-sided: the pass culls faces turned to the light, on
// every face, so the floor does not shadow itself (drawn both ways it would, the comparison having
// no bias).
TEST_F(VsmShadowGpu, AnOccluderShadowsTheFloorThroughThePointLightsFacePage) {
  const uint32_t w = 16, h = 16;
  const size_t under = 8 * w + 8;
  floorGBuffer(w, h, 0.9f);
  makeScene(w, h, [](auto& u) { u.exposure = 1; });
  struct Quad {
    float x0, y0, x1, y1, z;
  };
  const Quad overZ{-0.1f, -0.1f, 0.1f, 0.1f, 0.5f};
  const struct {
    const char* what;
    Vec3 light;
    float range;
    uint32_t face;
    Quad occluder;
    size_t beside;
    uint32_t side, atlasId;
    bool faceHasPage;  // whether the light's table word gives the face its page
    bool shadowUnder;
  } cases[] = {
      {"+z face at the atlas's first page", {0, 0, 0.2f}, 1, 4, overZ, 8 * w + 12, 1, 0, true, true},
      {"+z face further along the atlas, in its second row", {0, 0, 0.2f}, 1, 4, overZ, 8 * w + 12, 1, 70, true, true},
      {"+z face over two pages per side", {0, 0, 0.2f}, 1, 4, overZ, 8 * w + 12, 2, 0, true, true},
      {"+x face", {-0.8f, 0, 0.75f}, 1.2f, 0, {-0.5f, -0.1f, -0.25f, 0.15f, 0.825f}, 12 * w + 8, 1, 0, true, true},
      {"-x face", {0.8f, 0, 0.75f}, 1.2f, 1, {0.25f, -0.1f, 0.5f, 0.15f, 0.825f}, 12 * w + 8, 1, 0, true, true},
      {"-y face", {0, 0.8f, 0.75f}, 1.2f, 3, {-0.1f, 0.25f, 0.15f, 0.5f, 0.825f}, 8 * w + 12, 1, 0, true, true},
      {"a face without a page reads lit", {0, 0, 0.2f}, 1, 4, overZ, 8 * w + 12, 1, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LightGroup::LightSsbo light{c.light, c.range, Vec3(1, 1, 1), 0};
    const Vantor::StorageBuffer lights = dev->ssbo(&light, sizeof(light));
    Meshlets geo;
    geo.rect(-1.5f, -1.5f, 1.5f, 1.5f, 0.9f, false);
    geo.rect(c.occluder.x0, c.occluder.y0, c.occluder.x1, c.occluder.y1, c.occluder.z, true);
    std::vector<uint32_t> entries(c.atlasId + 1, 0);
    entries[c.atlasId] = omniPage(0 * 6 + c.face, c.side);
    const Vantor::StorageBuffer list = pageList(entries);
    drawPages(geo, list, lights, {c.atlasId});
    std::vector<uint32_t> faces(6, 0);
    if (c.faceHasPage) faces[c.face] = c.atlasId << 16 | c.side;
    const Vantor::StorageBuffer omni = dev->ssbo(faces.data(), faces.size() * 4);

    const auto plain = lightPass(w, h, [&](auto& enc) {
      enc.setBinding(4, lights);
      enc.setPipeline(shaders->lights);
      enc.draw(nullptr, Resources::cubeIbo(), 0, 36, 0, 1);
    });
    const auto px = lightPass(w, h, [&](auto& enc) {
      enc.setBinding(4, lights);
      enc.setBinding(5, omni);
      enc.setBinding(6, pageData, Vantor::Sampler::nearest());
      enc.setPipeline(shaders->lightsVsm);
      enc.draw(nullptr, Resources::cubeIbo(), 0, 36, 0, 1);
    });
    ASSERT_GT(luminance(plain[under]), 0.f);
    ASSERT_GT(luminance(plain[c.beside]), 0.f);
    if (c.shadowUnder)
      EXPECT_EQ(luminance(px[under]), 0.f) << "the pixel under the occluder";
    else
      EXPECT_FLOAT_EQ(luminance(px[under]), luminance(plain[under])) << "the pixel under the occluder";
    EXPECT_FLOAT_EQ(luminance(px[c.beside]), luminance(plain[c.beside])) << "the pixel beside it";
  }
}

// The sun shines along the camera's axis onto the same floor and quad. Shadow space: x and y a
// 32nd of the world's, depth 1 - z (nearer the sun is larger), so the picture falls on the level-0
// cells 15 and 16 and both pixels on cell (16, 16).
TEST_F(VsmShadowGpu, AnOccluderShadowsTheFloorInTheSunPass) {
  const uint32_t w = 16, h = 16;
  const size_t under = 8 * w + 8, beside = 8 * w + 12;
  floorGBuffer(w, h, 0.9f);
  const Vantor::Matrix4x4 shadow = columns({1 / 32.f, 0, 0, 0, 0, 1 / 32.f, 0, 0, 0, 0, -1, 0, 0, 0, 1, 1});
  const Vec3 sunClr(1000, 500, 250);
  makeScene(w, h, [&](auto& u) {
    u.sunDir               = Vec3(0, 0, -1);
    u.lightCl              = sunClr;
    u.viewVirtualShadow    = shadow;
    u.viewVirtualShadowLwc = shadow;
    u.vsmDdx               = Vec4(1 / 4096.f, 0, 0, 0);
    u.vsmDdy               = Vec4(0, 1 / 4096.f, 0, 0);
  });
  const LightGroup::LightSsbo none{};
  const Vantor::StorageBuffer lights = dev->ssbo(&none, sizeof(none));
  Meshlets geo;
  geo.rect(-1.5f, -1.5f, 1.5f, 1.5f, 0.9f, false);
  geo.rect(-0.1f, -0.1f, 0.1f, 0.1f, 0.5f, true);
  const float lit = float(game_kit::textureAlbedo(128 / 255.0) / 3.14159265358979323846) * (1000 + 500 + 250);

  const struct {
    const char* what;
    uint32_t atlasId;
    bool cellHasPage;
    bool shadowUnder;
  } cases[] = {
      {"the cell's page at the atlas's first page", 0, true, true},
      {"the page in the atlas's second row", 70, true, true},
      {"a cell without a page reads lit", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> entries(c.atlasId + 1, 0);
    entries[c.atlasId] = sunPage(16, 16, 0);
    const Vantor::StorageBuffer list = pageList(entries);
    drawPages(geo, list, lights, {c.atlasId});
    std::vector<uint32_t> cells(32 * 32 * 16, 0);
    if (c.cellHasPage) cells[16 * 32 + 16] = c.atlasId << 16 | 1u;
    const Vantor::StorageImage tbl = pageTable(cells);

    const auto px = sunPass(w, h, tbl, list, shaders->vsmDirectLight);
    EXPECT_NEAR(luminance(px[beside]), lit, lit * 1e-3f) << "the pixel beside the occluder";
    EXPECT_NEAR(luminance(px[under]), c.shadowUnder ? 0.f : lit, lit * 1e-3f) << "the pixel under it";

    // The debug view colours by page cell: both pixels share cell (16, 16), the one at x = -0.56
    // lies on cell (15, 16); the shadowed one keeps a tenth of its colour.
    const auto dbg = sunPass(w, h, tbl, list, shaders->vsmDbg);
    const size_t otherCell = 8 * w + 3;
    EXPECT_GT(luminance(dbg[beside]), 0.f);
    EXPECT_NE(luminance(dbg[otherCell]), luminance(dbg[beside])) << "another cell, another colour";
    const float keep = c.shadowUnder ? 0.1f : 1.f;
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR((&dbg[under].x)[ch], (&dbg[beside].x)[ch] * keep, 1e-5f) << "debug channel " << ch;
  }
}

// Whether pixel (x, y) lies on a stroke of `value` printed in the 3 x 5 digit font at scale 2 in
// the 10 rows below `at`, digits in cells 8 pixels wide, the last one ending left of `at`.
bool printed(int x, int y, int atX, int atY, uint32_t value) {
  static const uint32_t rows[5] = {972980223u, 690407533u, 704642687u, 696556137u, 972881535u};
  std::string digits = std::to_string(value);
  const int n        = int(digits.size());
  if (y < atY || y >= atY + 10) return false;
  for (int k = 0; k < n; ++k) {
    const int left = atX - 8 * (n - k);
    const int col  = (x - left) / 2;
    if (x < left || col > 2) continue;
    const uint32_t d = uint32_t(digits[size_t(k)] - '0');
    return ((rows[(y - atY) / 2] >> (27 - 3 * d)) >> (2 - col) & 1u) != 0;
  }
  return false;
}

TEST_F(VsmShadowGpu, TheSunPassPrintsThePageAndMeshletCounters) {
  const uint32_t w = 104, h = 212;
  SyntheticGBuffer g(w, h);
  // Flat pixels take no sun, so only the digits are bright.
  g.fill(kGrey, SyntheticGBuffer::Flat, Vec3(0, 0, -1), 0.5f);
  diffuse = dev->texture(pixmap(w, h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
  normals = words(w, h, g.normals);
  zbuffer = depthOf(w, h, g.depth);
  makeScene(w, h, [](auto& u) { u.sunDir = Vec3(0, 0, -1); });
  const uint32_t pageCount = 7, omniCount = 1050, meshlets = 0;
  std::vector<uint32_t> words(HeaderWords + ListEntries, 0);
  words[0]  = pageCount;
  words[1]  = meshlets;
  words[84] = omniCount;  // after the four counters, 16 levels and 16 boxes
  const Vantor::StorageBuffer list = dev->ssbo(words.data(), words.size() * 4);
  const Vantor::StorageImage tbl   = pageTable(std::vector<uint32_t>(32 * 32 * 16, 0));
  // An atlas that was cleared, as each frame's page pass leaves it.
  run([&](auto& enc) { enc.setFramebuffer({}, {pageData, 0.f, Vantor::Preserve}); });
  const auto px = sunPass(w, h, tbl, list, shaders->vsmDirectLight);
  size_t bad = 0, strokes = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool want = printed(int(x), int(y), 100, 100, pageCount) || printed(int(x), int(y), 100, 150, omniCount) ||
                        printed(int(x), int(y), 100, 200, meshlets);
      strokes += want ? 1 : 0;
      const Vec4 c = px[y * w + x];
      if ((want ? Vec4(1, 1, 1, 0) : Vec4()) == c || ++bad > 8) continue;
      ADD_FAILURE() << "pixel " << x << "," << y << (want ? " should be white" : " should be dark");
    }
  EXPECT_GT(strokes, 0u);
}

}  // namespace

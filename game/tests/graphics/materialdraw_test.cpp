#include "../shell/gamegpu.h"

#include "graphics/materialprograms.h"
#include "graphics/sceneglobals.h"
#include "morrak_shader.h"
#include "test_shader.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/renderstate.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One bucket record as the programs read it (64 bytes).
struct BucketRec {
  float bbox[2][4]              = {};
  int32_t texAniMapDirPeriod[2] = {};
  float bboxRadius              = 0;
  float waveMaxAmplitude        = 0;
  float alphaWeight             = 1;
  float envMapping              = 0;
  uint32_t flags                = 0;
  uint32_t padd                 = 0;
};
static_assert(sizeof(BucketRec) == 64);

// A vertex of landscape and object meshes: position, normal, texture coordinate, RGBA8 colour.
struct Vert {
  float pos[3];
  float norm[3];
  float uv[2];
  uint32_t color;
};
static_assert(sizeof(Vert) == 36);

// One meshlet: up to 64 vertices and 64 index words, the last word the marker when it is not full.
struct Meshlet {
  std::vector<Vert> vbo = std::vector<Vert>(64, Vert{});
  std::vector<uint32_t> ibo = std::vector<uint32_t>(64, 0);

  void triangle(uint32_t i, uint32_t a, uint32_t b, uint32_t c) { ibo[i] = a | (b << 8) | (c << 16); }
  void counts(uint32_t prims, uint32_t verts) { ibo[63] = (prims << 16) | (verts << 24); }
};

// A full-screen quad (identity camera) at depth 0.5 with one normal and one texture coordinate.
Meshlet quad(const std::array<float, 3>& n, const std::array<float, 2>& uv = {0.5f, 0.5f}) {
  Meshlet m;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    m.vbo[i] = Vert{{corners[i][0], corners[i][1], 0.5f}, {n[0], n[1], n[2]}, {uv[0], uv[1]}, 0xFFFFFFFFu};
  m.triangle(0, 0, 1, 2);
  m.triangle(1, 0, 2, 3);
  m.counts(2, 4);
  return m;
}

// The octahedral decoding of the G-buffer normal, as the lighting reads it.
std::array<float, 3> decodeNormal(uint32_t v) {
  const auto snorm = [](uint16_t h) { return std::max(float(int16_t(h)) / 32767.f, -1.f); };
  float x = snorm(uint16_t(v & 0xFFFF)), y = snorm(uint16_t(v >> 16));
  float z       = 1 - std::abs(x) - std::abs(y);
  const float t = std::max(-z, 0.f);
  x += x >= 0 ? -t : t;
  y += y >= 0 ? -t : t;
  const float l = std::sqrt(x * x + y * y + z * z);
  return {x / l, y / l, z / l};
}

struct Target {
  uint32_t w = 8, h = 8;
  // Tessellation stages between the vertex and fragment programs, when given.
  std::string tesc = {}, tese = {};
  // Whether the draw writes a depth buffer (every fragment passes) that is read back.
  bool depth = false;
};

// The material programs of the vertex path with slot bindings, drawn on the suite's device into a
// G-buffer and read back.
class MaterialDraw : public gamegpu::GameGpu {
 protected:
  void SetUp() override {
    start();
    ubo.viewProject    = Vantor::Matrix4x4::mkIdentity();
    ubo.viewProjectInv = Vantor::Matrix4x4::mkIdentity();
    ubo.camPos         = Vantor::Vec3(0, 0, -10);
    ubo.sunDir         = Vantor::Vec3(0, 0, -1);
  }

  Vantor::Shader module(const std::string& file) {
    const MorrakShader s = MorrakShader::get(file);
    return dev->shader(s.data, s.len);
  }

  struct Out {
    std::vector<uint8_t> diffuse;
    std::vector<uint32_t> normal;
    std::vector<float> depth;
  };

  // Draws one meshlet of bucket 0 with programs `vert` and `frag` (G-buffer outputs) into w x h.
  Out draw(const std::string& vert, const std::string& frag, const Meshlet& m, const BucketRec& bucket,
           const Vantor::Pixmap& texture, Target t = {}) {
    Geometry g;
    g.ibo = m.ibo;
    g.vbo.resize(m.vbo.size() * sizeof(Vert));
    std::memcpy(g.vbo.data(), m.vbo.data(), g.vbo.size());
    return draw(vert, frag, g, bucket, texture, t);
  }

  // What the vertex side pulls: index and vertex words, the instance heap and the morph tables.
  struct Geometry {
    std::vector<uint32_t> ibo;
    std::vector<uint8_t> vbo;
    std::vector<uint32_t> heap = identityInstance();
    std::vector<int32_t> morphId = {0};
    std::vector<float> morph = {0, 0, 0, 0};
    // One meshlet is one instance of 192 vertices; particles are 6 vertices an instance.
    uint32_t vertices = 192, instances = 1;
  };

  // Instance 0 placed at the origin, unturned, with no bone or morph block.
  static std::vector<uint32_t> identityInstance() {
    std::vector<uint32_t> heap(16, 0);
    const float one = 1;
    for (int i : {0, 4, 8}) std::memcpy(&heap[i], &one, 4);
    return heap;
  }

  Out draw(const std::string& vert, const std::string& frag, const Geometry& g, const BucketRec& bucket,
           const Vantor::Pixmap& texture, Target t = {}) {
    std::vector<float> unused;
    return draw(vert, frag, g, bucket, texture, t, unused);
  }

  // With `colour` given the programs are of a colour pass: one RGBA32F target, read into it.
  Out draw(const std::string& vert, const std::string& frag, const Geometry& g, const BucketRec& bucket,
           const Vantor::Pixmap& texture, Target t, std::vector<float>& colour) {
    const bool gbuffer = frag.find("_g") != std::string::npos;
    // Water writes its colour, then the G-buffer's two targets.
    const bool water = frag.find("_w_") != std::string::npos;
    Vantor::RenderState st;
    st.setCullFaceMode(Vantor::RenderState::CullMode::NoCull);
    st.setZTestMode(Vantor::RenderState::ZTestMode::Always);
    st.setZWriteEnabled(t.depth);
    const Vantor::RenderPipeline p =
        t.tesc.empty() ? dev->pipeline(Vantor::Topology::Triangles, st, module(vert), module(frag))
                       : dev->pipeline(Vantor::Topology::Triangles, st, module(vert), module(t.tesc),
                                       module(t.tese), module(frag));

    const uint32_t task[4]     = {0, 0, 0, 0};
    auto sceneUbo              = dev->ubo(ubo);
    Vantor::StorageBuffer pay  = dev->ssbo(task, sizeof(task));
    Vantor::StorageBuffer inst = dev->ssbo(g.heap.data(), g.heap.size() * 4);
    Vantor::StorageBuffer bk   = dev->ssbo(&bucket, sizeof(bucket));
    Vantor::StorageBuffer ibo  = dev->ssbo(g.ibo.data(), g.ibo.size() * 4);
    Vantor::StorageBuffer vbo  = dev->ssbo(g.vbo.data(), g.vbo.size());
    Vantor::StorageBuffer mId  = dev->ssbo(g.morphId.data(), g.morphId.size() * 4);
    Vantor::StorageBuffer mph  = dev->ssbo(g.morph.data(), g.morph.size() * 4);
    const bool morphs          = vert.rfind("main_mph", 0) == 0;
    const Vantor::Texture2d tex = dev->texture(texture, false);
    Vantor::Attachment diffuse  = dev->attachment(Vantor::TextureFormat::RGBA8, t.w, t.h);
    Vantor::Attachment normal   = dev->attachment(Vantor::TextureFormat::R32U, t.w, t.h);
    Vantor::Attachment linear   = dev->attachment(Vantor::TextureFormat::RGBA32F, t.w, t.h);
    const Vantor::Texture2d black = dev->texture(solid(0, 0, 0, 0), false);
    const Vantor::Texture2d behind = dev->texture(sceneBehind, false);
    Vantor::ZBuffer zbuf           = t.depth ? dev->zbuffer(Vantor::TextureFormat::Depth32F, t.w, t.h)
                                             : Vantor::ZBuffer();
    Vantor::Attachment depthCopy   = t.depth ? dev->attachment(Vantor::TextureFormat::R32F, t.w, t.h)
                                             : Vantor::Attachment();

    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      if (water && t.depth)
        enc.setFramebuffer({{linear, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve},
                            {diffuse, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve},
                            {normal, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}},
                           {zbuf, 1.f, Vantor::Preserve});
      else if (water)
        enc.setFramebuffer({{linear, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve},
                            {diffuse, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve},
                            {normal, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
      else if (gbuffer && t.depth)
        enc.setFramebuffer({{diffuse, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve},
                            {normal, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}},
                           {zbuf, 1.f, Vantor::Preserve});
      else if (gbuffer)
        enc.setFramebuffer({{diffuse, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve},
                            {normal, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
      else
        enc.setFramebuffer({{linear, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
      if (frag.find("_f_") != std::string::npos) {
        // Forward programs sample the two cascades.
        enc.setBinding(8, black, Vantor::Sampler::nearest());
        enc.setBinding(9, black, Vantor::Sampler::nearest());
      }
      enc.setBinding(0, sceneUbo);
      enc.setBinding(1, pay);
      enc.setBinding(2, inst);
      enc.setBinding(3, bk);
      enc.setBinding(4, ibo);
      enc.setBinding(5, vbo);
      enc.setBinding(6, tex, Vantor::Sampler::nearest(Vantor::ClampMode::Repeat));
      enc.setBinding(7, Vantor::Sampler::nearest(Vantor::ClampMode::Repeat));
      if (frag.find("_x_") != std::string::npos || water) {
        // Ghosts and water read the scene behind them.
        enc.setBinding(12, behind, Vantor::Sampler::nearest(Vantor::ClampMode::Repeat));
        enc.setBinding(13, black, Vantor::Sampler::nearest());
      }
      if (morphs) {
        enc.setBinding(10, mId);
        enc.setBinding(11, mph);
      }
      const struct {
        uint32_t firstMeshlet;
        int32_t meshletCount;
      } push = {0, 1};
      enc.setPushData(&push, sizeof(push));
      enc.setPipeline(p);
      enc.draw(nullptr, 0, g.vertices, 0, g.instances);
      if (t.depth) {
        // The depth buffer is not read back directly: the stash program copies it to a colour target.
        enc.setFramebuffer({{depthCopy, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
        enc.setBinding(0, zbuf, Vantor::Sampler::nearest());
        enc.setPipeline(depthReader());
        enc.draw(nullptr, 0, 3);
      }
    }
    dev->submit(cmd).wait();

    Out o;
    if (t.depth) {
      const Vantor::Pixmap z = dev->readPixels(depthCopy);
      o.depth.resize(size_t(t.w) * t.h);
      std::memcpy(o.depth.data(), z.data(), o.depth.size() * 4);
    }
    if (!gbuffer && !water) {
      const Vantor::Pixmap c = dev->readPixels(linear);
      colour.resize(size_t(t.w) * t.h * 4);
      std::memcpy(colour.data(), c.data(), colour.size() * 4);
      return o;
    }
    const Vantor::Pixmap d = dev->readPixels(diffuse);
    const auto* dp         = static_cast<const uint8_t*>(d.data());
    o.diffuse.assign(dp, dp + size_t(t.w) * t.h * 4);
    const Vantor::Pixmap n = dev->readPixels(normal);
    o.normal.resize(size_t(t.w) * t.h);
    std::memcpy(o.normal.data(), n.data(), o.normal.size() * 4);
    return o;
  }

  static Geometry quadGeometry(const std::array<float, 3>& n) {
    const Meshlet m = quad(n);
    Geometry g;
    g.ibo = m.ibo;
    g.vbo.resize(m.vbo.size() * sizeof(Vert));
    std::memcpy(g.vbo.data(), m.vbo.data(), g.vbo.size());
    return g;
  }

  static Vantor::Pixmap solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Vantor::Pixmap pm(1, 1, Vantor::TextureFormat::RGBA8);
    auto* p = static_cast<uint8_t*>(pm.data());
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    return pm;
  }

  const Vantor::RenderPipeline& depthReader() {
    if (depthRead.isEmpty()) {
      Vantor::RenderState st;
      st.setCullFaceMode(Vantor::RenderState::CullMode::NoCull);
      st.setZTestMode(Vantor::RenderState::ZTestMode::Always);
      const Vantor::Shader vs = dev->shader(MorrakShader::triangle_vert_sprv.data, MorrakShader::triangle_vert_sprv.len);
      const Vantor::Shader fs = dev->shader(TestShader::depth_read_frag_sprv.data, TestShader::depth_read_frag_sprv.len);
      depthRead = dev->pipeline(Vantor::Topology::Triangles, st, vs, fs);
    }
    return depthRead;
  }

  SceneGlobals::UboGlobal ubo;
  Vantor::RenderPipeline depthRead;
  // The scene colour a ghost shows through: (1, 0.2, 0).
  Vantor::Pixmap sceneBehind = solid(255, 51, 0, 255);
};

}  // namespace

TEST_F(MaterialDraw, GBufferHoldsTheTextureTheNormalAndTheHintBits) {
  struct Row {
    const char* what;
    const char* frag;
    Vantor::Vec3 sunDir;
    uint8_t hint;
  };
  // The quad faces the eye at z = -10: a sun from there lights it, one from behind leaves it flat.
  const Row rows[] = {
      {"lit landscape", "main_lnd_g_slot.frag.sprv", Vantor::Vec3(0, 0, -1), 0},
      {"landscape facing away from the sun", "main_lnd_g_slot.frag.sprv", Vantor::Vec3(0, 0, 1), 2},
      {"landscape at the grazing limit", "main_lnd_g_slot.frag.sprv", Vantor::Vec3(0, 0.99999f, -0.005f), 2},
      {"landscape just above the limit", "main_lnd_g_slot.frag.sprv", Vantor::Vec3(0, 0.9998f, -0.02f), 0},
      {"alpha-tested landscape", "main_lnd_g_at_slot.frag.sprv", Vantor::Vec3(0, 0, -1), 4},
      {"alpha-tested landscape in shade", "main_lnd_g_at_slot.frag.sprv", Vantor::Vec3(0, 0, 1), 6},
  };
  const std::array<float, 3> n = {0.36f, 0.48f, -0.8f};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ubo.sunDir  = r.sunDir;
    const Out o = draw("main_lnd_slot.vert.sprv", r.frag, quad(n), BucketRec{}, solid(200, 100, 50, 255));
    for (size_t px = 0; px < o.normal.size(); ++px) {
      ASSERT_EQ(o.diffuse[px * 4 + 0], 200);
      ASSERT_EQ(o.diffuse[px * 4 + 1], 100);
      ASSERT_EQ(o.diffuse[px * 4 + 2], 50);
      ASSERT_EQ(o.diffuse[px * 4 + 3], r.hint) << "pixel " << px;
      const auto d = decodeNormal(o.normal[px]);
      for (int i = 0; i < 3; ++i) ASSERT_NEAR(d[i], n[i], 1e-3f);
    }
  }
}

TEST_F(MaterialDraw, OnlyTheMeshletsTrianglesAreDrawn) {
  // 64 one-pixel-wide triangles over a 64 x 1 target, but the marker says 10 triangles of 64
  // vertices: the words 10 to 62 are well-formed triangles that must still be dropped.
  Meshlet m;
  const float px = 2.f / 64;
  for (uint32_t t = 0; t < 21; ++t) {
    const float cx = -1 + px * (float(t) + 0.5f);
    m.vbo[t * 3 + 0] = Vert{{cx - px / 2, -1, 0.5f}, {0, 0, -1}, {0.5f, 0.5f}, 0};
    m.vbo[t * 3 + 1] = Vert{{cx + px / 2, -1, 0.5f}, {0, 0, -1}, {0.5f, 0.5f}, 0};
    m.vbo[t * 3 + 2] = Vert{{cx, 3, 0.5f}, {0, 0, -1}, {0.5f, 0.5f}, 0};
    m.triangle(t, t * 3, t * 3 + 1, t * 3 + 2);
  }
  m.counts(10, 64);
  const Out o = draw("main_lnd_slot.vert.sprv", "main_lnd_g_slot.frag.sprv", m, BucketRec{},
                     solid(255, 255, 255, 255), Target{64, 1});
  for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(o.diffuse[x * 4], x < 10 ? 255 : 0) << "column " << x;
}

TEST_F(MaterialDraw, TextureScrollFollowsThePeriodsSignAndTheTick) {
  // Ten texels of distinct red; the quad samples u = 0.05 (texel 0) before the scroll.
  Vantor::Pixmap pm(10, 1, Vantor::TextureFormat::RGBA8);
  auto* p = static_cast<uint8_t*>(pm.data());
  for (int i = 0; i < 10; ++i) p[i * 4] = uint8_t(10 * i + 5), p[i * 4 + 3] = 255;
  struct Row {
    int32_t period;
    uint32_t tick;
    int texel;
  };
  // -1000 at 12,300 shifts by -0.3 (u = -0.25, texel 7 on a repeating sampler), +1000 by +0.3.
  const Row rows[] = {{-1000, 12300, 7}, {1000, 12300, 3}, {0, 12300, 0}, {1000, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "period " << r.period << " tick " << r.tick);
    ubo.tickCount32 = r.tick;
    BucketRec b;
    b.texAniMapDirPeriod[0] = r.period;
    const Out o = draw("main_obj_slot.vert.sprv", "main_obj_g_slot.frag.sprv", quad({0, 0, -1}, {0.05f, 0.5f}), b, pm);
    EXPECT_EQ(o.diffuse[0], 10 * r.texel + 5);
  }
}

TEST_F(MaterialDraw, AlphaTestKeepsExactlyHalfAndDropsBelow) {
  struct Row {
    float alphaWeight;
    bool drawn;
  };
  // An opaque texel weighed by the bucket: exactly 0.5 stays, anything below is discarded.
  const Row rows[] = {{0.5f, true}, {0.4999f, false}, {1.f, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.alphaWeight);
    BucketRec b;
    b.alphaWeight = r.alphaWeight;
    const Out o = draw("main_obj_slot.vert.sprv", "main_obj_g_at_slot.frag.sprv", quad({0, 0, -1}), b,
                       solid(90, 90, 90, 255));
    EXPECT_EQ(o.diffuse[0], r.drawn ? 90 : 0);
  }
}

namespace {

Material materialOf(int alpha, int flags) {
  Material m;
  m.alpha   = Material::AlphaFunc(alpha);
  m.isGhost = (flags & 1) != 0;
  if (flags & 2) m.texAniMapDirPeriod = Vantor::Point(1, 0);
  return m;
}

// Every program set the material choice names, over all its inputs.
template <class Fn>
void forEachChoice(bool bindless, MaterialPrograms::Device dev, Fn&& fn) {
  for (int a = 0; a <= 7; ++a)
    for (int flags = 0; flags < 4; ++flags)
      for (int t = 0; t <= 5; ++t)
        for (int pt = 0; pt <= 3; ++pt) {
          MaterialPrograms m;
          if (MaterialPrograms::choose(m, materialOf(a, flags), DrawCommands::Type(t),
                                       MaterialPrograms::PipelineType(pt), bindless, dev))
            fn(m);
        }
}

}  // namespace

TEST(MaterialRegistry, EveryChosenProgramIsEmbedded) {
  for (bool bindless : {false, true})
    for (int d = 0; d < 4; ++d)
      forEachChoice(bindless, MaterialPrograms::Device{bool(d & 1), bool(d & 2)}, [](const MaterialPrograms& m) {
        for (const std::string* f : {&m.vert, &m.tesc, &m.tese, &m.mesh, &m.frag}) {
          if (f->empty()) continue;
          const MorrakShader s = MorrakShader::get(*f);
          EXPECT_GT(s.len, 20u) << *f;
          EXPECT_EQ(s.len % 4, 0u) << *f;
          uint32_t magic = 0;
          std::memcpy(&magic, s.data, 4);
          EXPECT_EQ(magic, 0x07230203u) << *f;
        }
      });
}

// The vertex and tessellation paths with slot bindings are what this device runs: each chosen set
// links into a pipeline under the validation layer (the suite checks its log at the end).
TEST_F(MaterialDraw, EverySlotPipelineOfTheVertexPathBuilds) {
  size_t built = 0;
  forEachChoice(false, MaterialPrograms::Device{true, false}, [&](const MaterialPrograms& m) {
    SCOPED_TRACE(m.vert + " " + m.frag);
    Vantor::RenderPipeline p;
    if (!m.tesc.empty())
      p = dev->pipeline(Vantor::Topology::Triangles, m.state, module(m.vert), module(m.tesc), module(m.tese),
                        module(m.frag));
    else
      p = dev->pipeline(Vantor::Topology::Triangles, m.state, module(m.vert), module(m.frag));
    EXPECT_FALSE(p.isEmpty());
    ++built;
  });
  EXPECT_GT(built, 0u);
}

namespace {

void putFloat(std::vector<uint32_t>& w, size_t at, float f) {
  std::memcpy(&w[at], &f, 4);
}

// The columns of an 8-pixel-wide target a draw covered (red of a white texture).
std::vector<int> columns(const std::vector<uint8_t>& diffuse) {
  std::vector<int> out;
  for (int x = 0; x < 8; ++x)
    if (diffuse[size_t(x) * 4] == 255) out.push_back(x);
  return out;
}

// A quad over columns 0 and 1 (x from -1 to -0.5) in the 23-word skinned form: every corner hangs on
// bones 2, 0, 1 and 3 with weights 0.5, 0.25, 0.125, 0.125, the same bone-local corner for each.
std::vector<uint8_t> skinnedQuad() {
  const float corners[4][2] = {{-1, -1}, {-0.5f, -1}, {-0.5f, 1}, {-1, 1}};
  std::vector<uint32_t> w(64 * 23, 0);
  for (int v = 0; v < 4; ++v) {
    const size_t b = size_t(v) * 23;
    putFloat(w, b + 0, 1);  // normal +x, for the fatness to show
    putFloat(w, b + 3, 0.5f);
    putFloat(w, b + 4, 0.5f);
    w[b + 5] = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) {
      putFloat(w, b + 6 + size_t(i) * 3 + 0, corners[v][0]);
      putFloat(w, b + 6 + size_t(i) * 3 + 1, corners[v][1]);
      putFloat(w, b + 6 + size_t(i) * 3 + 2, 0.5f);
    }
    w[b + 18] = 2u | (0u << 8) | (1u << 16) | (3u << 24);
    const float weights[4] = {0.5f, 0.25f, 0.125f, 0.125f};
    for (int i = 0; i < 4; ++i) putFloat(w, b + 19 + size_t(i), weights[i]);
  }
  std::vector<uint8_t> bytes(w.size() * 4);
  std::memcpy(bytes.data(), w.data(), bytes.size());
  return bytes;
}

std::vector<uint32_t> quadIndexes() {
  Meshlet m = quad({0, 0, -1});
  return m.ibo;
}

}  // namespace

TEST_F(MaterialDraw, SkinningSumsTheWeightedBonesAndPushesAlongTheNormalByFatness) {
  struct Row {
    const char* what;
    float bone2x;
    float fatness;
    std::vector<int> cover;
  };
  // Bone 2 carries half the weight: moving it by 1 moves the quad by 0.5 (two columns); fatness
  // 0.25 along the +x normal moves it one column further.
  const std::vector<Row> rows = {
      {"bones at rest", 0, 0, {0, 1}},
      {"heavy bone moved", 1, 0, {2, 3}},
      {"heavy bone moved, fat", 1, 0.25f, {3, 4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Geometry g;
    g.ibo = quadIndexes();
    g.vbo = skinnedQuad();
    // Instance 0 (identity, fatness, bones from block 1), then bones 0 to 3 (identity but bone 2).
    g.heap.resize(16 * 5, 0);
    putFloat(g.heap, 12, r.fatness);
    g.heap[13] = 1;
    for (uint32_t b = 0; b < 4; ++b)
      for (int d = 0; d < 4; ++d) putFloat(g.heap, 16 * (1 + b) + size_t(d) * 5, 1);
    putFloat(g.heap, 16 * 3 + 12, r.bone2x);
    const Out o = draw("main_ani_slot.vert.sprv", "main_obj_g_slot.frag.sprv", g, BucketRec{}, solid(255, 255, 255, 255));
    EXPECT_EQ(columns(o.diffuse), r.cover);
  }
}

TEST_F(MaterialDraw, MorphLayersBlendTheirSamplesAndSkipTheSilentOnes) {
  struct Row {
    const char* what;
    uint16_t intensity;
    int32_t index;
    std::vector<int> cover;
  };
  // Samples 0.25 and 0.75 blended at one half move the quad by 0.5 (two columns).
  const std::vector<Row> rows = {
      {"full layer", 0xFFFF, 0, {2, 3}},
      {"silent layer", 0, 0, {0, 1}},
      {"vertex without morph", 0xFFFF, -1, {0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Meshlet m = quad({0, 0, -1});
    const float xs[4] = {-1, -0.5f, -0.5f, -1};
    for (int v = 0; v < 4; ++v) m.vbo[v].pos[0] = xs[v];
    Geometry g = {};
    g.ibo = m.ibo;
    g.vbo.resize(m.vbo.size() * sizeof(Vert));
    std::memcpy(g.vbo.data(), m.vbo.data(), g.vbo.size());
    // Instance 0 with its morph block at 64 bytes: layer 0 in use, layers 1 to 3 silent.
    g.heap.resize(16 * 2, 0);
    g.heap[13] = 4;
    g.heap[16 + 0] = 0;                                   // indexOffset
    g.heap[16 + 1] = 0;                                   // sample0
    g.heap[16 + 2] = 4;                                   // sample1
    g.heap[16 + 3] = 0x8000u | (uint32_t(r.intensity) << 16);
    g.morphId = std::vector<int32_t>(64, r.index);
    for (int i = 0; i < 4; ++i) g.morphId[size_t(i)] = r.index < 0 ? r.index : i;
    g.morph.assign(8 * 4, 0);
    for (int i = 0; i < 4; ++i) {
      g.morph[size_t(i) * 4]       = 0.25f;
      g.morph[size_t(4 + i) * 4]   = 0.75f;
    }
    const Out o = draw("main_mph_slot.vert.sprv", "main_obj_g_slot.frag.sprv", g, BucketRec{}, solid(255, 255, 255, 255));
    EXPECT_EQ(columns(o.diffuse), r.cover);
  }
}

namespace {

double acesInv(double x) {
  return (-0.59 * x + 0.03 - std::sqrt(-1.0127 * x * x + 1.3702 * x + 0.0009)) / (2 * (2.43 * x - 2.51));
}

}  // namespace

TEST_F(MaterialDraw, ColourPassesTurnTheTextureIntoLinearLight) {
  const uint8_t texel[4] = {128, 64, 255, 200};
  const double pi = 3.14159265358979323846;
  // Lit by ambient alone: no sun colour, so the cascades do not matter.
  ubo.lightCl  = Vantor::Vec3(0, 0, 0);
  ubo.lightAmb = Vantor::Vec3(0.1f, 0.2f, 0.3f);
  ubo.exposure = 0.5f;
  const double night[3] = {0.3 * 0.36, 0.26 * 0.36, 1.0 * 0.36};
  // The quad's normal points down (y -1): the night term takes a half.
  const double nightW = (-1 * 0.25 + 0.75) / pi;
  const double amb[3] = {0.1, 0.2, 0.3};

  struct Row {
    const char* what;
    const char* frag;
    std::array<double, 4> (*want)(const uint8_t*, const double*, const double*, double);
  };
  const Row rows[] = {
      {"emissive", "main_obj_e_slot.frag.sprv",
       [](const uint8_t* c, const double*, const double*, double) {
         std::array<double, 4> w{};
         for (int i = 0; i < 3; ++i) w[i] = acesInv(std::pow(c[i] / 255.0, 2.2)) * 3;
         w[3] = c[3] / 255.0;
         return w;
       }},
      {"forward", "main_obj_f_slot.frag.sprv",
       [](const uint8_t* c, const double* amb, const double* night, double nightW) {
         std::array<double, 4> w{};
         for (int i = 0; i < 3; ++i) {
           const double albedo = acesInv(std::pow(c[i] / 255.0, 2.2) * 0.78 + 0.001) * 5;
           w[i]                = albedo * 2 * (amb[i] + night[i] * nightW) * 0.5;
         }
         w[3] = c[3] / 255.0;
         return w;
       }},
      // Five times the albedo tints 40 % of the scene behind; the other 60 % shows through as it is.
      {"ghost", "main_obj_x_slot.frag.sprv",
       [](const uint8_t* c, const double*, const double*, double) {
         const double back[3] = {1.0, 0.2, 0.0};
         std::array<double, 4> w{};
         for (int i = 0; i < 3; ++i) {
           const double albedo = acesInv(std::pow(c[i] / 255.0, 2.2) * 0.78 + 0.001) * 5;
           w[i]                = back[i] * albedo * 5 * 0.4 + back[i] * 0.6;
         }
         w[3] = c[3] / 255.0;
         return w;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<float> out;
    draw(std::string(r.frag).find("_f_") != std::string::npos ? "main_obj_f_slot.vert.sprv" : "main_obj_slot.vert.sprv",
         r.frag, quadGeometry({0, -1, 0}), BucketRec{}, solid(texel[0], texel[1], texel[2], texel[3]), Target{},
         out);
    const auto w = r.want(texel, amb, night, nightW);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], w[i], 2e-3 * std::max(1.0, std::abs(w[i]))) << "channel " << i;
  }
}

TEST_F(MaterialDraw, ParticlesAreQuadsOrTrianglesOnTheBillboardAxes) {
  ubo.pfxLeft  = Vantor::Vec3(1, 0, 0);
  ubo.pfxTop   = Vantor::Vec3(0, 1, 0);
  ubo.pfxDepth = Vantor::Vec3(0, 0, 1);
  // Pixel centres of an 8 x 8 target in clip space.
  const float centres[8] = {-0.875f, -0.625f, -0.375f, -0.125f, 0.125f, 0.375f, 0.625f, 0.875f};
  struct Row {
    const char* what;
    uint32_t bits0;
    size_t covered;
  };
  // Size 1.2: the quad spans +-0.6 (4 x 4 pixels); the triangle (-0.4, 1.8), (1.8, -0.4), (-0.4, -0.4).
  size_t triangle = 0;
  for (float x : centres)
    for (float y : centres) triangle += x >= -0.4f && y >= -0.4f && x + y <= 1.4f;
  const Row rows[] = {{"quad", 0x2u, 16}, {"triangle", 0x0u, triangle}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // position, colour, size, bits0, direction, second colour
    Geometry g;
    g.ibo = quadGeometry({0, 0, -1}).ibo;
    std::vector<float> p(12, 0);
    p[2]              = 0.5f;
    const uint32_t white = 0xFFFFFFFFu;
    std::memcpy(&p[3], &white, 4);
    p[4] = 1.2f, p[5] = 1.2f, p[6] = 0;
    std::memcpy(&p[7], &r.bits0, 4);
    g.heap.assign(12, 0);
    std::memcpy(g.heap.data(), p.data(), 48);
    g.vbo = std::vector<uint8_t>(36, 0);
    const Out o = draw("main_pfx.vert.sprv", "main_pfx_g.frag.sprv", g, BucketRec{}, solid(255, 255, 255, 255));
    size_t n = 0;
    for (size_t px = 0; px < 64; ++px) n += o.diffuse[px * 4] == 255;
    EXPECT_EQ(n, r.covered);
  }
}

namespace {

// The sum of Gerstner waves as the water programs make it, in double precision: the normal at a
// point of the surface.
std::array<double, 3> gerstnerNormal(double px, double pz, double minLength, int iterations, double amplitude,
                                     uint32_t tick) {
  double wsum = 0, w = 1;
  for (int i = 0; i < iterations; ++i) {
    wsum += w;
    w *= 0.8;
  }
  double freq = 0.003, speed = 2, angle = 0, weight = 1;
  const double t = double(tick) * 0.001;
  double tg[3] = {1, 0, 0}, bn[3] = {0, 0, 1};
  for (int i = 0; i < iterations; ++i) {
    if (freq * minLength <= 2.0) {
      const double dx = std::cos(angle), dz = std::sin(angle);
      const double x = (dx * px + dz * pz) * freq + t * speed;
      const double a = weight * amplitude / wsum;
      const double sn = std::sin(x), cs = std::cos(x);
      tg[0] += freq * -dx * dx * a * sn;
      tg[1] += freq * dx * a * cs;
      tg[2] += freq * -dx * dz * a * sn;
      bn[0] += freq * -dx * dz * a * sn;
      bn[1] += freq * dz * a * cs;
      bn[2] += freq * -dz * dz * a * sn;
      px += a * cs * weight * dx * 0.48;
      pz += a * cs * weight * dz * 0.48;
    }
    angle += 12;
    weight *= 0.8;
    freq *= 1.18;
    speed *= 1.07;
  }
  // cross(binormal, tangent)
  std::array<double, 3> n = {bn[1] * tg[2] - bn[2] * tg[1], bn[2] * tg[0] - bn[0] * tg[2],
                             bn[0] * tg[1] - bn[1] * tg[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& c : n) c /= l;
  return n;
}

}  // namespace

TEST_F(MaterialDraw, WaterNormalsSumThirtyTwoGerstnerWavesPerFragment) {
  // A water quad 80 units wide over the 8 x 8 target: 10 units a pixel, so the waves up to the
  // 26th are fine enough to count and the iteration count shows.
  const float scale  = 40;
  ubo.viewProject    = Vantor::Matrix4x4(1 / scale, 0, 0, 0, 0, 1 / scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  ubo.viewProjectInv = Vantor::Matrix4x4(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  ubo.tickCount32    = 12345;
  ubo.camPos         = Vantor::Vec3(0, 0, -100);
  Meshlet m;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    m.vbo[i] = Vert{{corners[i][0] * scale, corners[i][1] * scale, 0.5f}, {0, 1, 0}, {0.5f, 0.5f}, 0xFFFFFFFFu};
  m.triangle(0, 0, 1, 2);
  m.triangle(1, 0, 2, 3);
  m.counts(2, 4);
  BucketRec bucket;
  bucket.flags            = 0x8;  // water
  bucket.waveMaxAmplitude = 400;  // half of it, 200, is the waves' amplitude
  const Out o  = draw("main_obj_f_slot.vert.sprv", "main_obj_w_slot.frag.sprv", m, bucket, solid(255, 255, 255, 255));
  ASSERT_EQ(o.normal.size(), 64u);

  double apart = 0;
  for (uint32_t py = 0; py < 8; ++py)
    for (uint32_t px = 0; px < 8; ++px) {
      SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py);
      const double x                 = ((double(px) + 0.5) / 4 - 1) * scale;
      const std::array<double, 3> n  = gerstnerNormal(x, 0.5, 10, 32, 200, ubo.tickCount32);
      const std::array<double, 3> n10 = gerstnerNormal(x, 0.5, 10, 10, 200, ubo.tickCount32);
      const std::array<float, 3> got = decodeNormal(o.normal[py * 8 + px]);
      // A face seen from its front turns the normal towards the eye.
      const double sign = got[1] * n[1] >= 0 ? 1 : -1;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], sign * n[k], 2e-3) << "component " << k;
      for (int k = 0; k < 3; ++k) apart = std::max(apart, std::abs(n[k] - n10[k]));
    }
  // Ten iterations would give other normals: the comparison above tells the two apart.
  EXPECT_GT(apart, 5e-2);
}

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalized(V3 a) { return a * (1 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)); }

// One particle as the particle programs read it (48 bytes).
struct ParticleRec {
  float pos[3];
  uint32_t color;
  float size[3];
  uint32_t bits0;
  float dir[3];
  uint32_t colorB;
};
static_assert(sizeof(ParticleRec) == 48);

// A 2 x 2 texture whose texels tell the quarter of the texture a fragment sampled: red, green on
// the first row, blue, yellow on the second.
Vantor::Pixmap quarters() {
  Vantor::Pixmap pm(2, 2, Vantor::TextureFormat::RGBA8);
  const uint8_t t[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  std::memcpy(pm.data(), t, sizeof(t));
  return pm;
}
const std::array<int, 3> quarterColour[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 0}}};

// What a pixel of the target should show: nothing, a texel times a brightness, or (near an edge of
// the quad or of a texel) either.
struct PixelWant {
  enum { Empty, Covered, Unsure } kind = Empty;
  std::array<int, 3> rgb{};
};

}  // namespace

// Particles go through the programs as the particle buckets draw them: one instance of six vertices a
// particle, the record of the instance read from the particle array. Each row is checked against the
// particle's corners worked out here from the billboard axes, its bits and its direction: the pixels
// it covers, the quarter of the texture each shows, the colour along a trail and the depth bias.
TEST_F(MaterialDraw, ParticleQuadsTrailsAndOrientationsLandWhereTheirAxesPutThem) {
  constexpr uint32_t N = 16;
  struct Row {
    const char* what;
    uint32_t bits0;
    V3 pos, size, dir;
    V3 left = {1, 0, 0}, top = {0, 1, 0};
    uint32_t colorB = 0xFFFFFFFFu;
  };
  const uint32_t quadBit = 0x2, zBias = 0x1, yaw = 0x4, trail = 0x8, velocity = 1u << 4, velocity3d = 2u << 4;
  const Row rows[] = {
      {"camera-facing quad", quadBit, {0.1, -0.2, 0.5}, {1.0, 0.5, 0.3}, {}},
      {"depth bias", quadBit | zBias, {0.1, -0.2, 0.5}, {1.0, 0.5, 0.3}, {}},
      {"turned axes", quadBit, {0, 0, 0.5}, {1.0, 0.5, 0}, {}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}},
      {"yaw flattens left and turns top down", quadBit | yaw, {0, 0, 0.5}, {1.0, 0.5, 0}, {}, {0.6, 0.8, 0},
       {-0.8, 0.6, 0}},
      {"velocity along x", quadBit | velocity, {0, 0, 0.5}, {0.8, 0.4, 0}, {1, 0, 0}},
      {"velocity away from the eye shrinks", quadBit | velocity, {0, 0, 0.5}, {2, 2, 0}, {0, 0.6, 0.8}},
      {"velocity diagonal", quadBit | velocity, {0, 0, 0.5}, {0.8, 0.4, 0}, {1, -1, 0}},
      {"velocity in 3D, down", quadBit | velocity3d, {0, 0, 0.5}, {1.0, 0.5, 0}, {0, -2, 0}},
      {"velocity in 3D, diagonal", quadBit | velocity3d, {0, 0, 0.5}, {1.0, 0.5, 0}, {1, 1, 0}},
      {"trail fading to black", trail, {-0.2, -0.6, 0.5}, {0.5, 0, 1}, {0, 1.2, 0}, {}, {}, 0xFF000000u},
      {"trail over the upper half of the texture", trail, {-0.7, 0.3, 0.5}, {0.6, 0.5, 1}, {1.2, 0.2, 0}},
      {"trail over the lower half of the texture", trail, {-0.7, 0.3, 0.5}, {0.6, 0, 0.5}, {1.2, 0.2, 0}},
  };
  const V3 depthAxis = {0, 0, 1};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ubo.pfxLeft  = Vantor::Vec3(float(r.left.x), float(r.left.y), float(r.left.z));
    ubo.pfxTop   = Vantor::Vec3(float(r.top.x), float(r.top.y), float(r.top.z));
    ubo.pfxDepth = Vantor::Vec3(0, 0, 1);
    // The view turns nothing: a direction in view space is the direction itself.
    ubo.view = Vantor::Matrix4x4::mkIdentity();

    // Instance 0 is a decoy far off the target; instance 1 is the particle of the row.
    ParticleRec recs[2] = {};
    recs[0].pos[0] = 10, recs[0].size[0] = recs[0].size[1] = 1, recs[0].bits0 = quadBit, recs[0].color = ~0u;
    ParticleRec& p = recs[1];
    const float pos[3] = {float(r.pos.x), float(r.pos.y), float(r.pos.z)};
    const float size[3] = {float(r.size.x), float(r.size.y), float(r.size.z)};
    const float dir[3] = {float(r.dir.x), float(r.dir.y), float(r.dir.z)};
    std::memcpy(p.pos, pos, sizeof(pos));
    std::memcpy(p.size, size, sizeof(size));
    std::memcpy(p.dir, dir, sizeof(dir));
    p.color  = 0xFFFFFFFFu;
    p.colorB = r.colorB;
    p.bits0  = r.bits0;
    Geometry g;
    g.heap.resize(sizeof(recs) / 4);
    std::memcpy(g.heap.data(), recs, sizeof(recs));
    g.vbo       = std::vector<uint8_t>(36, 0);
    g.ibo       = std::vector<uint32_t>(64, 0);
    g.vertices  = 6;
    g.instances = 2;
    Target t;
    t.w = t.h = N;
    t.depth   = true;
    const Out o = draw("main_pfx.vert.sprv", "main_pfx_g.frag.sprv", g, BucketRec{}, quarters(), t);
    ASSERT_EQ(o.diffuse.size(), size_t(N) * N * 4);

    // The quad's two axes and its start: a corner offset (ox, oy) in -0.5..0.5 lands at
    // origin + ax * ox + ay * oy.
    V3 ax, ay, origin = r.pos;
    const bool isTrail = (r.bits0 & trail) != 0;
    if (isTrail) {
      ax     = normalized(cross(depthAxis, r.dir)) * r.size.x;
      ay     = r.dir;
      origin = r.pos + r.dir * 0.5;
    } else {
      V3 left = r.left, top = r.top;
      if (r.bits0 & yaw) {
        left = normalized({left.x, 0, left.z});
        top  = {0, -1, 0};
      }
      const uint32_t orient = (r.bits0 >> 4) & 3u;
      if (orient == 2) {
        top  = normalized(r.dir) * -1;
        left = cross(top, depthAxis) * -1;
      } else if (orient == 1) {
        const double a = std::atan2(r.dir.y, -r.dir.x) + M_PI / 2;
        const double c = std::cos(a), s = std::sin(a), sc = 1.5 * (1 - std::abs(r.dir.z));
        const V3 l = left, tp = top;
        left = (l * c - tp * s) * sc;
        top  = (l * s + tp * c) * sc;
      }
      ax = left * r.size.x;
      ay = top * r.size.y;
    }
    const double det = ax.x * ay.y - ax.y * ay.x;
    ASSERT_GT(std::abs(det), 1e-6);
    const double edge = 0.03;
    size_t covered    = 0;
    for (uint32_t py = 0; py < N; ++py)
      for (uint32_t px = 0; px < N; ++px) {
        SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py);
        const double cx = (px + 0.5) * 2 / N - 1, cy = (py + 0.5) * 2 / N - 1;
        const double dx = cx - origin.x, dy = cy - origin.y;
        const double ox = (dx * ay.y - dy * ay.x) / det, oy = (ax.x * dy - ax.y * dx) / det;
        PixelWant want;
        const double u = ox + 0.5, tAlong = oy + 0.5;
        const double v = isTrail ? 1 - (r.size.y + tAlong * (r.size.z - r.size.y)) : oy + 0.5;
        if (std::abs(ox) < 0.5 - edge && std::abs(oy) < 0.5 - edge) {
          want.kind = std::abs(u - 0.5) < edge || std::abs(v - 0.5) < edge ? PixelWant::Unsure : PixelWant::Covered;
          const auto texel = quarterColour[v < 0.5 ? 0 : 1][u < 0.5 ? 0 : 1];
          // Along a trail the colour runs from the particle's to the second one.
          const double bright = isTrail && r.colorB == 0xFF000000u ? 1 - tAlong : 1;
          for (int k = 0; k < 3; ++k) want.rgb[k] = int(std::lround(texel[k] * bright));
        } else if (std::abs(ox) < 0.5 + edge && std::abs(oy) < 0.5 + edge) {
          want.kind = PixelWant::Unsure;
        }
        const uint8_t* got = &o.diffuse[(size_t(py) * N + px) * 4];
        const float depth  = o.depth[size_t(py) * N + px];
        if (want.kind == PixelWant::Empty) {
          EXPECT_EQ(depth, 1.f);
        } else if (want.kind == PixelWant::Covered) {
          ++covered;
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(got[k]), want.rgb[k], 4) << "channel " << k;
          const double z = (r.bits0 & zBias) != 0 && !isTrail ? r.pos.z - r.size.z : r.pos.z;
          EXPECT_NEAR(depth, z, 1e-5);
        }
      }
    EXPECT_GT(covered, 4u) << "the particle covers a few whole pixels";
  }
}

namespace {

// The offset of the Gerstner wave sum at a point of the surface, as the water programs make it.
V3 gerstnerOffset(double px, double pz, double minLength, int iterations, double amplitude, uint32_t tick) {
  double wsum = 0, w = 1;
  for (int i = 0; i < iterations; ++i) {
    wsum += w;
    w *= 0.8;
  }
  double freq = 0.003, speed = 2, angle = 0, weight = 1;
  const double t = double(tick) * 0.001;
  V3 off;
  for (int i = 0; i < iterations; ++i) {
    if (freq * minLength <= 2.0) {
      const double dx = std::cos(angle), dz = std::sin(angle);
      const double x = (dx * px + dz * pz) * freq + t * speed;
      const double a = weight * amplitude / wsum;
      off = off + V3{dx * a * std::cos(x), a * std::sin(x), dz * a * std::cos(x)};
      px += a * std::cos(x) * weight * dx * 0.48;
      pz += a * std::cos(x) * weight * dz * 0.48;
    }
    angle += 12;
    weight *= 0.8;
    freq *= 1.18;
    speed *= 1.07;
  }
  return off;
}

}  // namespace

// Landscape water through the tessellation stages: seen from above, the height of the surface is the
// depth, so the depth read back at each pixel is the height of the wave there. The split points ride
// on ten waves of the bucket's amplitude (half its maximum, at least 10); without a maximum the
// surface stays flat.
TEST_F(MaterialDraw, TessellatedLandscapeWaterRidesTenWavesOfTheBucketsAmplitude) {
  // World x and z to the screen over +-1000 units, height y to depth 0.5 + y / 1000.
  const double S = 1000, H = 1000;
  ubo.viewProject = Vantor::Matrix4x4(float(1 / S), 0, 0, 0,  //
                                      0, 0, float(1 / S), 0,  //
                                      0, float(1 / H), 0, 0.5f, //
                                      0, 0, 0, 1);
  ubo.viewProjectInv = Vantor::Matrix4x4::mkIdentity();
  ubo.tickCount32    = 4321;
  ubo.camPos         = Vantor::Vec3(0, 5000, 0);
  // Larger than the view, so the waves' sideways push never uncovers a pixel.
  Meshlet m;
  const float corners[4][2] = {{-2000, -2000}, {2000, -2000}, {2000, 2000}, {-2000, 2000}};
  for (int i = 0; i < 4; ++i)
    m.vbo[i] = Vert{{corners[i][0], 0, corners[i][1]}, {0, 1, 0}, {0.5f, 0.5f}, 0xFFFFFFFFu};
  m.triangle(0, 0, 1, 2);
  m.triangle(1, 0, 2, 3);
  m.counts(2, 4);

  struct Row {
    float waveMaxAmplitude;
    double amplitude;  // 0: flat
  };
  const Row rows[] = {{0, 0}, {400, 200}, {8, 10}};
  constexpr uint32_t N = 16;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "bucket maximum " << r.waveMaxAmplitude);
    BucketRec bucket;
    bucket.flags            = 0x8;
    bucket.waveMaxAmplitude = r.waveMaxAmplitude;
    Target t;
    t.w = t.h = N;
    t.depth   = true;
    t.tesc    = "main_lnd_f_slot.tesc.sprv";
    t.tese    = "main_lnd_f_slot.tese.sprv";
    const Out o = draw("main_lnd_f_slot.vert.sprv", "main_lnd_w_slot.frag.sprv", m, bucket,
                       solid(255, 255, 255, 255), t);
    ASSERT_EQ(o.depth.size(), size_t(N) * N);
    double apart = 0;
    for (uint32_t py = 0; py < N; ++py)
      for (uint32_t px = 0; px < N; ++px) {
        SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py);
        const double x = ((px + 0.5) * 2 / N - 1) * S, z = ((py + 0.5) * 2 / N - 1) * S;
        double want = 0.5;
        if (r.amplitude > 0) {
          // The point of the flat surface that the waves push to this pixel.
          double sx = x, sz = z;
          for (int i = 0; i < 50; ++i) {
            const V3 off = gerstnerOffset(sx, sz, 0, 10, r.amplitude, ubo.tickCount32);
            sx           = x - off.x;
            sz           = z - off.z;
          }
          const V3 off = gerstnerOffset(sx, sz, 0, 10, r.amplitude, ubo.tickCount32);
          want         = 0.5 + off.y / H;
          const V3 off32 = gerstnerOffset(sx, sz, 0, 32, r.amplitude, ubo.tickCount32);
          apart          = std::max(apart, std::abs(off32.y - off.y) / H);
        }
        // Between the split points the surface is flat: a few units at most.
        EXPECT_NEAR(o.depth[size_t(py) * N + px], want, r.amplitude > 0 ? 3 / H : 1e-6);
      }
    // The comparison above tells ten waves from thirty-two.
    if (r.amplitude >= 100) EXPECT_GT(apart, 10 / H);
  }
}

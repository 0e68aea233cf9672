#include "scenedrawingfixture.h"

#include "graphics/mesh/packedmesh.h"
#include "graphics/sceneglobals.h"

#include <game_kit/graphics/gbuffer.h>
#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/meshes/raytrace.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Vantor::Vec3;
using Node = PackedMesh::BVHNode;
using game_kit::SyntheticGBuffer;

constexpr uint32_t W = 64, H = 64;

template <class T>
Vantor::Pixmap pixmap(uint32_t w, uint32_t h, Vantor::TextureFormat f, const std::vector<T>& data) {
  Vantor::Pixmap pm(w, h, f);
  std::memcpy(pm.data(), data.data(), data.size() * sizeof(T));
  return pm;
}

// Box node over two children; the cone is four unsigned-normalised bytes (axis xyz, cosine w).
Node box(const Vec3& lmin, const Vec3& lmax, uint32_t left, const Vec3& rmin, const Vec3& rmax, uint32_t right,
         uint32_t cone = 0) {
  Node n;
  n.lmin  = lmin;
  n.lmax  = lmax;
  n.left  = left;
  n.rmin  = rmin;
  n.rmax  = rmax;
  n.right = right;
  n.padd0 = cone;
  return n;
}

Node leaf(const Vec3& a, const Vec3& e1, const Vec3& e2, const Vec3& e3 = Vec3()) {
  Node n;
  n.lmin = a;
  n.lmax = e1;
  n.rmin = e2;
  n.rmax = e3;
  return n;
}

uint32_t coneBits(const Vec3& axis, float cosine) {
  auto b = [](float v) { return uint32_t(std::lround((v * 0.5f + 0.5f) * 255.f)); };
  return b(axis.x) | (b(axis.y) << 8) | (b(axis.z) << 16) | (b(cosine) << 24);
}

// World x and z of a pixel centre under the test camera: the screen spans -10..10 on both.
Vec3 floorPoint(uint32_t x, uint32_t y, float height) {
  const float nx = (float(x) + 0.5f) / float(W) * 2.f - 1.f;
  const float ny = (float(y) + 0.5f) / float(H) * 2.f - 1.f;
  return Vec3(10.f * nx, height, 10.f * ny);
}

// The sun tracer's program over a synthetic G-buffer of a floor at `floorY` (normal up), lit by
// a sun straight above; the hierarchy is given as nodes.
class SwRaytracingGpu : public SceneDrawingGpu {
 protected:
  void TearDown() override {
    if (dev != nullptr) dev->waitIdle();
    sg.reset();
    SceneDrawingGpu::TearDown();
  }

  std::vector<uint8_t> trace(const SyntheticGBuffer& g, const std::vector<Node>& nodes, float floorY) {
    EXPECT_FALSE(shaders->swRaytracing.isEmpty());
    const Vantor::Texture2d diffuse = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
    const Vantor::Texture2d normals = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::R32U, g.normals), false);
    const Vantor::Texture2d d       = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::R32F, g.depth), false);
    Vantor::ZBuffer zbuf            = dev->zbuffer(Vantor::TextureFormat::Depth32F, g.w, g.h);
    fillDepth(zbuf, d);

    sg = std::make_unique<SceneGlobals>();
    sg->setResolution(g.w, g.h);
    // ndc (x, y) -> world (10x, floorY, 10y): every geometry pixel lies on the floor.
    const float inv[16] = {10, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, floorY, 0, 1};
    sg->uboGlobalCpu.viewProjectLwcInv = Vantor::Matrix4x4(inv);
    sg->uboGlobalCpu.sunDir            = Vec3(0, 1, 0);
    sg->commitUbo(0);
    run([&](auto& enc) { sg->prepareGlobals(enc, 0); });

    const Vantor::StorageBuffer bvh = dev->ssbo(nodes.data(), nodes.size() * sizeof(Node));
    Vantor::StorageImage out        = dev->image2d(Vantor::TextureFormat::RGBA8, g.w, g.h);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setPushData(Vec3(0, 0, 0));
      enc.setBinding(0, out, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(2, diffuse, Vantor::Sampler::nearest());
      enc.setBinding(3, normals, Vantor::Sampler::nearest());
      enc.setBinding(4, zbuf, Vantor::Sampler::nearest());
      enc.setBinding(5, bvh);
      enc.setPipeline(shaders->swRaytracing);
      enc.dispatchThreads(g.w, g.h, 1);
    });
    const Vantor::Pixmap pm = dev->readPixels(out);
    const auto* px          = static_cast<const uint8_t*>(pm.data());
    return std::vector<uint8_t>(px, px + size_t(g.w) * g.h * 4);
  }

  static SyntheticGBuffer floorGBuffer() {
    SyntheticGBuffer g(W, H);
    const uint8_t grey[3] = {128, 128, 128};
    g.fill(grey, 0, Vec3(0, 1, 0), 0.5f);
    return g;
  }

  std::unique_ptr<SceneGlobals> sg;
};

// Barycentrics of the upward ray from p against the triangle (a, a + e1, a + e2), as the tracer
// reports them: (u, v, 1 - u - v).
Vec3 bary(const Vec3& p, const Vec3& a, const Vec3& e1, const Vec3& e2) {
  // The ray is vertical: solve in the xz plane.
  const float det = e1.x * e2.z - e1.z * e2.x;
  const float px = p.x - a.x, pz = p.z - a.z;
  const float u = (px * e2.z - pz * e2.x) / det;
  const float v = (e1.x * pz - e1.z * px) / det;
  return Vec3(u, v, 1 - u - v);
}

TEST_F(SwRaytracingGpu, ShadowsFollowTheHierarchyItsFacingAndItsNormalCones) {
  // Three pieces over a floor at y = 0, all 5 cm above it:
  //  - x in -10..0: a quad (two-triangle leaf) facing the ray, which shadows;
  //  - x in 0..5: one triangle wound the other way round, which the one-sided test lets through;
  //  - x in 5..10: a quad under a box node whose normal cone (pointing down) excludes the sun.
  const Vec3 qa(-10, 5, -10), qe1(0, 0, 20), qe2(10, 0, 20), qe3(10, 0, 0);
  const Vec3 ba(0, 5, -10), be1(5, 0, 0), be2(0, 0, 20);
  const Vec3 ca(5, 5, -10), ce1(0, 0, 20), ce2(5, 0, 20), ce3(5, 0, 0);
  for (const bool cone : {true, false}) {
    SCOPED_TRACE(cone ? "cone excludes the sun" : "no cone");
    const std::vector<Node> nodes = {
        box(Vec3(-10, 5, -10), Vec3(0, 5, 10), PackedMesh::BVH_Tri2Node | 1, Vec3(0, 5, -10), Vec3(10, 5, 10),
            PackedMesh::BVH_BoxNode | 2),
        leaf(qa, qe1, qe2, qe3),
        box(Vec3(0, 5, -10), Vec3(5, 5, 10), PackedMesh::BVH_Tri1Node | 3, Vec3(5, 5, -10), Vec3(10, 5, 10),
            PackedMesh::BVH_BoxNode | 4),
        leaf(ba, be1, be2),
        box(Vec3(5, 5, -10), Vec3(10, 5, 10), PackedMesh::BVH_Tri2Node | 5, Vec3(), Vec3(), PackedMesh::BVH_NullNode,
            cone ? coneBits(Vec3(0, -1, 0), 0.5f) : 0),
        leaf(ca, ce1, ce2, ce3),
    };
    SyntheticGBuffer g      = floorGBuffer();
    const uint8_t black[3]  = {0, 0, 0};
    // Row 3 is sky, row 5 faces away from the sun: neither casts a ray.
    for (uint32_t x = 0; x < W; ++x) {
      g.set(x, 3, black, 0, Vec3(0, 1, 0), 1.f);
      g.set(x, 5, black, 0, Vec3(0, -1, 0), 0.5f);
    }
    const std::vector<uint8_t> px = trace(g, nodes, 0.f);

    size_t shadowed = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const uint8_t* p = &px[(size_t(y) * W + x) * 4];
        const Vec3 at    = floorPoint(x, y, 0.0015f);
        const bool quiet = y == 3 || y == 5;
        bool hit         = false;
        Vec3 expect;
        if (!quiet && at.x < 0) {
          hit = true;
          // The first triangle of the quad, else its second (a, a + e2, a + e3).
          expect = bary(at, qa, qe1, qe2);
          if (expect.x < 0 || expect.y < 0 || expect.z < 0) expect = bary(at, qa, qe2, qe3);
        } else if (!quiet && !cone && at.x > 5) {
          hit    = true;
          expect = bary(at, ca, ce1, ce2);
          if (expect.x < 0 || expect.y < 0 || expect.z < 0) expect = bary(at, ca, ce2, ce3);
        }
        if (!hit) {
          ASSERT_EQ(p[0] + p[1] + p[2] + p[3], 0) << x << "," << y;
          continue;
        }
        ++shadowed;
        ASSERT_EQ(p[3], 255) << x << "," << y;
        EXPECT_NEAR(p[0], expect.x * 255.f, 1.5f) << x << "," << y;
        EXPECT_NEAR(p[1], expect.y * 255.f, 1.5f) << x << "," << y;
        EXPECT_NEAR(p[2], expect.z * 255.f, 1.5f) << x << "," << y;
      }
    EXPECT_EQ(shadowed, size_t(cone ? 32 : 48) * (H - 2));
  }
}

TEST_F(SwRaytracingGpu, APackedLandscapeShadowsWhereTheHierarchyOracleHits) {
  // An 8 x 8 grid of quads over x, z in 0..10 at y = 0, above a floor at y = -5; a hand-made
  // one-leaf hierarchy (a two-triangle world) in the second round.
  const skarda::Mesh grid = game_kit::meshes::gridMesh(8, 1, 1.25f);
  const skarda::Mesh pair = game_kit::meshes::worldMesh({{-10, 0, -10}, {-10, 0, 10}, {0, 0, 10}, {0, 0, -10}},
                                                        {{0, 1, 2}, {0, 2, 3}});
  for (const skarda::Mesh* mesh : {&grid, &pair}) {
    const PackedMesh packed(*mesh, PackedMesh::PK_VisualLnd, true);
    ASSERT_FALSE(packed.bvhNodes.empty());
    const std::vector<uint8_t> px = trace(floorGBuffer(), packed.bvhNodes, -5.f);
    size_t hits = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const Vec3 at = floorPoint(x, y, -5.f + 0.0015f);
        game_kit::meshes::Ray ray;
        ray.origin = {at.x, at.y, at.z};
        ray.dir    = {0, 1, 0};
        const bool want = game_kit::meshes::traverseBvh2(packed.bvhNodes, ray).hit;
        const uint8_t* p = &px[(size_t(y) * W + x) * 4];
        ASSERT_EQ(p[3] == 255, want) << x << "," << y;
        if (want) ++hits;
      }
    EXPECT_GT(hits, 0u);
  }
}

}  // namespace

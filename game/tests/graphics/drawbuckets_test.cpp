/*
 * Exercises the table that gives each pair of mesh and material a small id and copies its entries
 * into a GPU buffer. The tests first call alloc to fill the table and then commit inside a
 * recorded encoder, which builds the GPU side if something was added. They judge the result by
 * reading the records back or by looking at the calls logged by the fake device. Buckets refer to
 * meshes by address, so the meshes must stay in place while the table is in use.
 */
#include "scenedrawingfixture.h"

#include "graphics/drawbuckets.h"
#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/staticmesh.h"

#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Sets members of DrawBuckets directly, so that a test can choose the bindless path and reach the
// id limit with a handful of meshes.
struct DrawBucketsAccess {
  static void setBindless(DrawBuckets& b, bool on) { b.bindless = on; }
  static void setLimit(DrawBuckets& b, size_t n) { b.limit = n; }
};

namespace {

// Two calls with the same arguments give equal materials, which the sharing test relies on. The
// texture is held by pointer and must outlive the material.
Material material(Material::AlphaFunc a, const Vantor::Texture2d* tex = nullptr) {
  Material m;
  m.alpha = a;
  m.tex   = tex;
  return m;
}

// A skinned mesh with no geometry: enough for a bucket, which only points at it.
const PackedMesh& emptySkin() {
  // Both objects are static so that the returned reference stays valid after the call, and none
  // comes first because packed is built from it.
  static const skarda::SoftSkinMesh none;
  static const PackedMesh packed(none);
  return packed;
}

// The count comes from the CPU list, so call this after a commit that has covered every bucket in
// it.
std::vector<DrawBuckets::BucketGpu> records(Vantor::Device& dev, const DrawBuckets& b) {
  std::vector<DrawBuckets::BucketGpu> out(b.buckets().size());
  dev.readBytes(b.ssbo(), out.data(), out.size() * sizeof(out[0]));
  return out;
}

}  // namespace

TEST_F(SceneDrawingFake, DrawBucketsShareByMeshAndEqualMaterial) {
  DrawBuckets buckets;
  StaticMesh rock, tree;
  AnimMesh body(emptySkin());
  const Material solid = material(Material::Solid), test = material(Material::AlphaTest);

  // The steps run in order on one table, and an id is the position at which its pair was first
  // added. A repeated pair gets its earlier id and uses up no new one.
  struct Step {
    const char* what;
    std::function<DrawBuckets::Id()> alloc;
    uint16_t id;
  };
  const Step steps[] = {
      {"first pair", [&] { return buckets.alloc(solid, rock); }, 0},
      {"same mesh, equal material", [&] { return buckets.alloc(material(Material::Solid), rock); }, 0},
      {"same mesh, other material", [&] { return buckets.alloc(test, rock); }, 1},
      {"other mesh", [&] { return buckets.alloc(solid, tree); }, 2},
      {"skinned mesh, same material", [&] { return buckets.alloc(solid, body); }, 3},
      {"skinned again", [&] { return buckets.alloc(solid, body); }, 3},
  };
  for (const Step& s : steps) {
    DrawBuckets::Id id = s.alloc();
    ASSERT_FALSE(id.isEmpty()) << s.what;
    EXPECT_EQ(id.toInt(), s.id) << s.what;
  }
  ASSERT_EQ(buckets.buckets().size(), 4u);
  EXPECT_EQ(buckets.buckets()[3].animMesh, &body);
  EXPECT_EQ(buckets.buckets()[3].staticMesh, nullptr);
}

TEST_F(SceneDrawingFake, DrawBucketsCommitRecordsOnlyWhenChanged) {
  DrawBuckets buckets;
  StaticMesh rock, morphing;
  rock.bbox.assign(std::make_pair(Vantor::Vec3(-1, -2, -3), Vantor::Vec3(4, 1, 2)));
  // The morph mesh points at this list, so it is declared in the test body to outlive the commits.
  // One default entry is enough to make the bucket a morph bucket.
  const std::vector<StaticMesh::Morph> anims(1);
  morphing.morph.anim = &anims;
  AnimMesh body(emptySkin());
  body.bbox.assign(std::make_pair(Vantor::Vec3(0, 0, 0), Vantor::Vec3(0, 3, 4)));

  Material water = material(Material::Water);
  // The negative period checks that the sign survives the copy into the GPU record.
  water.texAniMapDirPeriod = Vantor::Point(-1000, 250);
  water.waveMaxAmplitude   = 7;
  water.alphaWeight        = 0.5f;
  water.envMapping         = 0.25f;
  (void)buckets.alloc(material(Material::Solid), rock);
  (void)buckets.alloc(water, rock);
  (void)buckets.alloc(material(Material::AlphaTest), morphing);
  (void)buckets.alloc(material(Material::Solid), body);

  bool changed = false;
  record([&](auto& enc) { changed = buckets.commit(enc, 0); });
  EXPECT_TRUE(changed);
  const auto gpu = records(fake, buckets);
  struct Expect {
    uint32_t flags;
    float radius;
  };
  // Radius: per axis the coordinate of larger magnitude, (4, -2, -3) and (0, 3, 4).
  const Expect expect[] = {{DrawBuckets::BK_SOLID, std::sqrt(29.f)},
                           {DrawBuckets::BK_WATER, std::sqrt(29.f)},
                           {DrawBuckets::BK_MORPH, 0},
                           {DrawBuckets::BK_SKIN | DrawBuckets::BK_SOLID, 5}};
  // The first two share the rock mesh, with 16 + 4 + 9 = 29 under the root, and the skinned one
  // has 9 + 16 = 25. The morph mesh was given no box, so its radius is 0.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(gpu[i].flags, expect[i].flags) << i;
    EXPECT_FLOAT_EQ(gpu[i].bboxRadius, expect[i].radius) << i;
  }
  EXPECT_EQ(gpu[0].bbox[0][2], -3.f);
  EXPECT_EQ(gpu[0].bbox[1][0], 4.f);
  EXPECT_EQ(gpu[1].texAniMapDirPeriod[0], -1000);
  EXPECT_EQ(gpu[1].texAniMapDirPeriod[1], 250);
  EXPECT_EQ(gpu[1].waveMaxAmplitude, 7.f);
  EXPECT_EQ(gpu[1].alphaWeight, 0.5f);
  EXPECT_EQ(gpu[1].envMapping, 0.25f);

  // Nothing new: nothing made.
  api.log.clear();
  record([&](auto& enc) { changed = buckets.commit(enc, 1); });
  EXPECT_FALSE(changed);
  EXPECT_EQ(made("createBuffer"), 0u);
  // A lookup that finds its bucket changes nothing either.
  (void)buckets.alloc(material(Material::Solid), rock);
  record([&](auto& enc) { changed = buckets.commit(enc, 1); });
  EXPECT_FALSE(changed);
  // Without bindless drawing no descriptor array is made.
  EXPECT_EQ(made("createDescriptors"), 0u);
}

TEST_F(SceneDrawingFake, DrawBucketsPadTheBindlessTexturesToWholePages) {
  struct Case {
    size_t buckets;
    size_t textures;
  };
  const Case cases[] = {{1, 1024}, {1024, 1024}, {1025, 2048}};
  for (const Case& c : cases) {
    DrawBuckets buckets;
    // The switch must be set before commit, where the descriptor arrays are made.
    DrawBucketsAccess::setBindless(buckets, true);
    // The vector gets its full size at once, so the addresses held by the buckets do not move.
    // Distinct meshes also keep the equal materials from sharing a bucket.
    std::vector<StaticMesh> meshes(c.buckets);
    AnimMesh body(emptySkin());
    for (auto& m : meshes) (void)buckets.alloc(material(Material::Solid), m);
    (void)buckets.alloc(material(Material::AlphaTest), body);
    record([&](auto& enc) { buckets.commit(enc, 0); });
    const auto made = api.log.with("createDescriptors");
    ASSERT_EQ(made.size(), 5u) << c.buckets;
    // The skinned mesh adds one bucket to those of the static meshes.
    const size_t n = c.buckets + 1;
    // Rounds up to a multiple of 1024: 2 buckets need 1024 textures, while 1025 and 1026 need
    // 2048.
    const size_t pages = (n + 1023) / 1024 * 1024;
    EXPECT_NE(made[0].find("textures=" + std::to_string(pages)), std::string::npos) << made[0];
    // The first array holds the textures, and the four after it hold buffers with one entry per
    // bucket, without padding.
    for (size_t i = 1; i < 5; ++i)
      EXPECT_NE(made[i].find("buffers=" + std::to_string(n)), std::string::npos) << made[i];
    // The skinned bucket has no morph buffers: the last entries of the two morph arrays are null.
    EXPECT_EQ(api.lastDescriptors.size(), n);
    EXPECT_EQ(api.lastDescriptors.back(), nullptr);
    EXPECT_FALSE(buckets.desc.tex.isEmpty());
    (void)c.textures;
  }
}

TEST_F(SceneDrawingFake, DrawBucketsRefuseBucketsPastTheIdRange) {
  game_kit::LogCapture log;
  DrawBuckets buckets;
  DrawBucketsAccess::setLimit(buckets, 3);
  std::vector<StaticMesh> meshes(4);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(buckets.alloc(material(Material::Solid), meshes[i]).isEmpty());
  EXPECT_TRUE(log.lines().empty());
  // The existing ones are still found; only a new pair is refused, with one error line.
  EXPECT_EQ(buckets.alloc(material(Material::Solid), meshes[1]).toInt(), 1);
  EXPECT_TRUE(buckets.alloc(material(Material::Solid), meshes[3]).isEmpty());
  // The refused pair must leave the table as it was, without a half-made entry.
  EXPECT_EQ(buckets.buckets().size(), 3u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].mode, Vantor::Log::Error);
}

#include "meshdevicefake.h"

#include "graphics/mesh/attachbinder.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/meshfixtures.h>

#include <skarda/model.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda/morph_mesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using game_kit::meshes::SubMeshSpec;
using Mode = Vantor::Log::Mode;

// A skeleton of named nodes, each with its parent (-1 for a root) and a translation of its own.
skarda::ModelHierarchy named(const std::vector<std::pair<std::string, int16_t>>& nodes) {
  skarda::ModelHierarchy h;
  for (size_t i = 0; i < nodes.size(); ++i) {
    skarda::ModelHierarchyNode n;
    n.name         = nodes[i].first;
    n.parent_index = nodes[i].second;
    for (size_t c = 0; c < 4; ++c) n.transform[c][c] = 1;
    n.transform[3][0] = float(i);
    h.nodes.push_back(n);
  }
  return h;
}

const std::vector<std::pair<std::string, int16_t>> kHuman = {
    {"BIP01", -1}, {"BIP01 HEAD", 0}, {"ZS_POS0", 0}, {"ZS_POSX", 0}, {"XZS_POS", 0}};

std::unique_ptr<Skeleton> skeletonOf(const skarda::ModelHierarchy& h) {
  return std::make_unique<Skeleton>(h, nullptr, "HUM.MDS");
}

// A rigid mesh of one triangle per sub-mesh, each with the texture given.
skarda::MultiResolutionMesh rigid(const std::vector<std::string>& textures) {
  std::vector<SubMeshSpec> subs;
  for (size_t i = 0; i < textures.size(); ++i) subs.push_back({{0, 1, 2}, {{0, 1, 2}}, "M" + std::to_string(i)});
  auto mrm = game_kit::meshes::objectMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, subs);
  for (size_t i = 0; i < textures.size(); ++i) mrm.sub_meshes[i].mat.texture = textures[i];
  return mrm;
}

// A skin of one triangle whose three positions have the given number of weight entries.
skarda::SoftSkinMesh skin(size_t weighted) {
  std::vector<std::vector<skarda::SoftSkinWeightEntry>> w(weighted, {{1.f, {0, 0, 0}, 0}});
  return game_kit::meshes::skinMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, {{0, 1, 2}}, "SKIN"}}, w);
}

size_t attachNamed(const ProtoMesh& m, const std::string& name) {
  for (size_t i = 0; i < m.attach.size(); ++i)
    if (m.attach[i].name == name) return i;
  return ProtoMesh::none;
}

// Without DEFAULT.TGA a missing texture stays missing, so that sub-mesh has nothing to draw with.
class ProtoMeshModel : public MeshDeviceFake {
 protected:
  void SetUp() override {
    MeshDeviceFake::SetUp();
    start(false, false);
  }
};

TEST_F(ProtoMeshModel, NodesPositionsAndDrawableSubMeshesOfAModelMesh) {
  skarda::ModelMesh mm;
  mm.attachments["BIP01 HEAD"] = rigid({"PLAIN.TGA", "OPAQUE.TGA", "FOO.TGA"});
  mm.attachments["NOWHERE"]    = rigid({"PLAIN.TGA"});
  game_kit::LogCapture log;
  const ProtoMesh m(mm, skeletonOf(named(kHuman)), "HUM_BODY_NAKED0.ASC");

  EXPECT_EQ(m.scheme, "HUM");
  EXPECT_EQ(m.fname, "HUM_BODY_NAKED0.ASC");
  ASSERT_EQ(m.nodes.size(), 5u);
  const size_t head = attachNamed(m, "BIP01 HEAD");
  const size_t away = attachNamed(m, "NOWHERE");
  ASSERT_NE(head, ProtoMesh::none);
  ASSERT_NE(away, ProtoMesh::none);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(m.nodes[i].parentId, i == 0 ? ProtoMesh::none : 0u) << i;
    EXPECT_EQ(m.nodes[i].hasChild, i == 0) << i;
    EXPECT_EQ(m.nodes[i].attachId, i == 1 ? head : ProtoMesh::none) << i;
    EXPECT_EQ(m.nodes[i].transform.at(3, 0), float(i)) << i;
  }
  EXPECT_TRUE(m.attach[head].hasNode);
  EXPECT_FALSE(m.attach[away].hasNode);
  // Each attachment collides with its own shape.
  EXPECT_NE(m.attach[head].shape, nullptr);
  EXPECT_NE(m.attach[away].shape, nullptr);

  // The two textured sub-meshes of the head, in that node's range; the untextured one is named.
  ASSERT_EQ(m.submeshId.size(), 2u);
  EXPECT_EQ(m.nodes[1].submeshIdB, 0u);
  EXPECT_EQ(m.nodes[1].submeshIdE, 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(m.submeshId[i].id, head);
    EXPECT_EQ(m.submeshId[i].subId, i);
  }
  EXPECT_TRUE(log.has(Mode::Error, "no texture: FOO.TGA"));

  ASSERT_EQ(m.pos.size(), 2u);
  EXPECT_EQ(m.pos[0].name, "ZS_POS0");
  EXPECT_EQ(m.pos[0].node, 2u);
  EXPECT_EQ(m.pos[0].transform.at(3, 0), 2.f);
  EXPECT_EQ(m.pos[1].name, "ZS_POSX");

  EXPECT_EQ(m.findNode("BIP01 HEAD"), 1u);
  EXPECT_EQ(m.findNode("NOPE", 7), 7u);
  EXPECT_EQ(m.bbox(), m.skeleton->bbox);

  // Each drawable sub-mesh at the bone of its attachment's name, or none on another skeleton.
  EXPECT_EQ(AttachBinder(*m.skeleton, m).bind, (std::vector<size_t>{1, 1}));
  const auto other = skeletonOf(named({{"ROOT", -1}}));
  EXPECT_EQ(AttachBinder(*other, m).bind, (std::vector<size_t>{Skeleton::none, Skeleton::none}));
  EXPECT_TRUE(AttachBinder().bind.empty());
}

TEST_F(ProtoMeshModel, SkinsWithTooFewWeightsAreNamedOnlyForAModelMesh) {
  struct Case {
    const char* label;
    bool modelForm;
    size_t weighted;
    bool warned;
  };
  const Case cases[] = {
      {"model mesh, short", false, 2, true},
      {"model mesh, full", false, 3, false},
      {"model, short", true, 2, false},
  };
  const std::string line = "Vertex stream for skin-mesh \"BODY.MDM\" is too small";
  for (const Case& c : cases) {
    game_kit::LogCapture log;
    skarda::Model model;
    model.hierarchy = named(kHuman);
    model.mesh.meshes.push_back(skin(c.weighted));
    model.mesh.meshes.push_back(skin(3));
    const ProtoMesh m = c.modelForm ? ProtoMesh(model, skeletonOf(model.hierarchy), "BODY.MDM")
                                    : ProtoMesh(model.mesh, skeletonOf(model.hierarchy), "BODY.MDM");
    EXPECT_EQ(log.has(Mode::Error, line), c.warned) << c.label;
    // Still packed, in order.
    ASSERT_EQ(m.skined.size(), 2u) << c.label;
    EXPECT_EQ(m.skinedNodesCount(), m.skined[0].sub.size() + m.skined[1].sub.size()) << c.label;
    EXPECT_EQ(m.nodes.size(), 5u) << c.label;
  }

  // A model mesh without skeleton: no nodes, so its attachment is not placed anywhere.
  skarda::ModelMesh mm;
  mm.attachments["BIP01"] = rigid({"PLAIN.TGA"});
  const ProtoMesh loose(mm, nullptr, "ARMOR.MDM");
  EXPECT_TRUE(loose.nodes.empty());
  EXPECT_TRUE(loose.submeshId.empty());
  EXPECT_EQ(loose.findNode("BIP01", 3), 3u);
  EXPECT_EQ(loose.scheme, "ARMOR");

  // The hierarchy form keeps only nodes and positions.
  const auto h = named(kHuman);
  const ProtoMesh bones(h, skeletonOf(h), "HUMANS.MDS");
  EXPECT_EQ(bones.nodes.size(), 5u);
  EXPECT_TRUE(bones.attach.empty());
  EXPECT_EQ(bones.pos.size(), 2u);
  EXPECT_EQ(bones.scheme, "HUMANS");
}

TEST_F(ProtoMeshModel, PackedAndDecalFormsHaveOneNode) {
  PackedMesh p(rigid({"PLAIN.TGA", "OPAQUE.TGA"}), PackedMesh::PK_Visual);
  const auto box = p.bbox();
  const ProtoMesh m(std::move(p), "ITFO_APPLE");
  EXPECT_EQ(m.scheme, "ITFO");
  ASSERT_EQ(m.nodes.size(), 1u);
  EXPECT_EQ(m.nodes[0].attachId, 0u);
  EXPECT_EQ(m.nodes[0].parentId, ProtoMesh::none);
  EXPECT_TRUE(m.nodes[0].transform == Vantor::Matrix4x4::mkIdentity());
  EXPECT_EQ(m.nodes[0].submeshIdB, 0u);
  EXPECT_EQ(m.nodes[0].submeshIdE, 2u);
  EXPECT_EQ(m.submeshId.size(), 2u);
  EXPECT_EQ(m.bboxMesh[0], box.first);
  EXPECT_EQ(m.bboxMesh[1], box.second);
  EXPECT_EQ(m.bbox(), m.bboxMesh);
  EXPECT_EQ(m.findNode("BIP01", 4), 4u);
  EXPECT_TRUE(m.morph.empty());
  EXPECT_EQ(m.attach[0].morph.anim, nullptr);

  // The decal quad has no name, no shape and no box; without a texture it draws nothing and
  // names nothing.
  for (const bool textured : {true, false}) {
    game_kit::LogCapture log;
    Material mat;
    if (textured) mat.tex = Resources::loadTexture("PLAIN.TGA", false);
    const ProtoMesh d(mat, std::vector<Resources::Vertex>(8), {0, 1, 2, 2, 1, 3});
    EXPECT_TRUE(d.fname.empty());
    EXPECT_TRUE(d.scheme.empty());
    EXPECT_EQ(d.attach[0].shape, nullptr);
    EXPECT_EQ(d.bboxMesh[0], Vantor::Vec3());
    EXPECT_EQ(d.bboxMesh[1], Vantor::Vec3());
    EXPECT_EQ(d.nodes.size(), 1u);
    EXPECT_EQ(d.submeshId.size(), textured ? 1u : 0u);
    EXPECT_TRUE(log.lines().empty()) << textured;
  }
}

skarda::MorphAnimation anim(std::vector<uint32_t> vertices, uint32_t frames, float base) {
  skarda::MorphAnimation a;
  a.name        = "ANI" + std::to_string(int(base));
  a.frame_count = frames;
  a.duration    = 1000;
  a.vertices    = std::move(vertices);
  for (uint32_t f = 0; f < frames; ++f)
    for (size_t i = 0; i < a.vertices.size(); ++i) a.samples.push_back({base + float(f), float(i), 7});
  return a;
}

// The morph buffers of a prototype over a packed mesh whose vertices come from the source vertices
// given, read back from the device.
struct MorphBuffers {
  std::vector<int32_t> index;
  std::vector<Vantor::Vec4> samples;
};

class ProtoMeshMorph : public MeshDeviceFake {
 protected:
  void SetUp() override {
    MeshDeviceFake::SetUp();
    start();
  }
  std::unique_ptr<ProtoMesh> make(const std::vector<uint32_t>& verticesId,
                                  const std::vector<skarda::MorphAnimation>& anims) {
    PackedMesh p(rigid({"PLAIN.TGA"}), PackedMesh::PK_Visual);
    p.verticesId = verticesId;
    return std::make_unique<ProtoMesh>(std::move(p), anims, "HEAD.MMB");
  }
  MorphBuffers read(const ProtoMesh& m) {
    return {as<int32_t>(bytes(m.morphIndex)), as<Vantor::Vec4>(bytes(m.morphSamples))};
  }
};

TEST_F(ProtoMeshMorph, OneIndexBlockPerAnimationAndTheSamplesInOrder) {
  std::vector<uint32_t> ids(10);
  for (uint32_t i = 0; i < 10; ++i) ids[i] = 100 + i;
  // The first moves source vertices 102, 105 and 107 over 4 frames, the second 100 to 104 over 2.
  const auto m = make(ids, {anim({102, 105, 107}, 4, 10), anim({100, 101, 102, 103, 104}, 2, 20)});
  // The mesh collides, so the packed mesh (vertex ids and all) went to its shape: the blocks must
  // have been laid out from the ids before that.
  EXPECT_NE(m->attach[0].shape, nullptr);
  ASSERT_EQ(m->morph.size(), 2u);
  EXPECT_EQ(m->morph[0].index, 0u);
  EXPECT_EQ(m->morph[1].index, 12u);
  EXPECT_EQ(m->morph[0].samplesPerFrame, 3u);
  EXPECT_EQ(m->morph[1].samplesPerFrame, 5u);
  EXPECT_EQ(m->morphIndex.byteSize(), 96u);
  EXPECT_EQ(m->morphSamples.byteSize(), 352u);

  const MorphBuffers b = read(*m);
  const std::vector<int32_t> first  = {-1, -1, 0, -1, -1, 1, -1, 2, -1, -1, -1, -1};
  const std::vector<int32_t> second = {12, 13, 14, 15, 16, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(std::vector<int32_t>(b.index.begin(), b.index.begin() + 12), first);
  EXPECT_EQ(std::vector<int32_t>(b.index.begin() + 12, b.index.end()), second);
  // Frame f of vertex v at its index + f * samplesPerFrame, each (x, y, z, 0).
  EXPECT_EQ(b.samples[0], Vantor::Vec4(10, 0, 7, 0));
  EXPECT_EQ(b.samples[1 + 3 * 3], Vantor::Vec4(13, 1, 7, 0));
  EXPECT_EQ(b.samples[12 + 4 + 5], Vantor::Vec4(21, 4, 7, 0));

  const auto& mine = m->attach[0].morph;
  EXPECT_EQ(mine.anim, &m->morph);
  EXPECT_EQ(mine.index, &m->morphIndex);
  EXPECT_EQ(mine.samples, &m->morphSamples);
}

TEST_F(ProtoMeshMorph, BrokenAnimationsMoveNothingAndLeaveTheOthersInPlace) {
  const std::vector<uint32_t> ids = {0, 1, 2, 3, 2};
  // Vertex 2 is listed third, but the record has only two samples per frame; then an animation
  // without frames; then a plain one, whose samples must stay behind the others'.
  skarda::MorphAnimation shortList = anim({0, 1}, 2, 10);
  shortList.vertices               = {0, 1, 2};
  skarda::MorphAnimation noFrames  = anim({1, 3}, 1, 20);
  noFrames.frame_count             = 0;
  const auto m = make(ids, {shortList, noFrames, anim({3, 2}, 1, 30)});
  ASSERT_EQ(m->morph.size(), 3u);
  EXPECT_EQ(m->morph[1].numFrames, 0u);
  EXPECT_EQ(m->morph[1].samplesPerFrame, 0u);
  EXPECT_EQ(m->morph[2].index, 16u);

  const MorphBuffers b = read(*m);
  ASSERT_EQ(b.index.size(), 24u);
  EXPECT_EQ(std::vector<int32_t>(b.index.begin(), b.index.begin() + 8), (std::vector<int32_t>{0, 1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(std::vector<int32_t>(b.index.begin() + 8, b.index.begin() + 16), std::vector<int32_t>(8, -1));
  // Its samples start after the 4 + 2 stored before it; a repeated source vertex maps twice.
  EXPECT_EQ(std::vector<int32_t>(b.index.begin() + 16, b.index.end()), (std::vector<int32_t>{-1, -1, 7, 6, 7, -1, -1, -1}));
  ASSERT_EQ(b.samples.size(), 8u);
  EXPECT_EQ(b.samples[6], Vantor::Vec4(30, 0, 7, 0));
  EXPECT_EQ(b.samples[4], Vantor::Vec4(20, 0, 7, 0));

  // No animations: no buffers, and the attachment stays rigid.
  const auto none = make(ids, {});
  EXPECT_TRUE(none->morphIndex.isEmpty());
  EXPECT_TRUE(none->morphSamples.isEmpty());
  EXPECT_EQ(none->attach[0].morph.anim, nullptr);
}

TEST(ProtoMeshTiming, ValuesNoConversionCanHoldSaturate) {
  struct Case {
    const char* label;
    float duration, speed;
    uint8_t flags;
    uint32_t frames;
    uint64_t tick, dur;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"duration over frames", 1000, 1, 0, 10, 100, 1000},
      {"flag takes the speed", 1000, 0.04f, 2, 10, 25, 1000},
      {"truncated to zero", 0, 2, 0, 10, 1, 0},
      {"negative speed", 0, -4, 0, 10, 1, 0},
      {"NaN speed", 0, nan, 2, 10, 1, 0},
      {"NaN duration", nan, 0.5f, 0, 10, 2, 0},
      {"no frames", 1000, 1, 0, 0, UINT64_MAX, 1000},
      {"huge duration", 1e30f, 1, 0, 1, UINT64_MAX, UINT64_MAX},
  };
  for (const Case& c : cases) {
    skarda::MorphAnimation a;
    a.duration    = c.duration;
    a.speed       = c.speed;
    a.flags       = c.flags;
    a.frame_count = c.frames;
    const auto m  = ProtoMesh::mkAnimation(a);
    EXPECT_EQ(m.tickPerFrame, c.tick) << c.label;
    EXPECT_EQ(m.duration, c.dur) << c.label;
  }
}

}  // namespace

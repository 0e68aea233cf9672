/*
 * Checks how resource names become meshes, skeletons, animation sets, emitter shapes, decals and
 * object bundles. The helpers at the top build files in memory; a test stores them, mounts the
 * folder or archive, and asks for names as the game would. A requested name often differs from the
 * file read: the loader exchanges the extension, and a script name leads on to the hierarchy and
 * mesh the script names. Resources remembers results under the requested name, so many tests ask
 * twice and compare pointers, log lines or exceptions to see what was stored.
 */
#include "gamegpu.h"
#include "morrakfixture.h"

#include "graphics/mesh/animation.h"
#include "graphics/mesh/attachbinder.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/world.h"

#include <game_kit/logcapture.h>
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>
#include <skarda_kit/msb_writer.h>
#include <skarda_kit/vdf_builder.h>
#include <skarda_kit/world_builder.h>

#include <skarda/morph_mesh.h>
#include <skarda/vobs/mob.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using gamegpu::tga;
using skarda_kit::ByteWriter;
using skarda_kit::ChunkBuilder;
using skarda_kit::MrmSectionBuilder;
using Mode = Vantor::Log::Mode;

// Sub-meshes that must survive loading name WALL.TGA, which mount() fills with this; a name such
// as FOO.TGA has no file and loses its sub-mesh.
const std::string kWhite = tga(1, 1, {255, 255, 255, 255});

// A sub-mesh material naming this texture (the kit's material otherwise).
skarda_kit::ArchiveObjectNode materialNamed(const std::string& texture, const std::string& name = "M") {
  skarda_kit::MaterialEntries e;
  e.name    = name;
  e.texture = texture;
  return skarda_kit::material_object(e, true);
}

// The kit's small mesh with one sub-mesh per texture name.
MrmSectionBuilder section(const std::vector<std::string>& textures) {
  auto b = MrmSectionBuilder::sample(textures.size());
  // Both triangles over the sub-mesh's own three wedges, so the packer finds nothing to drop.
  for (auto& m : b.sub_meshes) m.triangles = {{0, 1, 2}, {0, 2, 1}};
  // Sub-mesh i takes material i, so the order of the texture names decides which sub-mesh loses
  // its texture.
  std::vector<skarda_kit::ArchiveObjectNode> mats;
  for (const auto& t : textures) mats.push_back(materialNamed(t));
  b.materials = mats;
  return b;
}

// A 16-bit count, then one line per name: the form in which a model mesh lists its attachment
// names.
std::vector<std::byte> names(const std::vector<std::string>& list) {
  ByteWriter w;
  w.u16(uint16_t(list.size()));
  for (const auto& n : list) w.line(n);
  return w.take();
}

// A model mesh: one rigid attachment per (node name, textures) entry, then the skins given.
std::vector<std::byte> modelMesh(const std::vector<std::pair<std::string, std::vector<std::string>>>& attach,
                                 const std::vector<std::vector<std::byte>>& skins = {}) {
  // Names and sections are written in the same order, since nothing else here ties a section to
  // its node name. Without attachments the name list is left out, without skins the skin chunk.
  std::vector<std::string> nodeNames;
  for (const auto& a : attach) nodeNames.push_back(a.first);
  ChunkBuilder b;
  b.add(uint16_t{0xD000}, ByteWriter().u32(0x04030506).take());
  if (!nodeNames.empty()) b.add(uint16_t{0xD020}, names(nodeNames));
  for (const auto& a : attach) b.add(uint16_t{0xB100}, section(a.second).build());
  if (!skins.empty()) b.add(uint16_t{0xD030}, skarda_kit::softskins_payload(1, skins));
  b.add(uint16_t{0xD040});
  return b.data();
}

// The mesh holds as many positions as asked for, yet both triangles use wedges 0 to 2, so sizes
// that follow the wedges can be told from sizes that follow the positions. The weight list needs
// one element per position.
std::vector<std::byte> skin(size_t vertices) {
  auto s                    = MrmSectionBuilder::sample(1);
  s.sub_meshes[0].triangles = {{0, 1, 2}, {0, 2, 1}};
  s.positions.clear();
  for (size_t i = 0; i < vertices; ++i) s.positions.push_back({float(i), float(i % 3), 0});
  skarda_kit::SoftSkinNodes n;
  n.weights.resize(vertices);
  for (auto& w : n.weights) w = {skarda_kit::SkinWeight{1, {0, 0, 0}, 0}};
  n.nodes = {0};
  return skarda_kit::soft_skin_file(s.build(), n);
}

// One root and four children. ZS_POS0 and ZS_POSX start with ZS_POS and are expected as attach
// positions; XZS_POS merely contains it and must not be taken.
std::vector<skarda_kit::HierarchyNode> humanNodes() {
  return {
      {"BIP01", -1, {}}, {"BIP01 HEAD", 0, {}}, {"ZS_POS0", 0, {}}, {"ZS_POSX", 0, {}}, {"XZS_POS", 0, {}}};
}

skarda::ModelScript scriptWithMesh(const std::string& mesh) {
  skarda::ModelScript s;
  s.skeleton.name = mesh;
  return s;
}

// The fixture: a game folder whose _work holds the files; the edition is the default (second)
// unless a test makes the game object with -q1. The game object reads and writes its own ini in
// the working directory, so each test runs in a fresh one.
class ResourcesMesh : public morrakfixture::MorrakFixture {
 protected:
  // Goes into the folder that mount() mounts, so call it before mount().
  void data(const std::string& name, const std::vector<std::byte>& bytes) {
    put("_work/Data/" + name, bytes);
  }
  void data(const std::string& name, std::string_view bytes) { put("_work/Data/" + name, bytes); }
  void mount(std::vector<std::string> args = {}) {
    data("WALL.TGA", kWhite);
    start(args);
    Resources::mountWork(folder.host() / "_work");
  }
  // The game object comes last: Morrak is made after start() has taken the arguments and the files
  // are mounted.
  void mountWithGame(std::vector<std::string> args) {
    mount(args);
    morrak = std::make_unique<Morrak>();
  }
};

// A static mesh name ending in 3DS is read from the MRM file. A result, good or null, is kept
// under the name exactly as asked, so a repeat gives the same pointer and no second log line.
TEST_F(ResourcesMesh, StaticMeshPackedOncePerExactNameFailuresLoggedOnce) {
  data("BOX.MRM", skarda_kit::mrm_file(section({"WALL.TGA", "WALL.TGA"})));
  // A file without a single sub-mesh; loading it has to count as a failure just like a missing
  // file.
  MrmSectionBuilder empty = MrmSectionBuilder::sample(0);
  data("EMPTY.MRM", skarda_kit::mrm_file(empty));
  mount();
  game_kit::LogCapture log;

  EXPECT_EQ(Resources::loadMesh(""), nullptr);
  const ProtoMesh* box = Resources::loadMesh("box.3ds");
  ASSERT_NE(box, nullptr);
  // The extension is exchanged and the rest keeps the caller's spelling, while the file lookup
  // ignores case: box.MRM finds BOX.MRM.
  EXPECT_EQ(box->fname, "box.MRM");
  EXPECT_EQ(box->skeleton, nullptr);
  ASSERT_EQ(box->attach.size(), 1u);
  EXPECT_EQ(box->attach[0].sub.size(), 2u);
  ASSERT_EQ(box->submeshId.size(), 2u);
  EXPECT_EQ(box->submeshId[1].subId, 1u);
  // Without a skeleton the mesh gets one node made up for it: no parent, identity transform, and a
  // sub-mesh range ending at 2 that covers both sub-meshes.
  ASSERT_EQ(box->nodes.size(), 1u);
  EXPECT_EQ(box->nodes[0].attachId, 0u);
  EXPECT_EQ(box->nodes[0].parentId, ProtoMesh::none);
  EXPECT_EQ(box->nodes[0].transform, Vantor::Matrix4x4::mkIdentity());
  EXPECT_EQ(box->nodes[0].submeshIdE, 2u);
  // No skeleton: the packed box.
  EXPECT_EQ(box->bbox(), box->bboxMesh);
  EXPECT_EQ(box->findNode("BIP01", 7), 7u);

  EXPECT_EQ(Resources::loadMesh("box.3ds"), box);
  const ProtoMesh* upper = Resources::loadMesh("BOX.3DS");
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(upper, box);
  EXPECT_EQ(Resources::loadSkeleton("BOX.3DS"), nullptr);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

  for (const char* name : {"MISSING.3DS", "EMPTY.3DS"}) {
    log.clear();
    EXPECT_EQ(Resources::loadMesh(name), nullptr) << name;
    EXPECT_EQ(Resources::loadMesh(name), nullptr) << name;
    EXPECT_EQ(log.lines(), (std::vector<game_kit::LogCapture::Line>{
                               {Mode::Error, "unable to load mesh \"" + std::string(name) + "\""}}))
        << name;
  }
}

// Dropping FOO.TGA leaves three entries whose subId values are 0, 2 and 3: they keep their numbers
// from the file and are not renumbered.
TEST_F(ResourcesMesh, UntexturedSubMeshesAreLeftOutNamingTheirTexture) {
  data("PART.MRM", skarda_kit::mrm_file(section({"WALL.TGA", "FOO.TGA", "", "WALL.TGA"})));
  mount();
  game_kit::LogCapture log;
  const ProtoMesh* m = Resources::loadMesh("PART.3DS");
  ASSERT_NE(m, nullptr);
  // The empty texture name takes the material colour, a texture of its own.
  ASSERT_EQ(m->submeshId.size(), 3u);
  EXPECT_EQ(m->submeshId[0].subId, 0u);
  EXPECT_EQ(m->submeshId[1].subId, 2u);
  EXPECT_EQ(m->submeshId[2].subId, 3u);
  EXPECT_EQ(m->nodes[0].submeshIdE, 3u);
  EXPECT_TRUE(log.has(Mode::Error, "no texture: FOO.TGA"));
}

// A texture name is refused with a hint of its own and then reported like other failures, so two
// lines are expected even though SIGN.TGA exists.
TEST_F(ResourcesMesh, OtherExtensionsAndDecalTexturesGiveNoMesh) {
  data("SIGN.TGA", kWhite);
  data("THING.XYZ", "x");
  mount();
  game_kit::LogCapture log;
  EXPECT_EQ(Resources::loadMesh("SIGN.TGA"), nullptr);
  EXPECT_EQ(log.lines(), (std::vector<game_kit::LogCapture::Line>{
                             {Mode::Error, "decals should be loaded by Resources::implDecalMesh instead"},
                             {Mode::Error, "unable to load mesh \"SIGN.TGA\""}}));
  log.clear();
  EXPECT_EQ(Resources::loadMesh("THING.XYZ"), nullptr);
  EXPECT_EQ(Resources::loadMesh("NOEXT"), nullptr);
  EXPECT_TRUE(log.has(Mode::Error, "unable to load mesh \"THING.XYZ\""));
  EXPECT_TRUE(log.has(Mode::Error, "unable to load mesh \"NOEXT\""));
}

// Unlike a missing 3DS mesh, these failures are not remembered. A null stored in the cache would
// make the second round return quietly, so asking twice shows that the exception comes again.
TEST_F(ResourcesMesh, MissingMorphMeshThrowsEveryTimeAndBrokenReadersStoreNothing) {
  // Sub-mesh count of 65535 in the section's table: the reader refuses it.
  data("BROKEN.MRM",
       ChunkBuilder().add(uint16_t{0xB100}, ByteWriter().u16(0x0905).u32(0xFFFFFFF0).take()).data());
  mount();
  for (int round = 0; round < 2; ++round) {
    try {
      Resources::loadMesh("ITEM.MMS");
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "failed to open resource: ITEM.MMB");
    }
  }
  EXPECT_THROW(Resources::loadMesh("BROKEN.3DS"), std::exception);
  EXPECT_THROW(Resources::loadMesh("BROKEN.3DS"), std::exception);
}

TEST_F(ResourcesMesh, MorphMeshKeepsItsAnimationsWithTheirBlocks) {
  skarda_kit::MorphAnimationRecord a;
  // The sample count is frames times vertices: 10 * 2 = 20 for T_A and 2 * 1 = 2 for T_B. A frame
  // of T_A lasts 1000 / 10 = 100 ticks; T_B has flags 2 and so takes 1 / 0.04 = 25 from its speed.
  a.name        = "T_A";
  a.duration    = 1000;
  a.flags       = 0;
  a.frame_count = 10;
  a.vertices    = {0, 1};
  a.samples.assign(20, {1, 2, 3});
  skarda_kit::MorphAnimationRecord b;
  b.name        = "T_B";
  b.flags       = 2;
  b.speed       = 0.04f;
  b.frame_count = 2;
  b.vertices    = {2};
  b.samples.assign(2, {4, 5, 6});
  const auto sec = section({"WALL.TGA"});
  ChunkBuilder file;
  file.add(uint16_t{0xE020}, ByteWriter().u32(1).line("HEAD").take())
      .add(uint16_t{0xB100}, sec.build())
      .add(uint16_t{0xE030}, skarda_kit::morph_animations_payload({a, b}));
  data("HEAD.MMB", file.data());
  mount();

  const ProtoMesh* m = Resources::loadMesh("HEAD.MMS");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fname, "HEAD.MMB");
  EXPECT_EQ(Resources::loadMesh("HEAD.MMS"), m);
  ASSERT_EQ(m->morph.size(), 2u);
  EXPECT_EQ(m->morph[0].name, "T_A");
  EXPECT_EQ(m->morph[0].numFrames, 10u);
  EXPECT_EQ(m->morph[0].samplesPerFrame, 2u);
  EXPECT_EQ(m->morph[0].tickPerFrame, 100u);
  EXPECT_EQ(m->morph[0].duration, 1000u);
  EXPECT_EQ(m->morph[0].index, 0u);
  EXPECT_EQ(m->morph[1].tickPerFrame, 25u);

  // The second block starts after the first, the packed vertex count rounded up to four.
  skarda::MorphMesh src;
  auto bytes = file.data();
  auto r     = skarda::Read::from(bytes.data(), bytes.size());
  src.load(r.get());
  const PackedMesh packed(src.mesh, PackedMesh::PK_VisualMorph);
  // Rounding up with integers: 3 vertices give (3 + 3) / 4 * 4 = 4, and 5 give 8. The inequality
  // below keeps an empty first block from passing.
  EXPECT_EQ(m->morph[1].index, (packed.verticesId.size() + 3) / 4 * 4);
  EXPECT_NE(m->morph[1].index, 0u);
}

TEST(ProtoMeshRecords, MorphTimingFromItsRecord) {
  struct Case {
    float duration, speed;
    uint8_t flags;
    uint32_t frames;
    uint64_t tick, dur;
  };
  // A positive duration is divided by the frames unless flags is 2; otherwise the tick is 1 /
  // speed, cut to a whole number and at least 1. A division by zero ends in UINT64_MAX. The
  // duration itself is kept even where the speed is used, with negative values raised to 0.
  const Case cases[] = {
      {1000, 1, 0, 10, 100, 1000},
      {1000, 0.04f, 2, 10, 25, 1000},  // the flag takes the speed
      {0, 2, 0, 10, 1, 0},             // 1 / 2 truncates to 0: one tick at least
      {-5, 0.5f, 0, 4, 2, 0},          // no duration: the speed again
      {1000, 1, 0, 0, UINT64_MAX, 1000},
      {0, 0, 0, 3, UINT64_MAX, 0},  // speed 0: no finite tick, but defined
  };
  for (const Case& c : cases) {
    skarda::MorphAnimation a;
    a.duration    = c.duration;
    a.speed       = c.speed;
    a.flags       = c.flags;
    a.frame_count = c.frames;
    // With 12 samples, 4 frames give 3 per frame, 10 give 1 by truncation, and 0 frames must give
    // 0 instead of dividing.
    a.samples.resize(12);
    const auto m = ProtoMesh::mkAnimation(a);
    EXPECT_EQ(m.tickPerFrame, c.tick) << c.duration << " " << c.speed << " " << int(c.flags);
    EXPECT_EQ(m.duration, c.dur) << c.duration;
    EXPECT_EQ(m.samplesPerFrame, c.frames ? 12u / c.frames : 0u);
    EXPECT_EQ(m.index, 0u);
  }
}

TEST(ProtoMeshRecords, SchemeFromTheFileName) {
  // The extension goes first, at the last dot, then the text from the first underscore on: A.B.C
  // becomes A.B, HUM_BODY_NAKED0.ASC becomes HUM, and _X.MDS leaves an empty scheme.
  const std::pair<const char*, const char*> cases[] = {
      {"HUM_BODY_NAKED0.ASC", "HUM"},
      {"HUMANS.MDS", "HUMANS"},
      {"ITFO_APPLE", "ITFO"},
      {"_X.MDS", ""},
      {"NOEXT", "NOEXT"},
      {"A.B.C", "A.B"},
      {"", ""},
  };
  for (const auto& [name, scheme] : cases) EXPECT_EQ(ProtoMesh::schemeOf(name), scheme) << name;
}

// The path runs from HUMANS.MDS to the compiled HUMANS.MSB, from there to the mesh name in the
// script, and with exchanged extensions to the MDH hierarchy and the MDM mesh. Decoys stand along
// it: a text script naming another mesh, a texture without a file and an attachment whose node is
// not in the hierarchy.
TEST_F(ResourcesMesh, ModelScriptOfTheSecondEditionReadsTheCompiledScriptHierarchyAndMesh) {
  data("HUMANS.MSB", skarda_kit::msb_script(scriptWithMesh("HUM_BODY_NAKED0.ASC")));
  // The text form names another mesh: the second edition must not read it.
  data("HUMANS.MDS", skarda_kit::mds_script(scriptWithMesh("OTHER.ASC"), "HUMANS"));
  data("HUM_BODY_NAKED0.MDH", skarda_kit::hierarchy_file(humanNodes()));
  data("HUM_BODY_NAKED0.MDM",
       modelMesh({{"BIP01 HEAD", {"WALL.TGA", "WALL.TGA", "FOO.TGA"}}, {"NOWHERE", {"WALL.TGA"}}}));
  mount();
  game_kit::LogCapture log;

  const ProtoMesh* m = Resources::loadMesh("HUMANS.MDS");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fname, "HUMANS.MDS");
  EXPECT_EQ(m->scheme, "HUMANS");
  ASSERT_NE(m->skeleton, nullptr);
  EXPECT_EQ(m->skeleton->name(), "HUMANS.MDS");
  EXPECT_EQ(m->skeleton->animation(), Resources::loadAnimation("HUMANS.MDS"));
  EXPECT_EQ(m->skeleton->defaultMesh(), "HUM_BODY_NAKED0.ASC");

  ASSERT_EQ(m->nodes.size(), 5u);
  EXPECT_TRUE(m->nodes[0].hasChild);
  for (size_t i = 1; i < 5; ++i) EXPECT_FALSE(m->nodes[i].hasChild) << i;
  EXPECT_EQ(m->nodes[1].parentId, 0u);
  ASSERT_EQ(m->pos.size(), 2u);
  EXPECT_EQ(m->pos[0].name, "ZS_POS0");
  EXPECT_EQ(m->pos[0].node, 2u);
  EXPECT_EQ(m->pos[1].name, "ZS_POSX");

  ASSERT_EQ(m->attach.size(), 2u);
  size_t head = 0;
  while (head < m->attach.size() && m->attach[head].name != "BIP01 HEAD") ++head;
  ASSERT_LT(head, m->attach.size());
  EXPECT_TRUE(m->attach[head].hasNode);
  EXPECT_FALSE(m->attach[1 - head].hasNode);
  EXPECT_EQ(m->nodes[1].attachId, head);
  // Two textured sub-meshes of the head in the head node's range; the attachment hung on no node
  // contributes nothing.
  ASSERT_EQ(m->submeshId.size(), 2u);
  EXPECT_EQ(m->nodes[1].submeshIdB, 0u);
  EXPECT_EQ(m->nodes[1].submeshIdE, 2u);
  // A node without an attachment gets an empty range at the running end, 2 to 2 here, so a loop
  // from B to E does nothing for it.
  EXPECT_EQ(m->nodes[2].submeshIdB, 2u);
  EXPECT_EQ(m->nodes[2].submeshIdE, 2u);
  EXPECT_TRUE(log.has(Mode::Error, "no texture: FOO.TGA"));
  EXPECT_EQ(m->findNode("BIP01 HEAD", 99), 1u);

  EXPECT_EQ(Resources::loadSkeleton("HUMANS.MDS"), m->skeleton.get());
  EXPECT_EQ(Resources::loadSkeleton("HUMANS.MDS"), m->skeleton.get());
  EXPECT_EQ(Resources::loadMesh("HUMANS.MDS"), m);

  // The binder puts both head sub-meshes on the head node, once per pair.
  const AttachBinder* bind = Resources::bindMesh(*m, *m->skeleton);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(bind->bind, (std::vector<size_t>{1, 1}));
  EXPECT_EQ(Resources::bindMesh(*m, *m->skeleton), bind);
  // The binder depends on the skeleton as well as the mesh. Against a skeleton with no nodes it
  // still has one entry per sub-mesh, set to none, so bind stays parallel to submeshId.
  const Skeleton other(skarda::ModelHierarchy{}, nullptr, "EMPTY");
  const AttachBinder* none = Resources::bindMesh(*m, other);
  EXPECT_NE(none, bind);
  EXPECT_EQ(none->bind, (std::vector<size_t>{Skeleton::none, Skeleton::none}));
}

// Preferred is the hierarchy file, with the mesh file added if there is one. Without a hierarchy
// the MDL, which holds both, is taken and a lone MDM is ignored, so the last row, which has
// nothing but an MDM, loads nothing.
TEST_F(ResourcesMesh, ModelScriptFallsBackToHierarchyAloneThenToTheModel) {
  struct Case {
    const char* label;
    bool mdh, mdm, mdl;
    bool loads;
    size_t attachments;
  };
  const Case cases[] = {
      {"hierarchy and mesh", true, true, false, true, 1},
      {"hierarchy only", true, false, false, true, 0},
      {"model file", false, false, true, true, 1},
      {"model file, mesh unused", false, true, true, true, 1},
      {"nothing", false, true, false, false, 0},
  };
  // Each case has names of its own, all in one game folder.
  const auto mesh = modelMesh({{"BIP01 HEAD", {"WALL.TGA"}}});
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c         = cases[i];
    const std::string n   = std::to_string(i);
    const std::string msh = "MESH" + n;
    data("SCRIPT" + n + ".MSB", skarda_kit::msb_script(scriptWithMesh(msh + ".ASC")));
    if (c.mdh) data(msh + ".MDH", skarda_kit::hierarchy_file(humanNodes()));
    if (c.mdm) data(msh + ".MDM", mesh);
    if (c.mdl) {
      auto mdl = skarda_kit::hierarchy_file(humanNodes());
      // A model file is the hierarchy's bytes followed directly by those of the model mesh.
      mdl.insert(mdl.end(), mesh.begin(), mesh.end());
      data(msh + ".MDL", mdl);
    }
  }
  mount();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    const ProtoMesh* m = Resources::loadMesh("SCRIPT" + std::to_string(i) + ".MDS");
    ASSERT_EQ(m != nullptr, c.loads);
    if (m == nullptr) continue;
    ASSERT_NE(m->skeleton, nullptr);
    EXPECT_EQ(m->skeleton->nodes.size(), 5u);
    EXPECT_EQ(m->attach.size(), c.attachments);
    EXPECT_EQ(m->pos.size(), 2u);
    if (c.attachments == 0) {
      // Without sub-mesh ids every skeleton shares one empty binder.
      const Skeleton other(skarda::ModelHierarchy{}, nullptr, "EMPTY");
      const AttachBinder* b = Resources::bindMesh(*m, *m->skeleton);
      EXPECT_TRUE(b->bind.empty());
      EXPECT_EQ(Resources::bindMesh(*m, other), b);
    }
  }
}

// With no mesh name the script's own name gives the hierarchy, BARE.MDH. A mesh name without an
// extension gets the extensions appended: NODOTMESH leads to NODOTMESH.MDH and NODOTMESH.MDM.
TEST_F(ResourcesMesh, HierarchyNameFromTheScriptWhenItNamesNoMesh) {
  data("BARE.MSB", skarda_kit::msb_script(scriptWithMesh("")));
  data("BARE.MDH", skarda_kit::hierarchy_file(humanNodes()));
  data("NODOT.MSB", skarda_kit::msb_script(scriptWithMesh("NODOTMESH")));
  data("NODOTMESH.MDH", skarda_kit::hierarchy_file(humanNodes()));
  data("NODOTMESH.MDM", modelMesh({{"BIP01", {"WALL.TGA"}}}));
  mount();
  const ProtoMesh* bare = Resources::loadMesh("BARE.MDS");
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->attach.empty());
  const ProtoMesh* nodot = Resources::loadMesh("NODOT.MDS");
  ASSERT_NE(nodot, nullptr);
  EXPECT_EQ(nodot->attach.size(), 1u);
}

TEST_F(ResourcesMesh, ModelFromAnArchiveWithItsAnimations) {
  using skarda_kit::VdfItem;
  skarda::ModelScript script = scriptWithMesh("HUM_BODY_NAKED0.ASC");
  skarda::MdsAnimation run;
  run.name       = "S_RUN";
  run.layer      = 1;
  run.last_frame = 2;
  run.fps        = 10;
  script.animations.push_back(run);
  skarda_kit::ManHeader h;
  h.name            = "S_RUN";
  h.frame_count     = 3;
  h.node_count      = 1;
  h.position_min    = 0;
  h.position_scalar = 1;
  const auto man    = skarda_kit::man_file(
         h, {0},
         {skarda_kit::pack_exact(0, 0, 0), skarda_kit::pack_exact(1, 0, 0), skarda_kit::pack_exact(2, 0, 0)});
  using gamegpu::text;
  // The files come from a VDF here, without mount(), so WALL.TGA has to be packed along or the
  // head's sub-mesh would be dropped.
  put("Data/humans.vdf",
      skarda_kit::VdfBuilder(
          {VdfItem::file("HUMANS.MSB", text(skarda_kit::msb_script(script))),
           VdfItem::file("HUMANS-S_RUN.MAN", text(man)),
           VdfItem::file("HUM_BODY_NAKED0.MDH", text(skarda_kit::hierarchy_file(humanNodes()))),
           VdfItem::file("HUM_BODY_NAKED0.MDM", text(modelMesh({{"BIP01 HEAD", {"WALL.TGA"}}}))),
           VdfItem::file("WALL.TGA", kWhite)})
          .build());
  start();
  Resources::loadVdfs({}, true);

  const ProtoMesh* m = Resources::loadMesh("HUMANS.MDS");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->skeleton, nullptr);
  const Animation::Sequence* seq = m->skeleton->sequence("S_RUN");
  ASSERT_NE(seq, nullptr);
  // The frames are found through the file name: script name, a dash, then the animation name, as
  // in HUMANS-S_RUN.MAN.
  ASSERT_NE(seq->data, nullptr);
  EXPECT_EQ(seq->data->numFrames, 3u);
  // The head's one sub-mesh, its texture from the same archive.
  EXPECT_EQ(m->submeshId.size(), 1u);
}

// The reverse of the second edition: HUMANS.MDS itself is read, and the compiled script beside it
// names a mesh with no files, so reading that one would fail the checks.
TEST_F(ResourcesMesh, FirstEditionReadsTheTextScript) {
  data("HUMANS.MSB", skarda_kit::msb_script(scriptWithMesh("OTHER.ASC")));
  data("HUMANS.MDS", skarda_kit::mds_script(scriptWithMesh("HUM_BODY_NAKED0.ASC"), "HUMANS"));
  data("HUM_BODY_NAKED0.MDH", skarda_kit::hierarchy_file(humanNodes()));
  mountWithGame({"-q1"});
  // Stops here if -q1 did not select the first edition, since the remaining checks would then
  // judge the wrong script form.
  ASSERT_EQ(morrak->version().game, 1);
  const Animation* a = Resources::loadAnimation("HUMANS.MDS");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->defaultMesh(), "HUM_BODY_NAKED0.ASC");
  EXPECT_NE(Resources::loadMesh("HUMANS.MDS"), nullptr);
}

// Names that lead to no script give null without a log line, on the first request and on the
// repeat. Several have a file behind them or close by: ABC and NOTES.TXT exist, and A.M is a
// cut-off form of A.MSB.
TEST_F(ResourcesMesh, AnimationSetsOnlyOfScriptsRememberedSilently) {
  data("HUMANS.MSB", skarda_kit::msb_script(scriptWithMesh("HUM_BODY_NAKED0.ASC")));
  data("ABC", "x");
  data("A.MSB", skarda_kit::msb_script(scriptWithMesh("M.ASC")));
  data("NOTES.TXT", "text");
  mount();
  game_kit::LogCapture log;
  const Animation* a = Resources::loadAnimation("HUMANS.MDS");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Resources::loadAnimation("HUMANS.MDS"), a);
  // The compiled name itself works as well; another key, another set.
  const Animation* b = Resources::loadAnimation("HUMANS.MSB");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  for (const char* name : {"", "ABC", "A.M", "NOTES.TXT", "MISSING.MDS"}) {
    EXPECT_EQ(Resources::loadAnimation(name), nullptr) << name;
    EXPECT_EQ(Resources::loadAnimation(name), nullptr) << name;
  }
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

// A script that fails to parse raises an exception rather than giving null, and loadMesh lets it
// through. The second round shows that neither call has stored an entry.
TEST_F(ResourcesMesh, BrokenScriptsRaiseThroughTheMeshAndStayUnknown) {
  // Either form is read by its first bytes; this text names no mesh where one must stand.
  data("BAD.MSB", "Model (\"BAD\")\n{\n  meshAndTree ( 5 )\n}\n");
  mount();
  for (int round = 0; round < 2; ++round) {
    EXPECT_THROW(Resources::loadAnimation("BAD.MDS"), std::exception) << round;
    EXPECT_THROW(Resources::loadMesh("BAD.MDS"), std::exception) << round;
  }
}

TEST_F(ResourcesMesh, ModelMeshesAndModelsByTheirOwnNames) {
  data("ARMOR.MDM", modelMesh({{"BIP01", {"WALL.TGA"}}}, {skin(6), skin(4)}));
  auto mdl  = skarda_kit::hierarchy_file(humanNodes());
  auto mesh = modelMesh({{"BIP01 HEAD", {"WALL.TGA"}}});
  mdl.insert(mdl.end(), mesh.begin(), mesh.end());
  data("TROLL.MDL", mdl);
  mount();

  // A model mesh on its own has no skeleton, so no node carries its attachment.
  for (const char* name : {"armor.asc", "ARMOR.MDM"}) {
    const ProtoMesh* m = Resources::loadMesh(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->skeleton, nullptr);
    // ASC leads to the MDM file, again with the caller's spelling kept: armor.asc becomes
    // armor.MDM.
    EXPECT_EQ(m->fname, std::string(name) == "armor.asc" ? "armor.MDM" : "ARMOR.MDM");
    ASSERT_EQ(m->attach.size(), 1u);
    EXPECT_FALSE(m->attach[0].hasNode);
    // An attachment with no node adds no entry to submeshId, though it is still in attach. The
    // skins are kept apart in skined.
    EXPECT_TRUE(m->submeshId.empty());
    EXPECT_EQ(m->skined.size(), 2u);
    EXPECT_GE(m->skinedNodesCount(), 2u);
  }
  const ProtoMesh* troll = Resources::loadMesh("TROLL.MDL");
  ASSERT_NE(troll, nullptr);
  ASSERT_NE(troll->skeleton, nullptr);
  // The model came without a script, so there is no animation set to point to.
  EXPECT_EQ(troll->skeleton->animation(), nullptr);
  EXPECT_EQ(troll->submeshId.size(), 1u);
  // With a skeleton the box comes from it, where a static mesh answers with its packed box.
  EXPECT_EQ(troll->bbox(), troll->skeleton->bbox);
  EXPECT_EQ(Resources::loadSkeleton("TROLL.MDL"), troll->skeleton.get());
  EXPECT_EQ(Resources::loadMesh("MISSING.MDL"), nullptr);
  EXPECT_EQ(Resources::loadMesh("MISSING.MDM"), nullptr);
}

// A usable object's record names a static model by its ASC file, which the object shows from the
// compiled MDL: its attach positions and its scheme come from that same model, not from the mesh
// alone that the ASC name loads without a single node.
TEST_F(ResourcesMesh, AUsableObjectNamedByItsAscFileTakesItsPositionsFromTheModelItShows) {
  auto mdl  = skarda_kit::hierarchy_file({{"BIP01", -1, {}}, {"ZS_POS0", 0, {}}, {"ZS_POS1", 0, {}}});
  auto mesh = modelMesh({{"BIP01", {"WALL.TGA"}}});
  mdl.insert(mdl.end(), mesh.begin(), mesh.end());
  data("BENCH_1_OC.MDL", mdl);
  mount();
  World w("w");
  skarda::VInteractiveObject rec;
  rec.type         = skarda::VirtualObjectType::oCMobInter;
  rec.show_visual  = false;  // no scene to draw it in
  rec.visual       = std::make_shared<skarda::Visual>();
  rec.visual->type = skarda::VisualType::MODEL;
  rec.visual->name = "BENCH_1_OC.ASC";
  Interactive bench(w, rec, Vob::Startup);
  ASSERT_NE(bench.visual.protoMesh(), nullptr);
  // The object exchanges ASC for MDL, where loadMesh on such a name would look for an MDM.
  EXPECT_EQ(bench.visual.protoMesh()->fname, "BENCH_1_OC.MDL");
  EXPECT_EQ(bench.skeleton(), bench.visual.protoMesh()->skeleton.get());
  EXPECT_EQ(bench.schemeName(), "BENCH");
  ASSERT_EQ(bench.positions().size(), 2u);
  EXPECT_EQ(bench.positions()[1].name, "ZS_POS1");
  EXPECT_TRUE(bench.isAvailable());
}

TEST_F(ResourcesMesh, EmitterShapesOfRigidAndSkinnedMeshes) {
  data("FIRE.MRM", skarda_kit::mrm_file(section({"WALL.TGA"})));
  data("BODY.MDM", modelMesh({}, {skin(5), skin(3)}));
  data("BROKEN.MRM",
       ChunkBuilder().add(uint16_t{0xB100}, ByteWriter().u16(0x0905).u32(0xFFFFFFF0).take()).data());
  mount();
  EXPECT_EQ(Resources::loadEmiterMesh(""), nullptr);
  // The empty entry is stored before reading: a broken file raises once, then counts as missing.
  EXPECT_THROW(Resources::loadEmiterMesh("BROKEN.3DS"), std::exception);
  EXPECT_EQ(Resources::loadEmiterMesh("BROKEN.3DS"), nullptr);
  const PfxEmitterMesh* fire = Resources::loadEmiterMesh("FIRE.3DS");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(Resources::loadEmiterMesh("FIRE.3DS"), fire);
  // A rigid mesh fills vertices, a skinned one vertAnim, and the other list stays empty.
  EXPECT_FALSE(fire->vertices.empty());
  EXPECT_TRUE(fire->vertAnim.empty());
  ASSERT_FALSE(fire->triangle.empty());
  // Running sums of the weights, the first at 0.
  float sum = 0;
  for (const auto& t : fire->triangle) {
    EXPECT_FLOAT_EQ(t.prefix, sum);
    sum += t.sz;
  }
  EXPECT_GT(sum, 0.f);

  const PfxEmitterMesh* body = Resources::loadEmiterMesh("BODY.MDM");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->vertices.empty());
  ASSERT_FALSE(body->vertAnim.empty());
  // One skinned vertex per wedge: three of the first skin, then the second skin's, whose two
  // triangles are shifted past the first skin's vertices.
  ASSERT_EQ(body->vertAnim.size(), 6u);
  ASSERT_EQ(body->triangle.size(), 4u);
  // Triangles 0 and 1 stay on vertices 0 to 2, triangles 2 and 3 on 3 to 5. Without the shift the
  // second skin would point at the first one's vertices.
  for (size_t i = 0; i < 4; ++i)
    for (uint32_t id : body->triangle[i].id) {
      EXPECT_GE(id, i < 2 ? 0u : 3u) << i;
      EXPECT_LT(id, i < 2 ? 3u : 6u) << i;
    }

  // BODY.ASC and FIRE.MRM have data behind them and still give null: unlike loadMesh, this call
  // does not turn ASC into MDM.
  for (const char* name : {"MISSING.3DS", "MISSING.MDM", "BODY.ASC", "FIRE.MRM"})
    EXPECT_EQ(Resources::loadEmiterMesh(name), nullptr) << name;
}

// Size and two_sided are part of what makes a quad shared: changing either gives another mesh,
// while the same record asked again gives the same pointer.
TEST_F(ResourcesMesh, DecalQuadsSharedByLookSizeAndSides) {
  data("DECAL.TGA", kWhite);
  mount();
  skarda::VisualDecal d;
  d.name               = "DECAL.TGA";
  d.dimension          = {2, 3};
  const ProtoMesh* one = Resources::decalMesh(d);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(Resources::decalMesh(d), one);
  EXPECT_TRUE(one->fname.empty());
  EXPECT_TRUE(one->scheme.empty());
  ASSERT_EQ(one->attach.size(), 1u);
  ASSERT_EQ(one->attach[0].sub.size(), 1u);
  EXPECT_EQ(one->attach[0].sub[0].iboLength, 192u);
  EXPECT_NE(one->attach[0].sub[0].material.tex, nullptr);
  EXPECT_EQ(one->submeshId.size(), 1u);
  EXPECT_EQ(one->nodes.size(), 1u);

  d.two_sided          = true;
  const ProtoMesh* two = Resources::decalMesh(d);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(two, one);
  d.dimension = {2, 4};
  EXPECT_NE(Resources::decalMesh(d), two);

  // A decal without a texture name has no texture at all: nothing to draw, nothing stored.
  skarda::VisualDecal bare;
  EXPECT_EQ(Resources::decalMesh(bare), nullptr);
}

// The sizes are half extents: 2 by 3 spans -2 to 2 and -3 to 3. Vertices 4 to 7 repeat 0 to 3 with
// the normal turned, and are present even for one side, where no index uses them.
TEST(ResourcesDecalGeometry, EightVerticesScaledAndOneOrTwoSides) {
  std::vector<Resources::Vertex> v;
  std::vector<uint32_t> i;
  Resources::decalGeometry(2, 3, false, v, i);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(i, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  const float pos[4][2] = {{-2, -3}, {2, -3}, {2, 3}, {-2, 3}};
  const float uv[4][2]  = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(v[k].pos[0], pos[k % 4][0]);
    EXPECT_EQ(v[k].pos[1], pos[k % 4][1]);
    EXPECT_EQ(v[k].pos[2], 0.f);
    EXPECT_EQ(v[k].norm[0], 0.f);
    EXPECT_EQ(v[k].norm[1], 0.f);
    EXPECT_EQ(v[k].norm[2], k < 4 ? -1.f : 1.f);
    EXPECT_EQ(v[k].uv[0], uv[k % 4][0]);
    EXPECT_EQ(v[k].uv[1], uv[k % 4][1]);
    EXPECT_EQ(v[k].color, 0xFFFFFFFFu);
  }
  Resources::decalGeometry(1, 1, true, v, i);
  EXPECT_EQ(v.size(), 8u);
  // The back triangles run 4, 6, 5 and 4, 7, 6, the reverse winding of the front. Both vectors
  // still held the first result, so the call has to replace their contents, not append.
  EXPECT_EQ(i, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6}));
}

// FLAME is a child of FIRE and SMOKE a second root, so a loader that flattened the tree would
// return three roots instead of two.
std::vector<std::byte> bundle() {
  skarda_kit::WorldFixture w;
  skarda_kit::VobRecord r1, r2, r3;
  r1.vob_name = "FIRE";
  r2.vob_name = "FLAME";
  r3.vob_name = "SMOKE";
  w.add(skarda_kit::vob_tree_child(
      {{skarda_kit::vob_object(r1, 1), {{skarda_kit::vob_object(r2, 2), {}, {}}}, {}},
       {skarda_kit::vob_object(r3, 3), {}, {}}}));
  w.end_marker();
  return w.write();
}

// Unlike a broken mesh, a broken bundle is not thrown to the caller: it gives an empty list and
// one log line, remembered like a missing file.
TEST_F(ResourcesMesh, ObjectBundlesRootsKeptFailuresEmptyAndLoggedOnce) {
  data("FIRE.ZEN", bundle());
  data("BROKEN.ZEN", "ZenGin Archive\nnonsense");
  mount();
  game_kit::LogCapture log;
  const auto& roots = Resources::loadVobBundle("FIRE.ZEN");
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->vob_name, "FIRE");
  ASSERT_EQ(roots[0]->children.size(), 1u);
  EXPECT_EQ(roots[1]->vob_name, "SMOKE");
  EXPECT_EQ(&Resources::loadVobBundle("FIRE.ZEN"), &roots);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

  for (const char* name : {"MISSING.ZEN", "BROKEN.ZEN"}) {
    log.clear();
    EXPECT_TRUE(Resources::loadVobBundle(name).empty()) << name;
    EXPECT_TRUE(Resources::loadVobBundle(name).empty()) << name;
    EXPECT_EQ(log.lines(), (std::vector<game_kit::LogCapture::Line>{
                               {Mode::Error, "unable to load Zen-file: \"" + std::string(name) + "\""}}))
        << name;
  }
}

}  // namespace

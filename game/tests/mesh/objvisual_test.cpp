/*
 * Checks what ObjVisual::setVisual makes of a level record or an item, and how the visual then
 * behaves when it is moved, animated, saved and loaded. Tests that load models create a Shelf
 * first, because its constructor mounts in-memory model files and clears the device log that later
 * checks read. The tests of physics bodies add a PhysicsLevel, whose world has collision ground.
 * Animation tests drive time by hand: they set the world's tick count, start a sequence at that
 * tick, then update with the matching step. Most kind tests are tables of rows with the expected
 * result beside each input.
 */
#include "game/serialize.h"
#include "graphics/mesh/objvisual.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "physics/dynamicworld.h"
#include "world/objects/interactive.h"
#include "world/world.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/saves/archives.h>

#include <Vantor/io/memreader.h>
#include <skarda/addon/item.h>
#include <skarda_kit/model_builders.h>
#include <skarda/vobs/mob.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using VT   = skarda::VisualType;
using Type = ObjVisual::Type;

// The matrix is indexed column first, so the translation is column 3: moved(0, 0, 70) gives {0, 0,
// 70} here.
Vantor::Vec3 at(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

Vantor::Matrix4x4 moved(float x, float y, float z) {
  auto m = Vantor::Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

// The visual is always a plain Visual, even for type DECAL. That is how the kinds table gets a
// decal type without the VisualDecal data behind it, while the Decals test builds the real one
// itself.
skarda::VirtualObject record(VT type, const std::string& name, bool shown = true, bool dynamic = true) {
  skarda::VirtualObject r;
  r.show_visual  = shown;
  r.cd_dynamic   = dynamic;
  r.visual       = std::make_shared<skarda::Visual>();
  r.visual->type = type;
  r.visual->name = name;
  return r;
}

const std::vector<std::string> kNodes = {"BIP01", "ZS_SLOT"};

// The level's model files, mounted but not yet loaded: a mesh, the chest's animated model script
// and its model without sequences (what its ASC name loads), another model without sequences
// and a morph mesh.
struct Shelf {
  // Members are built in this order and destroyed in reverse, so the resources exist before any
  // file is mounted and are the last to go.
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  game_kit::LogCapture log;
  Shelf() {
    const auto h = game_kit::namedHierarchy(kNodes);
    auto chest   = game_kit::characterFiles("CHEST", game_kit::loopAnims({"S_S0", "S_S1"}), h);
    chest.emplace_back("CHEST.MDL", mdl(h));
    chest.emplace_back("STILL.MDL", mdl(h));
    chest.emplace_back("CHAIR.MRM", game_kit::meshFile());
    chest.emplace_back("FACE.MMB", game_kit::morphMeshFile("FACE"));
    files.mount(chest);
    // Whatever the setup itself put in the device log is dropped, so uploaded() answers just for
    // what the test does afterwards.
    resources.backend().log.clear();
  }
  // One buffer holds the hierarchy followed directly by the model mesh, the two parts a model
  // without sequences is read from.
  static std::vector<std::byte> mdl(const skarda::ModelHierarchy& h) {
    auto bytes      = skarda_kit::hierarchy_file(h);
    const auto mesh = game_kit::modelMeshFile({});
    bytes.insert(bytes.end(), mesh.begin(), mesh.end());
    return bytes;
  }
  // Whether the manager was asked for a name it has no file for.
  bool missed(const std::string& name) const {
    // The whole quoted name has to match, including its case and extension, so this also checks
    // how a name was rewritten before the request.
    return log.has(Vantor::Log::Error, "unable to load mesh \"" + name + "\"");
  }
  bool missedAny() const {
    for (const auto& l : log.lines())
      if (l.text.find("unable to load mesh") != std::string::npos) return true;
    return false;
  }
  // Whether anything was loaded onto the device: a mesh is, a model of nodes alone is not.
  bool uploaded() { return !resources.backend().log.with("createBuffer ").empty(); }
};

TEST(ObjVisualKinds, ByTypeAndName) {
  struct Row {
    const char* what;
    VT type;
    std::string name;
    Type expect;
    const char* loaded;  // the file the prototype is read from, or the name asked for in vain; null when none is asked for
  };
  // An ASC name of a model has its extension swapped for MDL whatever its case, while the stem
  // stays as written: chest.asc asks for chest.MDL. The bare name ASC has no dot and therefore no
  // extension to swap, so it is asked for unchanged and fails.
  const Row rows[] = {
      {"mesh", VT::MESH, "CHAIR.3DS", Type::M_Mesh, "CHAIR.MRM"},
      {"progressive mesh", VT::MULTI_RESOLUTION_MESH, "CHAIR.3DS", Type::M_Mesh, "CHAIR.MRM"},
      {"mesh that does not load", VT::MESH, "GONE.3DS", Type::M_None, "GONE.3DS"},
      {"model by its ASC name", VT::MODEL, "CHEST.ASC", Type::M_Mdl, "CHEST.MDL"},
      {"lower-case asc", VT::MODEL, "chest.asc", Type::M_Mdl, "chest.MDL"},
      {"mixed-case asc", VT::MODEL, "CHEST.aSc", Type::M_Mdl, "CHEST.MDL"},
      {"model script", VT::MODEL, "CHEST.MDS", Type::M_Mdl, "CHEST.MDS"},
      {"morph mesh", VT::MORPH_MESH, "FACE.MMB", Type::M_Mdl, "FACE.MMB"},
      {"only an extension", VT::MODEL, "ASC", Type::M_None, "ASC"},
      {"particles", VT::PARTICLE_EFFECT, "FIRE.PFX", Type::M_Pfx, nullptr},
      {"camera", VT::AI_CAMERA, "CAM", Type::M_None, nullptr},
      {"unknown", VT::UNKNOWN, "CHAIR.3DS", Type::M_None, nullptr},
      {"no name", VT::MESH, "", Type::M_None, nullptr},
      {"decal of no decal record", VT::DECAL, "SPOT.TGA", Type::M_None, nullptr},
  };
  // Each row gets its own shelf and world, so log lines and uploads of one row cannot count for
  // the next.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Shelf s;
    World w("w");
    ObjVisual v;
    v.setVisual(record(r.type, r.name), w, false);
    EXPECT_EQ(v.type(), r.expect);
    // There are three outcomes to tell apart: a prototype was loaded under the expected name, a
    // name was asked for in vain, or nothing was asked for at all.
    if (r.loaded != nullptr && r.expect != Type::M_None) {
      ASSERT_NE(v.protoMesh(), nullptr);
      EXPECT_EQ(v.protoMesh()->fname, r.loaded);
    } else if (r.loaded != nullptr) {
      EXPECT_TRUE(s.missed(r.loaded));
    } else {
      EXPECT_FALSE(s.missedAny());
      EXPECT_FALSE(s.uploaded()) << "the mesh of the name is not loaded";
    }
  }
  // A record without visual is nothing; a new visual replaces the old one.
  Shelf s;
  World w("w");
  ObjVisual v;
  v.setVisual(record(VT::MODEL, "CHEST.ASC"), w, false);
  // Without a loaded model at this point, the check for M_None below would pass on a visual that
  // had never held anything.
  ASSERT_EQ(v.type(), Type::M_Mdl);
  v.setVisual(skarda::VirtualObject{}, w, false);
  EXPECT_EQ(v.type(), Type::M_None);
}

TEST(ObjVisualKinds, Decals) {
  World w("w");
  skarda::VirtualObject r;
  auto decal  = std::make_shared<skarda::VisualDecal>();
  decal->type = VT::DECAL;
  decal->name = "SPOT.TGA";
  r.visual    = decal;
  ObjVisual plain;
  plain.setVisual(r, w, true);
  ASSERT_EQ(plain.type(), Type::M_Mesh);
  EXPECT_EQ(plain.mesh()->view.visualName(), "SPOT.TGA");
  EXPECT_EQ(plain.mesh()->proto, nullptr);
  EXPECT_FALSE(plain.mesh()->physic.has_value());
  // The same decal record turns from a mesh into a particle visual as soon as its sprite is to
  // face the camera.
  r.sprite_camera_facing_mode = skarda::SpriteAlignment::YAW;
  ObjVisual facing;
  facing.setVisual(r, w, true);
  EXPECT_EQ(facing.type(), Type::M_Pfx);
}

TEST(ObjVisualKinds, ItemVisuals) {
  struct Row {
    const char* visual;
    Type expect;
  };
  // What counts is a name ending in .ZEN in any case. The dot is needed, so ZEN and CAMPZEN are
  // meshes, and nothing may follow, so CAMP.ZENX is one too; .ZEN with an empty stem is still a
  // bundle.
  const Row rows[] = {
      {"CAMP.ZEN", Type::M_Bundle}, {"camp.zen", Type::M_Bundle}, {"Camp.ZeN", Type::M_Bundle},
      {".ZEN", Type::M_Bundle},     {"ZEN", Type::M_Mesh},        {"CAMP.ZENX", Type::M_Mesh},
      {"CAMPZEN", Type::M_Mesh},    {"TORCH.3DS", Type::M_Mesh},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.visual);
    World w("w");
    skarda::IItem itm;
    itm.visual   = r.visual;
    itm.material = 4;
    ObjVisual v;
    v.setVisual(itm, w, false);
    EXPECT_EQ(v.type(), r.expect);
    if (r.expect == Type::M_Mesh) {
      EXPECT_EQ(v.mesh()->view.visualName(), r.visual);
      EXPECT_EQ(v.mesh()->view.texVar(), 4) << "the material is the texture variant";
      // An item's mesh visual carries the name and texture variant in its view but has no
      // prototype and no physics body here.
      EXPECT_EQ(v.protoMesh(), nullptr);
      EXPECT_FALSE(v.mesh()->physic.has_value());
    }
  }
}

// A level with a physics world, for the bodies.
struct PhysicsLevel {
  // Declared before the world because the constructor hands both to the physics. It is also
  // destroyed after the world, which owns that physics.
  skarda::Mesh ground = game_kit::meshes::gridMesh(2);
  World w{"PHYS.ZEN"};
  PhysicsLevel() { w.setPhysic(std::make_unique<DynamicWorld>(w, ground)); }
};

TEST(ObjVisualKinds, MeshBodiesAndWind) {
  Shelf s;
  using skarda::AnimationType;
  struct Row {
    const char* what;
    bool shown, dynamic;
    AnimationType wind;
    float strength;
    bool bodies;
  };
  // A body needs a shown mesh, dynamic collision and no sway. Sway takes both a wind mode and a
  // strength above zero: WIND with 0 keeps its body, WIND with 0.5 has none.
  const Row rows[] = {
      {"still", true, true, AnimationType::NONE, 0, true},
      {"wind without strength", true, true, AnimationType::WIND, 0.0f, true},
      {"swaying", true, true, AnimationType::WIND, 0.5f, false},
      {"other sway", true, true, AnimationType::WIND_ALT, 0.5f, false},
      {"no dynamic collision", true, false, AnimationType::NONE, 0, false},
      {"hidden", false, true, AnimationType::NONE, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    PhysicsLevel lvl;
    auto rec          = record(VT::MESH, "CHAIR.3DS", r.shown, r.dynamic);
    rec.anim_mode     = r.wind;
    rec.anim_strength = r.strength;
    ObjVisual v;
    v.setVisual(rec, lvl.w, true);
    ASSERT_EQ(v.type(), Type::M_Mesh);
    EXPECT_NE(v.protoMesh(), nullptr);
    EXPECT_EQ(v.mesh()->physic.has_value(), r.bodies);
    // Hiding a mesh does not change its kind: the type stays M_Mesh and the prototype is still
    // set, but the view is empty and there is no body.
    EXPECT_EQ(v.mesh()->view.isEmpty(), !r.shown);
    if (r.shown) {
      EXPECT_TRUE(v.mesh()->view.isStaticDraw());
      EXPECT_EQ(v.mesh()->view.windType(), r.wind);
      EXPECT_EQ(v.mesh()->view.windStrength(), r.strength);
    }
  }
}

TEST(ObjVisualKinds, ModelBodies) {
  Shelf s;
  struct Row {
    const char* what;
    const char* name;
    bool shown, dynamic;
    bool body, staticBody, bodies;
  };
  // The body mesh is drawn as static only if the model has no animations and also has dynamic
  // collision; STILL.ASC without collision is not static. An invisible model has neither body mesh
  // nor physics.
  const Row rows[] = {
      {"animated", "CHEST.MDS", true, true, true, false, true},
      {"animated without collision", "CHEST.MDS", true, false, true, false, false},
      {"no animations, dynamic collision", "STILL.ASC", true, true, true, true, true},
      {"no animations, no collision", "STILL.ASC", true, false, true, false, false},
      {"invisible", "CHEST.MDS", false, true, false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    PhysicsLevel lvl;
    ObjVisual v;
    v.setVisual(record(VT::MODEL, r.name, r.shown, r.dynamic), lvl.w, false);
    ASSERT_EQ(v.type(), Type::M_Mdl);
    const auto* m = v.mdl();
    // The skeleton is set on the view for invisible models too, which is why this check stands
    // outside the branch below.
    EXPECT_EQ(m->view.visualSkeleton(), m->proto->skeleton.get());
    EXPECT_EQ(!m->view.bodyMesh().isEmpty(), r.body);
    if (r.body) {
      EXPECT_EQ(m->view.bodyMesh().protoMesh(), m->proto);
      EXPECT_EQ(m->view.bodyMesh().isStaticDraw(), r.staticBody);
      EXPECT_EQ(m->view.bodyMesh().boundSkeleton(), m->proto->skeleton.get());
    }
    EXPECT_EQ(m->physic.has_value(), r.bodies);
  }
}

TEST(ObjVisualForward, AUsableObjectsModelMovesOnInTheWorldsAnimationPass) {
  Shelf s;
  World w("w");
  // The object's own part of loading: its world and its model.
  Interactive chest;
  chest.world = &w;
  chest.visual.setVisual(record(VT::MODEL, "CHEST.MDS"), w, true);
  ASSERT_EQ(chest.visual.type(), Type::M_Mdl);
  // The clock has to stand at the sequence's start tick; the later step of 200 then brings it to
  // 300.
  w.setTickCount(100);
  ASSERT_NE(chest.visual.startAnimAndGet("S_S1", 100, false), nullptr);
  chest.postValidate();
  EXPECT_TRUE(chest.animChanged) << "a loaded object shows its pose at once";
  chest.tick(0);
  // tick clears the flag that postValidate set. If it stayed set, the check after the first update
  // would pass without any movement.
  ASSERT_FALSE(chest.animChanged);
  w.setTickCount(300);
  chest.updateAnimation(200);
  EXPECT_TRUE(chest.animChanged) << "the pose moved on";
  chest.tick(0);
  // The tick before this call cleared the flag again, so a true value here could only come from
  // the update of zero time.
  chest.updateAnimation(0);
  EXPECT_FALSE(chest.animChanged) << "no time, no change";
}

TEST(ObjVisualForward, ModelKind) {
  Shelf s;
  World w("w");
  ObjVisual v;
  v.setVisual(record(VT::MODEL, "CHEST.MDS"), w, true);
  ASSERT_EQ(v.type(), Type::M_Mdl);
  const auto* sk = v.mdl()->proto->skeleton.get();
  EXPECT_EQ(v.protoMesh(), v.mdl()->proto);
  EXPECT_TRUE(v.hasAnim("S_S1"));
  EXPECT_FALSE(v.hasAnim("S_S9"));
  EXPECT_EQ(v.startAnimAndGet("S_S9", 0, false), nullptr);

  // The slot is named after a node of the mounted hierarchy, so the item has a bone to hang on.
  v.setSlotItem(MeshObjects::Mesh("KEY.3DS"), "ZS_SLOT");
  ASSERT_EQ(v.mdl()->view.slotItems().size(), 1u);
  v.setObjMatrix(moved(0, 0, 70));
  EXPECT_EQ(at(v.mdl()->view.bodyMesh().objMatrix()), (Vantor::Vec3{0, 0, 70}));
  const size_t slot = sk->findNode("ZS_SLOT", 0);
  // The item is compared with the bone, not with fixed numbers, so the check holds wherever the
  // node sits in the hierarchy.
  EXPECT_EQ(at(v.mdl()->view.slotItems()[0].view.objMatrix()), at(v.bone(slot)));

  w.setTickCount(100);
  const auto* sq = v.startAnimAndGet("S_S1", 100, false);
  ASSERT_NE(sq, nullptr);
  EXPECT_EQ(sq->name, "S_S1");
  // An update that changes the pose carries the attachments along with it.
  v.setObjMatrix(moved(0, 0, 0));
  w.setTickCount(300);
  ASSERT_TRUE(v.updateAnimation(nullptr, nullptr, w, 200, false));
  EXPECT_EQ(at(v.mdl()->view.slotItems()[0].view.objMatrix()), at(v.bone(slot)));
  // The clock still stands at 300 and the step is zero, so the pose has nothing to advance and the
  // update reports no change.
  EXPECT_FALSE(v.updateAnimation(nullptr, nullptr, w, 0, false));
  // Past the pose's bones there is no bone at all.
  EXPECT_EQ(at(v.bone(Pose::maxBones + 1)), (Vantor::Vec3{0, 0, 0}));
  // An identity matrix would pass the translation check as well; its 1 at (0, 0) is what tells it
  // apart from the zero matrix expected here.
  EXPECT_EQ(v.bone(Pose::maxBones + 1).at(0, 0), 0.f);

  // A move takes the model along and leaves nothing behind.
  ObjVisual moved2(std::move(v));
  EXPECT_EQ(v.type(), Type::M_None);
  EXPECT_EQ(moved2.type(), Type::M_Mdl);
  // The running state moves with the model, and the source reads as M_None after move construction
  // and move assignment alike.
  EXPECT_TRUE(moved2.hasAnim("S_S1"));
  ObjVisual assigned;
  assigned = std::move(moved2);
  EXPECT_EQ(moved2.type(), Type::M_None);
  EXPECT_EQ(assigned.type(), Type::M_Mdl);
}

TEST(ObjVisualForward, OtherKinds) {
  Shelf s;
  World w("w");
  ObjVisual v;
  v.setVisual(record(VT::MESH, "CHAIR.3DS"), w, false);
  ASSERT_EQ(v.type(), Type::M_Mesh);
  v.setObjMatrix(moved(3, 0, 0));
  EXPECT_EQ(at(v.mesh()->view.objMatrix()), (Vantor::Vec3{3, 0, 0}));
  // A mesh takes no slot items and has no animations, bones or pose.
  v.setSlotItem(MeshObjects::Mesh("KEY.3DS"), "ZS_SLOT");
  EXPECT_FALSE(v.hasAnim("S_S0"));
  EXPECT_EQ(v.startAnimAndGet("S_S0", 0, true), nullptr);
  EXPECT_FALSE(v.updateAnimation(nullptr, nullptr, w, 10, true));
  // These two calls have no result to compare; the test needs them to return normally for a visual
  // without a pose.
  v.processLayers(w);
  v.syncPhysics();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_EQ(v.bone(0).at(c, r), 0.f);
  // The address is compared across two objects and two indices, so a copy held per object would
  // fail.
  EXPECT_EQ(&v.bone(0), &ObjVisual().bone(3)) << "one shared matrix";

  // Nothing saves nothing for its visual, as a mesh does.
  skarda::VDoor rec;
  rec.type = skarda::VirtualObjectType::oCMobDoor;
  Interactive owner(w, rec, Vob::Startup);
  // An archive with just the entry opened is the baseline. Equal bytes then prove that saving the
  // mesh wrote nothing into it.
  const auto entryOnly = SavesKit::writeArchive([&](Serialize& f) { f.setEntry("worlds/w/mobsi/1/visual"); });
  const auto withMesh  = SavesKit::writeArchive([&](Serialize& f) {
    f.setEntry("worlds/w/mobsi/1/visual");
    v.save(f, owner);
  });
  EXPECT_EQ(withMesh, entryOnly);

  // An empty visual accepts the same setters and ignores them, staying M_None.
  ObjVisual none;
  none.setObjMatrix(moved(1, 1, 1));
  none.setSlotItem(MeshObjects::Mesh("KEY.3DS"), "ZS_SLOT");
  none.setInteractive(&owner);
  EXPECT_EQ(none.protoMesh(), nullptr);
  EXPECT_EQ(none.type(), Type::M_None);
}

// Enough objects for the world's pass to split them over its workers: each one's model moves on,
// and a pass of no time moves none.
TEST(ObjVisualForward, EveryObjectOfACrowdMovesOnInTheWorldsPass) {
  Shelf s;
  World w("w");
  w.setTickCount(100);
  std::vector<std::unique_ptr<Interactive>> chests;
  for (int i = 0; i < 400; ++i) {
    auto& c  = chests.emplace_back(std::make_unique<Interactive>());
    c->world = &w;
    c->visual.setVisual(record(VT::MODEL, "CHEST.MDS"), w, true);
    ASSERT_NE(c->visual.startAnimAndGet("S_S1", 100, false), nullptr);
    w.addInteractive(c.get());
  }
  w.setTickCount(300);
  // The clock has already moved to 300, yet a step of zero must move nothing. This pass has to
  // come first, because no tick clears the flags between the two passes.
  w.updateAnimation(0);
  for (auto& c : chests) ASSERT_FALSE(c->animChanged);
  w.updateAnimation(200);
  for (auto& c : chests) ASSERT_TRUE(c->animChanged);
}

TEST(ObjVisualRecord, ModelRoundTrip) {
  Shelf s;
  World w("w");
  skarda::VDoor rec;
  rec.type = skarda::VirtualObjectType::oCMobDoor;
  Interactive owner(w, rec, Vob::Startup);
  ObjVisual v;
  v.setVisual(record(VT::MODEL, "CHEST.MDS"), w, true);
  // A start tick other than zero makes the last check meaningful: 400 has to come back from the
  // archive as the layer's sAnim.
  w.setTickCount(400);
  ASSERT_NE(v.startAnimAndGet("S_S1", 400, false), nullptr);
  const auto zip = SavesKit::writeArchive([&](Serialize& f) {
    f.setEntry("worlds/w/mobsi/1/visual");
    v.save(f, owner);
  });
  ObjVisual back;
  // The visual is set from the same record before loading, so that load finds a model to put the
  // saved pose into.
  back.setVisual(record(VT::MODEL, "CHEST.MDS"), w, true);
  {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    ASSERT_TRUE(fin.setEntry("worlds/w/mobsi/1/visual"));
    back.load(fin, owner);
  }
  ASSERT_NE(back.mdl(), nullptr);
  EXPECT_TRUE(back.mdl()->view.pose().isInAnim("S_S1"));
  ASSERT_EQ(back.mdl()->view.pose().layers().size(), 1u);
  EXPECT_EQ(back.mdl()->view.pose().layers()[0].sAnim, 400u);
}

}  // namespace

/*
 * Checks the objects a level is built from: the class Vob::load picks for a record, the visual,
 * light or bundle that follows its object's transform, mob states passed down to children, and the
 * global effect handle. Records are made in code, and the meshes and models they name are put into
 * a fake resource store before the objects that load them by name. The tests then change a
 * transform or state on the object and read the result from its visual, light or children.
 */
#include <game/globaleffects.h>
#include <world/objects/globalfx.h>
#include <world/objects/staticobj.h>
#include <world/objects/vobbundle.h>
#include <world/objects/worldlight.h>
#include <world/world.h>

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <graphics/mesh/pose.h>
#include <skarda/vobs/light.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Kind = skarda::VirtualObjectType;

namespace {

// With a null name the record gets no visual object at all, which is different from a visual with
// an empty name.
std::shared_ptr<skarda::VirtualObject> visualRecord(Kind k, const char* visual) {
  auto r  = std::make_shared<skarda::VirtualObject>();
  r->type = k;
  r->id   = 1;
  if (visual != nullptr) {
    r->visual       = std::make_shared<skarda::Visual>();
    r->visual->name = visual;
  }
  return r;
}

// A shown mesh or model of that visual name.
std::shared_ptr<skarda::VirtualObject> shownRecord(Kind k, const char* visual, skarda::VisualType type) {
  auto r = visualRecord(k, visual);
  r->show_visual = true;
  // A null name left no visual to write the type to; the mob table has such rows.
  if (r->visual != nullptr) r->visual->type = type;
  return r;
}

TEST(StaticObjFactory, LevelObjectClasses) {
  World w("VOB.ZEN");
  for (Kind k : {Kind::zCVob, Kind::zCVobStair, Kind::zCVobAnimate}) {
    auto v = Vob::load(nullptr, w, *visualRecord(k, "CHEST.3DS"), Vob::Static);
    EXPECT_NE(dynamic_cast<StaticObj*>(v.get()), nullptr) << int(k);
  }
  auto light  = std::make_shared<skarda::VLight>();
  light->type = Kind::zCVobLight;
  // The loaded object is a temporary that dies with this statement, so the cast pointer is
  // compared with null and not kept.
  EXPECT_NE(dynamic_cast<WorldLight*>(Vob::load(nullptr, w, *light, Vob::Static).get()), nullptr);
  // A light row whose record is no light record makes a plain object instead of misreading it.
  auto fake = visualRecord(Kind::zCVobLight, nullptr);
  auto v    = Vob::load(nullptr, w, *fake, Vob::Static);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(dynamic_cast<WorldLight*>(v.get()), nullptr);
}

TEST(StaticObj, VisualFollowsTheObject) {
  // Declared first and so destroyed last: the world and the objects go before the resources their
  // visuals came from.
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  ASSERT_NE(files.mesh("TREE.3DS"), nullptr);
  World w("VOB.ZEN");
  auto rec      = shownRecord(Kind::zCVob, "TREE.3DS", skarda::VisualType::MESH);
  rec->position = {1, 2, 3};
  StaticObj plain(nullptr, w, *rec, Vob::Static);
  ASSERT_NE(plain.visual.mesh(), nullptr);
  EXPECT_TRUE(plain.visual.mesh()->view.isStaticDraw());
  EXPECT_EQ(plain.scheme, "TREE.3DS");
  EXPECT_EQ(plain.visual.mesh()->view.objMatrix()[3][0], 1.f);
  // The same record with other flags: Static gives a static draw, Startup alone does not.
  StaticObj dyn(nullptr, w, *rec, Vob::Startup);
  ASSERT_NE(dyn.visual.mesh(), nullptr);
  EXPECT_FALSE(dyn.visual.mesh()->view.isStaticDraw());
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{40, 0, 0});
  // There is no parent, so the local transform is also the global one and the mesh must end up at
  // x = 40.
  dyn.setLocalTransform(m);
  EXPECT_EQ(dyn.visual.mesh()->view.objMatrix()[3][0], 40.f);
}

// Scheme × visual name × what the model and the children answer.
TEST(StaticObj, MobStateByScheme) {
  // Here starts says whether the object's own model plays the state, and answer is what
  // setMobState returns. An object whose name does not begin with the scheme refuses nothing and
  // leaves the answer to its children. A matching one must start its own animation and have the
  // children agree, so with a refusing child it starts and still answers false.
  struct Case {
    const char* visual;
    const char* sc;
    bool hasAnim, childAccepts;
    bool starts, answer;
  } cases[] = {
      {"BSFIRE_OC.MDS", "BSFIRE", true, true, true, true},
      {"BSFIRE_OC.MDS", "FIRE", true, true, false, true},   // later in the name: children only
      {"BSFIRE_OC.MDS", "", true, true, true, true},        // empty scheme: any object
      {nullptr, "BSFIRE", true, true, false, true},         // no visual name
      {nullptr, "", true, true, false, false},              // empty scheme, no model animation
      {"BSFIRE_OC.MDS", "BSFIRE", false, true, false, false},
      {"BSFIRE_OC.MDS", "", true, false, true, false},      // a refusing child
      {"BS.MDS", "BSFIRE", true, true, false, true},        // shorter than the scheme
  };
  const std::vector<std::string> nodes = {"BIP01"};
  for (const auto& c : cases) {
    // Models with the state's loop, or with another one only.
    game_kit::FakeResources resources;
    game_kit::ModelFiles files;
    // State 1 plays S_S1, so a model that has just S_S0 cannot enter it.
    const std::vector<game_kit::AnimSpec> withState = game_kit::loopAnims({"S_S0", "S_S1"});
    const std::vector<game_kit::AnimSpec> without   = game_kit::loopAnims({"S_S0"});
    // The file has to exist before the StaticObj below looks it up by name.
    if (c.visual != nullptr) ASSERT_NE(files.model(c.visual, c.hasAnim ? withState : without, nodes), nullptr);
    ASSERT_NE(files.model("BSFIRE_KID.MDS", c.childAccepts ? withState : without, nodes), nullptr);
    World w("MOB.ZEN");
    auto rec = shownRecord(Kind::zCVob, c.visual, skarda::VisualType::MODEL);
    StaticObj obj(nullptr, w, *rec, Vob::Static);
    auto kid = shownRecord(Kind::zCVob, "BSFIRE_KID.MDS", skarda::VisualType::MODEL);
    // The link is needed both ways: the kid gets its parent in the constructor, and the child list
    // is what setMobState walks down.
    obj.child.push_back(std::make_unique<StaticObj>(&obj, w, *kid, Vob::Static));
    // Set before the state change, because the started layer takes the current tick, 600, as its
    // sAnim.
    w.setTickCount(600);
    const bool answer = obj.setMobState(c.sc, 1);
    SCOPED_TRACE(testing::Message() << (c.visual ? c.visual : "-") << " / " << c.sc);
    EXPECT_EQ(answer, c.answer);
    // Null for the rows without a visual name, which therefore count as not started.
    const ObjVisual::Mdl* mdl = obj.visual.mdl();
    const bool started        = mdl != nullptr && mdl->view.pose().isInAnim("S_S1");
    EXPECT_EQ(started, c.starts);
    if (c.starts) {
      ASSERT_EQ(mdl->view.pose().layers().size(), 1u);
      EXPECT_EQ(mdl->view.pose().layers()[0].sAnim, 600u);
    }
  }
}

TEST(WorldLight, SwitchedOffPresetsAndRanges) {
  // A static light that is switched off stays lit unless its preset or its range rules it out: a
  // range of 3000 is lit, 3001 is not. A light that is not static simply follows its on flag.
  struct Case {
    bool isStatic, on;
    const char* preset;
    float range;
    bool lit;
  } cases[] = {
      {true, false, "INROOM_DARKBLUE", 100, false},
      {true, false, "DEFAULTLIGHT_DARKBLUE", 100, false},
      {true, false, "NW_STANDART_DARKBLUE", 100, false},
      {true, false, "SCHMUTZ", 100, false},
      {true, false, "AMBIENCE_FIRE", 100, false},
      {true, false, "CAVE_AMBIENCE_", 100, true},  // only at the start counts
      {true, false, "schmutz", 100, true},         // byte for byte
      {true, false, "TORCH", 3000, true},
      {true, false, "TORCH", 3001, false},
      {false, false, "TORCH", 100, false},
      {false, true, "SCHMUTZ", 5000, true},        // the static rules leave moving lights alone
  };
  for (const auto& c : cases) {
    World w("LIGHT.ZEN");
    skarda::VLight rec;
    rec.type      = Kind::zCVobLight;
    rec.is_static = c.isStatic;
    rec.on        = c.on;
    rec.preset    = c.preset;
    rec.range     = c.range;
    rec.position  = {7, 8, 9};
    // The Vob::Static flag is the same for every row, so the differences come from the record's
    // own is_static.
    WorldLight l(nullptr, w, rec, Vob::Static);
    EXPECT_EQ(l.light.isEnabled(), c.lit) << c.preset << " " << c.range << " static " << c.isStatic;
    EXPECT_EQ(l.light.position(), (Vantor::Vec3{7, 8, 9}));
  }
  World w("LIGHT.ZEN");
  skarda::VLight rec;
  rec.type = Kind::zCVobLight;
  WorldLight l(nullptr, w, rec, Vob::Static);
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{0, 50, 0});
  // Moving the object has to carry the light along, not just set it once from the record.
  l.setLocalTransform(m);
  EXPECT_EQ(l.light.position(), (Vantor::Vec3{0, 50, 0}));
}

TEST(VobBundle, RootsShareOneLocalTransform) {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  ASSERT_NE(files.mesh("A.3DS"), nullptr);
  World w("BUNDLE.ZEN");
  Resources::VobTree roots;
  roots.push_back(shownRecord(Kind::zCVob, "A.3DS", skarda::VisualType::MESH));
  // A null record and one of unknown type each leave a null entry instead of being left out, so
  // rootVobs[i] still belongs to roots[i].
  roots.push_back(nullptr);
  auto unknown  = visualRecord(Kind::UNKNOWN, nullptr);
  roots.push_back(unknown);
  auto withKid = visualRecord(Kind::zCVob, "B.3DS");
  withKid->children.push_back(visualRecord(Kind::zCVob, "C.3DS"));
  // The root stays at the origin, so the kid is 10 above it; after the bundle moves by 100 along x
  // the kid is expected at (100, 10, 0).
  withKid->children[0]->position = {0, 10, 0};
  roots.push_back(withKid);
  VobBundle b(w, roots, Vob::Static);
  ASSERT_EQ(b.rootVobs.size(), 4u);
  EXPECT_EQ(b.rootVobs[1], nullptr);
  EXPECT_EQ(b.rootVobs[2], nullptr);
  auto* a = dynamic_cast<StaticObj*>(b.rootVobs[0].get());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->visual.mesh(), nullptr);
  EXPECT_TRUE(a->visual.mesh()->view.isStaticDraw()) << "the given flags stay, Startup is added";
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{100, 0, 0});
  // Sets the same transform on each root and has to pass over the two null entries.
  b.setObjMatrix(m);
  EXPECT_EQ(b.rootVobs[0]->position(), (Vantor::Vec3{100, 0, 0}));
  EXPECT_EQ(b.rootVobs[3]->position(), (Vantor::Vec3{100, 0, 0}));
  EXPECT_EQ(b.rootVobs[3]->child[0]->position(), (Vantor::Vec3{100, 10, 0})) << "children ride along";
  VobBundle empty;
  empty.setObjMatrix(m);
  EXPECT_TRUE(empty.rootVobs.empty());
}

TEST(GlobalFx, DroppingAnyHandleStopsTheEffect) {
  auto eff     = std::make_shared<GlobalEffects::Effect>();
  eff->timeLen   = 1200;
  // A non-zero end time stands for a running effect; stopping it shows as 0. The test keeps its
  // own shared pointer, so it can read this after the handles are gone.
  eff->timeUntil = 5000;
  {
    GlobalFx a(eff);
    GlobalFx b(eff);
    EXPECT_EQ(a.effectPrefferedTime(), 1200u);
    GlobalFx moved(std::move(a));
    EXPECT_TRUE(a.isEmpty());
    {
      // Only the handle that holds the effect stops it. a and moved were emptied by the moves, so
      // it is the end of dropped that sets the time to 0, although b still refers to the effect.
      GlobalFx dropped(std::move(moved));
    }
    EXPECT_EQ(eff->timeUntil, 0u) << "one of two handles gone";
    // Set again so that the end of the second handle can be seen as well.
    eff->timeUntil = 5000;
    GlobalFx other;
    // After the swap other holds the effect and b holds nothing, so the closing brace stops the
    // effect through other.
    other = std::move(b);
    EXPECT_TRUE(b.isEmpty()) << "assignment swaps with an empty handle";
  }
  EXPECT_EQ(eff->timeUntil, 0u);
  // The largest value marks an effect without end, which has no length to report; timeLoop, 300,
  // is returned instead.
  eff->timeLen  = uint64_t(-1);
  eff->timeLoop = 300;
  GlobalFx looped(eff);
  EXPECT_EQ(looped.effectPrefferedTime(), 300u) << "an endless effect reports its loop";
  EXPECT_EQ(GlobalFx().effectPrefferedTime(), 0u);
}

}  // namespace

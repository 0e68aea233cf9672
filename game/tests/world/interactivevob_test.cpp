// Usable objects of a level's object tree: the object factory makes them from their records, the
// world knows them, and the tree's moves, routine states and saves reach them.
#include "itemfixture.h"

#include "game/serialize.h"
#include "world/objects/fireplace.h"
#include "world/objects/interactive.h"
#include "world/objects/interactivevob.h"

#include <game_kit/saves/archives.h>
#include <game_kit/world/levelfiles.h>

#include <Vantor/io/memreader.h>
#include <skarda/vobs/mob.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Kind = skarda::VirtualObjectType;

// Gives the tests a chest record and a way from a tree node to the usable object inside it. The
// tests go through Vob::load, as a level does, instead of building an Interactive directly.
class InteractiveVobTree : public ItemWorld {
 protected:
  // Each call makes a new record with the same content, so two worlds can hold equal chests that
  // differ only in what the tests do to them.
  static std::shared_ptr<skarda::VContainer> chest(uint32_t id) {
    auto r         = std::make_shared<skarda::VContainer>();
    r->type        = Kind::oCMobContainer;
    r->id          = id;
    r->vob_name    = "CHEST_1";
    r->state_count = 1;
    r->contents    = "ITFO_APPLE:4,ITMI_GOLD:25";
    r->locked      = true;
    r->pick_string = "LRL";
    r->position    = {100, 0, 0};
    return r;
  }
  // Gives null for a node of another type as well as for a null node, which is why callers assert
  // the result before using it.
  static InteractiveVob* mobOf(Vob* v) { return dynamic_cast<InteractiveVob*>(v); }
};

TEST_F(InteractiveVobTree, FactoryMakesEveryUsableKind) {
  struct Case {
    Kind kind;
    bool ladder, door, container;
  };
  const Case cases[] = {
      {Kind::oCMOB, false, false, false},       {Kind::oCMobInter, false, false, false},
      {Kind::oCMobBed, false, false, false},    {Kind::oCMobLadder, true, false, false},
      {Kind::oCMobSwitch, false, false, false}, {Kind::oCMobWheel, false, false, false},
      {Kind::oCMobDoor, false, true, false},    {Kind::oCMobContainer, false, false, true},
      {Kind::oCMobFire, false, false, false},
  };
  uint32_t id = 10;
  // Each object gets its own id, 11 to 19, and is destroyed at the end of its round.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    std::shared_ptr<skarda::VirtualObject> rec;
    // The record's class has to fit its type, because the fire, door and container kinds carry
    // fields of their own. The kinds not named here share the plain interactive record.
    if (c.kind == Kind::oCMobFire)
      rec = std::make_shared<skarda::VFire>();
    else if (c.kind == Kind::oCMobDoor)
      rec = std::make_shared<skarda::VDoor>();
    else if (c.kind == Kind::oCMobContainer)
      rec = std::make_shared<skarda::VContainer>();
    else if (c.kind == Kind::oCMOB)
      rec = std::make_shared<skarda::VMovableObject>();
    else
      rec = std::make_shared<skarda::VInteractiveObject>();
    rec->type = c.kind;
    rec->id   = ++id;
    // A child below the object is built as well.
    auto spot      = std::make_shared<skarda::VirtualObject>();
    spot->type     = Kind::zCVob;
    rec->children.push_back(spot);
    auto v   = Vob::load(nullptr, *w, *rec, Vob::Static);
    auto* mv = mobOf(v.get());
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(v->child.size(), 1u);
    Interactive& o = mv->object();
    EXPECT_TRUE(w->objects().validateInteractive(&o)) << "registered with the world";
    EXPECT_EQ(o.isLadder(), c.ladder);
    EXPECT_EQ(o.isDoor(), c.door);
    EXPECT_EQ(o.isContainer(), c.container);
    // Only the fire kind hands out a fire place; for the others the pointer is null, so callers
    // must check it.
    EXPECT_EQ(mv->firePlace() != nullptr, c.kind == Kind::oCMobFire);
  }
}

TEST_F(InteractiveVobTree, ChestOfALevelFollowsTheTreeAndItsSave) {
  // Startup marks the first visit, which is what turns the record's contents into items.
  auto v = Vob::load(nullptr, *w, *chest(7), Vob::Flags(Vob::Static | Vob::Startup));
  auto* mv = mobOf(v.get());
  ASSERT_NE(mv, nullptr);
  Interactive& box = mv->object();
  EXPECT_EQ(box.inventory().itemCount(cls("ITFO_APPLE")), 4u) << "a first visit fills the chest";
  EXPECT_EQ(box.position(), (Vantor::Vec3{100, 0, 0}));
  EXPECT_TRUE(box.locked);
  EXPECT_FALSE(box.isLockCracked);

  // Moving the node moves the object.
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{5, 6, 7});
  v->setLocalTransform(m);
  EXPECT_EQ(box.position(), (Vantor::Vec3{5, 6, 7}));

  // Saved as a tree, the object's own state and contents come back into a restored level.
  box.isLockCracked = true;
  box.state         = 1;
  // Leaves 1 apple of 4. A load that filled the chest again from the record would show more than
  // that.
  box.inventory().delItem(cls("ITFO_APPLE"), 3);
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(w.get());
    // The node is saved, and the state and inventory of its object travel with it.
    v->saveVobTree(s);
  });
  World back("ITEMS.ZEN");
  // The items in the save are script classes, so the second world is bound to the same script
  // before anything is loaded.
  back.setScript(gs.get());
  auto b = Vob::load(nullptr, back, *chest(7), Vob::Static);
  auto* bv = mobOf(b.get());
  ASSERT_NE(bv, nullptr);
  EXPECT_TRUE(bv->object().inventory().isEmpty()) << "a restored level takes the contents from the save";
  Vantor::MemReader in(zip);
  Serialize fin(in);
  // The context is the new world, not the one that wrote the save, so the items are made there.
  fin.setContext(&back);
  b->loadVobTree(fin);
  const Interactive& r = bv->object();
  // The record still says 100, 0, 0, so this position can only have come from the save.
  EXPECT_EQ(r.position(), (Vantor::Vec3{5, 6, 7}));
  EXPECT_TRUE(r.isLockCracked);
  EXPECT_EQ(r.stateId(), 1);
  EXPECT_EQ(r.inventory().itemCount(cls("ITFO_APPLE")), 1u);
  EXPECT_EQ(r.inventory().itemCount(cls("ITMI_GOLD")), 25u);
}

// A level whose fire place shows a fire tree of two objects.
class InteractiveVobFire : public InteractiveVobTree {
 protected:
  void files() override {
    // Has to be there before the test sets a burning state, because the tree is read from this
    // file.
    put("_work/Data/Worlds/FIRE.ZEN", WorldKit::fireTreeFile());
  }
};

TEST_F(InteractiveVobFire, FirePlaceOfALevelBurnsAfterLoading) {
  auto rec         = std::make_shared<skarda::VFire>();
  rec->type        = Kind::oCMobFire;
  rec->id          = 9;
  rec->state_count = 1;
  rec->vob_tree    = "FIRE.ZEN";
  rec->position    = {0, 0, 30};
  auto v           = Vob::load(nullptr, *w, *rec, Vob::Static);
  auto* mv         = mobOf(v.get());
  ASSERT_NE(mv, nullptr);
  ASSERT_NE(mv->firePlace(), nullptr);
  // The state is set through object() and the tree is read through firePlace(): both lead to the
  // same object.
  mv->object().setState(1);
  ASSERT_EQ(mv->firePlace()->fireTree().rootVobs.size(), 2u);
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(w.get());
    v->saveVobTree(s);
  });
  // A second node from the same record, in state not yet burning, so its tree is empty until the
  // save is loaded.
  auto b  = Vob::load(nullptr, *w, *rec, Vob::Static);
  auto* f = mobOf(b.get())->firePlace();
  EXPECT_TRUE(f->fireTree().rootVobs.empty());
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(w.get());
  // No setState follows: reading state 1 back has to be enough to build the tree.
  b->loadVobTree(fin);
  EXPECT_EQ(f->stateId(), 1);
  ASSERT_EQ(f->fireTree().rootVobs.size(), 2u) << "a loaded burning fire shows its tree";
  // The tree follows the node.
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{0, 50, 0});
  b->setLocalTransform(m);
  ASSERT_NE(f->fireTree().rootVobs[0], nullptr);
  EXPECT_EQ(f->fireTree().rootVobs[0]->position(), (Vantor::Vec3{0, 50, 0}));
}

}  // namespace

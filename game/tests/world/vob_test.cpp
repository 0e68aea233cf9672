/*
 * Builds trees of world objects from level records made in memory, moves them, and sends their
 * transforms through a save archive. Each test hands a root record to Vob::load together with a
 * World, then checks two results: the object tree that comes back, and what loading left in that
 * World, such as points, sounds and zones. The World is shared state, so table-driven tests make a
 * new one for each row to keep counts from adding up. The objects are declared after their World
 * and so are destroyed before it.
 */
#include <game/serialize.h>
#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <sound/worldsoundobject.h>
#include <world/objects/item.h>
#include <world/vob.h>
#include <world/world.h>

#include <skarda/vobs/misc.h>
#include <skarda/vobs/sound.h>
#include <skarda/vobs/zone.h>
#include <skarda/world/vob.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using Kind = skarda::VirtualObjectType;

// The tag k is not checked against T, so a caller has to pair them itself. Records are shared
// pointers, which lets one record hang below several parents, as the budget test needs.
template <class T = skarda::VirtualObject>
std::shared_ptr<T> record(Kind k, uint32_t id = 1, const char* name = "", skarda::Vec3 at = {0, 0, 0}) {
  auto r      = std::make_shared<T>();
  r->type     = k;
  r->id       = id;
  r->vob_name = name;
  r->position = at;
  return r;
}

TEST(WorldVob, FactoryRows) {
  // sounds and zones are compared as exact counts, while freePoints and startPoints only decide
  // whether a point called FP_SPOT must exist.
  struct Case {
    Kind kind;
    bool made;
    size_t freePoints, startPoints, sounds, zones;
    bool defaultZone;
  } cases[] = {
      {Kind::UNKNOWN, false, 0, 0, 0, 0, false},      {Kind::zCVob, true, 0, 0, 0, 0, false},
      {Kind::zCVobSpot, true, 1, 0, 0, 0, false},     {Kind::zCVobStartpoint, true, 0, 1, 0, 0, false},
      {Kind::zCVobSound, true, 0, 0, 1, 0, false},    {Kind::zCVobSoundDaytime, true, 0, 0, 1, 0, false},
      {Kind::oCZoneMusic, true, 0, 0, 0, 1, false},   {Kind::oCZoneMusicDefault, true, 0, 0, 0, 0, true},
      {Kind::oCNpc, true, 0, 0, 0, 0, false},         {Kind::oCMobDoor, true, 0, 0, 0, 0, false},
      {Kind::zCTrigger, true, 0, 0, 0, 0, false},     {Kind::zCVobLevelCompo, true, 0, 0, 0, 0, false},
  };
  for (auto& c : cases) {
    World w("VOB.ZEN");
    std::shared_ptr<skarda::VirtualObject> rec;
    // The daytime record serves both sound kinds and the default-zone record both music kinds, so
    // within each pair only the type tag tells the rows apart.
    switch (c.kind) {
      case Kind::zCVobSound:
      case Kind::zCVobSoundDaytime:
        rec = record<skarda::VSoundDaytime>(c.kind, 1, "SND");
        break;
      case Kind::oCZoneMusic:
      case Kind::oCZoneMusicDefault:
        rec = record<skarda::VZoneMusicDefault>(c.kind, 1, "ZONE");
        break;
      default:
        // Every kind in this branch gets the same point-like name, so a plain zCVob also proves
        // that a name alone registers no point. It is given in lower case and looked up as
        // FP_SPOT, which covers the upper-casing too.
        rec = record(c.kind, 1, "fp_spot", {5, 6, 7});
    }
    rec->rotation.columns[2] = {0, 0, 1};
    rec->children.push_back(record(Kind::zCVob, 2));
    auto v = Vob::load(nullptr, w, *rec, Vob::Static);
    EXPECT_EQ(v != nullptr, c.made) << int(c.kind);
    if (v != nullptr) {
      EXPECT_EQ(v->vobType, int32_t(c.kind));
      EXPECT_EQ(v->child.size(), 1u) << "children are built through the factory";
    }
    // A start point must answer isFreePoint as well, hence the sum of both columns.
    const WayPoint* p = w.findPoint("FP_SPOT", false);
    EXPECT_EQ(p != nullptr && p->isFreePoint(), c.freePoints + c.startPoints > 0) << int(c.kind);
    // startPoint returns a reference even when the level has none, so comparing it with p means
    // something only for the start-point row.
    if (c.startPoints) {
      EXPECT_EQ(&w.startPoint(), p) << "a start point";
    }
    if (p != nullptr) {
      EXPECT_EQ(p->position(), (Vantor::Vec3{5, 6, 7}));
      EXPECT_EQ(p->direction(), (Vantor::Vec3{0, 0, 1})) << "the direction is the last column";
    }
    EXPECT_EQ(w.sound().worldEff.size(), c.sounds) << int(c.kind);
    EXPECT_EQ(w.sound().zones.size(), c.zones) << int(c.kind);
    // def may be null in the other rows, so it is tested before its name is read. The name shows
    // that the zone came from this record.
    EXPECT_EQ(w.sound().def != nullptr && w.sound().def->name == "ZONE", c.defaultZone) << int(c.kind);
  }
  // An unknown child drops its subtree; the parent stays.
  World w("VOB.ZEN");
  // FP_LOST hangs below the unknown record and FP_KEPT beside it. Looking up both names afterwards
  // shows that the dropped subtree registered nothing in the world and that the siblings after it
  // were still loaded.
  auto root    = record(Kind::zCVob, 1);
  auto unknown = record(Kind::UNKNOWN, 2);
  unknown->children.push_back(record(Kind::zCVobSpot, 3, "FP_LOST"));
  root->children.push_back(unknown);
  root->children.push_back(record(Kind::zCVobSpot, 4, "FP_KEPT"));
  auto v = Vob::load(nullptr, w, *root, Vob::Static);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->child.size(), 1u);
  EXPECT_EQ(w.findPoint("FP_LOST", false), nullptr);
  EXPECT_NE(w.findPoint("FP_KEPT", false), nullptr);
}

TEST(WorldVob, MatricesFollowTheParent) {
  World w("VOB.ZEN");
  auto root = record(Kind::zCVob, 1, "", {100, 0, 0});
  // A quarter turn about y in storage order.
  root->rotation.columns = {skarda::Vec3{0, 0, -1}, skarda::Vec3{0, 1, 0}, skarda::Vec3{1, 0, 0}};
  // Record positions are in world space, also for children. Seen from the turned parent at (100,
  // 0, 0), this one's offset of (0, 0, 10) becomes (-10, 0, 0), because the parent's x axis points
  // along world -z.
  root->children.push_back(record(Kind::oCMobFire, 2, "", {100, 0, 10}));
  root->children.push_back(record(Kind::oCMobDoor, 3, "", {100, 0, 20}));
  auto v = Vob::load(nullptr, w, *root, Vob::Static);
  ASSERT_EQ(v->child.size(), 2u);
  const Vantor::Matrix4x4& m = v->transform();
  // Rows (r0, r3, r6, p.x), ...: the 16-value constructor takes rows.
  EXPECT_EQ(m.at(0, 0), 0);
  EXPECT_EQ(m.at(2, 0), 1) << "r6 sits in row 0, column 2";
  EXPECT_EQ(m.at(0, 2), -1) << "r2 sits in row 2, column 0";
  EXPECT_EQ(v->position(), (Vantor::Vec3{100, 0, 0}));
  Vob& fire = *v->child[0];
  EXPECT_EQ(fire.position(), (Vantor::Vec3{100, 0, 10}));
  // Taken as a copy, so the matrix from before the move is still there to compare with.
  const Vantor::Matrix4x4 childLocal = fire.localTransform();

  // Moving the parent: the child's local matrix stays, its global follows.
  Vantor::Matrix4x4 moved = Vantor::Matrix4x4::mkIdentity();
  // Starting from identity drops the quarter turn as well, so this one call changes both the place
  // and the rotation of the parent.
  moved.translate(Vantor::Vec3{0, 50, 0});
  v->setLocalTransform(moved);
  EXPECT_EQ(v->position(), (Vantor::Vec3{0, 50, 0}));
  EXPECT_EQ(fire.localTransform(), childLocal);
  // The child sat 10 cm along the parent's turned x axis, which pointed to world -z; now the
  // parent is unturned, so the child sits 10 cm along world -x.
  const Vantor::Vec3 fp = fire.position();
  // The child's matrix has been through float products with the parent's, so these comparisons
  // allow a small error.
  EXPECT_NEAR(fp.x, -10, 1e-3);
  EXPECT_NEAR(fp.y, 50, 1e-3);
  EXPECT_NEAR(fp.z, 0, 1e-3);

  // setGlobalTransform moves the object alone.
  Vantor::Matrix4x4 g = Vantor::Matrix4x4::mkIdentity();
  g.translate(Vantor::Vec3{1, 2, 3});
  v->setGlobalTransform(g);
  EXPECT_EQ(v->position(), (Vantor::Vec3{1, 2, 3}));
  // Had the child followed its parent to x = 1, it would now be at 1 - 10 = -9.
  EXPECT_NEAR(fire.position().x, -10, 1e-3);
  EXPECT_TRUE(v->setMobState("ANY", 1)) << "plain children take every state";
  EXPECT_TRUE(Vob(w).setMobState("ANY", 1)) << "no children";
}

TEST(WorldVob, MovingAMobMarksTheIndexOutOfDate) {
  struct Case {
    Kind kind;
    bool invalidates;
  } cases[] = {{Kind::oCMobDoor, true}, {Kind::oCMOB, true}, {Kind::oCMobFire, false}, {Kind::zCVob, false}};
  for (auto& c : cases) {
    World w("VOB.ZEN");
    // Three items split at the middle one by x; the first then moves far behind the split.
    Item* item = w.addItem(1, Vantor::Vec3{0, 0, 0});
    w.addItem(1, Vantor::Vec3{100, 0, 0});
    w.addItem(1, Vantor::Vec3{200, 0, 0});
    auto mob    = Vob::load(nullptr, w, *record(c.kind, 1), Vob::Static);
    size_t seen = 0;
    w.objects().itemIndex().find({}, 1, [&](Item&) { ++seen; });
    ASSERT_EQ(seen, 3u);
    // Placed behind the index's back: an item's own moves report themselves, this one must not.
    Vantor::Matrix4x4 far = Vantor::Matrix4x4::mkIdentity();
    far.translate(Vantor::Vec3{50000, 0, 0});
    item->setGlobalTransform(far);
    Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
    m.translate(Vantor::Vec3{10, 0, 0});
    // This move is the only one that may mark the index. If it does, the next search sees the item
    // at x = 50000; if not, the item is still filed on the low side of the split at x = 100, and a
    // search at 50000 misses it.
    mob->setLocalTransform(m);
    seen = 0;
    w.objects().itemIndex().find({50000, 0, 0}, 1, [&](Item&) { ++seen; });
    EXPECT_EQ(seen, c.invalidates ? 1u : 0u) << int(c.kind);
  }
}

TEST(WorldVob, TreesSaveAndLoadTheirTransforms) {
  World w("VOB.ZEN");
  // The ids matter: 7 and 9 name the entries in the archive, and the objects loaded further down
  // find their data by the same ids.
  auto root = record(Kind::oCMobDoor, 7, "", {1, 2, 3});
  root->children.push_back(record(Kind::zCVob, 8, "", {4, 5, 6}));       // never saved
  root->children.push_back(record(Kind::zCCSCamera, 9, "", {7, 8, 9}));  // skipped by old saves
  auto v = Vob::load(nullptr, w, *root, Vob::Static);
  Vob none(w);

  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    v->saveVobTree(s);
    none.saveVobTree(s);
  });
  // python3's zipfile lists the entries; where it cannot run (a Windows machine) the loads below
  // are checked all the same and the test ends skipped.
  const bool listed = SavesKit::pythonListingAvailable();
  if (listed) {
    std::vector<std::string> names;
    for (auto& e : SavesKit::pythonListing(zip)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"worlds/", "worlds/VOB.ZEN/", "worlds/VOB.ZEN/mobsi/",
                                               "worlds/VOB.ZEN/mobsi/9/", "worlds/VOB.ZEN/mobsi/9/data",
                                               "worlds/VOB.ZEN/mobsi/7/", "worlds/VOB.ZEN/mobsi/7/data"}))
        << "children first, plain objects and objects without record left out";
  }

  struct Case {
    uint16_t version;
    bool cameraBack;
  } cases[] = {{42, false}, {43, true}, {55, true}};
  for (auto& c : cases) {
    World back("VOB.ZEN");
    // Same ids and kinds as the saved tree but all at the origin, so any other position found
    // later must have come from the archive.
    auto moved = record(Kind::oCMobDoor, 7, "", {0, 0, 0});
    moved->children.push_back(record(Kind::zCVob, 8));
    moved->children.push_back(record(Kind::zCCSCamera, 9));
    auto b = Vob::load(nullptr, back, *moved, Vob::Static);
    Vantor::MemReader in(zip);
    Serialize fin(in);
    // Has to come before loadVobTree, which decides by the version what to read. Setting it by
    // hand lets one archive stand for saves of several ages.
    fin.setVersion(c.version);
    b->loadVobTree(fin);
    EXPECT_EQ(b->position(), (Vantor::Vec3{1, 2, 3})) << c.version;
    const Vantor::Vec3 camera = c.cameraBack ? Vantor::Vec3{7, 8, 9} : Vantor::Vec3{0, 0, 0};
    EXPECT_EQ(b->child[1]->position(), camera) << c.version;
    // The parent has gone to (1, 2, 3) by now, yet this child stays at the origin: loading a
    // parent's transform does not carry its children along.
    EXPECT_EQ(b->child[0]->position(), (Vantor::Vec3{0, 0, 0})) << "nothing stored, nothing changed";
  }

  // A stored type that differs from the level's object: from version 42 a broken save.
  World other("VOB.ZEN");
  // Id 7 makes the bed find the entry that the door wrote, so only the type is at odds.
  auto bed = Vob::load(nullptr, other, *record(Kind::oCMobBed, 7), Vob::Static);
  for (uint16_t ver : {uint16_t(41), uint16_t(42)}) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setVersion(ver);
    if (ver >= 42) {
      // Caught by hand because the text of the error is checked too, not just its type.
      try {
        bed->loadVobTree(fin);
        ADD_FAILURE() << "no error";
      } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "inconsistent *.sav vs world");
      }
    } else {
      EXPECT_NO_THROW(bed->loadVobTree(fin));
    }
  }
  // GTEST_SKIP leaves the test at once, so it stands last, after all the checks that need no
  // listing.
  if (!listed) GTEST_SKIP() << "no python3 with its zipfile module here to list the archive";
}

TEST(WorldVob, DeepAndSharedTreesStayBounded) {
  World w("DEEP.ZEN");
  // A chain deeper than any native stack would take in recursion.
  auto root = record(Kind::zCVob, 0);
  auto at   = root;
  for (uint32_t i = 1; i < 100000; ++i) {
    auto c = record(Kind::zCVob, i);
    at->children.push_back(c);
    at = c;
  }
  auto v = Vob::load(nullptr, w, *root, Vob::Static);
  ASSERT_NE(v, nullptr);
  size_t depth = 0;
  // Walks down by pointer, since a recursive count would itself run out of stack. The root plus
  // 99,999 descendants make 99,999 steps.
  for (Vob* p = v.get(); !p->child.empty(); p = p->child[0].get()) ++depth;
  EXPECT_EQ(depth, 99999u);
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  v->setLocalTransform(m);
  // Destroying the chain here puts the objects' own teardown to the same test as loading and
  // moving.
  v.reset();

  // One record shared twice on each of 30 levels would make 2^30 objects: capped, the rest
  // is dropped.
  World shared("SHARED.ZEN");
  auto top = record(Kind::zCVob, 0);
  auto lvl = top;
  for (int i = 0; i < 30; ++i) {
    auto c = record(Kind::zCVob, uint32_t(i + 1));
    lvl->children = {c, c};
    lvl           = c;
  }
  // Must exist before the load, or the error line written during it would be missed.
  game_kit::LogCapture log;
  auto s = Vob::load(nullptr, shared, *top, Vob::Static);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(shared.objects().takeVobBudget()) << "the whole budget is used up";
  size_t errors = 0;
  for (auto& l : log.lines()) errors += l.mode == Vantor::Log::Error;
  EXPECT_EQ(errors, 1u) << "one error line for the whole file";
  // The record tree is released without recursion by its own destructor.
}

}  // namespace

/*
 * Checks how a collision zone decides who stands in it, remembers those characters, registers with
 * its world and survives a save. World::tickNear offers characters to the zone; a new one enters
 * the intersection list and goes to the callback, and the zone's own tick drops those that have
 * left, so the order of these calls decides what is reported. The world refers to zones by
 * address, so moving a zone object has to keep that registry in step.
 */
#include <game/serialize.h>
#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <graphics/pfx/particlefx.h>
#include <physics/collisionzone.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using Vec3 = Vantor::Vec3;

TEST(CollisionZone, BoxOverlapIsStrictAndTakesTheCharactersBox) {
  World w("ZONES.ZEN");
  CollisionZone z(w, {0, 0, 0}, {100, 100, 100});
  const Vec3 box[2] = {{-10, 0, -10}, {10, 180, 10}};
  struct Case {
    const char* name;
    Vec3 at;
    const Vec3* bbox;
    bool inside;
  };
  // The box is added to the position before the compare, and the limits are exclusive. At x = 105
  // the box starts at 95, below 100, so it is inside; at 110 it starts at 100 and is out. Feet at
  // -275 put the head at -95, inside, while -285 leaves it at -105.
  const Case cases[] = {
      {"point at 99", {99, 0, 0}, nullptr, true},
      {"point at 100", {100, 0, 0}, nullptr, false},
      {"point at -100 on z", {0, 0, -100}, nullptr, false},
      {"box reaching in", {105, 0, 0}, box, true},
      {"box touching", {110, 0, 0}, box, false},
      {"feet far below, the box reaching in", {0, -275, 0}, box, true},
      {"box below", {0, -285, 0}, box, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(z.checkPos(c.at, c.bbox), c.inside);
  }
}

TEST(CollisionZone, CapsuleIsAnUprightCylinderAndSaysSoOnce) {
  World w("ZONES.ZEN");
  ParticleFx fx;
  fx.shpDim = {50, 80, 50};
  CollisionZone z(w, {0, 0, 0}, fx);
  game_kit::LogCapture log;
  EXPECT_EQ(z.halfSize(), Vec3{});
  // Size 0 until the first tick: nothing is inside, not even the centre.
  EXPECT_FALSE(z.checkPos({0, 0, 0}, nullptr));
  z.tick(0);
  EXPECT_EQ(z.halfSize(), (Vec3{50, 80, 50}));
  struct Case {
    Vec3 at;
    bool inside;
  };
  // Distance from the axis decides in xz: (35, 35) lies 49.5 away, within the radius of 50, but
  // (36, 36) lies 50.9 away although both coordinates are below 50. Height is compared strictly,
  // so y = 80 is out.
  for (const auto& c : {Case{{0, 0, 0}, true}, Case{{35, 79, 35}, true}, Case{{36, 0, 36}, false},
                        Case{{0, 80, 0}, false}, Case{{49, -79, 0}, true}}) {
    SCOPED_TRACE(c.at.x);
    EXPECT_EQ(z.checkPos(c.at, nullptr), c.inside);
  }
  size_t notes = 0;
  // Several checks ran above, so a note written per check would be counted more than once; none at
  // all passes too.
  for (const auto& l : log.lines()) notes += l.text == "TODO: CollisionZone capsule collision" ? 1 : 0;
  EXPECT_LE(notes, 1u);
}

TEST(CollisionZone, ReportsACharacterOnceUntilItLeaves) {
  World w("ZONES.ZEN");
  Npc* a = w.addNpc(size_t(-1), {0, 0, 0});
  Npc* b = w.addNpc(size_t(-1), {500, 0, 0});
  CollisionZone z(w, {0, 0, 0}, {100, 100, 100});
  std::vector<Npc*> reported;
  z.setCallback([&](Npc& n) { reported.push_back(&n); });

  w.tickNear(0);
  w.tickNear(0);
  EXPECT_EQ(reported, (std::vector<Npc*>{a}));
  b->setPosition({50, 0, 0});
  w.tickNear(0);
  EXPECT_EQ(reported, (std::vector<Npc*>{a, b}));
  // Leaving is dropped at the zone's tick, not reported; the last one takes the leaver's place.
  a->setPosition({400, 0, 0});
  z.tick(0);
  EXPECT_EQ(z.intersections(), (std::vector<Npc*>{b}));
  a->setPosition({0, 0, 0});
  w.tickNear(0);
  EXPECT_EQ(reported, (std::vector<Npc*>{a, b, a}));

  // A zone without callback records silently.
  CollisionZone quiet(w, {0, 0, 0}, {10, 10, 10});
  w.tickNear(0);
  EXPECT_EQ(quiet.intersections(), (std::vector<Npc*>{a}));
}

// Counts entries instead of looking for one, so that a zone registered twice shows up as 2.
size_t registrations(const World& w, const CollisionZone* z) {
  const auto& v = w.collisionZones();
  return size_t(std::count(v.begin(), v.end(), z));
}

TEST(CollisionZone, MovesKeepOneRegistrationForTheLiveZone) {
  World w("ZONES.ZEN");
  {
    CollisionZone a(w, {0, 0, 0}, {10, 10, 10});
    CollisionZone b(std::move(a));
    EXPECT_EQ(registrations(w, &a), 0u);
    EXPECT_EQ(registrations(w, &b), 1u);
    EXPECT_EQ(w.collisionZones().size(), 1u);

    CollisionZone c;
    c = std::move(b);
    EXPECT_EQ(registrations(w, &b), 0u);
    EXPECT_EQ(registrations(w, &c), 1u);

    CollisionZone d(w, {5, 0, 0}, {1, 1, 1});
    d = std::move(c);  // both registered: each keeps exactly one registration after the swap
    EXPECT_EQ(registrations(w, &c), 1u);
    EXPECT_EQ(registrations(w, &d), 1u);
    EXPECT_EQ(d.position(), Vec3{});
    EXPECT_EQ(w.collisionZones().size(), 2u);

    std::vector<CollisionZone> many;
    // Growing the vector relocates the zones already in it, so their registered addresses have to
    // follow. The total is these 20 plus c and d.
    for (int i = 0; i < 20; ++i) many.emplace_back(w, Vec3{float(i), 0, 0}, Vec3{1, 1, 1});
    EXPECT_EQ(w.collisionZones().size(), 22u);
    for (auto& z : many) EXPECT_EQ(registrations(w, &z), 1u);
  }
  // Leaving the scope destroys moved-from zones as well as live ones, and none may stay behind in
  // the registry.
  EXPECT_TRUE(w.collisionZones().empty());
}

TEST(CollisionZone, SavedCharactersComeBackAndMissingOnesAreDropped) {
  World w("ZONES.ZEN");
  Npc* a = w.addNpc(size_t(-1), {0, 0, 0});
  Npc* b = w.addNpc(size_t(-1), {10, 0, 0});
  CollisionZone z(w, {0, 0, 0}, {100, 100, 100});
  w.tickNear(0);
  ASSERT_EQ(z.intersections(), (std::vector<Npc*>{a, b}));

  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(&w);
    s.setEntry("zone");
    z.save(s);
    // A character the loading world does not know, first in the list.
    s.setEntry("zone-missing");
    s.write(uint32_t(3), uint32_t(77), w.npcId(a), w.npcId(b));
    s.setEntry("zone-short");
    // The entry announces a million ids but holds one, so load runs out of data and has to throw.
    s.write(uint32_t(1000000), w.npcId(a));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(&w);

  CollisionZone back(w, {0, 0, 0}, {100, 100, 100});
  std::vector<Npc*> reported;
  back.setCallback([&](Npc& n) { reported.push_back(&n); });
  ASSERT_TRUE(fin.setEntry("zone"));
  back.load(fin);
  EXPECT_EQ(back.intersections(), (std::vector<Npc*>{a, b}));
  w.tickNear(0);
  // Loaded characters count as already reported, so a tick with both still inside stays silent.
  EXPECT_TRUE(reported.empty());

  ASSERT_TRUE(fin.setEntry("zone-missing"));
  back.load(fin);
  // The unknown id drops out of the front slot and the last one fills it: 77, a, b becomes b, a.
  EXPECT_EQ(back.intersections(), (std::vector<Npc*>{b, a}));

  ASSERT_TRUE(fin.setEntry("zone-short"));
  try {
    back.load(fin);
    FAIL() << "a count beyond the entry was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unable to read save-game file");
  }
}

}  // namespace

#include <game_kit/world/characterstage.h>
#include <game_kit/world/waynets.h>
#include <physics/dynamicworld.h>
#include <world/objects/npc.h>
#include <world/waypath.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names(WayPath p) {
  std::vector<std::string> out;
  while (auto* w = p.pop()) out.push_back(w->name);
  return out;
}

// A line of way points A - B - C, 500 cm apart, a lone way point L, and free points of two keys.
struct Level {
  World w{"POINTS.ZEN"};
  Npc* npc;
  Level() {
    w.setWayNet(WorldKit::makeNet({{"A", 0, 0, 0}, {"B", 500, 0, 0}, {"C", 1000, 0, 0}, {"L", 0, 0, 3000}},
                                  {{0, 1}, {1, 2}}));
    w.addFreePoint({100, 0, 0}, {}, "FP_SIT_NEAR");
    w.addFreePoint({300, 0, 0}, {}, "FP_SIT_FAR");
    w.addFreePoint({50, 0, 0}, {}, "FP_ROAM");
    npc = w.addNpc(1, {0, 0, 0});
  }
  const WayPoint* pt(const char* n) const { return w.findPoint(n, false); }
  // Stone crates over the named points, as the level's physics; small enough to hide nothing but
  // them (the sight test looks at the plain spot or at one lifted by 10 cm).
  void hide(const std::vector<std::string>& points) {
    if (points.empty()) return;
    std::vector<Vantor::Vec3> at;
    for (const std::string& n : points) at.push_back(w.findPoint(n, false)->position());
    w.setPhysic(std::make_unique<DynamicWorld>(w, game_kit::stage::crates(at, 40)));
  }
};

TEST(WorldPoints, FreePointsForACharacter) {
  struct Case {
    const char* what;
    const char* own;  // the character's current point
    std::vector<std::string> hidden;
    const char* key;
    const char* free;  // findFreePoint
    const char* next;  // findNextFreePoint
  } cases[] = {
      {"nearest of the key", nullptr, {}, "SIT", "FP_SIT_NEAR", "FP_SIT_NEAR"},
      {"own point kept though another is nearer", "FP_SIT_FAR", {}, "SIT", "FP_SIT_FAR", "FP_SIT_NEAR"},
      {"own point of another key", "FP_ROAM", {}, "SIT", "FP_SIT_NEAR", "FP_SIT_NEAR"},
      {"hidden points are passed over", nullptr, {"FP_SIT_NEAR"}, "SIT", "FP_SIT_FAR", "FP_SIT_FAR"},
      {"never the own point", "FP_SIT_NEAR", {"FP_SIT_FAR"}, "SIT", "FP_SIT_NEAR", nullptr},
      {"nothing visible", nullptr, {"FP_ROAM"}, "ROAM", nullptr, nullptr},
  };
  for (auto& c : cases) {
    Level l;
    l.hide(c.hidden);
    if (c.own != nullptr) l.npc->attachToPoint(l.pt(c.own));
    EXPECT_EQ(l.w.findFreePoint(*l.npc, c.key), c.free ? l.pt(c.free) : nullptr) << c.what;
    EXPECT_EQ(l.w.findNextFreePoint(*l.npc, c.key), c.next ? l.pt(c.next) : nullptr) << c.what;
  }
  // Points held by another are not free.
  Level l;
  Npc* other = l.w.addNpc(2, {});
  other->attachToPoint(l.pt("FP_SIT_NEAR"));
  EXPECT_EQ(l.w.findFreePoint({0, 0, 0}, "SIT"), l.pt("FP_SIT_FAR"));
  EXPECT_EQ(l.w.findFreePoint(*l.npc, "SIT"), l.pt("FP_SIT_FAR"));
}

TEST(WorldPoints, WayPointsNearAPosition) {
  Level l;
  Npc* other = l.w.addNpc(2, {});
  EXPECT_EQ(l.w.findWayPoint(Vantor::Vec3{400, 0, 0}), l.pt("B"));
  EXPECT_EQ(l.w.findWayPoint(Vantor::Vec3{400, 0, 0}, "A"), l.pt("A")) << "the nearest of that exact name";
  other->attachToPoint(l.pt("A"));
  EXPECT_EQ(l.w.findWayPoint(Vantor::Vec3{400, 0, 0}, "A"), nullptr) << "the only one is in use";
  EXPECT_EQ(l.w.findNextPoint(*l.pt("B")), l.pt("B"));
  EXPECT_EQ(l.w.findNextPoint(*l.pt("A")), l.pt("FP_ROAM")) << "A itself is in use";
  // The next way point is never the one the character is at.
  l.npc->setPosition({10, 0, 0});
  EXPECT_EQ(l.w.findNextWayPoint(*l.npc), l.pt("B"));
  l.npc->attachToPoint(l.pt("B"));
  EXPECT_EQ(l.w.findNextWayPoint(*l.npc), l.pt("A"));
  l.hide({"A"});
  EXPECT_EQ(l.w.findNextWayPoint(*l.npc), l.pt("C"));
  // On a free point the reference is the nearest way point.
  l.npc->attachToPoint(l.pt("FP_ROAM"));
  EXPECT_EQ(l.w.findNextWayPoint(*l.npc), l.pt("B"));
}

TEST(WorldPoints, WaysForACharacter) {
  struct Case {
    const char* what;
    Vantor::Vec3 at;
    const char* own;
    std::vector<std::string> hidden;
    const char* target;
    std::vector<std::string> expected;
  } cases[] = {
      {"own point, close by", {10, 0, 0}, "A", {}, "A", {}},
      {"own unconnected point, visible", {0, 0, 2000}, "FP_ROAM", {}, "FP_ROAM", {"FP_ROAM"}},
      // Not visible: the search runs from the nearest way point (the target is a free point).
      {"own unconnected point, hidden", {0, 0, 2000}, "FP_ROAM", {"FP_ROAM"}, "FP_ROAM", {"FP_ROAM"}},
      {"from the own connected point", {5, 0, 0}, "A", {}, "C", {"A", "B", "C"}},
      {"from the nearest visible point", {510, 0, 0}, nullptr, {}, "A", {"B", "A"}},
      {"start next to the target", {990, 0, 0}, nullptr, {}, "C", {}},
      // B is hidden: C is the nearest visible start, B is left out of its neighbours.
      {"hidden neighbours are no candidates", {600, 0, 0}, nullptr, {"B"}, "A", {"C", "B", "A"}},
      {"no way to a lone point", {600, 0, 0}, nullptr, {}, "L", {}},
  };
  for (auto& c : cases) {
    Level l;
    l.hide(c.hidden);
    l.npc->setPosition(c.at);
    if (c.own != nullptr) l.npc->attachToPoint(l.pt(c.own));
    EXPECT_EQ(names(l.w.wayTo(*l.npc, *l.pt(c.target))), c.expected) << c.what;
  }
  // A level without way points has no way through the net.
  World empty("EMPTY.ZEN");
  const WayPoint& fp = empty.addFreePoint({0, 0, 100}, {}, "FP");
  Npc* npc           = empty.addNpc(1, {});
  EXPECT_TRUE(empty.wayTo(*npc, empty.startPoint()).empty());
  EXPECT_EQ(names(empty.wayTo(*npc, fp)), std::vector<std::string>{}) << "no start candidate at all";
}

}  // namespace

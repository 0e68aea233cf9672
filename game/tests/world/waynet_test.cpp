#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/waynets.h>
#include <world/fplock.h>
#include <world/objects/interactive.h>
#include <world/waymatrix.h>
#include <world/waypath.h>
#include <world/waypoint.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

using WorldKit::makeNet;
using WorldKit::NetEdge;
using WorldKit::NetPoint;

namespace {

std::vector<std::string> names(const WayPath& p) {
  std::vector<std::string> out;
  WayPath copy = p;
  while (auto* w = copy.pop()) out.push_back(w->name);
  return out;
}

// A matrix built and indexed over a table net, in a world without physics.
struct Net {
  World world{"NET.ZEN"};
  WayMatrix m;
  Net(const std::vector<NetPoint>& pts, const std::vector<NetEdge>& edges, bool index = true)
      : m(world, makeNet(pts, edges)) {
    if (index) m.buildIndex();
  }
  // Looked up in the net's own list, so it works before the index is built.
  const WayPoint& wp(std::string_view name) const {
    for (auto& p : m.wayPointList())
      if (p.name == name) return p;
    throw std::runtime_error("no way point " + std::string(name));
  }
  WayPath path(const std::vector<const char*>& from, const char* to, Vantor::Vec3 at = {}) const {
    std::vector<const WayPoint*> c;
    for (auto* n : from) c.push_back(m.findPoint(n, false));
    return m.wayTo(c.data(), c.size(), at, *m.findPoint(to, false));
  }
};

TEST(WayNetPoint, ConnectsByTruncatedDistance) {
  struct Case {
    Vantor::Vec3 b;
    int expected;  // -1: no connection
  } cases[] = {
      {{0.5f, 0, 0}, -1}, {{0.99f, 0, 0}, -1}, {{1, 0, 0}, 1}, {{3, 4, 0}, 5}, {{0, 2.9f, 0}, 2}, {{0, 0, -7.5f}, 7},
  };
  for (auto& c : cases) {
    WayPoint a({}, {}, "A", false), b(c.b, {}, "B", false);
    a.connect(b);
    if (c.expected < 0) {
      EXPECT_FALSE(a.isConnected()) << c.b.x << " " << c.b.y << " " << c.b.z;
    } else {
      ASSERT_EQ(a.connections().size(), 1u);
      EXPECT_EQ(a.connections()[0].len, c.expected);
      EXPECT_EQ(a.connections()[0].point, &b);
    }
    EXPECT_FALSE(b.isConnected());
  }
}

TEST(WayNetPoint, NamesAreUpperCasedPerAsciiByteAndMatched) {
  const WayPoint p({}, {}, "fp_Roam_\xe4_1", true);
  EXPECT_EQ(p.name, "FP_ROAM_\xe4_1");
  struct Case {
    const char* text;
    bool exact, inexact;
  } cases[] = {
      {"FP_ROAM_\xe4_1", true, true}, {"ROAM", false, true}, {"roam", false, false},
      {"", false, false},             {"FP_ROAM_\xe4_1X", false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(p.checkName(c.text, false), c.exact) << c.text;
    EXPECT_EQ(p.checkName(c.text, true), c.inexact) << c.text;
  }
  // A point of the world file takes the record's fields but is never a free point.
  skarda::WayPoint rec;
  rec.name       = "wp_a";
  rec.position   = {1, 2, 3};
  rec.under_water = true;
  rec.free_point = true;
  const WayPoint w(rec);
  EXPECT_EQ(w.name, "WP_A");
  EXPECT_FALSE(w.isFreePoint());
  EXPECT_TRUE(w.underWater);
  EXPECT_EQ(w.position(), (Vantor::Vec3{1, 2, 3}));
  EXPECT_EQ(WayPoint().pathLen, 2147483647);
}

TEST(WayNetMatrix, EdgesJoinPointsOfTheListOnly) {
  // Row 3 is past the table: that edge's end is no point of the net.
  Net n({{"A", 0, 0, 0}, {"B", 100, 0, 0}, {"C", 200, 0, 0}}, {{0, 1}, {0, 1}, {1, 3}, {2, 2}});
  EXPECT_EQ(n.wp("A").connections().size(), 2u) << "a repeated edge gives repeated connections";
  EXPECT_EQ(n.wp("B").connections().size(), 2u);
  EXPECT_FALSE(n.wp("C").isConnected()) << "a point joined to itself is 0 cm away";
  // Not joined before the index is built, joined once however often it is built.
  Net late({{"A", 0, 0, 0}, {"B", 100, 0, 0}}, {{0, 1}}, false);
  EXPECT_FALSE(late.wp("A").isConnected());
  late.m.buildIndex();
  late.m.buildIndex();
  EXPECT_EQ(late.wp("A").connections().size(), 1u);
  // Without physics a point's ground is the point itself.
  EXPECT_EQ(late.wp("B").groundPos, (Vantor::Vec3{100, 0, 0}));
}

TEST(WayNetMatrix, FindsPointsByName) {
  Net n({{"CAMP", 0, 0, 0}, {"CAMP_GATE", 10, 0, 0}, {"BRIDGE", 20, 0, 0}, {"TOT", 5, 5, 5}}, {});
  const WayPoint& fp = n.m.addFreePoint({1, 0, 0}, {}, "FP_CAMP_SIT");
  const WayPoint& s1 = n.m.addStartPoint({2, 0, 0}, {}, "CAMP");
  const WayPoint& s2 = n.m.addStartPoint({3, 0, 0}, {}, "CAMP");
  n.m.buildIndex();
  struct Case {
    const char* name;
    bool inexact;
    const WayPoint* expected;
  } cases[] = {
      {"CAMP", false, &s2},                     // start points first, the last added wins
      {"BRIDGE", false, &n.wp("BRIDGE")},       // exact through the name index
      {"BRID", false, nullptr},                 // a part without inexact
      {"BRID", true, &n.wp("BRIDGE")},          // a part with inexact
      {"AMP_", true, &n.wp("CAMP_GATE")},       // first in name order of CAMP_GATE, FP_CAMP_SIT
      {"", true, nullptr},                      // never for an empty name
      {"camp", true, nullptr},                  // names are compared as stored
  };
  for (auto& c : cases) EXPECT_EQ(n.m.findPoint(c.name, c.inexact), c.expected) << c.name;
  EXPECT_NE(&s1, &s2);
  EXPECT_EQ(n.m.findWayPoint("CAMP_GATE"), &n.wp("CAMP_GATE"));
  EXPECT_EQ(n.m.findWayPoint("FP_CAMP_SIT"), nullptr) << "a free point is no way point";
  EXPECT_EQ(n.m.findWayPoint("BRID"), nullptr);
  EXPECT_EQ(&n.m.deadPoint(), &n.wp("TOT"));
  EXPECT_EQ(&n.m.startPoint(), &s1) << "the first start point";
  EXPECT_EQ(&fp, n.m.findPoint("FP_CAMP_SIT", false));
}

TEST(WayNetMatrix, StartAndDeadPointFallBack) {
  struct Case {
    const char* what;
    std::vector<const char*> freePoints;
    const char* expected;  // null: the fixed fallback
  } cases[] = {
      {"no point at all", {}, nullptr},
      {"START", {"FP_X", "START"}, "START"},
      {"second edition first", {"START", "START_MORRAK2"}, "START_MORRAK2"},
      {"only exact names", {"START_1"}, nullptr},
  };
  for (auto& c : cases) {
    Net n({}, {});
    for (auto* f : c.freePoints) n.m.addFreePoint({7, 7, 7}, {}, f);
    n.m.buildIndex();
    const WayPoint& s = n.m.startPoint();
    if (c.expected != nullptr) {
      EXPECT_EQ(s.name, c.expected) << c.what;
      EXPECT_EQ(s.position(), (Vantor::Vec3{7, 7, 7})) << c.what;
    } else {
      EXPECT_EQ(s.name, "START") << c.what;
      EXPECT_EQ(s.position(), (Vantor::Vec3{0, 0, 0})) << c.what;
    }
    const WayPoint& d = n.m.deadPoint();
    EXPECT_EQ(d.name, "TOT");
    EXPECT_EQ(d.position(), (Vantor::Vec3{-1000, -1000, -1000}));
  }
  Net a({}, {}), b({}, {});
  EXPECT_EQ(&a.m.startPoint(), &b.m.startPoint()) << "one fallback for the whole program";
  EXPECT_EQ(&a.m.deadPoint(), &b.m.deadPoint());
}

TEST(WayNetMatrix, FindsNearPointsWithinTheRadius) {
  Net n({{"B", 0, 0, 799}, {"A", 0, 0, -799}, {"FAR", 800, 0, 0}, {"NEAR", 0, 300, 0}}, {});
  n.m.buildIndex();
  const Vantor::Vec3 origin{};
  // Nearest first; ties go by name order, so A beats B at the same distance.
  EXPECT_EQ(n.m.findNextPoint(origin), &n.wp("NEAR"));
  FpLock hold(n.wp("NEAR"));
  EXPECT_EQ(n.m.findNextPoint(origin), &n.wp("A")) << "a point in use is skipped";
  EXPECT_EQ(n.m.findNextPoint({800, 0, 1}), &n.wp("FAR"));
  EXPECT_EQ(n.m.findNextPoint({0, 0, 1600}), nullptr) << "800 cm away is out of reach";
  // Nearest way point with a filter: ties go to the earlier point of the net.
  EXPECT_EQ(n.m.findWayPoint(origin, nullptr), &n.wp("NEAR"));
  EXPECT_EQ(n.m.findWayPoint({0, 0, 0}, [](const WayPoint& p) { return p.name != "NEAR"; }), &n.wp("B"));
  EXPECT_EQ(n.m.findWayPoint(origin, [](const WayPoint&) { return false; }), nullptr);
}

TEST(WayNetMatrix, FreePointSearchByKey) {
  Net n({}, {});
  const WayPoint& sit  = n.m.addFreePoint({799, 0, 0}, {}, "FP_SIT_1");
  const WayPoint& edge = n.m.addFreePoint({-800, 0, 0}, {}, "FP_SIT_2");
  const WayPoint& high = n.m.addFreePoint({0, 799, 0}, {}, "FP_SIT_3");
  const WayPoint& roam = n.m.addFreePoint({10, 0, 0}, {}, "FP_ROAM");
  n.m.buildIndex();
  auto any = [](const WayPoint&) { return true; };
  struct Case {
    const char* what;
    Vantor::Vec3 at;
    const char* key;
    const WayPoint* expected;
  } cases[] = {
      // FP_SIT_3 and FP_SIT_1 are both 799 cm away: the first in x order wins.
      {"799 cm is in reach", {0, 0, 0}, "SIT", &high},
      {"800 cm is not", {0, 0, 0}, "SIT_2", nullptr},
      {"key picks the points", {0, 0, 0}, "ROAM", &roam},
      {"empty key finds nothing", {0, 0, 0}, "", nullptr},
      {"unknown key", {0, 0, 0}, "NOPE", nullptr},
      {"nearest of the key", {700, 0, 0}, "SIT", &sit},
  };
  for (auto& c : cases) EXPECT_EQ(n.m.findFreePoint(c.at, c.key, any), c.expected) << c.what;
  // The point at -800 is found from -1, 799 cm away.
  EXPECT_EQ(n.m.findFreePoint({-1, 0, 0}, "SIT_2", any), &edge);
  // The filter is asked only for points strictly nearer than the best so far.
  std::vector<std::string> asked;
  auto only = [&](const char* name) {
    return [&asked, name](const WayPoint& p) {
      asked.push_back(p.name);
      return name == nullptr || p.name == name;
    };
  };
  EXPECT_EQ(n.m.findFreePoint({}, "SIT", only("FP_SIT_1")), &sit);
  EXPECT_EQ(asked, (std::vector<std::string>{"FP_SIT_3", "FP_SIT_1"}));
  asked.clear();
  EXPECT_EQ(n.m.findFreePoint({}, "SIT", only(nullptr)), &high);
  EXPECT_EQ(asked, (std::vector<std::string>{"FP_SIT_3"}));
}

TEST(WayNetMatrix, LaddersMarkTheEdgeTheirBoxCrosses) {
  struct Case {
    const char* what;
    Vantor::Vec3 lo, hi;
    bool marked;
  } cases[] = {
      {"box around the middle", {-10, 100, -10}, {10, 300, 10}, true},
      {"box beside the way", {50, 100, -10}, {70, 300, 10}, false},
      {"midpoint 100 cm off", {-10, 300, -10}, {10, 300, 10}, false},
      {"midpoint 99 cm off", {-10, 298, -10}, {10, 300, 10}, true},
  };
  for (auto& c : cases) {
    Net n({{"DOWN", 0, 0, 0}, {"UP", 0, 400, 0}, {"AWAY", 500, 0, 0}}, {{0, 0}, {2, 0}, {0, 1}}, false);
    Interactive plain, gone, ladder;
    ladder.vobType = int32_t(skarda::VirtualObjectType::oCMobLadder);
    ladder.bbox    = {c.lo, c.hi};
    plain.bbox    = {Vantor::Vec3{-1000, -1000, -1000}, Vantor::Vec3{1000, 1000, 1000}};
    n.world.addInteractive(&plain);
    // A destroyed object's empty slot before the ladder.
    n.world.addInteractive(&gone);
    n.world.removeInteractive(&gone);
    n.world.addInteractive(&ladder);
    n.m.buildIndex();
    EXPECT_EQ(n.wp("DOWN").ladder, c.marked ? &ladder : nullptr) << c.what;
    EXPECT_EQ(n.wp("UP").ladder, c.marked ? &ladder : nullptr) << c.what;
    EXPECT_EQ(n.wp("AWAY").ladder, nullptr) << c.what;
    EXPECT_EQ(n.wp("DOWN").hasLadderConn(&n.wp("UP")), c.marked) << c.what;
    EXPECT_FALSE(n.wp("DOWN").hasLadderConn(nullptr));
  }
}

// From S to E the way over X (1100 cm, two steps) is reached before the shorter one over Y, Z
// and W (1031 cm, four steps). LONE and LONE2 are a part of their own.
const std::vector<NetPoint> detour = {{"E", 0, 0, 0},    {"S", 100, 0, 1000},  {"X", 0, 0, 1000},
                                      {"Y", 30, 0, 0},   {"Z", 60, 0, 330},    {"W", 80, 0, 660},
                                      {"LONE", 0, 0, 5000}, {"LONE2", 0, 0, 5100}};
const std::vector<NetEdge> detourEdges = {{0, 2}, {2, 1}, {0, 3}, {3, 4}, {4, 5}, {5, 1}, {6, 7}};

TEST(WayNetSearch, PathsFromCandidates) {
  Net n(detour, detourEdges, false);
  const WayPoint& fp = n.m.addFreePoint({1, 1, 1}, {}, "FP");
  n.m.buildIndex();
  struct Case {
    const char* what;
    std::vector<const char*> from;
    const char* to;
    std::vector<std::string> expected;
  } cases[] = {
      {"end is the only candidate", {"E"}, "E", {"E"}},
      // The search stops once every candidate is reached, so S keeps the length of the first
      // route that got there and walks it.
      {"first route that reaches the candidate", {"S"}, "E", {"S", "X", "E"}},
      {"walks down the recorded lengths", {"Y"}, "S", {"Y", "Z", "W", "S"}},
      {"unreached candidate is passed over", {"LONE", "Y"}, "E", {"Y", "E"}},
      {"no candidate reached", {"LONE"}, "E", {}},
      {"free point target", {"S"}, "FP", {"FP"}},
  };
  for (auto& c : cases) EXPECT_EQ(names(n.path(c.from, c.to)), c.expected) << c.what;
  EXPECT_TRUE(n.m.wayTo(nullptr, 0, {}, n.wp("E")).empty()) << "no candidate, no path";
  EXPECT_EQ(fp.pathGen, 0) << "only way points carry stamps";
}

TEST(WayNetSearch, ChoosesTheStartByLengthPlusDistance) {
  // Two candidates next to a line towards E: B is nearer the walker but farther along the net.
  Net n({{"E", 0, 0, 0}, {"A", 100, 0, 0}, {"B", 200, 0, 0}}, {{0, 1}, {1, 2}});
  // Walker at 190: A costs 100 + 90, B 200 + 10; the smaller wins.
  EXPECT_EQ(names(n.path({"B", "A"}, "E", {190, 0, 0})), (std::vector<std::string>{"A", "E"}));
  // Walker beside B: A costs 100 + 100.004, B 200 + 0.9; truncated both are 200 and the tie
  // goes to the earlier candidate.
  EXPECT_EQ(names(n.path({"B", "A"}, "E", {200, 0, 0.9f})), (std::vector<std::string>{"B", "A", "E"}));
  EXPECT_EQ(names(n.path({"A", "B"}, "E", {200, 0, 0.9f})), (std::vector<std::string>{"A", "E"}));
}

// Shortest lengths from end by a textbook search, to check that every step of a found path
// walks downhill on real distances.
std::vector<int64_t> shortest(const WayMatrix& m, const WayPoint& end) {
  auto& pts = m.wayPointList();
  std::vector<int64_t> d(pts.size(), INT64_MAX);
  using Item = std::pair<int64_t, const WayPoint*>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
  auto idx = [&](const WayPoint* p) { return size_t(p - pts.data()); };
  d[idx(&end)] = 0;
  q.push({0, &end});
  while (!q.empty()) {
    auto [l, p] = q.top();
    q.pop();
    if (l != d[idx(p)]) continue;
    for (auto& c : p->connections())
      if (l + c.len < d[idx(c.point)]) {
        d[idx(c.point)] = l + c.len;
        q.push({l + c.len, c.point});
      }
  }
  return d;
}

TEST(WayNetSearch, StaysRightAcrossTheStampWrap) {
  World w("GRID.ZEN");
  WayMatrix m(w, WorldKit::gridNet(6, 100));
  m.buildIndex();
  auto& pts = m.wayPointList();
  // Over 70,000 searches the stamp counter wraps; every path must be a walk over connections
  // from the candidate to the end with the length the textbook search finds for one candidate.
  for (uint32_t i = 0; i < 70000; ++i) {
    const WayPoint* from = &pts[(i * 7) % pts.size()];
    const WayPoint& to   = pts[(i * 13 + 5) % pts.size()];
    WayPath p            = m.wayTo(&from, 1, from->position(), to);
    if (i % 997 != 0 && i < 65530) continue;
    ASSERT_FALSE(p.empty()) << i;
    const auto d = shortest(m, to);
    EXPECT_EQ(p.first(), from) << i;
    EXPECT_EQ(p.last(), &to) << i;
    int64_t walked = 0;
    const WayPoint* at = p.pop();
    while (const WayPoint* next = p.pop()) {
      int32_t len = -1;
      for (auto& c : at->connections())
        if (c.point == next) len = c.len;
      ASSERT_GE(len, 0) << "step without connection in search " << i;
      walked += len;
      at = next;
    }
    // On a grid every first-reached route is a shortest one.
    EXPECT_EQ(walked, d[size_t(from - pts.data())]) << i;
  }
}

TEST(WayNetPath, PopsTheStartFirstAndRoundTripsThroughASave) {
  World w("P.ZEN");
  w.addFreePoint({}, {}, "FP_A");
  w.addFreePoint({}, {}, "FP_B");
  WayPath p;
  p.add(w.findPoint("FP_B"));
  p.add(nullptr);
  p.add(w.findPoint("FP_A"));
  EXPECT_EQ(p.first(), w.findPoint("FP_A"));
  EXPECT_EQ(p.last(), w.findPoint("FP_B"));

  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(&w);
    s.setEntry("path");
    p.save(s);
    s.setEntry("gone");
    s.write(uint32_t(1), std::string("FP_GONE"));
    s.setEntry("huge");
    s.write(uint32_t(0x40000000), std::string("FP_A"));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(&w);
  WayPath back;
  ASSERT_TRUE(fin.setEntry("path"));
  back.load(fin);
  EXPECT_EQ(back.dat, p.dat);
  EXPECT_EQ(back.pop(), w.findPoint("FP_A"));
  EXPECT_EQ(back.pop(), nullptr);
  EXPECT_EQ(back.pop(), w.findPoint("FP_B"));
  EXPECT_EQ(back.pop(), nullptr) << "an empty path pops nothing";
  ASSERT_TRUE(fin.setEntry("gone"));
  back.load(fin);
  EXPECT_EQ(back.dat, (std::vector<const WayPoint*>{nullptr}));
  ASSERT_TRUE(fin.setEntry("huge"));
  EXPECT_THROW(back.load(fin), std::exception) << "a count the entry cannot hold";
}

TEST(WayNetLock, KeepsUseCountsExactOnMoves) {
  WayPoint a({}, "A"), b({}, "B");
  {
    FpLock la(a), lb(b);
    FpLock moved(std::move(la));
    EXPECT_EQ(a.useCount, 1u) << "moving hands over without counting";
    EXPECT_EQ(moved.point(), &a);
    EXPECT_EQ(la.point(), nullptr);
    lb = std::move(moved);
    EXPECT_EQ(b.useCount, 0u) << "assigning releases the point held";
    EXPECT_EQ(a.useCount, 1u);
    FpLock none(static_cast<const WayPoint*>(nullptr));
    FpLock& same = lb;  // through a reference, as a self-assignment happens in real code
    lb = std::move(same);
    EXPECT_EQ(a.useCount, 1u) << "self-assignment keeps the hold";
  }
  EXPECT_EQ(a.useCount, 0u);
  EXPECT_EQ(b.useCount, 0u);
}

}  // namespace

/*
 * Checks SpaceIndex, which answers radius queries over registered objects through a callback. A
 * query may report more than lies in the radius: it adds a margin of 675 and hands out dynamic
 * objects wherever they are, so callers that need an exact set must test the distance themselves.
 * The index catches up with add and del at the next query, while a moved object needs invalidate
 * first.
 */
#include <world/spaceindex.h>
#include <world/vob.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

namespace {

// An object at a fixed place whose isDynamic answer the test picks; that answer decides whether
// the index reports it regardless of distance.
struct Obj : Vob {
  Obj(World& w, Vantor::Vec3 at, bool dyn = false) : Vob(w), dyn(dyn) {
    Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
    m.translate(at);
    setGlobalTransform(m);
  }
  bool isDynamic() const override { return dyn; }
  bool dyn;
};

// Keeps the order in which the index reports, which the first test depends on.
std::vector<Obj*> found(SpaceIndex<Obj>& idx, Vantor::Vec3 p, float r) {
  std::vector<Obj*> out;
  idx.find(p, r, [&](Obj& o) { out.push_back(&o); });
  return out;
}

TEST(SpaceIndex, ReportsDynamicFirstThenThePaddedRadius) {
  World w("IDX.ZEN");
  Obj a(w, {0, 0, 0}), b(w, {100, 0, 0}), c(w, {200, 0, 0});
  // The two sit on either side of the limit for a radius of 1000: 1000 + 675 = 1675 is still
  // reported, 1676 is not.
  Obj edge(w, {0, 0, 1675}), beyond(w, {0, 0, 1676}), far(w, {90000, 0, 0}, true);
  SpaceIndex<Obj> idx;
  for (Obj* o : {&a, &b, &c, &edge, &beyond, &far}) idx.add(o);

  auto r = found(idx, {0, 0, 0}, 1000);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front(), &far) << "a dynamic object is handed to every query, first";
  EXPECT_NE(std::find(r.begin(), r.end(), &edge), r.end()) << "675 cm beyond the radius is still reported";
  EXPECT_EQ(std::find(r.begin(), r.end(), &beyond), r.end());
  // The five are far, a, b, c and edge.
  EXPECT_EQ(r.size(), 5u);

  // Three on one line along x: the middle one by x is the root split, reported first.
  SpaceIndex<Obj> line;
  // Added as c, a, b, so the expected b, a, c cannot come from insertion order. Even with radius 0
  // the margin of 675 covers x = 200.
  for (Obj* o : {&c, &a, &b}) line.add(o);
  EXPECT_EQ(found(line, {0, 0, 0}, 0), (std::vector<Obj*>{&b, &a, &c}));
}

TEST(SpaceIndex, FollowsChangesLazily) {
  World w("IDX.ZEN");
  Obj a(w, {0, 0, 0}), b(w, {10, 0, 0});
  SpaceIndex<Obj> idx;
  idx.add(&a);
  EXPECT_EQ(found(idx, {}, 1).size(), 1u);
  idx.add(&b);
  EXPECT_EQ(found(idx, {}, 1).size(), 2u) << "a query right after add sees the object";
  idx.del(&a);
  EXPECT_EQ(found(idx, {}, 1), std::vector<Obj*>{&b});
  EXPECT_EQ(idx.size(), 1u);
  idx.del(&a);
  EXPECT_EQ(idx.size(), 1u) << "removing an unregistered object does nothing";
  EXPECT_FALSE(idx.hasObject(nullptr));
  EXPECT_TRUE(idx.hasObject(&b));
  idx.del(&b);
  EXPECT_TRUE(found(idx, {}, 100000).empty()) << "nothing registered, nothing reported";
  // A moved object is found at its new place once the index is marked out of date.
  idx.add(&a);
  // This query brings the index up to date with a at its old place. Without it the move would come
  // before any build and invalidate would prove nothing.
  EXPECT_EQ(found(idx, {}, 1).size(), 1u);
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(Vantor::Vec3{50000, 0, 0});
  a.setGlobalTransform(m);
  idx.invalidate();
  EXPECT_TRUE(found(idx, {}, 1).empty());
  EXPECT_EQ(found(idx, {50000, 0, 0}, 1).size(), 1u);
}

TEST(SpaceIndex, FindsWhatALinearScanFinds) {
  World w("IDX.ZEN");
  // The fixed seed gives the same objects and queries on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-20000, 20000);
  std::vector<std::unique_ptr<Obj>> objs;
  SpaceIndex<Obj> idx;
  for (int i = 0; i < 3000; ++i) {
    // Repeated coordinates on purpose: equal keys must not lose objects at the splits.
    const float x = i % 7 == 0 ? 100.f : coord(rng);
    // Every 500th of the 3000 objects is dynamic: 0, 500, 1000, 1500, 2000 and 2500, the six
    // counted at the end.
    objs.push_back(std::make_unique<Obj>(w, Vantor::Vec3{x, coord(rng) / 10, coord(rng)}, i % 500 == 0));
    idx.add(objs.back().get());
  }
  for (int q = 0; q < 50; ++q) {
    const Vantor::Vec3 p{coord(rng), 0, coord(rng)};
    const float r = float(q * 100);
    std::vector<Obj*> within, got;
    for (auto& o : objs)
      if ((o->position() - p).quadLength() <= r * r) within.push_back(o.get());
    idx.find(p, r, [&](Obj& o) {
      // Drops the extras from the margin and the distant dynamic objects, leaving what the linear
      // scan collects. An object reported twice would still show, as got would be longer than
      // within.
      if ((o.position() - p).quadLength() <= r * r) got.push_back(&o);
    });
    std::sort(within.begin(), within.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, within) << q;
  }
  size_t n = 0;
  for (Obj* o : idx) n += o != nullptr;
  EXPECT_EQ(n, objs.size());
  // Every element once on the worker pool.
  std::atomic<size_t> visits{0};
  std::atomic<size_t> dynamicOnes{0};
  // The callback runs on several workers at once, so the counters have to be atomic.
  idx.parallelFor([&](Obj& o) {
    ++visits;
    if (o.dyn) ++dynamicOnes;
  });
  EXPECT_EQ(visits.load(), objs.size());
  EXPECT_EQ(dynamicOnes.load(), 6u);
}

}  // namespace

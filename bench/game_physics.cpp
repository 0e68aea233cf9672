// The physics of a level on a flat grid of about 200,000 triangles, each measure next to the
// library's own on the same scene: the facade's closest-hit ray, ground ray and sound occlusion
// against the library's ray test with a stock closest-hit callback in a plain world with the stock
// broadphase; the character contact test against the library's contact test; character moves in a
// crowd of 300; the list upkeep of 1,000 characters; 100 dropped boxes settling; 1,000 arrows.
// Counters: rays (or calls) per second and heap allocations per call.
#include <game_kit/physics/scenes.h>
#include <graphics/bounds.h>
#include <graphics/mesh/packedmesh.h>
#include <physics/dynamicworld.h>
#include <physics/physicmeshshape.h>
#include <world/objects/item.h>
#include <world/world.h>

#include <countingnew.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Vec3 = Vantor::Vec3;

// Only the variable's presence counts, so even the value 0 turns the small fixtures on. The answer
// is read once and kept.
bool smoke() {
  static const bool on = std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr;
  return on;
}

// 2 x 316 x 316 = 199,712 triangles of 1 m, centred on the origin.
uint32_t gridCells() {
  return smoke() ? 30 : 316;
}

// Both the facade's scene and the library's are built from this one mesh, so their figures
// compare.
const skarda::Mesh& gridMesh() {
  static const skarda::Mesh mesh = game_kit::physics::grid(gridCells());
  return mesh;
}

// world is declared before physics, which is built on it, and so outlives it.
struct Scene {
  Scene() : physics(std::make_unique<DynamicWorld>(world, gridMesh())) {}
  World world{"BENCH.ZEN"};
  std::unique_ptr<DynamicWorld> physics;
};

// Shared by all the facade benchmarks. Bodies left in it would weigh on the next one, so each
// benchmark must take its own out before it ends.
Scene& scene() {
  static Scene s;
  return s;
}

// The same triangles in a plain library world with the stock broadphase.
struct LibraryScene {
  // Members are built in declaration order: conf before the dispatcher that points to it, and both
  // of these and broad before world.
  LibraryScene()
      : shape(PhysicMeshShape::load(PackedMesh(gridMesh(), PackedMesh::PK_Physic))),
        disp(&conf),
        world(&disp, &broad, &conf) {
    obj.setCollisionShape(shape->collisionShape());
    world.addCollisionObject(&obj);
    world.updateAabbs();
  }
  // obj is declared after world and would be destroyed first, leaving the world with a dangling
  // pointer, so it is taken out here.
  ~LibraryScene() { world.removeCollisionObject(&obj); }
  std::unique_ptr<PhysicMeshShape> shape;
  btDefaultCollisionConfiguration conf;
  btCollisionDispatcher disp;
  btDbvtBroadphase broad;
  btCollisionWorld world;
  btCollisionObject obj;
};

LibraryScene& library() {
  static LibraryScene s;
  return s;
}

// In the game's units, 100 to the metre; the library benchmarks convert with toMeters.
struct Ray {
  Vec3 from, to;
};

// Rays from above the grid to points below it, as ground and sight rays run.
const std::vector<Ray>& rays() {
  static const std::vector<Ray> r = [] {
    std::mt19937 rng(7);
    // Keeps rays off the rim: 316 cells reach 15,800 units from the centre, starts stay within
    // 14,220, and the 5% drift below adds at most 711, so ends stay within 14,931.
    const float half = float(gridCells()) * 45.f;
    std::uniform_real_distribution<float> xz(-half, half), h(50, 2000);
    std::vector<Ray> out;
    for (int i = 0; i < 1024; ++i) {
      // Starts lie 50 to 2000 above zero and ends as far below, so each ray crosses the grid's
      // height.
      const Vec3 a{xz(rng), h(rng), xz(rng)};
      const Vec3 b{a.x + xz(rng) * 0.05f, -h(rng), a.z + xz(rng) * 0.05f};
      out.push_back({a, b});
    }
    return out;
  }();
  return r;
}

// Must be called after the loop, when the iteration count is final. The allocation difference is
// an argument, so it is taken before the counters added here allocate anything themselves.
void perCall(benchmark::State& state, size_t allocs, const char* rate) {
  state.counters[rate] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_call"] = double(allocs) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_FacadeRay(benchmark::State& state) {
  auto& w = *scene().physics;
  const auto& r = rays();
  size_t i = 0, hits = 0;
  // One untimed call first, so that anything set up on first use stays out of the allocation
  // count. The other facade queries do the same.
  w.ray(r[0].from, r[0].to);
  const size_t before = allocationCount();
  for (auto _ : state) {
    // Cycles through the 1,024 prepared rays, so no random numbers are drawn in the timed loop.
    const auto& q = r[i++ % r.size()];
    hits += w.ray(q.from, q.to).hasCol ? 1 : 0;
  }
  perCall(state, allocationCount() - before, "rays_per_s");
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_FacadeRay);

void BM_FacadeLandRay(benchmark::State& state) {
  auto& w = *scene().physics;
  const auto& r = rays();
  size_t i = 0, hits = 0;
  // Only the start point is used; landRay takes no end.
  w.landRay(r[0].from);
  const size_t before = allocationCount();
  for (auto _ : state) hits += w.landRay(r[i++ % r.size()].from).hasCol ? 1 : 0;
  perCall(state, allocationCount() - before, "rays_per_s");
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_FacadeLandRay);

void BM_FacadeSoundOcclusion(benchmark::State& state) {
  auto& w = *scene().physics;
  const auto& r = rays();
  size_t i = 0;
  float sum = 0;
  w.soundOclusion(r[0].from, r[0].to);
  const size_t before = allocationCount();
  for (auto _ : state) {
    const auto& q = r[i++ % r.size()];
    sum += w.soundOclusion(q.from, q.to);
  }
  perCall(state, allocationCount() - before, "rays_per_s");
  // Keeps the sum alive, so the compiler cannot drop the calls that feed it.
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FacadeSoundOcclusion);

void BM_LibraryRay(benchmark::State& state) {
  auto& lib = library();
  const auto& r = rays();
  size_t i = 0, hits = 0;
  const size_t before = allocationCount();
  for (auto _ : state) {
    const auto& q = r[i++ % r.size()];
    const btVector3 a = CollisionWorld::toMeters(q.from), b = CollisionWorld::toMeters(q.to);
    // Made anew for each ray because the callback keeps the closest hit fraction; a reused one
    // would cut the next ray short at the previous hit.
    btCollisionWorld::ClosestRayResultCallback cb(a, b);
    lib.world.rayTest(a, b, cb);
    hits += cb.hasHit() ? 1 : 0;
  }
  perCall(state, allocationCount() - before, "rays_per_s");
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_LibraryRay);

void BM_FacadeHasCollision(benchmark::State& state) {
  auto& w   = *scene().physics;
  // A box 60 wide and 180 high, in game units.
  auto body = w.ghostObj({-30, 0, -30}, {30, 180, 30});
  // Sunk into the grid so that the contact test has contacts to report.
  body.setPosition({12, -150, 34});
  size_t hits = 0;
  body.hasCollision();
  const size_t before = allocationCount();
  for (auto _ : state) hits += body.hasCollision() ? 1 : 0;
  perCall(state, allocationCount() - before, "calls_per_s");
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_FacadeHasCollision);

void BM_LibraryContactTest(benchmark::State& state) {
  auto& lib = library();
  struct Plain : btCollisionWorld::ContactResultCallback {
    // Only counts contacts and keeps no limit between calls, so one instance can serve the whole
    // loop.
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      ++count;
      return 0;
    }
    size_t count = 0;
  };
  // Radius 0.3 and a cylinder of 0.3 make a capsule 0.9 m high. Centred at height zero, it reaches
  // from -0.45 to 0.45 and cuts through the grid.
  btCapsuleShape capsule(0.3f, 0.3f);
  btCollisionObject body;
  body.setCollisionShape(&capsule);
  btTransform tr;
  tr.setIdentity();
  // The same horizontal spot as the facade's body, 12 and 34 units, in metres.
  tr.setOrigin(btVector3(0.12f, 0, 0.34f));
  body.setWorldTransform(tr);
  Plain cb;
  const size_t before = allocationCount();
  // The body is never added to the world; contactTest takes it as a free-standing probe.
  for (auto _ : state) lib.world.contactTest(&body, cb);
  perCall(state, allocationCount() - before, "calls_per_s");
  benchmark::DoNotOptimize(cb.count);
}
BENCHMARK(BM_LibraryContactTest);

void BM_TryMoveInACrowd(benchmark::State& state) {
  auto& w = *scene().physics;
  std::vector<DynamicWorld::NpcItem> crowd;
  for (int i = 0; i < 300; ++i) {
    crowd.push_back(w.ghostObj({-30, 0, -30}, {30, 180, 30}));
    // Twenty to a row, 80 apart with boxes 60 wide, which leaves gaps of 20 for moves of 10 to
    // close.
    crowd.back().setPosition({float(i % 20) * 80.f, 0, float(i / 20) * 80.f});
  }
  w.tick(16);
  w.tick(16);
  size_t i = 0, ok = 0;
  for (auto _ : state) {
    auto& n = crowd[i++ % crowd.size()];
    // The sideways direction flips with each pass over the crowd, so members step back and forth.
    // i is already advanced here, so the last member of a pass takes the next sign: 300 / 300 = 1
    // gives -10.
    const float dx = (i / crowd.size()) % 2 == 0 ? 10.f : -10.f;
    DynamicWorld::CollisionTest out;
    ok += n.tryMove(n.position() + Vec3{dx, 0, 5}, out) == DynamicWorld::MC_OK ? 1 : 0;
  }
  state.counters["moves_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(ok);
}
BENCHMARK(BM_TryMoveInACrowd);

void BM_TickAabbsThousandBodies(benchmark::State& state) {
  auto& w = *scene().physics;
  std::vector<DynamicWorld::NpcItem> bodies;
  for (int i = 0; i < 1000; ++i) {
    bodies.push_back(w.ghostObj({-30, 0, -30}, {30, 180, 30}));
    bodies.back().setPosition({float(i % 40) * 70.f, 0, float(i / 40) * 70.f});
  }
  size_t k = 0;
  for (auto _ : state) {
    // A tenth of them moves each tick.
    for (size_t j = 0; j < 100; ++j) {
      // 7 and 1000 share no factor, so the stride visits each body once in 1,000 steps, that is
      // every ten ticks, and spreads the moves: k = 143 gives 1001, body 1.
      auto& b = bodies[(k++ * 7) % bodies.size()];
      b.setPosition(b.position() + Vec3{1, 0, 0});
    }
    // A zero time step keeps simulated motion out, leaving the upkeep for the moved bodies.
    w.tick(0);
  }
  state.counters["ticks_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickAabbsThousandBodies);

void BM_HundredDroppedBoxes(benchmark::State& state) {
  auto& s = scene();
  std::vector<std::unique_ptr<Item>> items;
  Bounds box;
  box.bbox[0] = {-15, -5, -10};
  box.bbox[1] = {15, 5, 10};
  // Clears the old items before making new ones, so two sets never share the world. Rows rise by
  // 20 as they go back by 60: item 37 starts at 420, 160, 180.
  auto drop = [&] {
    items.clear();
    for (int i = 0; i < 100; ++i) {
      auto it = std::make_unique<Item>(s.world, size_t(-1), Item::T_World);
      auto m  = Vantor::Matrix4x4::mkIdentity();
      m.translate(float(i % 10) * 60.f, 100.f + float(i / 10) * 20.f, float(i / 10) * 60.f);
      it->setObjMatrix(m);
      it->setPhysicsEnable(*s.physics, box, skarda::MaterialGroup::WOOD);
      items.push_back(std::move(it));
    }
  };
  drop();
  size_t ticks = 0;
  for (auto _ : state) {
    // Once no dynamic body is left, further ticks would measure an idle world, so the boxes are
    // dropped again with the clock stopped.
    if (s.physics->collisionWorld().dynamicBodies() == 0) {
      state.PauseTiming();
      drop();
      state.ResumeTiming();
    }
    s.physics->tick(16);
    ++ticks;
  }
  items.clear();
  benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_HundredDroppedBoxes)->Unit(benchmark::kMillisecond);

void BM_ThousandArrows(benchmark::State& state) {
  auto& w = *scene().physics;
  std::vector<DynamicWorld::BulletBody*> arrows;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> xz(-1000, 1000), d(-1, 1);
  // The arrows are raw pointers that must be handed back through deleteObj; on the first launch
  // the list is empty and nothing is deleted.
  auto launch = [&] {
    for (auto* a : arrows) w.deleteObj(a);
    arrows.clear();
    for (int i = 0; i < 1000; ++i) {
      auto* a = w.bulletObj(nullptr);
      a->setPosition({xz(rng), 300, xz(rng)});
      a->setDirection(Vec3{d(rng), 0.2f, d(rng)} * DynamicWorld::bulletSpeed);
      arrows.push_back(a);
    }
  };
  launch();
  size_t n = 0;
  for (auto _ : state) {
    // The count rises before the test, so the first batch flies 19 ticks and later ones 20, or 320
    // ms, before being replaced off the clock.
    if (++n % 20 == 0) {
      state.PauseTiming();
      launch();
      state.ResumeTiming();
    }
    w.tick(16);
  }
  // Nothing else releases the last batch, and the scene outlives this function.
  for (auto* a : arrows) w.deleteObj(a);
}
BENCHMARK(BM_ThousandArrows)->Unit(benchmark::kMillisecond);

}  // namespace

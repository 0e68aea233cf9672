// The world runtime next to its peers: the way net's path search against a textbook Dijkstra
// with a binary heap over the same graph, the spatial index against a linear scan with the same
// distance test, the object tick of a populated level, and building a level from its file.
#include "countingnew.h"

#include <game/gamesession.h>
#include <graphics/mesh/packedmesh.h>
#include <graphics/worldview.h>
#include <physics/dynamicworld.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/world/levelfiles.h>
#include <game_kit/world/waynets.h>
#include <world/objects/item.h>
#include <world/objects/npc.h>
#include <world/spaceindex.h>
#include <world/triggers/abstracttrigger.h>
#include <world/waymatrix.h>
#include <world/world.h>

#include <skarda/stream.h>
#include <skarda/world/vob.h>
#include <skarda/world/world.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// 71 x 71 = 5,041 points, 100 cm apart.
constexpr size_t gridSide = 71;

struct Grid {
  World world{"GRID.ZEN"};
  WayMatrix m{world, WorldKit::gridNet(gridSide, 100)};
  Grid() { m.buildIndex(); }
  const WayPoint& at(size_t i) const { return m.wayPointList()[i % m.wayPointList().size()]; }
};

void wayToGrid(benchmark::State& state) {
  Grid g;
  const size_t n = g.m.wayPointList().size();
  size_t i       = 0;
  // Warm up: the frontiers reach their room.
  for (int k = 0; k < 50; ++k) {
    const WayPoint* from = &g.at(k * 37);
    benchmark::DoNotOptimize(g.m.wayTo(&from, 1, from->position(), g.at(n - 1 - k)));
  }
  const size_t before = allocationCount();
  for (auto _ : state) {
    const WayPoint* from = &g.at(i * 7919);
    WayPath p            = g.m.wayTo(&from, 1, from->position(), g.at(i * 104729 + 11));
    benchmark::DoNotOptimize(p);
    ++i;
  }
  // The returned path itself is one allocation; the search adds none.
  state.counters["allocs/search"] = double(allocationCount() - before) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Over the same graph: indices, distance array and a binary heap, rebuilt per search as a
// textbook implementation does.
void dijkstraGrid(benchmark::State& state) {
  Grid g;
  auto& pts      = g.m.wayPointList();
  const size_t n = pts.size();
  std::vector<std::vector<std::pair<uint32_t, int32_t>>> adj(n);
  for (size_t k = 0; k < n; ++k)
    for (auto& c : pts[k].connections()) adj[k].push_back({uint32_t(c.point - pts.data()), c.len});
  size_t i = 0;
  const size_t before = allocationCount();
  for (auto _ : state) {
    const size_t src = (i * 104729 + 11) % n, dst = (i * 7919) % n;
    std::vector<int64_t> d(n, std::numeric_limits<int64_t>::max());
    std::vector<uint32_t> prev(n, uint32_t(-1));
    using Item = std::pair<int64_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    d[src] = 0;
    q.push({0, uint32_t(src)});
    while (!q.empty()) {
      auto [l, u] = q.top();
      q.pop();
      if (u == dst) break;
      if (l != d[u]) continue;
      for (auto [v, w] : adj[u])
        if (l + w < d[v]) {
          d[v]    = l + w;
          prev[v] = u;
          q.push({d[v], v});
        }
    }
    std::vector<uint32_t> path;
    for (uint32_t v = uint32_t(dst); v != uint32_t(-1); v = prev[v]) path.push_back(v);
    benchmark::DoNotOptimize(path);
    ++i;
  }
  state.counters["allocs/search"] = double(allocationCount() - before) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// The search whose 16-bit stamp wraps and resets every point's stamp, next to wayToGrid.
void wayToStampReset(benchmark::State& state) {
  Grid g;
  const WayPoint* from = &g.at(0);
  uint64_t searches    = 0;  // a fresh matrix has made none
  for (auto _ : state) {
    state.PauseTiming();
    // Up to the search before the wrap.
    while ((searches + 1) % 65536 != 0) {
      g.m.wayTo(&from, 1, from->position(), *from);
      ++searches;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(g.m.wayTo(&from, 1, from->position(), g.at(5000)));
    ++searches;
  }
}

struct Items {
  World world{"ITEMS.ZEN"};
  std::vector<Item*> items;
  explicit Items(size_t n) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> c(-50000, 50000);
    for (size_t k = 0; k < n; ++k) items.push_back(world.addItem(1, Vantor::Vec3{c(rng), c(rng) / 20, c(rng)}));
  }
};

void spaceIndexFind(benchmark::State& state) {
  Items it(5000);
  auto& idx   = it.world.objects().itemIndex();
  size_t i    = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const Vantor::Vec3 p = it.items[i++ % it.items.size()]->position();
    idx.find(p, 1000, [&](Item& x) { hits += (x.position() - p).quadLength() < 1000 * 1000; });
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void linearScanFind(benchmark::State& state) {
  Items it(5000);
  size_t i    = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const Vantor::Vec3 p = it.items[i++ % it.items.size()]->position();
    for (Item* x : it.items) hits += (x->position() - p).quadLength() < 1000 * 1000;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// 5,000 adds in a row, then one query: the index builds once.
void spaceIndexRebuildAfterAdds(benchmark::State& state) {
  Items it(5000);
  for (auto _ : state) {
    state.PauseTiming();
    SpaceIndex<Item> idx;
    state.ResumeTiming();
    for (Item* x : it.items) idx.add(x);
    idx.find({}, 100, [](Item&) {});
  }
}

std::string triggerName(int k) {
  std::string n = "T";
  n += std::to_string(k);
  return n;
}

// 500 characters and the player, 300 triggers of which 100 tick, 50 mob routines and 50 queued
// trigger events a tick (perceptions are not built yet, so none are queued).
void objectsTick(benchmark::State& state) {
  World w("TICK.ZEN");
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> c(-10000, 10000);
  for (int k = 0; k < 500; ++k) w.addNpc(1, {c(rng), 0, c(rng)});
  w.insertPlayer(std::make_unique<Npc>(w, 2, ""), "");
  std::vector<std::shared_ptr<skarda::VirtualObject>> recs;
  std::vector<std::unique_ptr<game_kit::RecordingTrigger>> triggers;
  for (int k = 0; k < 300; ++k) {
    auto r      = std::make_shared<skarda::VirtualObject>();
    r->type     = skarda::VirtualObjectType::zCTrigger;
    r->vob_name = triggerName(k % 50);
    recs.push_back(r);
    triggers.push_back(std::make_unique<game_kit::RecordingTrigger>(nullptr, w, *r, Vob::Static));
    if (k % 3 == 0) w.enableTicks(*triggers.back());
  }
  for (int k = 0; k < 50; ++k) w.setMobRoutine(gtime(k) * 1800000, triggerName(k % 10), k % 3);
  int k = 0;
  for (auto _ : state) {
    for (int e = 0; e < 50; ++e) w.triggerEvent(TriggerEvent(triggerName((k + e) % 50), "", TriggerEvent::T_Trigger));
    w.objects().tick(16, 16);
    for (auto& t : triggers) t->received.clear();
    ++k;
  }
}

size_t levelTriangles(const benchmark::State& state) {
  // The smoke run of CI builds a tenth of the landscape.
  const size_t n = size_t(state.range(0));
  return std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr ? n / 10 : n;
}

// The world's constructor: physics and landscape packing on two threads beside the BSP takeover.
void buildLevel(benchmark::State& state) {
  const auto file = WorldKit::bigLevelFile(levelTriangles(state));
  WorldKit::MountedFiles files({{"BIG.ZEN", file}});
  GameSession session;
  for (auto _ : state) {
    World w(session, files.vfs(), "BIG.ZEN", true, [](int) {});
    benchmark::DoNotOptimize(w.physic());
  }
}

// The same steps one after the other on the calling thread.
void buildLevelSerial(benchmark::State& state) {
  const auto file = WorldKit::bigLevelFile(levelTriangles(state));
  for (auto _ : state) {
    auto in = skarda::Read::from(&file);
    skarda::World data;
    data.load(in.get(), skarda::GameVersion::MORRAK_2);
    World w("BIG.ZEN");
    DynamicWorld physics(w, data.world_mesh);
    const PackedMesh packed(data.world_mesh, PackedMesh::PK_VisualLnd);
    WorldView view(w, packed);
    w.setBsp(data.world_bsp_tree);
    if (data.way_net != nullptr) w.setWayNet(*data.way_net);
    for (auto& root : data.world_vobs)
      if (root != nullptr) w.objects().addRoot(*root, true);
    benchmark::DoNotOptimize(view.landscapeIndices);
  }
}

BENCHMARK(wayToGrid);
BENCHMARK(dijkstraGrid);
BENCHMARK(wayToStampReset)->Iterations(3);
BENCHMARK(spaceIndexFind);
BENCHMARK(linearScanFind);
BENCHMARK(spaceIndexRebuildAfterAdds);
BENCHMARK(objectsTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(buildLevel)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(buildLevelSerial)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

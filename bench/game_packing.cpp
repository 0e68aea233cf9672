// Mesh packing at the sizes the game meets: a world of about 1,000,000 triangles packed as the
// world's visual package (software ray tracing off and on) and as its physics package; the two
// ray-tracing hierarchies over its 500,000 quad fragments; 1,000 object sub-meshes; a skinned
// character mesh; and the degenerate case of coincident triangles, whose hierarchy splits one
// fragment off per level. Counters: triangles per second, the meshlets' fill and the process's
// peak resident size.
#include <game/compatibility/cindrel/packedskeletalmesh.h>
#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/packedmesh.h>

#include <bench_kit/processmemory.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The CI smoke run only proves the programs run: it gets small fixtures.
bool smoke() {
  static const bool on = std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr;
  return on;
}

const skarda::Mesh& world() {
  // 2 x 708 x 708 = 1,002,528 triangles in four material stripes.
  static const skarda::Mesh mesh = game_kit::meshes::gridMesh(smoke() ? 70 : 708, 4);
  return mesh;
}

void peakRss(benchmark::State& state) {
  state.counters["peak_rss_MB"] = bench_kit::ProcessMemory::peakMib();
}

void triangleRate(benchmark::State& state, std::size_t triangles) {
  state.counters["triangles_per_s"] =
      benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

// The meshlet fill of a visual package, read back from its layout and logged the way the packer's
// own diagnostic does it.
void meshletFill(benchmark::State& state, const PackedMesh& pkg) {
  std::vector<PackedMesh::Meshlet> meshlets(pkg.indices.size() / 192);
  double prim = 0, vert = 0;
  for (std::size_t k = 0; k < meshlets.size(); ++k) {
    // The triangle count is where the degenerate padding starts; the vertex count the highest
    // slot used plus one.
    const std::uint32_t* idx = pkg.indices.data() + 192 * k;
    std::uint32_t tris       = 64;
    for (std::uint32_t t = 0; t < 64 && tris == 64; ++t) {
      bool padded = true;
      for (std::uint32_t i = 3 * t; i < 192 && padded; ++i) padded = idx[i] == 64 * k + t;
      if (padded) tris = t;
    }
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < 3 * tris; ++i)
      used = std::max<std::uint32_t>(used, std::uint32_t(idx[i] - 64 * k + 1));
    meshlets[k].indSz  = std::uint8_t(3 * tris);
    meshlets[k].vertSz = std::uint8_t(used);
    prim += meshlets[k].indSz;
    vert += meshlets[k].vertSz;
  }
  PackedMesh::dbgUtilization(meshlets);
  const double n                = double(meshlets.size());
  state.counters["meshlets"]    = n;
  state.counters["prim_fill_%"] = n > 0 ? 100.0 * prim / (n * 192) : 0;
  state.counters["vert_fill_%"] = n > 0 ? 100.0 * vert / (n * 64) : 0;
}

void BM_PackWorldVisual(benchmark::State& state) {
  const auto& mesh  = world();
  const bool rt     = state.range(0) != 0;
  std::size_t nodes = 0;
  for (auto _ : state) {
    PackedMesh pkg(mesh, PackedMesh::PK_VisualLnd, rt);
    nodes = pkg.bvhNodes.size();
    benchmark::DoNotOptimize(pkg.indices.data());
  }
  meshletFill(state, PackedMesh(mesh, PackedMesh::PK_Visual));
  triangleRate(state, mesh.polygons.material_indices.size());
  state.counters["bvh_nodes"] = double(nodes);
  peakRss(state);
}
BENCHMARK(BM_PackWorldVisual)->ArgName("softwareRT")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PackWorldPhysic(benchmark::State& state) {
  const auto& mesh = world();
  for (auto _ : state) {
    PackedMesh pkg(mesh, PackedMesh::PK_Physic);
    benchmark::DoNotOptimize(pkg.indices.data());
  }
  triangleRate(state, mesh.polygons.material_indices.size());
  peakRss(state);
}
BENCHMARK(BM_PackWorldPhysic)->Unit(benchmark::kMillisecond);

void BM_PackBvh2(benchmark::State& state) {
  const auto& mesh = world();
  PackedMesh pkg(mesh, PackedMesh::PK_VisualMorph);
  for (auto _ : state) {
    pkg.packBVH2(mesh);
    benchmark::DoNotOptimize(pkg.bvhNodes.data());
  }
  state.counters["fragments"] = double(PackedMesh::packQuads(mesh).size());
  state.counters["nodes"]     = double(pkg.bvhNodes.size());
  peakRss(state);
}
BENCHMARK(BM_PackBvh2)->Unit(benchmark::kMillisecond);

void BM_PackCwBvh8(benchmark::State& state) {
  const auto& mesh = world();
  PackedMesh pkg(mesh, PackedMesh::PK_VisualMorph);
  for (auto _ : state) {
    pkg.packCWBVH8(mesh);
    benchmark::DoNotOptimize(pkg.bvh8Nodes.data());
  }
  state.counters["entries"] = double(pkg.bvh8Nodes.size());
  peakRss(state);
}
BENCHMARK(BM_PackCwBvh8)->Unit(benchmark::kMillisecond);

// 1,000 sub-meshes of 10 x 10 quads each (200 triangles, 121 positions, one wedge per position).
skarda::MultiResolutionMesh objects() {
  std::vector<skarda::Vec3> pos;
  for (int z = 0; z <= 10; ++z)
    for (int x = 0; x <= 10; ++x) pos.push_back({float(x), 0, float(z)});
  game_kit::meshes::SubMeshSpec spec;
  for (std::uint16_t i = 0; i < pos.size(); ++i) spec.wedgePositions.push_back(i);
  for (std::uint16_t z = 0; z < 10; ++z)
    for (std::uint16_t x = 0; x < 10; ++x) {
      const std::uint16_t a = std::uint16_t(z * 11 + x), b = std::uint16_t(a + 1), c = std::uint16_t(a + 11),
                          d = std::uint16_t(c + 1);
      spec.triangles.push_back({a, d, b});
      spec.triangles.push_back({a, c, d});
    }
  return game_kit::meshes::objectMesh(pos, std::vector<game_kit::meshes::SubMeshSpec>(1000, spec));
}

void BM_PackObjectSubMeshes(benchmark::State& state) {
  const auto mrm = objects();
  for (auto _ : state) {
    PackedMesh pkg(mrm, PackedMesh::PK_Visual);
    benchmark::DoNotOptimize(pkg.indices.data());
  }
  meshletFill(state, PackedMesh(mrm, PackedMesh::PK_Visual));
  triangleRate(state, 1000 * 200);
}
BENCHMARK(BM_PackObjectSubMeshes)->Unit(benchmark::kMillisecond);

// A character-sized skin: 5 sub-meshes of 200 triangles over 121 positions, two influences each.
skarda::SoftSkinMesh skin() {
  auto mrm = objects();
  mrm.sub_meshes.resize(5);
  skarda::SoftSkinMesh s;
  s.mesh = mrm;
  for (std::size_t i = 0; i < mrm.positions.size(); ++i)
    s.weights.push_back({{0.6f, {1, 2, 3}, std::uint8_t(i % 40)}, {0.4f, {3, 2, 1}, std::uint8_t(i % 50)}});
  return s;
}

void BM_PackSoftSkin(benchmark::State& state) {
  const auto s = skin();
  for (auto _ : state) {
    auto packed = cindrel_compat::pack_softskin_mesh(s);
    benchmark::DoNotOptimize(packed.indices.data());
  }
  triangleRate(state, 5 * 200);
}
BENCHMARK(BM_PackSoftSkin)->Unit(benchmark::kMicrosecond);

void BM_PackSkinnedMeshlets(benchmark::State& state) {
  const auto s = skin();
  for (auto _ : state) {
    PackedMesh pkg(s);
    benchmark::DoNotOptimize(pkg.indices.data());
  }
  triangleRate(state, 5 * 200);
}
BENCHMARK(BM_PackSkinnedMeshlets)->Unit(benchmark::kMicrosecond);

// Coincident triangles: no surface-area split gains anything, so every range is halved and the
// time grows with n log n of the count.
void BM_Bvh2Coincident(benchmark::State& state) {
  const auto mesh = game_kit::meshes::coincidentMesh(std::uint32_t(state.range(0) / (smoke() ? 25 : 1)));
  PackedMesh pkg(mesh, PackedMesh::PK_VisualMorph);
  for (auto _ : state) {
    pkg.packBVH2(mesh);
    benchmark::DoNotOptimize(pkg.bvhNodes.data());
  }
  state.counters["nodes"] = double(pkg.bvhNodes.size());
}
BENCHMARK(BM_Bvh2Coincident)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

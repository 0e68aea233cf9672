// The mesh readers at the sizes the game meets: a world mesh of about 300,000 quads, all listed,
// loaded and triangulated; a batch of progressive-mesh sections as a level's objects load them;
// and the unpacking of an animation of 100 nodes by 1,000 frames.
#include <skarda/logger.h>
#include <skarda/mesh.h>
#include <skarda/model_animation.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/mesh_msh_builder.h>

#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

namespace {
// Times three loaders on bytes the kit builds in memory before the clock starts. Each benchmark
// keeps one stream for its whole run, rewinds it before a load and fills a new object, whose
// construction and destruction are therefore timed too. The custom counters turn the time of a
// pass into a rate or a cost per item.
constexpr std::size_t world_polygons = 300000;

void BM_WorldMeshLoadTriangulate(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::ERROR, {});
  const std::vector<std::byte> bytes = skarda_kit::synthetic_world_msh(world_polygons);
  std::vector<std::uint32_t> leaves(world_polygons);
  // Fills the list with 0 to 299,999, so each polygon index occurs exactly once.
  std::iota(leaves.begin(), leaves.end(), 0u);
  auto r = skarda::Read::from(bytes.data(), bytes.size());
  for (auto _ : state) {
    // The stream outlives the pass, so without this the second load would start where the first
    // one stopped.
    r->seek(0, skarda::Whence::BEG);
    skarda::Mesh mesh;
    mesh.load(r.get(), leaves, false);
    benchmark::DoNotOptimize(mesh.polygons.vertex_indices.data());
  }
  state.counters["polygons_per_s"] =
      benchmark::Counter(world_polygons, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorldMeshLoadTriangulate)->Unit(benchmark::kMillisecond);

void BM_MrmSectionBatch(benchmark::State& state) {
  constexpr std::size_t batch = 1000;
  // A mid-sized object: 3 sub-meshes, a few hundred positions and triangles each.
  skarda_kit::MrmSectionBuilder b = skarda_kit::MrmSectionBuilder::sample(3);
  for (std::size_t i = 0; i < 300; ++i) b.positions.push_back({float(i), 1, 2});
  for (auto& m : b.sub_meshes) {
    for (std::uint16_t i = 0; i < 200; ++i) {
      // i + 1 is an int, hence the casts back to 16 bits inside the braces. The last round adds
      // the triangle 199, 200, 201.
      m.triangles.push_back({i, std::uint16_t(i + 1), std::uint16_t(i + 2)});
      m.wedges.push_back({{0, 0, 1}, {0.5f, 0.5f}, i, 0});
      m.triangle_plane_indices.push_back(i);
      m.triangle_planes.push_back({1, 0, 0, 1});
      m.wedge_map.push_back(i);
    }
  }
  const std::vector<std::byte> section = b.build();
  auto r                               = skarda::Read::from(section.data(), section.size());
  for (auto _ : state) {
    // One pass loads the same section 1,000 times, each into an empty mesh.
    for (std::size_t i = 0; i < batch; ++i) {
      r->seek(0, skarda::Whence::BEG);
      skarda::MultiResolutionMesh mesh;
      mesh.load_from_section(r.get());
      benchmark::DoNotOptimize(mesh.sub_meshes.data());
    }
  }
  // The inverted rate is the time per section: a pass of 2 ms over 1,000 sections shows as 2
  // microseconds.
  state.counters["per_section"] =
      benchmark::Counter(batch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MrmSectionBatch)->Unit(benchmark::kMillisecond);

void BM_AnimationUnpack(benchmark::State& state) {
  constexpr std::uint32_t nodes = 100, frames = 1000;
  const std::vector<std::byte> bytes = skarda_kit::synthetic_man(nodes, frames);
  auto r                             = skarda::Read::from(bytes.data(), bytes.size());
  for (auto _ : state) {
    r->seek(0, skarda::Whence::BEG);
    skarda::ModelAnimation animation;
    animation.load(r.get());
    benchmark::DoNotOptimize(animation.samples.data());
  }
  // One sample per node and frame, so 100 x 1,000 = 100,000 for a pass.
  state.counters["samples_per_s"] =
      benchmark::Counter(double(nodes) * frames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnimationUnpack)->Unit(benchmark::kMillisecond);
}  // namespace

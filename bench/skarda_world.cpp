// Loads a kit-made world of 50,000 objects whose mesh section holds a BSP tree of about 100,000
// nodes over 50,000 triangles, in the text and the binary encoding. Each load includes the leaf
// polygon sort and the triangulation of the world mesh. Bytes/s gives MB/s; the peak resident
// size of the process is reported as a counter. A second world of 50,000 objects, without a mesh,
// cycles through a kit record of every object kind (dynamic lights with animation texts among
// them), in all three encodings.
#include <skarda/logger.h>
#include <skarda/stream.h>
#include <skarda/world/world.h>
#include <skarda_kit/bsp_builder.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/record_samples.h>
#include <skarda_kit/world_builder.h>

#include <bench_kit/processmemory.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {
using namespace skarda_kit;

constexpr std::uint32_t leaf_count    = 50'000;  // one polygon per leaf: 99,999 nodes
constexpr std::uint32_t object_count  = 50'000;
// With its root each group has 50 objects, so 50,000 objects make 1,000 roots.
constexpr std::uint32_t children_each = 49;

/// Depth first, front before back: `count` leaves below one node.
void add_subtree(std::vector<BspNodeFixture>& nodes, std::uint32_t first_leaf, std::uint32_t count) {
  // A count of 1 ends the recursion, and count must be at least 1, since 0 would split into 0 and
  // 0 without end. Halving keeps the depth near 16 for 50,000 leaves.
  if (count == 1) {
    nodes.push_back(BspNodeFixture::leaf_of(first_leaf, 1));
    return;
  }
  // The back half takes the odd leaf. A count of 3 splits into 1 and 2 and gives flags 0x07; the 2
  // splits into 1 and 1 and gives 0x0F. The nodes come out as inner, leaf 0, inner, leaf 1, leaf
  // 2: twice the leaves less one.
  const std::uint32_t front = count / 2;
  std::uint8_t flags        = 0x03;
  // Bits 0x04 and 0x08 say that the front or back child is a leaf. They have to agree with the
  // recursion, which writes a leaf exactly when the count is 1.
  if (front == 1) flags |= 0x04;
  if (count - front == 1) flags |= 0x08;
  nodes.push_back(BspNodeFixture::inner(flags));
  // The parent is already in the list and the front subtree goes in whole before the back one;
  // swapping these calls would break the front-first order that the flags describe.
  add_subtree(nodes, first_leaf, front);
  add_subtree(nodes, first_leaf + front, count - front);
}

std::vector<std::byte> bsp_stream() {
  std::vector<std::uint32_t> polygons(leaf_count);
  std::iota(polygons.begin(), polygons.end(), 0u);
  // A fixed seed gives the same permutation on each build, so runs and both encodings work on the
  // same tree. Each polygon still occurs exactly once.
  std::shuffle(polygons.begin(), polygons.end(), std::mt19937(7));
  std::vector<BspNodeFixture> nodes;
  add_subtree(nodes, 0, leaf_count);
  ChunkBuilder b;
  b.add(bsp_chunk::header, bsp_header_payload(1));
  b.add(bsp_chunk::polygons, bsp_polygons_payload(polygons));
  // The node and leaf counts are stated apart from the node list and must match it: 99,999 nodes
  // and 50,000 leaves.
  b.add(bsp_chunk::tree,
        bsp_tree_payload(static_cast<std::uint32_t>(nodes.size()), leaf_count, nodes, false));
  b.add(bsp_chunk::end, {std::byte{66}});
  return b.data();
}

std::vector<std::byte> mesh_stream() {
  std::vector<std::vector<std::uint32_t>> polygons(leaf_count);
  // Triangle i uses vertices i to i + 2. The last one, 49,999, reaches vertex 50,001, hence the
  // leaf_count + 2 vertices passed below.
  for (std::uint32_t i = 0; i < leaf_count; ++i) polygons[i] = {i, i + 1, i + 2};
  return small_mesh(polygons, leaf_count + 2, false, 265);
}

std::vector<std::byte> world_bytes(ArchiveEncoding encoding) {
  WorldFixture w;
  w.encoding = encoding;
  w.add(mesh_and_bsp(bsp_version_second, mesh_stream(), bsp_stream()));
  std::vector<VobTreeNode> roots;
  // One running index numbers roots and children alike, from 1 to object_count, so no two objects
  // share a number.
  std::uint32_t index = 1;
  while (index <= object_count) {
    VobRecord r;
    r.vob_name    = "root";
    r.visual_name = "tree.3ds";
    VobTreeNode root{vob_object(r, index++), {}, std::nullopt};
    // Both loops test the index, so the total stops at object_count even if it is no multiple of
    // the group size; the last group would then be shorter.
    for (std::uint32_t c = 0; c < children_each && index <= object_count; ++c) {
      VobRecord child;
      // Even children are packed, 25 of the 49 below each root, so a load meets both forms.
      child.packed   = (c % 2) == 0;
      child.vob_name = "child";
      root.children.push_back({vob_object(child, index++), {}, std::nullopt});
    }
    roots.push_back(std::move(root));
  }
  w.add(vob_tree_child(roots));
  w.end_marker();
  return w.write();
}

const std::vector<std::byte>& bytes_of(ArchiveEncoding encoding) {
  // Built on the first call and kept for the whole process, so the benchmarks share the bytes and
  // pay for them outside their timed loops. BINSAFE is not built here and its slot stays empty;
  // add it to this list before asking for it.
  static const auto worlds = [] {
    std::array<std::vector<std::byte>, 3> all;
    for (const auto e : {ArchiveEncoding::ASCII, ArchiveEncoding::BINARY})
      all[static_cast<std::size_t>(e)] = world_bytes(e);
    return all;
  }();
  return worlds[static_cast<std::size_t>(encoding)];
}

void WorldLoad(benchmark::State& state) {
  const auto encoding = static_cast<ArchiveEncoding>(state.range(0));
  const auto& bytes   = bytes_of(encoding);
  state.SetLabel(encoding_name(encoding));
  skarda::Logger::set(skarda::LogLevel::ERROR, nullptr);
  std::size_t objects = 0;
  for (auto _ : state) {
    auto r = skarda::Read::from(bytes.data(), bytes.size());
    // The world is local to the iteration, so its destruction is part of the measured time;
    // WorldRelease measures that share alone.
    skarda::World world;
    world.load(r.get(), skarda::GameVersion::MORRAK_2);
    objects = world.world_vobs.size();
    benchmark::DoNotOptimize(world.world_mesh.polygons.vertex_indices.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["roots"]       = static_cast<double>(objects);
  state.counters["file_MB"]     = static_cast<double>(bytes.size()) / 1e6;
  // A process peak never falls, so this figure also holds the building of the fixtures and
  // whatever ran earlier in the same process.
  state.counters["peak_rss_MB"] = bench_kit::ProcessMemory::peakMib();
}
BENCHMARK(WorldLoad)
    ->Arg(static_cast<int>(ArchiveEncoding::ASCII))
    ->Arg(static_cast<int>(ArchiveEncoding::BINARY))
    ->Unit(benchmark::kMillisecond);

std::vector<std::byte> every_kind_world_bytes(ArchiveEncoding encoding) {
  const auto samples = sample_records();
  WorldFixture w;
  w.encoding = encoding;
  std::vector<VobTreeNode> roots;
  std::uint32_t index = 1;
  // Runs on across the roots instead of starting again at each one, so the kinds stay evenly
  // spread even when their number does not divide 49. The sample list must not be empty, because
  // its size is the divisor.
  std::size_t next    = 0;
  VobRecord base;
  base.vob_name = "object";
  while (index <= object_count) {
    VobTreeNode root{vob_object(base, index++), {}, std::nullopt};
    for (std::uint32_t c = 0; c < children_each && index <= object_count; ++c) {
      const auto& sample = samples[next++ % samples.size()];
      root.children.push_back({record_object(sample.record, base, true, false, index++), {}, std::nullopt});
    }
    roots.push_back(std::move(root));
  }
  w.add(vob_tree_child(roots));
  w.end_marker();
  return w.write();
}

void WorldOfEveryKindLoad(benchmark::State& state) {
  const auto encoding = static_cast<ArchiveEncoding>(state.range(0));
  // Unlike bytes_of, this builds the world anew each time the library calls the function, though
  // before the timed loop starts.
  const auto bytes    = every_kind_world_bytes(encoding);
  state.SetLabel(encoding_name(encoding));
  skarda::Logger::set(skarda::LogLevel::ERROR, nullptr);
  for (auto _ : state) {
    auto r = skarda::Read::from(bytes.data(), bytes.size());
    skarda::World world;
    world.load(r.get(), skarda::GameVersion::MORRAK_2);
    benchmark::DoNotOptimize(world.world_vobs.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(WorldOfEveryKindLoad)
    ->Arg(static_cast<int>(ArchiveEncoding::ASCII))
    ->Arg(static_cast<int>(ArchiveEncoding::BINARY))
    ->Arg(static_cast<int>(ArchiveEncoding::BINSAFE))
    ->Unit(benchmark::kMillisecond);

// Only the release of a loaded world: its object tree, mesh and BSP tree.
void WorldRelease(benchmark::State& state) {
  const auto& bytes = bytes_of(ArchiveEncoding::BINARY);
  skarda::Logger::set(skarda::LogLevel::ERROR, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    // Held by pointer so that the destruction happens at the reset, after the clock has been
    // started again, and not at the end of the scope.
    auto world = std::make_unique<skarda::World>();
    auto r     = skarda::Read::from(bytes.data(), bytes.size());
    world->load(r.get(), skarda::GameVersion::MORRAK_2);
    state.ResumeTiming();
    world.reset();
  }
  state.counters["objects"] = static_cast<double>(object_count);
}
BENCHMARK(WorldRelease)->Unit(benchmark::kMillisecond);
}  // namespace

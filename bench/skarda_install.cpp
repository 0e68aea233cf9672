// Start-up on a game-sized installation: three kit-made archives of 40,000 files and about 2 GB
// in all, written once into the build folder and then read with a warm page cache. Mounting the
// set mapped and read whole (with the bytes the process read and its resident size after), the
// catalogues alone parsed from memory, 10,000 lookups by the index and by the walk, and 1,000
// random files opened and read end to end. With BRISVELDAN_BENCH_SMOKE set a small set stands in.
#include <skarda/logger.h>
#include <skarda/vfs.h>
#include <skarda_kit/vdf_builder.h>
#include <skarda_kit/vdf_disk_writer.h>

#include <bench_kit/processfiles.h>
#include <bench_kit/processmemory.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The recipe for one generated archive. The extension also serves as the prefix of the file names,
// and mean_size, in bytes, is the middle of the range that sizes are drawn from.
struct Archive {
  const char* file;
  const char* folder;
  const char* extension;
  std::uint32_t files;
  std::uint32_t mean_size;
};

// 20,000 x 25 kB + 15,000 x 40 kB + 5,000 x 180 kB: about 2 GB.
constexpr Archive full_set[]  = {{"textures.vdf", "_WORK/DATA/TEXTURES/_COMPILED", "TEX", 20'000, 25'000},
                                 {"meshes.vdf", "_WORK/DATA/MESHES/_COMPILED", "MRM", 15'000, 40'000},
                                 {"sound.vdf", "_WORK/DATA/SOUND/SFX", "WAV", 5'000, 180'000}};
// 400 files of about 1.8 MB in all: 0.4 MB, 0.6 MB and 0.8 MB.
constexpr Archive smoke_set[] = {{"textures.vdf", "_WORK/DATA/TEXTURES/_COMPILED", "TEX", 200, 2'000},
                                 {"meshes.vdf", "_WORK/DATA/MESHES/_COMPILED", "MRM", 150, 4'000},
                                 {"sound.vdf", "_WORK/DATA/SOUND/SFX", "WAV", 50, 16'000}};

// Only the variable's presence counts, so a value of 0 selects the small set too.
bool smoke() {
  return std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr;
}

// What the benchmarks need to know of the set. It is worked out again in each process, even when
// the archives are already on disk; bytes sums the file contents without headers or catalogues.
struct Installation {
  std::vector<fs::path> archives;
  std::vector<std::string> names;  // every file's bare name
  std::uint64_t bytes = 0;
};

// Index 42 of the textures gives TEX_00042.TEX. Prefix and index together keep bare names distinct
// across the three archives, so a search by name has one right answer.
std::string file_name(const Archive& a, std::uint32_t i) {
  char name[48];
  std::snprintf(name, sizeof name, "%s_%05u.%s", a.extension, i, a.extension);
  return name;
}

// Built on the first call and shared by the benchmarks, which call it before their timed loops so
// that writing the set stays out of the figures. Names and sizes are recomputed from fixed seeds
// and match the archives of an earlier run only while the recipes and seeds stay the same; after
// changing either, delete the folder, since the marker file records no more than that writing
// finished.
const Installation& installation() {
  static const Installation set = [] {
    Installation out;
    const fs::path folder =
        bench_kit::ProcessFiles::programFolder() / (smoke() ? "install-set-small" : "install-set-full");
    // Asked before the loop and written after it: a run that stops halfway leaves no marker, and
    // the next one writes every archive again.
    const bool complete = fs::exists(folder / "complete");
    fs::create_directories(folder);
    // Serves as both the random seed and the archive's date: 2001, 2002 and 2003 in the order of
    // the set.
    std::uint32_t year = 2001;
    for (const auto& a : smoke() ? std::vector<Archive>(std::begin(smoke_set), std::end(smoke_set))
                                 : std::vector<Archive>(std::begin(full_set), std::end(full_set))) {
      std::mt19937 rng(year);
      // From half the mean to one and a half times it: 25,000 gives 12,500 to 37,500.
      std::uniform_int_distribution<std::uint32_t> size(a.mean_size / 2, a.mean_size * 3 / 2);
      std::vector<skarda_kit::VdfDiskFile> files;
      for (std::uint32_t i = 0; i < a.files; ++i) {
        char sub[16];
        // Spreads the files over 100 subfolders: index 142 goes to SUB_42, and 20,000 files make
        // 200 in each.
        std::snprintf(sub, sizeof sub, "/SUB_%02u/", i % 100);
        files.push_back({a.folder + std::string(sub) + file_name(a, i), size(rng)});
        out.names.push_back(file_name(a, i));
        out.bytes += files.back().size;
      }
      out.archives.push_back(folder / a.file);
      if (!complete)
        skarda_kit::write_vdf_file(out.archives.back(), files, skarda_kit::dos_time(int(year), 1, 1));
      ++year;
    }
    if (!complete) std::ofstream(folder / "complete") << "written\n";
    return out;
  }();
  return set;
}

// Times creating the file system and mounting all the archives. Taking the counters and tearing
// down happen off the clock, and the reported read and resident figures are those of the last
// iteration.
void MountSet(benchmark::State& state) {
  const auto load = static_cast<skarda::VfsDiskLoad>(state.range(0));
  const auto& set = installation();
  skarda::Logger::set(skarda::LogLevel::ERROR, nullptr);
  state.SetLabel(load == skarda::VfsDiskLoad::MAP ? "mapped" : "read whole");
  double read_mb = 0, rss_mb = 0;
  for (auto _ : state) {
    const auto read_before = bench_kit::ProcessFiles::bytesRead();
    auto vfs               = std::make_unique<skarda::Vfs>();
    for (const auto& a : set.archives) vfs->mount_disk(a, skarda::VfsOverwriteBehavior::OLDER, load);
    state.PauseTiming();
    read_mb = double(bench_kit::ProcessFiles::bytesRead() - read_before) / 1e6;
    // Taken while the mounts are still alive; after the reset it would miss what they hold.
    rss_mb  = bench_kit::ProcessMemory::residentMib();
    vfs.reset();
    state.ResumeTiming();
  }
  state.counters["set_MB"]       = double(set.bytes) / 1e6;
  state.counters["files"]        = double(set.names.size());
  state.counters["read_MB"]      = read_mb;
  state.counters["rss_after_MB"] = rss_mb;
}
BENCHMARK(MountSet)
    ->Arg(static_cast<int>(skarda::VfsDiskLoad::MAP))
    ->Arg(static_cast<int>(skarda::VfsDiskLoad::READ))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/// The catalogues parsed from memory: the floor a mount cannot go below. Only the header and
/// the catalogue are held; the parse never touches file data, so each is mounted with the size
/// of its archive.
void ParseCataloguesOnly(benchmark::State& state) {
  // Reads each header first, takes the entry count from it, then reads just that many catalogue
  // entries behind it. All file access ends before the timed loop.
  const auto& set = installation();
  std::vector<std::vector<std::byte>> heads;
  std::vector<std::size_t> sizes;
  for (const auto& a : set.archives) {
    std::ifstream in(a, std::ios::binary);
    std::vector<std::byte> bytes(skarda_kit::VdfBuilder::header_size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::uint32_t entries = 0;
    std::memcpy(&entries, bytes.data() + 256 + 16, sizeof entries);
    // Growing the vector keeps the header bytes in front, so header and catalogue lie in one block
    // as they do on disk.
    bytes.resize(bytes.size() + std::size_t(entries) * skarda_kit::VdfBuilder::entry_size);
    in.read(reinterpret_cast<char*>(bytes.data()) + skarda_kit::VdfBuilder::header_size,
            static_cast<std::streamsize>(bytes.size() - skarda_kit::VdfBuilder::header_size));
    heads.push_back(std::move(bytes));
    sizes.push_back(static_cast<std::size_t>(fs::file_size(a)));
  }
  for (auto _ : state) {
    auto vfs = std::make_unique<skarda::Vfs>();
    for (std::size_t i = 0; i < heads.size(); ++i)
      vfs->mount_disk(heads[i].data(), sizes[i], skarda::VfsOverwriteBehavior::OLDER);
    state.PauseTiming();
    vfs.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(ParseCataloguesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The search as the index stands in for it.
const skarda::VfsNode* walk_find(const skarda::VfsNode& root, std::string_view name) {
  // An explicit stack of directories still to search. Each one is asked for a direct child of that
  // name before its subdirectories are pushed, so a miss visits the whole tree.
  std::vector<const skarda::VfsNode*> stack{&root};
  while (!stack.empty()) {
    const skarda::VfsNode* dir = stack.back();
    stack.pop_back();
    if (const skarda::VfsNode* hit = dir->child(name)) return hit;
    for (const auto& child : dir->children())
      if (child.type() == skarda::VfsNodeType::DIRECTORY) stack.push_back(&child);
  }
  return nullptr;
}

// Runs the same fixed queries through the index or the walk, so the two figures compare directly.
// Mounting and building the queries are not timed.
void Find(benchmark::State& state) {
  const bool indexed = state.range(0) != 0;
  const auto& set    = installation();
  skarda::Vfs vfs;
  for (const auto& a : set.archives) vfs.mount_disk(a, skarda::VfsOverwriteBehavior::OLDER);
  // Half present, half absent, in random order.
  std::mt19937 rng(5);
  std::vector<std::string> queries;
  for (int i = 0; i < 10'000; ++i) {
    std::string name = set.names[rng() % set.names.size()];
    // Odd positions get a suffix that no generated name has, which makes 5,000 hits and 5,000
    // misses.
    if (i % 2 != 0) name += ".MISSING";
    queries.push_back(std::move(name));
  }
  std::size_t hits = 0;
  for (auto _ : state) {
    // Starts over each round, so the check after the loop sees the hits of one pass, 5,000, and
    // not a running total.
    hits = 0;
    for (const auto& q : queries) hits += (indexed ? vfs.find(q) : walk_find(vfs.root(), q)) != nullptr;
    benchmark::DoNotOptimize(hits);
  }
  if (hits != queries.size() / 2) state.SkipWithError("unexpected lookup results");
  state.SetLabel(indexed ? "index" : "walk");
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(queries.size()));
}
BENCHMARK(Find)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Picks the names before the clock starts, from a fixed seed, so both load modes read the same
// files in the same order. A name may be picked more than once.
void OpenAndRead(benchmark::State& state) {
  const auto load = static_cast<skarda::VfsDiskLoad>(state.range(0));
  const auto& set = installation();
  skarda::Vfs vfs;
  for (const auto& a : set.archives) vfs.mount_disk(a, skarda::VfsOverwriteBehavior::OLDER, load);
  std::mt19937 rng(9);
  std::vector<std::string> picks;
  for (int i = 0; i < 1'000; ++i) picks.push_back(set.names[rng() % set.names.size()]);
  std::vector<std::byte> buffer;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& name : picks) {
      auto r = vfs.find(name)->open_read();
      // One buffer serves all files; once it has grown to the largest pick, resizing allocates no
      // more.
      buffer.resize(r->remaining());
      r->read(buffer.data(), buffer.size());
      bytes += buffer.size();
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetLabel(load == skarda::VfsDiskLoad::MAP ? "mapped" : "read whole");
  // The sum already runs over all iterations, so it is not multiplied by their number.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(OpenAndRead)
    ->Arg(static_cast<int>(skarda::VfsDiskLoad::MAP))
    ->Arg(static_cast<int>(skarda::VfsDiskLoad::READ))
    ->Unit(benchmark::kMillisecond);
}  // namespace

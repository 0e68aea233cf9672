// Mounting a synthetic archive of 20,000 files in 500 directories, and finding names in it.
#include <skarda/vfs.h>
#include <skarda_kit/vdf_builder.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
constexpr int directories   = 500;
constexpr int files_per_dir = 40;

std::string file_name(int dir, int file) {
  char name[32];
  std::snprintf(name, sizeof name, "F_%03d_%02d.TGA", dir, file);
  return name;
}

const std::vector<std::byte>& image() {
  static const std::vector<std::byte> bytes = [] {
    std::vector<skarda_kit::VdfItem> dirs;
    const std::string content(64, 'x');
    for (int d = 0; d < directories; ++d) {
      std::vector<skarda_kit::VdfItem> files;
      for (int f = 0; f < files_per_dir; ++f)
        files.push_back(skarda_kit::VdfItem::file(file_name(d, f), content));
      char name[16];
      std::snprintf(name, sizeof name, "DIR_%03d", d);
      dirs.push_back(skarda_kit::VdfItem::dir(name, std::move(files)));
    }
    return skarda_kit::VdfBuilder(std::move(dirs)).build();
  }();
  return bytes;
}

void BM_MountDisk(benchmark::State& state) {
  const auto& bytes = image();
  for (auto _ : state) {
    skarda::Vfs vfs;
    vfs.mount_disk(bytes.data(), bytes.size(), skarda::VfsOverwriteBehavior::OLDER);
    benchmark::DoNotOptimize(vfs.root());
    state.PauseTiming();
    {
      skarda::Vfs gone = std::move(vfs);  // the tree's destruction is not part of the mount
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
  state.counters["files"] = directories * files_per_dir;
}
BENCHMARK(BM_MountDisk)->Unit(benchmark::kMillisecond);

void find(benchmark::State& state, const std::string& name, bool present) {
  const auto& bytes = image();
  skarda::Vfs vfs;
  vfs.mount_disk(bytes.data(), bytes.size(), skarda::VfsOverwriteBehavior::OLDER);
  if ((vfs.find(name) != nullptr) != present) state.SkipWithError("unexpected lookup result");
  for (auto _ : state) benchmark::DoNotOptimize(vfs.find(name));
}

// Directories are searched from the greatest name down: DIR_499 first, DIR_000 last.
void BM_FindHitFirstSearched(benchmark::State& state) {
  find(state, "f_499_20.tga", true);
}
void BM_FindHitLastSearched(benchmark::State& state) {
  find(state, "f_000_20.tga", true);
}
void BM_FindMiss(benchmark::State& state) {
  find(state, "missing.tga", false);
}
BENCHMARK(BM_FindHitFirstSearched);
BENCHMARK(BM_FindHitLastSearched);
BENCHMARK(BM_FindMiss);
}  // namespace

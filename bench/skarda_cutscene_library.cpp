// The dialogue library: loading and sorting one of about 20,000 lines, as the game's is, in the
// text and the binary encoding; and the lookup by name that runs for every spoken line.
#include <skarda/archive.h>
#include <skarda/cutscene_library.h>
#include <skarda/logger.h>
#include <skarda/stream.h>
#include <skarda_kit/cutscene_writer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr std::uint32_t line_count = 20000;

std::string line_name(std::uint32_t i) {
  char name[48];
  std::snprintf(name, sizeof name, "DIA_NPC_%04u_TOPIC_%02u_%02u", i / 100, (i / 10) % 10, i % 10);
  return name;
}

/// Names in a shuffled order, so that the sort has work to do.
std::vector<std::string> shuffled_names() {
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < line_count; ++i) names.push_back(line_name(i));
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  return names;
}

const std::vector<std::byte>& library_bytes(skarda_kit::ArchiveEncoding encoding) {
  static std::vector<std::byte> cached[3];
  auto& bytes = cached[static_cast<int>(encoding)];
  if (bytes.empty()) {
    std::vector<skarda_kit::ArchiveObjectNode> entries;
    std::uint32_t index = 10;
    for (const auto& name : shuffled_names()) {
      entries.push_back(skarda_kit::line_object(index, name, false));
      index += 3;
    }
    bytes =
        skarda_kit::one_object_document(encoding, skarda_kit::library_object(1, std::move(entries))).write();
  }
  return bytes;
}

std::shared_ptr<skarda::CutsceneLibrary> load(const std::vector<std::byte>& bytes) {
  const auto r       = skarda::Read::from(bytes.data(), bytes.size());
  const auto archive = skarda::ReadArchive::from(r.get());
  return archive->read_object<skarda::CutsceneLibrary>(skarda::GameVersion::MORRAK_2);
}

void BM_LoadLibrary(benchmark::State& state, skarda_kit::ArchiveEncoding encoding) {
  skarda::Logger::set(skarda::LogLevel::ERROR, [](skarda::LogLevel, const char*, const char*) {});
  const auto& bytes = library_bytes(encoding);
  for (auto _ : state) {
    auto lib = load(bytes);
    benchmark::DoNotOptimize(lib.get());
    if (lib == nullptr || lib->blocks.size() != line_count) state.SkipWithError("library not read whole");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(BM_LoadLibrary, ascii, skarda_kit::ArchiveEncoding::ASCII)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLibrary, binary, skarda_kit::ArchiveEncoding::BINARY)->Unit(benchmark::kMillisecond);

void BM_BlockByName(benchmark::State& state, bool hits) {
  skarda::Logger::set(skarda::LogLevel::ERROR, [](skarda::LogLevel, const char*, const char*) {});
  const auto lib = load(library_bytes(skarda_kit::ArchiveEncoding::BINARY));
  // Misses differ from a name only at the end, the costliest place for the final comparison.
  std::vector<std::string> queries = shuffled_names();
  if (!hits)
    for (auto& q : queries) q.back() = 'X';
  std::size_t i = 0;
  for (auto _ : state) {
    auto block = lib->block_by_name(queries[i]);
    benchmark::DoNotOptimize(block.get());
    if (++i == queries.size()) i = 0;
  }
}
BENCHMARK_CAPTURE(BM_BlockByName, hit, true);
BENCHMARK_CAPTURE(BM_BlockByName, miss, false);
}  // namespace

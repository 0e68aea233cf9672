// Save archives over memory: a synthetic world of 5,000 characters (three entries of 1 to 4 KB
// each) plus three nested world archives, saved and loaded; the folder count over 10,000
// entries; and the atomic commit of a 20 MB save slot in a temporary folder (the commit alone).
// bytes_per_second is the entries' data rate; peak_rss_MB the process's peak resident size,
// which the save raises because libzip holds every entry until finish().
#include <bench_kit/processmemory.h>
#include <benchmark/benchmark.h>

#include <game/saveslotwriter.h>
#include <game/serialize.h>
#include <game/worldstatestorage.h>
#include <vantor_kit/tempdir.h>

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t characters = 5000;

// Record-like bytes: small numbers and repeated texts, as saved records are.
std::vector<uint8_t> recordBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x    = x * 1103515245u + 12345u;
    b[i] = (i % 16 < 8) ? uint8_t(x >> 28) : uint8_t("NPC_DATA"[i % 8]);
  }
  return b;
}

const std::vector<WorldStateStorage>& nestedWorlds() {
  static std::vector<WorldStateStorage> worlds;
  if (worlds.empty())
    for (int w = 0; w < 3; ++w) {
      WorldStateStorage st;
      st.name = "WORLD" + std::to_string(w) + ".ZEN";
      Vantor::MemWriter out(st.storage);
      Serialize fout(out);
      for (size_t i = 0; i < 500; ++i) {
        fout.setEntry("worlds/", st.name, "/npc/", i, "/data");
        const auto b = recordBytes(2048, uint32_t(i));
        fout.writeBytes(b.data(), b.size());
      }
      fout.finish();
      worlds.push_back(std::move(st));
    }
  return worlds;
}

size_t saveWorld(std::vector<uint8_t>& out) {
  static const std::vector<uint8_t> pool = recordBytes(4096 * 4, 7);
  size_t bytes                           = 0;
  Vantor::MemWriter dev(out);
  Serialize fout(dev);
  for (auto& w : nestedWorlds()) {
    w.save(fout);
    bytes += w.storage.size() + 4;
  }
  const char* names[3] = {"/data", "/visual", "/inventory"};
  for (size_t i = 0; i < characters; ++i)
    for (size_t e = 0; e < 3; ++e) {
      const size_t n = 1024 + (i * 7 + e * 1361) % 3073;
      fout.setEntry("worlds/W/npc/", i, names[e]);
      fout.writeBytes(pool.data() + (i * 31 + e * 977) % (pool.size() - 4096), n);
      bytes += n;
    }
  fout.finish();
  return bytes;
}

void peakRss(benchmark::State& state) {
  state.counters["peak_rss_MB"] = bench_kit::ProcessMemory::peakMib();
}

void SaveWorld(benchmark::State& state) {
  size_t bytes = 0, archive = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    bytes   = saveWorld(out);
    archive = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["archive_MB"] = double(archive) / 1e6;
  peakRss(state);
}
BENCHMARK(SaveWorld)->Unit(benchmark::kMillisecond);

void LoadWorld(benchmark::State& state) {
  std::vector<uint8_t> zip;
  const size_t bytes   = saveWorld(zip);
  const char* names[3] = {"/data", "/visual", "/inventory"};
  for (auto _ : state) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    for (auto& w : nestedWorlds()) {
      WorldStateStorage st;
      st.name = w.name;
      st.load(fin);
      benchmark::DoNotOptimize(st.storage.data());
    }
    for (size_t i = 0; i < characters; ++i)
      for (auto* e : names) benchmark::DoNotOptimize(fin.setEntry("worlds/W/npc/", i, e));
  }
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  peakRss(state);
}
BENCHMARK(LoadWorld)->Unit(benchmark::kMillisecond);

void DirectorySize(benchmark::State& state) {
  std::vector<uint8_t> zip;
  {
    Vantor::MemWriter dev(zip);
    Serialize fout(dev);
    for (size_t i = 0; i < 5000; ++i) {
      fout.setEntry("worlds/W/npc/", i, "/data");
      fout.write(uint32_t(i));
    }
    fout.finish();
  }
  Vantor::MemReader in(zip);
  Serialize fin(in);
  uint32_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = fin.directorySize("worlds/W/npc/"));
  state.counters["folders"] = n;
}
BENCHMARK(DirectorySize)->Unit(benchmark::kMicrosecond);

void CommitSlot(benchmark::State& state) {
  vantor_kit::TempDir dir;
  const std::string slot = dir.file("save_slot_1.sav");
  const auto payload     = recordBytes(20'000'000, 3);
  for (auto _ : state) {
    state.PauseTiming();
    SaveSlotWriter w(slot);
    {
      Serialize fout(w.device());
      fout.setEntry("worlds/W/big");
      fout.writeBytes(payload.data(), payload.size());
      fout.finish();
    }
    // Only the commit: file sync, close, rename and folder sync.
    state.ResumeTiming();
    w.commit();
  }
  state.SetBytesProcessed(int64_t(payload.size()) * state.iterations());
}
BENCHMARK(CommitSlot)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

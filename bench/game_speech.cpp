// What speech and the script's saved state cost: a line time asked again (the cached answer), the
// dialogue text library of 20,000 lines loaded from disk, the global variables of a script of
// 20,000 symbols saved and loaded next to writing and reading the same bytes bare (the limit),
// and the nearest-character search among 500 characters.
// The game object stands on the fake graphics backend, so no GPU is needed.
#include "benchgame.h"
#include "commandline.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/serialize.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <skarda/addon/npc.h>
#include <skarda_kit/cutscene_writer.h>

#include <Vantor/graphics/device.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>
#include <vantor_kit/fakebackend.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int lines      = 20000;
constexpr int symbols    = 20000;
constexpr int characters = 500;

// Takes the kit's script and its externals, adds one instance, then pads the symbol table. The
// loop starts at the current size, so the table ends at 20,000 symbols whatever the kit brought,
// and a script already that large gets no padding.
skarda_kit::ScriptBuilder benchScript() {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::declareGameExternals(s);
  s.instance("NPC_BENCH", "C_NPC", "NPC_BENCH");
  // The instance body is a bare return, so initializing a character from it runs almost no script
  // code and sets no field.
  s.code().label("NPC_BENCH").op(skarda::DaedalusOpcode::RSR);
  // Variables of every saved kind, the rest plain integers, up to 20,000 symbols.
  for (size_t i = s.size(); i < symbols; ++i) {
    // The index picks the kind: VAR_3000 is a string, VAR_3001 a float and VAR_3002 an integer.
    const std::string name = "VAR_" + std::to_string(i);
    if (i % 3 == 0)
      s.string_var(name, 2);
    else if (i % 3 == 1)
      s.float_var(name, 2);
    else
      s.int_var(name, 4);
  }
  return s;
}

// The names must keep the form DIA_LINE_ plus the index, because messageTimeHit asks for one of
// them. Entry ids are spaced by ten: index 0 gets 10, index 2 gets 30.
std::vector<std::byte> libraryOf(int count) {
  std::vector<skarda_kit::ArchiveObjectNode> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back(skarda_kit::line_object(uint32_t(10 + 10 * i), "DIA_LINE_" + std::to_string(i), false));
  return skarda_kit::one_object_document(skarda_kit::ArchiveEncoding::BINARY,
                                         skarda_kit::library_object(1, std::move(entries)))
      .write();
}

struct Setup : BenchGame {
  Setup() : BenchGame(mainScript(benchScript().build()), false) {
    // Must exist before the world below, which is handed a raw pointer to it.
    gs     = std::make_unique<GameScript>(session);
    // On disk after the folder is mounted: the library is read from the cutscene folder each time.
    put("_work/Data/Scripts/content/CUTSCENE/OU.DAT", libraryOf(lines));

    auto w = std::make_unique<World>("BENCH.ZEN");
    w->setScript(gs.get());
    session.setWorld(std::move(w));
    const size_t inst = gs->findSymbolIndex("NPC_BENCH");
    for (int i = 0; i < characters; ++i) {
      // A grid of 25 columns and 20 rows, 40 apart: index 260 stands at x 400, z 400. The corners
      // are about 1224 apart, so the range of 2000 set below reaches from any character to every
      // other.
      Npc* n  = session.world()->addNpc(inst, Vantor::Vec3{float(i % 25) * 40.f, 0, float(i / 25) * 40.f});
      n->hnpc = std::make_shared<skarda::INpc>();
      gs->initializeInstanceNpc(n->hnpc, inst);
      // The script object needs the way back to its engine object. This and the range are set
      // after the initialization, since the instance body fills in neither.
      n->hnpc->user_ptr     = n;
      n->hnpc->senses_range = 2000;
    }
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
};

Setup& setup() {
  // Built at the first call and shared by all benchmarks here, so what one leaves in the script is
  // there for the next.
  static Setup s;
  return s;
}

void messageTimeHit(benchmark::State& state) {
  GameScript& gs = *setup().gs;
  gs.initDialogs();
  const std::string name = "DIA_LINE_" + std::to_string(lines / 2);
  // This check also makes the first request for the name, so the loop times only repeated ones.
  // After SkipWithError the loop does not run.
  if (gs.messageTime(name) == 0) state.SkipWithError("no line time");
  for (auto _ : state) benchmark::DoNotOptimize(gs.messageTime(name));
}
BENCHMARK(messageTimeHit);

void loadTextLibrary(benchmark::State& state) {
  GameScript& gs = *setup().gs;
  for (auto _ : state) gs.initDialogs();
  state.counters["lines"] = double(gs.dialogLibrary().blocks.size());
}
BENCHMARK(loadTextLibrary)->Unit(benchmark::kMillisecond);

// The "game/daedalus" entry of the bench script, written once.
const std::vector<uint8_t>& savedVars() {
  static const std::vector<uint8_t> zip = [] {
    std::vector<uint8_t> z;
    Vantor::MemWriter out(z);
    Serialize fout(out);
    fout.setEntry("game/daedalus");
    setup().gs->saveVar(fout);
    fout.finish();
    return z;
  }();
  return zip;
}

// Finds the entry's length by bisection, relying on checkLeft to throw when fewer bytes are left
// than asked. For 5 bytes the steps down to 8 fail, 4 passes, 2 fails (6) and 1 passes, giving 5.
// The steps add up to 2^25 - 1, the largest length it can report.
size_t entrySize() {
  Vantor::MemReader in(savedVars());
  Serialize fin(in);
  fin.setEntry("game/daedalus");
  size_t n = 0;
  for (size_t step = size_t(1) << 24; step > 0; step /= 2) {
    try {
      fin.checkLeft(n + step);
      n += step;
    } catch (const std::exception&) {
    }
  }
  return n;
}

void saveVariables(benchmark::State& state) {
  GameScript& gs = *setup().gs;
  // Taken before the loop, so building the setup and the first save stay out of the timing.
  const size_t bytes = entrySize();
  for (auto _ : state) {
    // A new buffer each time, so its growth is timed here just as in writeBareBytes.
    std::vector<uint8_t> z;
    Vantor::MemWriter out(z);
    Serialize fout(out);
    fout.setEntry("game/daedalus");
    gs.saveVar(fout);
    fout.finish();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(saveVariables)->Unit(benchmark::kMillisecond);

void writeBareBytes(benchmark::State& state) {
  // Matches the saved entry in length, not in content.
  const std::vector<uint8_t> payload(entrySize(), 7);
  for (auto _ : state) {
    std::vector<uint8_t> z;
    Vantor::MemWriter out(z);
    Serialize fout(out);
    fout.setEntry("game/daedalus");
    fout.writeBytes(payload.data(), payload.size());
    fout.finish();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
}
BENCHMARK(writeBareBytes)->Unit(benchmark::kMillisecond);

void loadVariables(benchmark::State& state) {
  GameScript& gs = *setup().gs;
  const std::vector<uint8_t>& zip = savedVars();
  const size_t bytes              = entrySize();
  for (auto _ : state) {
    // Reading uses up the entry, so each iteration opens the archive anew; readBareBytes pays the
    // same cost.
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("game/daedalus");
    // Loads into the same script that was saved, so the shared setup gets its own values back.
    gs.loadVar(fin);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(loadVariables)->Unit(benchmark::kMillisecond);

void readBareBytes(benchmark::State& state) {
  const std::vector<uint8_t>& zip = savedVars();
  const size_t bytes              = entrySize();
  // Allocated once outside the loop, which leaves only opening and reading in the figure.
  std::vector<uint8_t> sink(bytes);
  for (auto _ : state) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("game/daedalus");
    fin.readBytes(sink.data(), sink.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(readBareBytes)->Unit(benchmark::kMillisecond);

void detectNearestOf500(benchmark::State& state) {
  Setup& s              = setup();
  skarda::DaedalusVm& vm = s.gs->getVm();
  const auto self        = s.session.world()->npcById(characters / 2)->hnpc;
  const skarda::DaedalusSymbol* call = vm.find_symbol_by_name("CALL_WLD_DETECTNPC");
  if (call == nullptr) state.SkipWithError("no caller");
  for (auto _ : state) {
    // The arguments go onto the VM stack by hand before the call. The pop_int below takes the
    // result off again, so the stack does not grow with the iterations.
    vm.push_instance(self);
    vm.push_int(-1);
    vm.push_int(-1);
    vm.push_int(-1);
    vm.unsafe_call(call);
    benchmark::DoNotOptimize(vm.pop_int());
  }
  state.counters["characters"] = double(characters);
}
BENCHMARK(detectNearestOf500);

}  // namespace

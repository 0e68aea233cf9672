// What the game-script binding costs: an external's round trip through the binding (script BE, a
// bool(C_NPC) body, the result pushed) next to the same crossing into a plain callable registered
// straight on the machine; an int AI state run with SELF, OTHER and VICTIM scoped; a spell looked
// up by name among 200, found and missed; a particle system found in its table's cache under the
// table's lock; and the binding built over a script of 20,000 symbols declaring all its externals.
// The game object stands on the fake graphics backend, so no GPU is needed.
#include "benchgame.h"
#include "commandline.h"
#include "game/definitions/spelldefinitions.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <game_kit/scriptimages.h>
#include <skarda/addon/npc.h>
#include <skarda/vm.h>
#include <skarda_kit/addon_classes.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <bench_kit/stdouttonull.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

constexpr int calls   = 100;
constexpr int spells  = 200;
constexpr int symbols = 20000;

// The game's script: every external, OUTER and PLAIN crossing into an external `calls` times, an
// int state function, 200 spells and plain variables up to 20,000 symbols.
skarda_kit::ScriptBuilder benchScript() {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::declareGameExternals(s);
  s.external("PLAIN_ISPLAYER", Type::INT, {{"NPC", Type::INSTANCE}});
  s.int_var("SINK");
  for (const char* outer : {"OUTER", "PLAIN"}) {
    s.function(outer);
    auto& a = s.code().label(outer);
    for (int i = 0; i < calls; ++i)
      a.pushvi("SELF").be(std::string(outer) == "OUTER" ? "NPC_ISPLAYER" : "PLAIN_ISPLAYER").pushv("SINK").op(Op::MOVI);
    a.op(Op::RSR);
  }
  s.function("ZS_BENCH", Type::INT);
  s.code().label("ZS_BENCH").pushi(1).op(Op::RSR);
  for (int i = 0; i < spells; ++i) {
    const std::string name = "SPELL_S" + std::to_string(i);
    s.instance(name, "C_SPELL", name);
    s.code().label(name).pushi(i).pushv("C_SPELL.SPELLTYPE").op(Op::MOVI).op(Op::RSR);
  }
  for (size_t i = s.size(); i < symbols; ++i) s.int_var("PAD_" + std::to_string(i));
  return s;
}

// The game object over a kit game folder holding the script above and the side scripts. Files are
// written before the folder is mounted, since mounting takes them as they are then.
BenchGame::Files scriptFiles() {
  skarda_kit::ScriptBuilder pfx;
  skarda_kit::declare_addon_class(pfx, skarda_kit::addon_class("C_PARTICLEFX"));
  pfx.instance("FIRE", "C_PARTICLEFX", "FIRE");
  pfx.code().label("FIRE").op(Op::RSR);
  BenchGame::Files files = BenchGame::mainScript(benchScript().build());
  files.push_back({"_work/Data/Scripts/_compiled/ParticleFx.dat", pfx.build()});
  return files;
}

struct Setup : BenchGame {
  Setup() : BenchGame(scriptFiles()) {
    morrak->setupGlobalScripts();
    gs = std::make_unique<GameScript>(session);
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
};

Setup& setup() {
  static Setup s;
  return s;
}

// Runs `name`, whose body crosses into an external `calls` times, with SELF holding a character.
void crossings(benchmark::State& state, const char* name) {
  skarda::DaedalusVm& vm = setup().gs->getVm();
  // Made for a character symbol, so the record carries its class as the machine checks it.
  auto npc = std::make_shared<skarda::INpc>();
  vm.allocate_instance(npc, vm.global_hero());
  vm.global_self()->set_instance(npc);
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name(name);
  for (auto _ : state) vm.unsafe_call(fn);
  state.SetItemsProcessed(state.iterations() * calls);
  vm.global_self()->set_instance(nullptr);
  vm.global_hero()->set_instance(nullptr);
}

void externalThroughTheBinding(benchmark::State& state) {
  crossings(state, "OUTER");
}
BENCHMARK(externalThroughTheBinding);

void externalPlainCallable(benchmark::State& state) {
  skarda::DaedalusVm& vm = setup().gs->getVm();
  vm.register_external("plain_isplayer", std::function<bool(std::shared_ptr<skarda::INpc>)>(
                                             [](std::shared_ptr<skarda::INpc> npc) { return npc == nullptr; }));
  crossings(state, "PLAIN");
}
BENCHMARK(externalPlainCallable);

void invokeIntState(benchmark::State& state) {
  GameScript& gs = *setup().gs;
  World world("BENCH.ZEN");
  Npc self(world, size_t(-1), ""), other(world, size_t(-1), ""), victim(world, size_t(-1), "");
  for (Npc* n : {&self, &other, &victim}) n->hnpc = std::make_shared<skarda::INpc>();
  const ScriptFn fn(gs.findSymbolIndex("ZS_BENCH"));
  int sum = 0;
  for (auto _ : state) {
    sum += gs.invokeState(&self, &other, &victim, fn);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(invokeIntState);

void spellFound(benchmark::State& state) {
  SpellDefinitions& defs = setup().gs->spellDefinitions();
  std::string last = "s";
  last += std::to_string(spells - 1);
  for (auto _ : state) benchmark::DoNotOptimize(&defs.find(last));
}
BENCHMARK(spellFound);

void spellMissed(benchmark::State& state) {
  SpellDefinitions& defs = setup().gs->spellDefinitions();
  // A miss is logged; the console line is part of its cost, but not of this program's report.
  const bench_kit::StdoutToNull quiet;
  for (auto _ : state) benchmark::DoNotOptimize(&defs.find("nosuchspell"));
}
BENCHMARK(spellMissed);

void particleCacheHit(benchmark::State& state) {
  Morrak& game = *setup().morrak;
  if (game.loadParticleFx("FIRE") == nullptr) state.SkipWithError("no particle system");
  for (auto _ : state) benchmark::DoNotOptimize(game.loadParticleFx("FIRE"));
}
BENCHMARK(particleCacheHit);

void constructBinding(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    GameScript gs(s.session);
    benchmark::DoNotOptimize(&gs);
  }
  state.counters["symbols"] = double(s.gs->symbolsCount());
}
BENCHMARK(constructBinding)->Unit(benchmark::kMillisecond);

}  // namespace

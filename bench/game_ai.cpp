// What the script's AI commands and the dialogue choices cost: a script loop calling ai_wait
// 10,000 times (script, binding, member, queue) next to the same loop into an empty callable
// registered straight on the machine; push-and-pop pairs and the order id over a queue of 64
// actions next to a bare std::deque of the same actions; and the choices of one character among
// 2,000 dialogue entries (50 its own) next to the 50 bare condition calls they make. The game
// object stands on the fake graphics backend, so no GPU is needed.
#include "benchgame.h"
#include "commandline.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/aiqueue.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/dialoguescript.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <skarda/addon/npc.h>
#include <skarda/vm.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

// own has to divide entries evenly: every 40th entry (2,000 / 50) goes to the asked character, and
// dialogChoices checks for exactly 50.
constexpr int waits   = 10000;
constexpr int entries = 2000;
constexpr int own     = 50;

// Both loop functions push the same arguments and differ only in the external they call, so the
// gap between their timings is the cost behind AI_WAIT.
skarda_kit::ScriptBuilder benchScript() {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::declareGameExternals(s);
  s.external("PLAIN_WAIT", Type::VOID, {{"NPC", Type::INSTANCE}, {"T", Type::FLOAT}});
  game_kit::SymbolIndexes idx;
  // The instance bodies return at once, so initializing these characters runs next to no script
  // code.
  for (const char* n : {"NPC_ASKED", "NPC_OTHER"}) {
    idx[n] = s.instance(n, "C_NPC", n);
    s.code().label(n).op(Op::RSR);
  }
  for (const char* outer : {"LOOP_WAIT", "LOOP_PLAIN"}) {
    s.function(outer);
    auto& a = s.code().label(outer);
    const std::string ext = std::string(outer) == "LOOP_WAIT" ? "AI_WAIT" : "PLAIN_WAIT";
    // The calls are laid out one after the other, 10,000 times push, push, call, with no counter
    // or jump to add to the time. pushi takes an integer, so 0.5 travels as its bit pattern,
    // 0x3F000000.
    for (int i = 0; i < waits; ++i) a.pushvi("SELF").pushi(std::bit_cast<int32_t>(0.5f)).be(ext);
    a.op(Op::RSR);
  }
  // Returns 1, so no entry is dropped by its condition and each one is paid for in full.
  idx["COND_ON"] = s.function("COND_ON", Type::INT);
  s.code().label("COND_ON").pushi(1).op(Op::RSR);
  idx["INFO_ANY"] = s.function("INFO_ANY");
  s.code().label("INFO_ANY").op(Op::RSR);
  std::vector<game_kit::DialogueEntry> dia;
  // Entries 0, 40, 80 up to 1,960 belong to NPC_ASKED, which makes 50 spread over the whole table.
  // The number entries - i falls from 2,000 to 1, against the order of declaration.
  for (int i = 0; i < entries; ++i)
    dia.push_back({"DIA_" + std::to_string(i), i % (entries / own) == 0 ? "NPC_ASKED" : "NPC_OTHER", entries - i, 0, 1,
                   0, "COND_ON", "INFO_ANY", "entry"});
  game_kit::addDialogueEntries(s, dia, idx);
  return s;
}

// The base starts the game object before any member here is built. Members go in reverse order, so
// both characters are destroyed before the world they refer to.
struct Setup : BenchGame {
  Setup() : BenchGame(mainScript(benchScript().build())) {
    morrak->setupGlobalScripts();
    gs = std::make_unique<GameScript>(session);
    gs->initDialogs();
    // The characters are made directly, not through the script, so their script instances must be
    // created before the initialization below can fill them.
    for (auto* n : {&asked, &player}) n->hnpc = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(asked.hnpc, gs->findSymbolIndex("NPC_ASKED"));
    gs->initializeInstanceNpc(player.hnpc, gs->findSymbolIndex("NPC_OTHER"));
    // The script side holds only the INpc; user_ptr leads from it back to the Npc whose queue
    // takes the waits.
    asked.hnpc->user_ptr  = &asked;
    player.hnpc->user_ptr = &player;
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  World world{"BENCH.ZEN"};
  Npc asked{world, size_t(-1), ""};
  Npc player{world, size_t(-1), ""};
};

// Built on the first call and shared by the benchmarks below, so whatever one of them changes in
// the machine or the characters is seen by the next.
Setup& setup() {
  static Setup s;
  return s;
}

void waitLoop(benchmark::State& state, const char* loop) {
  Setup& s               = setup();
  skarda::DaedalusVm& vm = s.gs->getVm();
  // Each call in the loops pushes SELF, so it must be set before the function runs.
  vm.global_self()->set_instance(s.asked.hnpc);
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name(loop);
  for (auto _ : state) {
    vm.unsafe_call(fn);
    // The queue would otherwise grow by 10,000 actions a round; emptying it is part of the cost.
    s.asked.aiQueue.clear();
  }
  // Counted in external calls, not rounds, so both loops read as a rate per wait.
  state.SetItemsProcessed(state.iterations() * waits);
  // The machine is shared; clearing SELF keeps the character from leaking into later benchmarks.
  vm.global_self()->set_instance(nullptr);
}

void aiWaitThroughTheBinding(benchmark::State& state) {
  waitLoop(state, "LOOP_WAIT");
}
BENCHMARK(aiWaitThroughTheBinding)->Unit(benchmark::kMicrosecond);

void aiWaitPlainCallable(benchmark::State& state) {
  // Must be registered before the loop runs. The callable is empty but still takes an instance and
  // a float, so handing over the arguments stays in the measured time.
  setup().gs->getVm().register_external(
      "plain_wait", std::function<void(std::shared_ptr<skarda::INpc>, float)>([](std::shared_ptr<skarda::INpc>, float) {}));
  waitLoop(state, "LOOP_PLAIN");
}
BENCHMARK(aiWaitPlainCallable)->Unit(benchmark::kMicrosecond);

// Of 64 actions, 16 are outputs (i = 0, 4, up to 60) and 48 are waits.
AiQueue::AiAction sample(int i) {
  return i % 4 == 0 ? AiQueue::aiOutput(setup().asked, "DIA_LINE", i) : AiQueue::aiWait(uint64_t(i));
}

void queuePushPop(benchmark::State& state) {
  AiQueue q;
  for (int i = 0; i < 64; ++i) q.pushBack(sample(i));
  for (auto _ : state) {
    // Each round puts back the action it took, so the queue holds 64 at the start of every round.
    AiQueue::AiAction a = q.pop();
    q.pushBack(std::move(a));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(queuePushPop);

void dequePushPop(benchmark::State& state) {
  std::deque<AiQueue::AiAction> q;
  for (int i = 0; i < 64; ++i) q.push_back(sample(i));
  for (auto _ : state) {
    // Moved out first, since pop_front destroys the element.
    AiQueue::AiAction a = std::move(q.front());
    q.pop_front();
    q.push_back(std::move(a));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dequePushPop);

void queueOrderId(benchmark::State& state) {
  AiQueue q;
  for (int i = 0; i < 64; ++i) q.pushBack(sample(i));
  for (auto _ : state) benchmark::DoNotOptimize(q.aiOutputOrderId());
}
BENCHMARK(queueOrderId);

void dequeOrderId(benchmark::State& state) {
  std::deque<AiQueue::AiAction> q;
  for (int i = 0; i < 64; ++i) q.push_back(sample(i));
  for (auto _ : state) {
    // The largest int, which stays the result when no output is queued.
    int m = 2147483647;
    for (auto& a : q)
      if (a.act == AiQueue::AI_Output) m = std::min(m, a.i0);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(dequeOrderId);

void dialogChoices(benchmark::State& state) {
  Setup& s = setup();
  size_t n = 0;
  for (auto _ : state) n = s.gs->dialogChoices(s.player.hnpc, s.asked.hnpc, {}, false).size();
  // Fewer than 50 would mean the timing covered less work than bareConditionCalls is compared
  // with.
  if (n != size_t(own)) state.SkipWithError("the asked character's entries are not all offered");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dialogChoices)->Unit(benchmark::kMicrosecond);

// The floor for dialogChoices: the same 50 condition calls without the search through the entries.
// One item is a round of 50, as there.
void bareConditionCalls(benchmark::State& state) {
  skarda::DaedalusVm& vm           = setup().gs->getVm();
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name("COND_ON");
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < own; ++i) sum += vm.call_function<int>(fn);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bareConditionCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

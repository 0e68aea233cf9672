// What the character tick costs in a populated level: 300 characters with two-entry daily
// routines spread over a way net, 50 of them within perception reach of the player, 60 world
// ticks of 20 ms through World::tick (the characters' own ticks, their routine and state calls
// into the script, and the active perception of the near ones, whose handlers look for the
// player and for a body every 100 ms). Counters: characters ticked per second, microseconds per
// character tick, and perception handler runs (which show its passes) and heap allocations per
// world tick. A second benchmark times one character's tick with an empty queue
// in a running state; a third times the fight planner's FightAlgo::fillQueue over a full set of
// situation lists. The game object stands on the fake graphics backend, so no GPU is needed.
#include "benchgame.h"
#include "game/definitions/fightai.h"
#include "game/fightalgo.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/world/aistage.h>
#include <game_kit/world/waynets.h>
#include <skarda/addon/npc.h>

#include <countingnew.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ai = game_kit::ai;

bool smoke() {
  static const bool on = std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr;
  return on;
}

constexpr size_t farCount  = 250;
constexpr size_t nearCount = 50;
constexpr int ticks        = 60;
constexpr uint64_t dt      = 20;
// A 20 x 20 net, 400 cm apart: 76 m square.
constexpr size_t netSide = 20;
constexpr float spacing  = 400.f;
constexpr gtime hour     = 3'600'000;

skarda_kit::ScriptBuilder benchScript() {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::declareGameExternals(s);
  ai::addGuildValues(s);
  ai::addState(s, "ZS_WORK");
  ai::addState(s, "ZS_SLEEP");
  // The perception handlers: plain functions that count.
  ai::addState(s, "B_SEEPLAYER", false, false);
  ai::addState(s, "B_SEEBODY", false, false);
  return s;
}

struct Setup : BenchGame {
  Setup() : BenchGame(mainScript(benchScript().build())) {
    morrak->setupGlobalScripts();
    gs = std::make_unique<GameScript>(session);
    world.setScript(gs.get());
    world.setWayNet(WorldKit::gridNet(netSide, spacing));
    world.setTickCount(1000);
    const ScriptFn work(gs->findSymbolIndex("ZS_WORK"));
    const ScriptFn sleep(gs->findSymbolIndex("ZS_SLEEP"));

    player = make({0, 0, 0});
    player->setProcessPolicy(NpcProcessPolicy::Player);
    world.setPlayer(player);
    const size_t total = smoke() ? 20 : farCount + nearCount;
    const size_t near  = smoke() ? 5 : nearCount;
    for (size_t i = 0; i < total; ++i) {
      const size_t r = i % netSide, c = (i / netSide) % netSide;
      // The near ones stand within 30 m of the player, the others beyond it.
      const float off = i < near ? 0.f : 3200.f;
      const Vantor::Vec3 at{float(r) * 150.f + off, 0, float(c) * 150.f + off};
      Npc* n = make(at);
      // Every other one faces the player, so sight reaches its ray test.
      if (i % 2 == 0) n->setDirection(Npc::angleDir(-at.x, -at.z));
      const std::string a = "WP_" + std::to_string(r) + "_" + std::to_string(c);
      const std::string b = "WP_" + std::to_string(c) + "_" + std::to_string(r);
      n->addRoutine(6 * hour, 22 * hour, work, a);
      n->addRoutine(22 * hour, 6 * hour, sleep, b);
      n->setPerceptionTime(100);
      npcs.push_back(n);
    }
    // A body among the near ones, for the nearest-body search to look at.
    npcs[1]->dead = true;
    // One tick enters every routine state, which clears the perception handlers as a state's
    // start does; the script would enable them again in the state's initial function.
    world.setTickCount(world.tickCount() + dt);
    world.tick(dt);
    for (Npc* n : npcs) {
      n->setPerceptionEnable(PERC_ASSESSPLAYER, gs->findSymbolIndex("B_SEEPLAYER"));
      n->setPerceptionEnable(PERC_ASSESSBODY, gs->findSymbolIndex("B_SEEBODY"));
    }
  }

  Npc* make(const Vantor::Vec3& at) {
    Npc* n               = world.addNpc(size_t(-1), at);
    n->hnpc              = std::make_shared<skarda::INpc>();
    n->hnpc->user_ptr    = n;
    n->hnpc->guild       = ai::fighter.guild;
    n->hnpc->senses_range = 2000;
    n->hnpc->senses       = 1 | 2 | 4;
    n->hnpc->attribute[ATR_HITPOINTS] = n->hnpc->attribute[ATR_HITPOINTSMAX] = 100;
    return n;
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  World world{"BENCH.ZEN"};
  // The perception handlers run so far.
  size_t perceptions() {
    return size_t(gs->findSymbol("B_SEEPLAYER_RUNS")->get_int(0) +
                  gs->findSymbol("B_SEEBODY_RUNS")->get_int(0));
  }

  Npc* player = nullptr;
  std::vector<Npc*> npcs;
};

Setup& setup() {
  static Setup s;
  return s;
}

void characterTickCrowd(benchmark::State& state) {
  Setup& s        = setup();
  double seconds  = 0;
  size_t allocs   = 0;
  size_t percs    = 0;
  size_t worldTks = 0;
  for (auto _ : state) {
    const size_t a0 = allocationCount();
    const size_t p0 = s.perceptions();
    const auto t0   = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) {
      s.world.setTickCount(s.world.tickCount() + dt);
      s.world.tick(dt);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    allocs += allocationCount() - a0;
    percs += s.perceptions() - p0;
    worldTks += ticks;
  }
  const double characterTicks = double(worldTks) * double(s.npcs.size() + 1);
  state.counters["characters/s"]      = characterTicks / seconds;
  state.counters["us/character tick"] = seconds * 1e6 / characterTicks;
  state.counters["perceptions/tick"]  = double(percs) / double(worldTks);
  state.counters["allocs/tick"]       = double(allocs) / double(worldTks);
}
BENCHMARK(characterTickCrowd)->Unit(benchmark::kMillisecond);

void emptyQueueCharacterTick(benchmark::State& state) {
  Setup& s = setup();
  Npc& n   = *s.npcs.back();
  // Enter the routine's state once; from then on each tick looks the routine up and loops.
  n.tick(dt);
  size_t allocs = 0;
  for (auto _ : state) {
    const size_t a0 = allocationCount();
    s.world.setTickCount(s.world.tickCount() + dt);
    n.tick(dt);
    allocs += allocationCount() - a0;
  }
  if (!n.isAiQueueEmpty()) state.SkipWithError("the character's queue filled");
  state.counters["allocs/tick"] = double(allocs) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(emptyQueueCharacterTick);

void fightPlannerFillQueue(benchmark::State& state) {
  Setup& s = setup();
  Npc& a   = *s.npcs[2];
  Npc& b   = *s.npcs[3];
  a.weaponSt = WeaponState::Fist;
  using Move = skarda::FightAiMove;
  skarda::IFightAi some;
  some.move[0] = Move::ATTACK;
  some.move[1] = Move::PARRY;
  some.move[2] = Move::RUN;
  FightAi::FA lists{};
  for (skarda::IFightAi* l : {&lists.my_w_strafe, &lists.enemy_prehit, &lists.my_w_runto, &lists.my_w_focus,
                              &lists.my_w_nofocus, &lists.my_g_runto, &lists.my_g_focus, &lists.my_fk_focus_far,
                              &lists.my_fk_nofocus_far})
    *l = some;
  FightAlgo f;
  for (auto _ : state) benchmark::DoNotOptimize(f.fillQueue(a, b, *s.gs, lists));
  a.weaponSt = WeaponState::NoWeapon;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fightPlannerFillQueue);

}  // namespace

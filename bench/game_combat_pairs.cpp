// What a fight costs: 100 pairs of sword fighters facing each other, ticked for 600 world ticks of
// 16 ms. Each character runs its whole tick (cast step, the fight step over its planner's moves,
// attacks, blocks and waits) and its animation step; the planner is refilled with a fixed pattern
// whenever it runs dry, so the fight AI's script tables are not part of the figure. Reported: fight
// ticks (one character, one tick) per second, heap allocations per world tick and the share of
// character ticks spent inside an attack. The game object
// stands on the fake graphics backend, so no GPU is needed.
#include "benchgame.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <countingnew.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/world/aistage.h>
#include <game_kit/world/castscript.h>
#include <skarda/addon/npc.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int pairs = 100;
constexpr int ticks = 600;
constexpr uint64_t dt = 16;

std::vector<std::byte> combatScript() {
  skarda_kit::ScriptBuilder s = game_kit::castScript();
  game_kit::ai::addGuildValues(s);
  return s.build();
}

// Swings end with their last frame and the tick goes back to the sword stance; the stance loops.
std::vector<game_kit::AnimSpec> swordAnims() {
  std::vector<game_kit::AnimSpec> v = game_kit::loopAnims({"S_1HRUN"});
  for (const char* n : {"S_1HATTACK", "T_1HATTACKL", "T_1HATTACKR", "T_1HPARADE_0", "T_1HPARADE_0_A2",
                        "T_1HPARADE_0_A3", "T_1HRUNSTRAFEL", "T_1HRUNSTRAFER", "T_1HJUMPB"})
    v.push_back({.name = n, .next = "", .frames = 8});
  return v;
}

struct Arena : BenchGame {
  Arena() : BenchGame(mainScript(combatScript())) {
    morrak->setupGlobalScripts();
    gs = std::make_unique<GameScript>(session);
    world.setScript(gs.get());
    const size_t inst  = gs->findSymbolIndex("NPC_A");
    const size_t sword = gs->findSymbolIndex("ITMW_SWORD");
    for (int p = 0; p < pairs; ++p) {
      for (int k = 0; k < 2; ++k) {
        const Vantor::Vec3 at{float(k) * 70.f, 0, float(p) * 500.f};
        Npc* n  = world.addNpc(inst, at);
        n->hnpc = std::make_shared<skarda::INpc>();
        gs->initializeInstanceNpc(n->hnpc, inst);
        n->hnpc->user_ptr                 = n;
        n->hnpc->attribute[ATR_HITPOINTS] = 1000000;
        n->setPosition(at);
        n->setDirection(k == 0 ? 0.f : 180.f);
        n->setVisual(model.skeleton());
        // A sword in hand: blocks need an active weapon.
        n->addItem(sword, 1);
        n->useItem(sword, 255, true);
        n->invent.switchActiveWeapon(*n, 1);
        n->visual.setToFightMode(WeaponState::W1H);
        n->weaponSt = WeaponState::W1H;
        fighters.push_back(n);
      }
    }
    for (size_t i = 0; i < fighters.size(); i += 2) {
      fighters[i]->setTarget(fighters[i + 1]);
      fighters[i + 1]->setTarget(fighters[i]);
    }
  }

  void plan(Npc& n) {
    if (n.fghAlgo.hasInstructions()) return;
    static constexpr FightAlgo::Action pattern[] = {FightAlgo::MV_ATTACK, FightAlgo::MV_ATTACKL, FightAlgo::MV_BLOCK,
                                                    FightAlgo::MV_WAIT, FightAlgo::MV_ATTACKR};
    for (size_t i = 0; i < std::size(pattern); ++i) n.fghAlgo.tr[i] = pattern[i];
    n.fghAlgo.tr[std::size(pattern)] = FightAlgo::MV_NULL;
  }

  void tick() {
    world.setTickCount(world.tickCount() + dt);
    for (Npc* n : fighters) {
      plan(*n);
      n->tick(dt);
      n->updateAnimation(dt);
      if (n->bodyStateMasked() == BS_HIT) ++swinging;
    }
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  World world{"ARENA.ZEN"};
  game_kit::PoseModel model{swordAnims(), game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS"};
  std::vector<Npc*> fighters;
  // Character ticks that ended inside an attack: shows the pairs really fight.
  size_t swinging = 0;
};

void fightPairs(benchmark::State& state) {
  Arena arena;
  for (int i = 0; i < 60; ++i) arena.tick();
  size_t allocations = 0;
  arena.swinging     = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    for (int i = 0; i < ticks; ++i) arena.tick();
    allocations += allocationCount() - before;
  }
  const double worldTicks = double(state.iterations()) * ticks;
  state.SetItemsProcessed(int64_t(worldTicks) * pairs * 2);
  state.counters["fight_ticks_per_s"] =
      benchmark::Counter(worldTicks * pairs * 2, benchmark::Counter::kIsRate);
  state.counters["allocs_per_world_tick"] = double(allocations) / worldTicks;
  state.counters["share_in_attack"]       = double(arena.swinging) / (worldTicks * pairs * 2);
}
BENCHMARK(fightPairs)->Unit(benchmark::kMillisecond);

}  // namespace

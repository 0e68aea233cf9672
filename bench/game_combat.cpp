// What one damage calculation costs: a melee blow (the roll, the hit chance and eight protections)
// and an arrow's shot at mid range (the range fall-off, the roll and the protection step), each
// through DamageCalculator::damageValue as a hit takes it, with the heap allocations per call.
// The game object stands on the fake graphics backend, so no GPU is needed.
#include "benchgame.h"
#include "countingnew.h"
#include "game/damagecalculator.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/world/combatscript.h>
#include <skarda/addon/npc.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace game_kit::combat;

struct Setup : BenchGame {
  Setup() : BenchGame(mainScript(combatScript().build())) {
    morrak->setupGlobalScripts();
    gs = std::make_unique<GameScript>(session);
    world.setScript(gs.get());
    attacker = world.addNpc(size_t(-1), Vantor::Vec3{0, 0, 0});
    victim   = world.addNpc(size_t(-1), Vantor::Vec3{150, 0, 0});
    attacker->hnpc->guild                    = humanFall.guild;
    attacker->hnpc->damage_type              = DAM_BLUNT | DAM_EDGE | DAM_POINT;
    attacker->hnpc->attribute[ATR_STRENGTH]  = 40;
    attacker->hnpc->attribute[ATR_DEXTERITY] = 30;
    for (auto& d : attacker->hnpc->damage) d = 25;
    for (auto& h : attacker->hnpc->hitchance) h = 60;
    for (size_t i = 0; i < 8; ++i) victim->hnpc->protection[i] = int32_t(i * 3);

    arrow = world.addItem(gs->findSymbolIndex("ITRW_ARROW"), Vantor::Vec3{});
    shot  = std::make_unique<Bullet>(world, *arrow, Vantor::Vec3{});
    shot->setDamage(DamageCalculator::rangeDamageValue(*attacker));
    shot->setHitChance(0.7f);
    shot->body().addPathLen(1800);
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  World world{"BENCH.ZEN"};
  Npc* attacker = nullptr;
  Npc* victim   = nullptr;
  Item* arrow   = nullptr;
  std::unique_ptr<Bullet> shot;
};

Setup& setup() {
  static Setup s;
  return s;
}

void damageOf(benchmark::State& state, const Bullet* bullet) {
  Setup& s = setup();
  const DamageCalculator::Damage none;
  int64_t hits         = 0;
  const size_t before  = allocationCount();
  for (auto _ : state) {
    const auto v = DamageCalculator::damageValue(*s.attacker, *s.victim, bullet, false, none, COLL_DOEVERYTHING);
    hits += v.hasHit ? 1 : 0;
    benchmark::DoNotOptimize(v);
  }
  state.counters["allocs/call"] =
      benchmark::Counter(double(allocationCount() - before), benchmark::Counter::kAvgIterations);
  state.counters["hit rate"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}

void meleeDamageValue(benchmark::State& state) { damageOf(state, nullptr); }
BENCHMARK(meleeDamageValue);

void arrowDamageValue(benchmark::State& state) { damageOf(state, setup().shot.get()); }
BENCHMARK(arrowDamageValue);

}  // namespace

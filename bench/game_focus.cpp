// What the searches over a level's registries cost: the player's focus among 300 near characters,
// 5,000 items and 1,000 mobs next to a brute-force scan of every object with the same candidate
// test; passive delivery of 50 messages to 300 near characters; the attack test over 1,000
// characters and the animation update with about 1 µs of work per character, each on the worker
// pool next to the same loop on the calling thread; npc_getnexttarget over 500 characters. The
// game object stands on the fake graphics backend, so no GPU is needed.
#include "benchgame.h"
#include "commandline.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "utils/workers.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <game_kit/sensesscript.h>
#include <skarda/addon/focus.h>
#include <skarda/addon/npc.h>
#include <skarda/vm.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using Op = skarda::DaedalusOpcode;

constexpr int nearNpcs   = 300;
constexpr int itemCount  = 5000;
constexpr int mobCount   = 1000;
// The near characters count towards this number: 300 near ones and 700 spread far, and with the
// player the world holds 1,001.
constexpr int crowd      = 1000;
constexpr int targets    = 500;
constexpr int messages   = 50;
// Items and mobs fall in a square 20,000 units wide. The far characters multiply the same draw by
// 4, so theirs is 80,000 wide.
constexpr float levelHalf = 10000;
constexpr size_t noScriptItem = size_t(1) << 24;

skarda_kit::ScriptBuilder benchScript() {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::declareGameExternals(s);
  s.instance("NPC_BENCH", "C_NPC", "NPC_BENCH");
  // The instance body only returns, so initialising a character runs no script statements of its
  // own. Values that matter to the searches are set in C++ afterwards.
  s.code().label("NPC_BENCH").op(Op::RSR);
  // The benchmarks' search limits. Ranges are plain distances here and are squared before
  // comparing, and an angle of 45 reaches 45 degrees to either side, a cone 90 degrees wide. The
  // lower range bounds keep the record's defaults.
  game_kit::FocusRecord f;
  f.name       = "Focus_Normal";
  f.npcRange2  = 400;
  f.npcAzi     = 45;
  f.npcPrio    = 1;
  f.itemRange2 = 300;
  f.itemAzi    = 45;
  f.itemPrio   = 0;
  f.mobRange2  = 300;
  f.mobAzi     = 45;
  f.mobPrio    = 2;
  game_kit::addFocus(s, f);
  return s;
}

// The one populated level that the benchmarks share. The world keeps a raw pointer to the script,
// so gs is declared before world and outlives it on destruction. The mobs belong to the vector
// here, and the world gets only their addresses.
struct Setup : BenchGame {
  Setup() : BenchGame(mainScript(benchScript().build())) {
    morrak->setupGlobalScripts();
    gs = std::make_unique<GameScript>(session);
    world.setScript(gs.get());

    // A fixed seed gives the same layout on every run. Each position and turn comes from this one
    // sequence, so adding, removing or reordering a draw moves everything placed after it and
    // changes the figures.
    std::mt19937 rnd(7);
    std::uniform_real_distribution<float> nearby(-2000, 2000), anywhere(-levelHalf, levelHalf), turn(0, 360);
    player = add({0, 0, 0});
    world.setPlayer(player);
    for (int i = 0; i < nearNpcs; ++i) add({nearby(rnd), 0, nearby(rnd)})->setRotation(turn(rnd));
    for (int i = 0; i < crowd - nearNpcs; ++i) add({anywhere(rnd) * 4, 0, anywhere(rnd) * 4});
    // Numbers past the script's symbols: plain items without a record (an item made from another
    // class's instance is refused by the script machine).
    for (int i = 0; i < itemCount; ++i)
      world.addItem(noScriptItem + size_t(i), Vantor::Vec3{anywhere(rnd), 0, anywhere(rnd)});
    for (int i = 0; i < mobCount; ++i) {
      mobs.push_back(std::make_unique<Interactive>());
      mobs.back()->setPosition({anywhere(rnd), 0, anywhere(rnd)});
      world.addInteractive(mobs.back().get());
    }
    // This runs once everything is registered. passiveDelivery later reads the near list without
    // ticking the objects itself.
    world.objects().tick(0, 0);
  }

  // Makes a character in the world with a fresh script record. The senses are written after the
  // instance is initialised, so the script cannot overwrite them, and user_ptr leads from the
  // record back to the character. The caller gets a pointer it does not own.
  Npc* add(const Vantor::Vec3& at) {
    const size_t idx = gs->findSymbolIndex("NPC_BENCH");
    Npc* n           = world.addNpc(idx, at);
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr     = n;
    n->hnpc->senses_range = 2000;
    n->hnpc->senses       = 1;
    return n;
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  World world{"BENCH.ZEN"};
  Npc* player = nullptr;
  std::vector<std::unique_ptr<Interactive>> mobs;
};

Setup& setup() {
  // Built on the first call, by whichever benchmark runs first. Each benchmark gets here before
  // its timed loop, so the cost of filling the level is not measured. Changes made by one
  // benchmark, such as animation steps, stay for the next.
  static Setup s;
  return s;
}

void findFocus(benchmark::State& state) {
  Setup& s = setup();
  Focus f;
  for (auto _ : state) {
    // An empty focus is passed every time, so no search starts from the previous hit.
    f = s.world.findFocus(Focus());
    benchmark::DoNotOptimize(f);
  }
  state.counters["found"] = f ? 1 : 0;
}
BENCHMARK(findFocus)->Unit(benchmark::kMicrosecond);

// The candidate test of the searches written out, for the peer that asks every object.
bool inCone(const Npc& pl, const Vantor::Vec3& at, float d2, float lo, float hi, float azi) {
  // d2 is a squared distance, so the bounds are squared too: with hi = 300, anything up to 90,000
  // passes, both ends included.
  if (d2 < lo * lo || d2 > hi * hi) return false;
  const float off = pl.rotationRad() - std::atan2(at.z - pl.position().z, at.x - pl.position().x);
  // Comparing cosines needs no wrapping of the angle. Facing 350 degrees with the object at 10
  // gives a difference of 340, whose cosine of 0.94 equals that of 20 and passes the 0.71 of a 45
  // degree limit.
  return std::cos(off) >= std::cos(azi * float(std::numbers::pi) / 180.f);
}

// Finds the nearest candidate of each kind in three separate scans, without weighing the kinds'
// priorities. The result is how many kinds had a candidate, 0 to 3.
void bruteForceFocus(benchmark::State& state) {
  Setup& s               = setup();
  const skarda::IFocus& p = s.gs->focusNorm();
  WorldObjects& o         = s.world.objects();
  const WorldObjects::SearchOpt npcOpt{p.npc_range1, p.npc_range2, p.npc_azi, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL,
                                       WorldObjects::NoFlg};
  Npc& pl = *s.player;
  int found = 0;
  for (auto _ : state) {
    Npc* n   = nullptr;
    // Larger than any squared distance in the level, so the first candidate that passes is taken.
    // On a tie the strict comparison keeps the earlier one.
    float nd = 1e30f;
    for (size_t i = 0; i < o.npcCount(); ++i) {
      Npc* c = o.npcById(i);
      if (o.testFocusNpc(pl, c, npcOpt) && pl.qDistTo(*c) < nd) {
        nd = pl.qDistTo(*c);
        n  = c;
      }
    }
    Item* it = nullptr;
    float id = 1e30f;
    for (size_t i = 0; i < o.itmCount(); ++i) {
      Item* c        = o.itmById(i);
      const float d2 = pl.qDistTo(*c);
      // The sight test stands last, so it is asked only for an item that is closer than the best
      // so far and inside the cone. Moving it forward would change what the scan costs.
      if (d2 < id && inCone(pl, c->position(), d2, p.item_range1, p.item_range2, p.item_azi) && pl.canSeeItem(*c, true)) {
        id = d2;
        it = c;
      }
    }
    Interactive* m = nullptr;
    float md       = 1e30f;
    for (auto& c : s.mobs) {
      const float d2 = pl.qDistTo(*c);
      if (d2 < md && inCone(pl, c->position(), d2, p.mob_range1, p.mob_range2, p.mob_azi) && c->canSeeNpc(pl, true)) {
        md = d2;
        m  = c.get();
      }
    }
    found = int(n != nullptr) + int(it != nullptr) + int(m != nullptr);
    benchmark::DoNotOptimize(found);
  }
  state.counters["kinds"] = found;
}
BENCHMARK(bruteForceFocus)->Unit(benchmark::kMicrosecond);

void passiveDelivery(benchmark::State& state) {
  Setup& s                      = setup();
  const std::vector<Npc*>& near = s.world.objects().nearNpcs();
  std::vector<PerceptionMsg> msgs(messages);
  for (int i = 0; i < messages; ++i) {
    // Runs from 1 to 32 and starts again: message 32 gets 1, so the first 18 values occur twice
    // among 50 messages.
    msgs[size_t(i)].what  = 1 + i % 32;
    // Senders repeat when fewer than 50 characters are near. The list must not be empty, since its
    // size is the divisor.
    msgs[size_t(i)].self  = near[size_t(i) % near.size()];
    msgs[size_t(i)].other = s.player;
    msgs[size_t(i)].pos   = msgs[size_t(i)].self->position();
  }
  for (auto _ : state)
    for (Npc* n : near)
      for (auto& m : msgs) WorldObjects::passivePerceptionProcess(m, *n, *s.player);
  // An item is one message offered to one character, the sender included: 300 near characters make
  // 15,000 per iteration.
  state.SetItemsProcessed(state.iterations() * int64_t(near.size()) * messages);
  state.counters["near"] = double(near.size());
}
BENCHMARK(passiveDelivery)->Unit(benchmark::kMicrosecond);

void isTargetedPool(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.world.isTargeted(*s.player));
  state.counters["characters"] = double(s.world.npcCount());
}
// Wall time is used because the calling thread's CPU time would leave out what the workers do.
BENCHMARK(isTargetedPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void isTargetedOneThread(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    bool any = false;
    // The |= does not stop at a hit, so every character is tested whatever the outcome.
    for (size_t i = 0; i < s.world.npcCount(); ++i) any |= WorldObjects::isTargetedBy(*s.world.npcById(i), *s.player);
    benchmark::DoNotOptimize(any);
  }
}
BENCHMARK(isTargetedOneThread)->Unit(benchmark::kMicrosecond);

// About 1 µs of arithmetic per character, beside its animation step.
void busyUpdate(Npc*& n) {
  n->updateAnimation(16, false);
  float v = float(n->durtyTranform);
  // Each round needs the result of the one before, and the start value is read at run time, so the
  // loop cannot be folded into a constant.
  for (int i = 0; i < 250; ++i) v = v * 1.0000001f + 0.5f;
  benchmark::DoNotOptimize(v);
}

std::vector<Npc*> characters() {
  std::vector<Npc*> v;
  // The pointers stay owned by the world, and the player is among them.
  for (size_t i = 0; i < setup().world.npcCount(); ++i) v.push_back(setup().world.npcById(i));
  return v;
}

void updateAnimationPool(benchmark::State& state) {
  std::vector<Npc*> v = characters();
  for (auto _ : state) Workers::parallelTasks(v, busyUpdate);
  state.SetItemsProcessed(state.iterations() * int64_t(v.size()));
  state.counters["workers"] = double(Workers::lastTaskCount());
}
BENCHMARK(updateAnimationPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void updateAnimationOneThread(benchmark::State& state) {
  std::vector<Npc*> v = characters();
  for (auto _ : state)
    for (Npc*& n : v) busyUpdate(n);
  state.SetItemsProcessed(state.iterations() * int64_t(v.size()));
}
BENCHMARK(updateAnimationOneThread)->Unit(benchmark::kMicrosecond);

void worldUpdateAnimation(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) s.world.updateAnimation(16);
  // Mobs count as items as well: 1,001 characters and 1,000 mobs give 2,001 per iteration. The
  // extra arithmetic of busyUpdate is not part of this figure.
  state.SetItemsProcessed(state.iterations() * int64_t(s.world.npcCount() + s.mobs.size()));
}
BENCHMARK(worldUpdateAnimation)->Unit(benchmark::kMicrosecond)->UseRealTime();

void nextTarget(benchmark::State& state) {
  Setup& s = setup();
  // 500 characters around one searcher, all hostile (no guild table), within its senses.
  static World level("TARGETS.ZEN");
  static std::vector<Npc*> around;
  // The library may call this function several times with different iteration counts. The level
  // and the list are static, so only the first call fills them.
  if (around.empty()) {
    level.setScript(s.gs.get());
    std::mt19937 rnd(3);
    std::uniform_real_distribution<float> d(-1500, 1500);
    // One more than the targets, because element 0 is the searcher.
    for (int i = 0; i < targets + 1; ++i) {
      const size_t idx = s.gs->findSymbolIndex("NPC_BENCH");
      Npc* n           = level.addNpc(idx, {d(rnd), 0, d(rnd)});
      n->hnpc          = std::make_shared<skarda::INpc>();
      s.gs->initializeInstanceNpc(n->hnpc, idx);
      n->hnpc->senses_range = 2000;
      n->hnpc->senses       = 1;
      n->hnpc->user_ptr     = n;
      around.push_back(n);
    }
  }
  skarda::DaedalusVm& vm            = s.gs->getVm();
  const skarda::DaedalusSymbol* fn  = vm.find_symbol_by_name("CALL_NPC_GETNEXTTARGET");
  int got                           = 0;
  for (auto _ : state) {
    // The argument is pushed before the call and the result popped after it, which leaves the
    // stack level for the next iteration. Without the pop it would grow with every round.
    vm.push_instance(around[0]->hnpc);
    vm.unsafe_call(fn);
    got = vm.pop_int();
  }
  state.counters["found"] = got;
}
BENCHMARK(nextTarget)->Unit(benchmark::kMicrosecond);

}  // namespace

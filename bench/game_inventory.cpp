// The trade window: one paint of both passes (grids, headers, gold box, panel, counts) with 200
// stacks on each side into a recording device, with the allocations of each paint. The items
// beneath it: listing 200 stacks of mixed kinds (sort and one pass), using and unequipping a
// weapon, moving items between two inventories; and the usable-object state machine stepping
// 1,000 doors in use per tick.
#include "benchgame.h"

#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"

#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/world/itemscript.h>
#include <skarda/vobs/mob.h>

#include "ui/inventorymenu.h"
#include "utils/keycodec.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>

#include <benchmark/benchmark.h>
#include <countingnew.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

void TradeWindowPaint(benchmark::State& state) {
  BenchGame::Files files = {{"_work/Data/font_old_10_white.fnt", BenchGame::screenFont()},
                            {"_work/Data/font_old_10_white.tga", BenchGame::screenTga(1, 1)}};
  for (const char* t : {"INV_BACK.TGA", "INV_SLOT.TGA", "INV_SLOT_HIGHLIGHTED.TGA", "INV_SLOT_EQUIPPED.TGA"})
    files.emplace_back(std::string("_work/Data/") + t, BenchGame::screenTga(4, 4));
  BenchGame g(files, false);
  Resources::mountWork(g.folder.host() / "_work");
  World world("BENCH.ZEN");
  Npc pl(world, size_t(-1), "");
  Npc tr(world, size_t(-1), "");
  tr.hnpc = std::make_shared<skarda::INpc>();
  tr.hnpc->name[0] = "Trader";
  for (size_t i = 0; i < 200; ++i) {
    pl.addItem(1000 + i, 1 + i % 7);
    tr.addItem(2000 + i, 1 + i % 5);
  }
  KeyCodec keys;
  InventoryMenu inv(keys);
  inv.resize(1920, 1080);
  inv.trade(pl, tr);

  Vantor::TextureAtlas atlas;
  size_t allocs = 0, paints = 0;
  for (auto _ : state) {
    vantor_kit::RecordingPaintDevice dev;
    Vantor::PaintEvent back(dev, atlas, 1920u, 1080u);
    Vantor::PaintEvent front(dev, atlas, 1920u, 1080u);
    const size_t before = allocationCount();
    inv.paintEvent(back);
    inv.paintNumOverlay(front);
    allocs += allocationCount() - before;
    ++paints;
    benchmark::DoNotOptimize(dev.points.data());
  }
  state.counters["allocs/paint"] = double(allocs) / double(paints);
}
BENCHMARK(TradeWindowPaint)->Unit(benchmark::kMicrosecond);

// 200 script items of every kind: weapons, armour, jewellery, food, potions, runes, documents.
std::vector<game_kit::ItemSpec> mixedItems() {
  std::vector<game_kit::ItemSpec> v = game_kit::kitItems();
  const uint32_t cats[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x1};
  for (int i = 0; v.size() < 200; ++i) {
    game_kit::ItemSpec s;
    s.name        = "ITBENCH_" + std::to_string(i);
    s.mainFlag    = cats[i % 10];
    s.flags       = (i % 3 == 0) ? 0x200000u : 0u;
    s.value       = 5 + (i * 37) % 400;
    s.damageTotal = (i * 13) % 90;
    v.push_back(s);
  }
  return v;
}

struct ItemSetup : BenchGame {
  ItemSetup() : BenchGame(mainScript(game_kit::itemScript(mixedItems()).build())) {
    gs = std::make_unique<GameScript>(session);
    world.setScript(gs.get());
    a = npc("NPC_A");
    b = npc("NPC_B");
  }
  Npc* npc(const char* name) {
    const size_t idx = gs->findSymbolIndex(name);
    Npc* n           = world.addNpc(idx, Vantor::Vec3{});
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr = n;
    return n;
  }
  size_t cls(const std::string& name) const { return gs->findSymbolIndex(name); }
  void fill(Npc& n) {
    for (const auto& s : mixedItems()) n.invent.addItem(cls(s.name), 1 + s.name.size() % 4, world);
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  World world{"BENCH.ZEN"};
  Npc* a = nullptr;
  Npc* b = nullptr;
};

void InventoryIterate(benchmark::State& state) {
  ItemSetup s;
  s.fill(*s.a);
  const size_t gold = s.cls("ITMI_GOLD");
  size_t allocs = 0, walks = 0, rows = 0;
  for (auto _ : state) {
    // A count change marks the list unsorted, as every change the window shows does.
    s.a->invent.addItem(gold, 1, s.world);
    const size_t before = allocationCount();
    for (auto it = s.a->invent.iterator(Inventory::T_Inventory); it.isValid(); ++it) rows += it.count();
    allocs += allocationCount() - before;
    ++walks;
  }
  benchmark::DoNotOptimize(rows);
  state.counters["stacks"]      = double(s.a->invent.size());
  state.counters["allocs/walk"] = double(allocs) / double(walks);
}
BENCHMARK(InventoryIterate)->Unit(benchmark::kNanosecond);

void InventoryUseUnequipWeapon(benchmark::State& state) {
  ItemSetup s;
  s.fill(*s.a);
  const size_t sword = s.cls("ITMW_SWORD");
  size_t allocs = 0, ops = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    s.a->invent.use(sword, *s.a, Inventory::slotNone, false);
    s.a->invent.unequip(sword, *s.a);
    allocs += allocationCount() - before;
    ops += 2;
  }
  if (s.a->currentMeleeWeapon() != nullptr) state.SkipWithError("the sword stayed worn");
  state.counters["allocs/op"] = double(allocs) / double(ops);
  state.SetItemsProcessed(int64_t(ops));
}
BENCHMARK(InventoryUseUnequipWeapon)->Unit(benchmark::kNanosecond);

// Arg 0: three of a stack that both sides hold go back and forth (a split by count). Arg 1: a
// whole stack moves over and back, the item object changing lists.
void InventoryTransfer(benchmark::State& state) {
  ItemSetup s;
  s.fill(*s.a);
  s.fill(*s.b);
  const bool whole  = state.range(0) == 1;
  const size_t item = whole ? s.cls("ITRI_THREE") : s.cls("ITFO_APPLE");
  if (whole) s.b->invent.delItem(item, s.b->invent.itemCount(item), *s.b);
  s.a->invent.addItem(item, 10, s.world);
  size_t allocs = 0, ops = 0;
  for (auto _ : state) {
    const size_t n      = whole ? s.a->invent.itemCount(item) : 3;
    const size_t before = allocationCount();
    Inventory::transfer(s.b->invent, s.a->invent, s.a, item, n, s.world);
    Inventory::transfer(s.a->invent, s.b->invent, s.b, item, n, s.world);
    allocs += allocationCount() - before;
    ops += 2;
  }
  if (s.a->invent.itemCount(item) == 0) state.SkipWithError("the items did not come back");
  state.counters["allocs/op"] = double(allocs) / double(ops);
  state.SetItemsProcessed(int64_t(ops));
}
BENCHMARK(InventoryTransfer)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// 1,000 doors of a level, each used by its own character: every tick steps each door's state
// machine; a door at the end of its way is left by its character and taken up again on the next
// tick, which then uses it the other way.
void UsableObjectsTick(benchmark::State& state) {
  constexpr size_t doors = 1000;
  BenchGame g({}, false);
  World world("BENCH.ZEN");
  auto h          = game_kit::chain(3);
  h.nodes[1].name = "ZS_POS0";
  h.nodes[2].name = "ZS_SLOT";
  game_kit::PoseModel model({{"S_RUN", ""}}, h, "DOOR");
  // The characters' model has what they play at the doors, so their poses start each step.
  const game_kit::ActorModel actor(game_kit::mobsiAnims("DOOR", 1));
  std::vector<std::unique_ptr<Interactive>> objs;
  std::vector<std::unique_ptr<Npc>> users;
  for (size_t i = 0; i < doors; ++i) {
    skarda::VDoor rec;
    rec.type        = skarda::VirtualObjectType::oCMobDoor;
    rec.vob_name    = "DOOR_" + std::to_string(i);
    rec.state_count = 1;
    rec.position    = {float(i % 40) * 300.f, 0, float(i / 40) * 300.f};
    rec.id          = uint32_t(i);
    objs.push_back(std::make_unique<Interactive>(world, rec, Vob::Startup));
    objs.back()->setVisual(model.skeleton());
    users.push_back(std::make_unique<Npc>(world, size_t(-1), ""));
    actor.dress(*users.back());
  }
  uint64_t now = 0;
  size_t steps = 0;
  const auto tick = [&] {
    // Every animation has run out by the next tick.
    now += 1000;
    world.setTickCount(now);
    for (size_t i = 0; i < doors; ++i) {
      Interactive& d = *objs[i];
      Npc& n         = *users[i];
      if (n.currentInteract == nullptr && d.isAvailable()) n.setInteraction(&d, true);
      const int32_t was = d.stateId();
      d.tick(1000);
      // At the end of its way the door holds its user until the user leaves, as the AI does.
      if (d.stateId() != was)
        ++steps;
      else if (n.currentInteract == &d)
        n.setInteraction(nullptr, false);
    }
  };
  // A few whole cycles first: what each door and character sets up on its first use is not a step.
  for (int i = 0; i < 8; ++i) tick();
  // The perceptions the doors send wait for a world tick that never comes here: their list's
  // doubling is the only allocation left, a few in all.
  steps = 0;
  size_t allocs = 0, ticks = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    tick();
    allocs += allocationCount() - before;
    ++ticks;
  }
  // The doors move in step: a tick in which all users leave changes no state.
  if (ticks >= 4 && steps == 0) state.SkipWithError("no door changed its state");
  state.counters["allocs/tick"]  = double(allocs) / double(ticks);
  state.counters["steps/tick"]   = double(steps) / double(ticks);
  for (auto& n : users) n->setInteraction(nullptr, true);
}
BENCHMARK(UsableObjectsTick)->Unit(benchmark::kMicrosecond);

}  // namespace

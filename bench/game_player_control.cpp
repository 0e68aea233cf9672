// What one frame of the player's steering costs: PlayerControl::tickMove for a hero running
// forward while the mouse turns it, and for one swinging a sword at a target each frame, with
// the heap allocations per frame. The game object stands on the fake graphics backend.
#include "benchgame.h"
#include "camera.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/playercontrol.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <countingnew.h>
#include <game_kit/meshes/actormodel.h>
#include <game_kit/world/playerscript.h>
#include <skarda/addon/npc.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct Setup : BenchGame {
  Setup() : BenchGame(mainScript(game_kit::player::playerScript().build())) {
    morrak->setupGlobalScripts();
    gs = std::make_unique<GameScript>(session);
    world.setScript(gs.get());
    world.setTickCount(10'000);
    player = add("NPC_A");
    target = add("NPC_B");
    target->setPosition(300, 0, 200);
    world.setPlayer(player);
    control.bindContext(&world, &camera);
  }
  // The world goes before the script its characters call.
  ~Setup() { session.clearWorld().reset(); }

  // The session holds the world, so its player is the world's, as in the game.
  World& placeWorld() {
    session.setWorld(std::make_unique<World>("BENCH.ZEN"));
    return *session.world();
  }

  Npc* add(const std::string& name) {
    const size_t idx = gs->findSymbolIndex(name);
    Npc* n           = world.addNpc(idx, Vantor::Vec3{});
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr = n;
    // A character model of the test kit, so the pose plays what the control asks for; standing.
    actor.dress(*n);
    n->setAnim(AnimationSolver::Idle);
    return n;
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  const game_kit::ActorModel actor;
  World& world = placeWorld();
  Camera camera;
  PlayerControl control;
  Npc* player = nullptr;
  Npc* target = nullptr;
};

void frames(benchmark::State& state, Setup& s, const std::function<void()>& perFrame) {
  size_t allocs = 0;
  for (auto _ : state) {
    perFrame();
    const size_t before = allocationCount();
    s.world.setTickCount(s.world.tickCount() + 16);
    benchmark::DoNotOptimize(s.control.tickMove(16));
    allocs += allocationCount() - before;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs/frame"] = state.iterations() > 0 ? double(allocs) / double(state.iterations()) : 0.;
}

void runningAndTurning(benchmark::State& state) {
  Setup s;
  s.player->setAnim(AnimationSolver::Move);
  s.control.onKeyPressed(KeyCodec::Forward, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  frames(state, s, [&] { s.control.onRotateMouse(2.f, 0.5f); });
}
BENCHMARK(runningAndTurning)->Unit(benchmark::kMicrosecond);

void swingingAtATarget(benchmark::State& state) {
  Setup s;
  const size_t sword = s.gs->findSymbolIndex("ITMW_SWORD");
  s.player->addItem(sword, 1);
  s.player->invent.setMelee(s.player->getItem(sword));
  s.player->invent.switchActiveWeapon(*s.player, 1);
  s.player->weaponSt = WeaponState::W1H;
  s.player->setTarget(s.target);
  frames(state, s, [&] {
    // The second scheme's action key: press and release raise and drop the swing each frame.
    s.control.onKeyPressed(KeyCodec::ActionGeneric, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
    s.control.onKeyReleased(KeyCodec::ActionGeneric, KeyCodec::Primary);
    s.control.onKeyPressed(KeyCodec::ActionGeneric, Vantor::KeyEvent::K_NoKey, KeyCodec::Primary);
  });
}
BENCHMARK(swingingAtATarget)->Unit(benchmark::kMicrosecond);

}  // namespace

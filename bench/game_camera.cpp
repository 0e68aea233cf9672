// The camera of a running game: a third-person frame step with collision against a wall behind the
// followed point (rays per step), the matrices the renderer takes each frame, and the session's
// step with two slow-time effects.
#include <camera.h>
#include <game/definitions/cameradefinitions.h>
#include <game/gamesession.h>
#include <game/globaleffects.h>
#include <game_kit/physics/scenes.h>
#include <physics/dynamicworld.h>
#include <world/objects/globalfx.h>
#include <world/world.h>

#include <skarda/addon/camera.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vantor::Vec3;

// A single mode with collision switched on. Fields not set here keep the defaults of ICamera.
CameraDefinitions definitions() {
  skarda::ICamera normal;
  normal.best_range     = 3;
  normal.min_range      = 1;
  normal.max_range      = 5;
  normal.best_elevation = 30;
  normal.velo_trans     = 40;
  normal.velo_rot       = 20;
  normal.translate      = 1;
  normal.collision      = 1;
  return CameraDefinitions({{"CAMMODNORMAL", normal}});
}

// The wall stands at x = -150 and the floor at -10, just under the target's lowest height of 0.
skarda::Mesh wallBehind() {
  game_kit::physics::SceneBuilder b;
  const uint32_t stone = b.material(skarda::MaterialGroup::STONE);
  b.wallX(stone, -150, -2000, -2000, 2000, 2000, false);
  b.floor(stone, -2000, -2000, 2000, 2000, -10);
  return b.mesh();
}

void thirdPersonTick(benchmark::State& st) {
  World world{"BENCH.ZEN"};
  world.setPhysic(std::make_unique<DynamicWorld>(world, wallBehind()));
  // The camera gets the address of the definitions; declared before it, they are destroyed after
  // it.
  const CameraDefinitions defs = definitions();
  Camera cam;
  cam.bindContext(&world, nullptr, &defs);
  cam.setViewport(1920, 1080);
  // The cast picks the overload for a character, and null means there is none to follow: the
  // target comes from setTarget alone.
  cam.reset(static_cast<const Npc*>(nullptr));
  float wobble = 0;
  for (auto _ : st) {
    // Runs 1, 2 up to 51, then back to 0, so no tick sees the same target as the one before.
    wobble = wobble > 50 ? 0 : wobble + 1;
    cam.setTarget({0, wobble, 0});
    cam.tick(16);
    benchmark::DoNotOptimize(cam.origin);
  }
  // The divisor is one more than the timed ticks: 3,000 rays over 999 rounds read as 3.
  st.counters["rays/tick"] = double(cam.rayCount()) / double(st.iterations() + 1);
}
BENCHMARK(thirdPersonTick);

// One round makes nine calls: two view matrices, four for the two shadow layers, two for the
// virtual shadow map and the listener's position. The camera has no world bound and never moves.
void frameMatrices(benchmark::State& st) {
  Camera cam;
  cam.setViewport(1920, 1080);
  cam.setPosition({100, 200, 300});
  cam.setAngles({20, 45});
  const Vec3 light{0.3f, 0.9f, 0.3f};
  for (auto _ : st) {
    benchmark::DoNotOptimize(cam.viewProj());
    benchmark::DoNotOptimize(cam.viewProjLwc());
    for (size_t layer = 0; layer < 2; ++layer) {
      benchmark::DoNotOptimize(cam.viewShadow(light, layer));
      benchmark::DoNotOptimize(cam.viewShadowLwc(light, layer));
    }
    benchmark::DoNotOptimize(cam.viewShadowVsm(light));
    benchmark::DoNotOptimize(cam.viewShadowVsmLwc(light));
    benchmark::DoNotOptimize(cam.listenerPosition());
  }
}
BENCHMARK(frameMatrices);

void sessionTickSlowTime(benchmark::State& st) {
  GameSession s;
  s.setWorld(std::make_unique<World>("BENCH.ZEN"));
  const std::string half[] = {"0.5"};
  // Effects are started through the session's world, so it must be set first. Both handles stay in
  // scope for the whole loop and are destroyed before the session.
  GlobalFx a               = s.world()->globalFx()->startEffect("time.slw", 0, half, 1);
  GlobalFx b               = s.world()->globalFx()->startEffect("time.slw", 0, half, 1);
  for (auto _ : st) {
    s.tick(16);
    benchmark::DoNotOptimize(s.tickCount());
  }
}
BENCHMARK(sessionTickSlowTime);

}  // namespace


/*
 * Runs the collision queries and a body move of a DynamicWorld over a small grid, each once to
 * warm up and then ten times under the allocation counter.
 */
#include <game_kit/physics/scenes.h>
#include <physics/dynamicworld.h>
#include <world/world.h>

#include <countingnew.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

using Vec3 = Vantor::Vec3;

TEST(PhysicsAlloc, WarmRaysAndMovesAllocateNothing) {
  World world("ALLOC.ZEN");
  auto physics = std::make_unique<DynamicWorld>(world, game_kit::physics::grid(40));
  auto body    = physics->ghostObj({-30, 0, -30}, {30, 180, 30});
  body.setPosition({0, 0, 0});
  physics->tick(16);

  // The std::function objects are built before any counting, so storage for their captures is not
  // charged to the calls.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"ray", [&] { physics->ray({-1500, 300, -1200}, {1700, -200, 1300}); }},
      {"landRay", [&] { physics->landRay({123, 500, -321}); }},
      {"rayNpc", [&] { physics->rayNpc({-300, 100, 0}, {300, 100, 0}, nullptr); }},
      {"waterRay", [&] { physics->waterRay({10, -10, 10}); }},
      {"cameraRay", [&] { physics->cameraRay({0, 100, 0}, {0, -100, 0}); }},
      {"soundOclusion", [&] { physics->soundOclusion({-1000, 50, -30}, {1000, -50, 30}); }},
      {"hasCollision", [&] { body.hasCollision(); }},
      {"tryMove", [&] {
         // The target is relative to where the body stands, so whenever a move changes x, the next
         // call asks for a different place.
         DynamicWorld::CollisionTest out;
         body.tryMove({body.position().x + 100, -150, 0}, out);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    call();
    // Read after the trace and the warm call, so that neither adds to the count.
    const size_t before = allocationCount();
    for (int i = 0; i < 10; ++i) call();
    EXPECT_EQ(allocationCount(), before);
  }
}

}  // namespace

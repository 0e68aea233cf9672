#pragma once

#include <game_kit/physics/scenes.h>
#include <physics/dynamicworld.h>
#include <world/world.h>

#include <memory>

// A world and its physics over a scene of the kit.
struct PhysicsScene {
  explicit PhysicsScene(const skarda::Mesh& mesh) : physics(std::make_unique<DynamicWorld>(world, mesh)) {}

  DynamicWorld& operator*() { return *physics; }
  DynamicWorld* operator->() { return physics.get(); }

  World world{"PHYSICS.ZEN"};
  std::unique_ptr<DynamicWorld> physics;
};

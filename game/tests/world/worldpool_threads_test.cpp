// The world's passes that split their work over the worker pool, on crowds large enough to be
// split. Built without the test kit, so the thread checker's program can take them too.
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(WorldPool, AnimationUpdateOfCharactersAndObjects) {
  World w("POOL.ZEN");
  for (int i = 0; i < 700; ++i) w.addNpc(size_t(100 + i), {float(i), 0, 0});
  std::vector<std::unique_ptr<Interactive>> mobs;
  for (int i = 0; i < 400; ++i) {
    mobs.push_back(std::make_unique<Interactive>());
    w.addInteractive(mobs.back().get());
  }
  // Every character moved since the last pass has its transform applied by the pass.
  for (size_t i = 0; i < w.npcCount(); ++i) w.npcById(i)->setPosition(Vantor::Vec3{float(i), 5, 0});
  w.updateAnimation(0);
  w.updateAnimation(16);
  w.updateAnimation(4);
  for (size_t i = 0; i < w.npcCount(); ++i) ASSERT_EQ(w.npcById(i)->durtyTranform, 0u) << i;
}

}  // namespace

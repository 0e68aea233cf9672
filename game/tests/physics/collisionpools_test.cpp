#include <physics/collisionpools.h>
#include <physics/collisionworld.h>

#include <LinearMath/btPoolAllocator.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

btCollisionConfiguration* configurationOf(CollisionWorld& w) {
  return static_cast<btCollisionDispatcher*>(w.getDispatcher())->getCollisionConfiguration();
}

Vantor::Matrix4x4 at(float x, float y, float z) {
  auto m = Vantor::Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

bool empty(btPoolAllocator* pool) {
  return pool->getFreeCount() == pool->getMaxCount();
}

// A level that closes leaves its pools to the next one, emptied of the contacts it had; a level
// open at the same time never shares them, and pools that still hold an entry are not handed on.
TEST(CollisionPools, ALevelTakesTheEmptiedPoolsOfTheLastAndNeverPoolsInUse) {
  btCollisionConfiguration* first = nullptr;
  {
    CollisionWorld w;
    first = configurationOf(w);
    EXPECT_EQ(first->getPersistentManifoldPool()->getMaxCount(), 4096);
    EXPECT_EQ(first->getCollisionAlgorithmPool()->getMaxCount(), 4096);
    btBoxShape box(btVector3(1, 1, 1));
    auto floor = w.addCollisionBody(box, at(0, 0, 0), 0.5f);
    auto crate = w.addDynamicBody(box, at(0, 150, 0), 0.5f, 1);
    w.tick(50);
    ASSERT_GT(w.getDispatcher()->getNumManifolds(), 0);
    EXPECT_FALSE(empty(first->getPersistentManifoldPool()));
  }
  CollisionWorld next;
  EXPECT_EQ(configurationOf(next), first);
  EXPECT_TRUE(empty(first->getPersistentManifoldPool()));
  EXPECT_TRUE(empty(first->getCollisionAlgorithmPool()));
  {
    CollisionWorld beside;
    EXPECT_NE(configurationOf(beside), first);
  }

  {
    auto used = CollisionPools::take();
    (void)used->getPersistentManifoldPool()->allocate(sizeof(btPersistentManifold));
    CollisionPools::giveBack(std::move(used));
  }
  auto taken = CollisionPools::take();
  EXPECT_TRUE(empty(taken->getPersistentManifoldPool()));
  EXPECT_TRUE(empty(taken->getCollisionAlgorithmPool()));
}

}  // namespace

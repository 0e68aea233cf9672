#include "collisionpools.h"

#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <LinearMath/btPoolAllocator.h>

#include <mutex>
#include <memory>
#include <utility>

namespace {

// What the library's default collision configuration is given: pools of 4096 manifolds and
// algorithms and the EPA penetration solver.
btDefaultCollisionConstructionInfo configurationInfo() {
  btDefaultCollisionConstructionInfo ci;
  ci.m_persistentManifoldPool                 = nullptr;
  ci.m_collisionAlgorithmPool                 = nullptr;
  ci.m_defaultMaxPersistentManifoldPoolSize   = 4096;
  ci.m_defaultMaxCollisionAlgorithmPoolSize   = 4096;
  ci.m_customCollisionAlgorithmMaxElementSize = 0;
  ci.m_useEpaPenetrationAlgorithm             = 1;
  return ci;
}

bool empty(btPoolAllocator* pool) {
  return pool != nullptr && pool->getFreeCount() == pool->getMaxCount();
}

// Levels open and close on the loader thread and the main one. Never freed, so a level closed by a
// static's destructor still finds it.
struct Spare {
  std::mutex lock;
  std::unique_ptr<btDefaultCollisionConfiguration> conf;
};

Spare& spare() {
  static Spare* const s = new Spare();
  return *s;
}

}  // namespace

void CollisionPools::giveBack(std::unique_ptr<btDefaultCollisionConfiguration> conf) {
  if (conf == nullptr) return;
  if (!empty(conf->getPersistentManifoldPool()) || !empty(conf->getCollisionAlgorithmPool())) return;
  Spare& s = spare();
  const std::lock_guard<std::mutex> guard(s.lock);
  if (s.conf == nullptr) s.conf = std::move(conf);
}

std::unique_ptr<btDefaultCollisionConfiguration> CollisionPools::take() {
  {
    Spare& s = spare();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (s.conf != nullptr) return std::move(s.conf);
  }
  return std::make_unique<btDefaultCollisionConfiguration>(configurationInfo());
}

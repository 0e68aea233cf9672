#pragma once

#include "physics/dynamicworld.h"

#include <list>

// The flying projectiles; a linked list, so a body's address holds until it is deleted.
class DynamicWorld::BulletsList {
 public:
  explicit BulletsList(DynamicWorld& wrld) : wrld(wrld) {}

  BulletBody* add(BulletCallback* cb);
  // Pointers that are not in the list are ignored.
  void del(BulletBody* b);
  void tick(uint64_t dt);

  std::list<BulletBody>& bodies() { return body; }
  const std::list<BulletBody>& bodies() const { return body; }

 private:
  DynamicWorld& wrld;
  std::list<BulletBody> body;
};

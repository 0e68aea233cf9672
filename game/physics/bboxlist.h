#pragma once

#include "physics/dynamicworld.h"

#include <vector>

// The trigger boxes that projectiles test, in the order they were made.
class DynamicWorld::BBoxList {
 public:
  BBoxList() = default;

  void add(BBoxBody* b) { body.push_back(b); }
  void replace(BBoxBody* was, BBoxBody* now);
  void del(BBoxBody* b);
  // The first box in list order that the segment from a to b (metres) passes through, or null.
  BBoxBody* rayTest(const btVector3& a, const btVector3& b) const;

  const std::vector<BBoxBody*>& bodies() const { return body; }

 private:
  std::vector<BBoxBody*> body;
};

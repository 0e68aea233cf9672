#pragma once

#include "physics/dynamicworld.h"

#include <cstddef>
#include <vector>

// The character capsules in two lists: those that moved this tick, unsorted, and those that did
// not, sorted by x, so that a collision query looks only at a window of the resting ones.
class DynamicWorld::NpcBodyList {
 public:
  struct Record {
    NpcBody* body = nullptr;
    float x       = 0;
  };

  explicit NpcBodyList(DynamicWorld& wrld);
  NpcBodyList(const NpcBodyList&)            = delete;
  NpcBodyList& operator=(const NpcBodyList&) = delete;
  ~NpcBodyList();

  // A capsule for the box (min, max) relative to the feet, at the origin in the moving list.
  NpcBody* create(const Vantor::Vec3& min, const Vantor::Vec3& max);
  // Takes the body out of its list; the caller frees it.
  void remove(NpcBody* b);
  void onMove(NpcBody& n);
  void tickAabbs();

  static bool hasCollision(const NpcBody& a, const NpcBody& b, Vantor::Vec3& normal, float& colDepth);
  // The collision state of one moving body against the others and the world.
  bool hasCollision(NpcBody& n, CollisionTest& out);

  static bool rayTest(const NpcBody& b, const Vantor::Vec3& s, const Vantor::Vec3& dir, float tMax, float extR,
                      float& proj);
  NpcBody* rayTest(const Vantor::Vec3& s, const Vantor::Vec3& e, float extR, const void* except) const;

  const std::vector<Record>& moving() const { return body; }
  const std::vector<Record>& resting() const { return frozen; }
  uint64_t tickCount() const { return tick; }
  float maxRadiusXZ() const { return maxRXZ; }
  float maxRadiusY() const { return maxRY; }

  // The ellipsoid of a ray test is this many times a body's half size.
  static constexpr float multiplyer = 2.f;

 private:
  bool testList(const NpcBody& n, const Record* b, const Record* e, CollisionTest& out) const;
  bool worldTest(NpcBody& n, CollisionTest& out);

  DynamicWorld& wrld;
  std::vector<Record> body;
  std::vector<Record> frozen;
  uint64_t tick = 0;
  float maxRXZ  = 0;
  float maxRY   = 0;
};

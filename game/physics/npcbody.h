#pragma once

#include "physics/dynamicworld.h"

#include <cstddef>

// A character's capsule: positioned kinematically in centimetres and never handed to the library's
// broadphase; the facade finds it through its own lists. Owns its shape.
class DynamicWorld::NpcBody : public btRigidBody {
 public:
  static constexpr size_t none = size_t(-1);

  explicit NpcBody(btCollisionShape* shape);
  NpcBody(const NpcBody&)            = delete;
  NpcBody& operator=(const NpcBody&) = delete;
  ~NpcBody() override;

  // Puts the capsule's transform where the feet at pos say, without telling the lists.
  void setPosition(const Vantor::Vec3& p);
  float groundOffset() const { return h * 0.5f + gPadd * 0.5f + 15.f; }
  // The centre of the collision box, turned with the character, relative to pos.
  Vantor::Vec3 rotatedCenter() const;

  Vantor::Vec3 pos;
  float h           = 0;
  float gPadd       = 0;
  float stepSz      = 0;
  bool enable       = true;
  size_t frozen     = none;
  uint64_t lastMove = 0;
  float angle       = 0;
  Vantor::Vec3 bboxCen;
  Vantor::Vec3 bboxSize;
  float maxRXZ = 0;
  float maxRY  = 0;
  float maxR   = 0;
};

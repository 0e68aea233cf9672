#pragma once

#include "graphics/mesh/animationsolver.h"
#include "physics/dynamicworld.h"

#include <Vantor/math/basicpoint.h>
#include <skarda/material.h>

#include <cstdint>
#include <limits>
#include <string_view>

class Npc;
class Serialize;
class WayPoint;

// A character's locomotion: turns the root motion of its animation into capsule moves through
// the physics world, with gravity, ledges, slopes, jumps, climbs, wading, swimming and diving,
// and follows the room (BSP sector) the character stands in. Main thread only.
class MoveAlgo final {
 public:
  static constexpr float closeToPointThreshold = 40;
  // The forward step at the end of a climb, and the reach of the jump test.
  static constexpr float climbMove        = 55;
  static constexpr float gravity          = DynamicWorld::gravity;
  // Probes are reused while the character stays this close to where they were cast.
  static constexpr float eps              = 2;
  static constexpr float flyOverWaterHint = 999999;

  enum State : uint32_t {
    Run     = 0,
    InAir   = 1,
    Falling = 2,
    Slide   = 3,
    Jump    = 4,
    JumpUp  = 5,
    ClimbUp = 6,
    InWater = 7,
    Swim    = 8,
    Dive    = 9,
  };

  enum MvFlags : uint8_t {
    NoFlag   = 0,
    FaiMove  = 1,
    WaitMove = 2,
  };

  struct JumpStatus {
    AnimationSolver::Anim anim = AnimationSolver::Anim::Jump;
    float height               = 0;
    bool noClimb               = true;
  };

  explicit MoveAlgo(Npc& unit);
  MoveAlgo(const MoveAlgo&)            = delete;
  MoveAlgo& operator=(const MoveAlgo&) = delete;

  void tick(uint64_t dt, MvFlags fl = NoFlag);
  void setState(State s);
  State state() const { return flags; }

  bool startClimb(JumpStatus js);
  void startDive();
  bool accessDamFly(float dx, float dz, char hitType = 'A');
  void clearSpeed();

  // The ground under pos; hasCol tells whether there is any.
  float dropRay(const Vantor::Vec3& pos, bool& hasCol) const;
  Vantor::Vec3 normalRay(const Vantor::Vec3& pos) const;
  const Vantor::Vec3& groundNormal() const { return cache.n; }
  skarda::MaterialGroup groundMaterial() const;
  std::string_view portalName() const { return portal; }
  std::string_view formerPortalName() const { return formerPortal; }
  // Whether the ground under pos makes the character slide; fills result.normal.
  bool testSlide(const Vantor::Vec3& pos, DynamicWorld::CollisionTest& result) const;

  static bool isClose(const Npc& npc, const Npc& other, float dist);
  // Strictly nearer than 40 cm to the point's ground, or than 140 cm while two or more hold the
  // point, since they cannot all stand on it.
  static bool isClose(const Npc& npc, const WayPoint& p);
  static bool isClose(const Npc& npc, const WayPoint& p, float dist);
  // Near the character's centre, or standing right above or below the point.
  static bool isClose(const Npc& npc, const Vantor::Vec3& p, float dist);

  bool isForward(const Vantor::Vec3& dp) const;
  bool isBackward(const Vantor::Vec3& dp) const;
  bool checkLastBounce() const;

  uint64_t diveTime() const;
  bool canFlyOverWater() const;
  bool canFallByGravity() const;
  float stepHeight() const;

  bool isInAir() const { return flags == InAir; }
  bool isFalling() const { return flags == Falling; }
  bool isSlide() const { return flags == Slide; }
  bool isJump() const { return flags == Jump; }
  bool isJumpUp() const { return flags == JumpUp; }
  bool isClimb() const { return flags == ClimbUp; }
  bool isInWater() const { return flags == InWater; }
  bool isSwim() const { return flags == Swim; }
  bool isDive() const { return flags == Dive; }

  void save(Serialize& fout) const;
  void load(Serialize& fin);

  // Helpers over the character's collision moves and root motion.
  bool tryMove(float dx, float dy, float dz);
  bool tryMove(float dx, float dy, float dz, DynamicWorld::CollisionTest& out);
  Vantor::Vec3 animMoveSpeed(uint64_t dt) const;
  Vantor::Vec3 npcFallSpeed(uint64_t dt) const { return fallSpeed * float(dt); }
  Vantor::Vec3 go2NpcMoveSpeed(const Vantor::Vec3& dp, const Npc& tg) const;
  void applyRotation(Vantor::Vec3& out, const Vantor::Vec3& d) const;
  static void applyRotation(Vantor::Vec3& out, const Vantor::Vec3& d, float angle);

  const Vantor::Vec3& fallSpeedValue() const { return fallSpeed; }
  float fallCountValue() const { return fallCount; }
  // Multiplier of the horizontal animation speed (the character's multSpeed).
  float mulSpeed = 1.f;

 private:
  struct CacheLand : DynamicWorld::RayLandResult {
    float x = 0, y = 0, z = std::numeric_limits<float>::infinity();
  };
  struct CacheWater : DynamicWorld::RayWaterResult {
    float x = 0, y = 0, z = std::numeric_limits<float>::infinity();
  };

  bool implTick(uint64_t dt, MvFlags fl);
  void tickMobsi(uint64_t dt);
  void tickClimb(uint64_t dt);
  void tickJumpup(uint64_t dt);
  void tickSlide(float dY, float h, uint64_t dt);
  bool tickGround(const Vantor::Vec3& p0, const Vantor::Vec3& dp, float g, float w, float dY, float h,
                  const Vantor::Vec3& n, bool walkMode, bool dead, uint64_t dt, bool landed);
  bool tickAir(const Vantor::Vec3& p0, const Vantor::Vec3& dp, float dY, bool walkMode, bool dead, uint32_t bs,
               uint64_t dt);
  bool tickLanding(const Vantor::Vec3& p0, const Vantor::Vec3& dp, float g, float w, bool hasCol, float dY, float h,
                   const Vantor::Vec3& n, bool walkMode, bool dead, uint32_t bs, uint64_t dt);

  Vantor::Vec3 npcMoveSpeed(uint64_t dt, MvFlags fl) const;
  bool testMoveDirection(const Vantor::Vec3& dp, const Vantor::Vec3& dir) const;
  bool testSlide(const Vantor::Vec3& pos, const Vantor::Vec3& n, DynamicWorld::CollisionTest& result) const;
  void onMoveFailed(const Vantor::Vec3& dp, const DynamicWorld::CollisionTest& info, uint64_t dt);
  void onGravityFailed(const DynamicWorld::CollisionTest& info);
  void emitWaterSplash(float y);
  void slideDir();
  // Sets the state without setState's side effects, keeping only the dive clock.
  void setStateDirect(State s);

  const DynamicWorld::RayLandResult& rayMain(const Vantor::Vec3& pos) const;
  float waterRay(const Vantor::Vec3& pos) const;
  float waterDepthKnee() const;
  float waterDepthChest() const;
  float fallDownHeight() const;
  float slideAngle() const;
  float slideAngle2() const;
  uint64_t now() const;

  Npc& npc;
  mutable CacheLand cache;
  mutable CacheWater cacheW;
  std::string_view portal;
  std::string_view formerPortal;
  State flags = Run;
  Vantor::Vec3 fallSpeed;
  float fallCount      = 0;
  uint64_t climbStart  = 0;
  Vantor::Vec3 climbPos0;
  float climbHeight    = 0;
  uint8_t jmp          = 0;
  uint64_t diveStart   = 0;
  uint64_t lastBounce  = 0;
};

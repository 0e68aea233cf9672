#pragma once

#include "graphics/mesh/animation.h"
#include "graphics/mesh/pose.h"

#include <cstdint>
#include <string_view>
#include <vector>

class Interactive;
class Serialize;
class Skeleton;

// Turns what a character or animated object wants to do into the sequence that shows it: by
// name through the overlays (newest first) and the base skeleton, by intent under the drawn
// weapon and the walk mode, and the successor of a finished sequence.
class AnimationSolver {
 public:
  enum Anim : uint16_t {
    NoAnim,
    Idle,
    Move,
    CacheLast = Move,
    MoveBack,
    MoveL,
    MoveR,
    RotL,
    RotR,
    WhirlL,
    WhirlR,
    Fall,
    FallDeep,
    FallDeepA,
    FallDeepB,
    Jump,
    JumpUpLow,
    JumpUpMid,
    JumpUp,
    JumpHang,
    Fallen,
    FallenA,
    FallenB,
    SlideA,
    SlideB,
    DeadA,
    DeadB,
    UnconsciousA,
    UnconsciousB,
    InteractIn,
    InteractOut,
    InteractToStand,
    InteractFromStand,
    Attack,
    AttackL,
    AttackR,
    AttackBlock,
    AttackFinish,
    StumbleA,
    StumbleB,
    AimBow,
    PointAt,
    ItmGet,
    ItmDrop,
    MagNoMana,
  };

  enum TurnType : uint8_t {
    Std   = 0,
    None  = 1,
    Whirl = 2,
  };

  struct Overlay {
    const Skeleton* skeleton = nullptr;
    uint64_t time            = 0;
  };

  // How a saved overlay's model name becomes a skeleton; the resource manager's look-up unless a
  // caller hands in its own.
  using SkeletonLoader = const Skeleton* (*)(std::string_view name);

  AnimationSolver() = default;

  void setSkeleton(const Skeleton* sk);
  void addOverlay(const Skeleton* sk, uint64_t time);
  bool hasOverlay(const Skeleton* sk) const;
  void delOverlay(const Skeleton* sk);
  void delOverlay(std::string_view sk);
  void delOverlay(std::string_view sk, SkeletonLoader loader);
  void clearOverlays();
  void update(uint64_t tickCount);
  void invalidateCache();

  const Animation::Sequence* solveFrm(std::string_view name) const;
  const Animation::Sequence* solveFrm(std::string_view fview, WeaponState st) const;
  const Animation::Sequence* solveNext(const Animation::Sequence& sq) const;
  const Animation::Sequence* solveAnim(Anim a, WeaponState st, WalkBit wlkMode, const Pose& pose) const;
  const Animation::Sequence* solveAnim(WeaponState st, WeaponState cur, bool run) const;
  const Animation::Sequence* solveAnim(std::string_view scheme, bool run, bool invest) const;
  const Animation::Sequence* solveAnim(Interactive* inter, Anim a, const Pose& pose) const;
  const Animation::Sequence* solveDead(std::string_view format1, std::string_view format2) const;
  const Animation::Sequence* solveMag(std::string_view format, std::string_view spell) const;

  void save(Serialize& fout) const;
  void load(Serialize& fin);
  void load(Serialize& fin, SkeletonLoader loader);

  const std::vector<Overlay>& overlays() const { return overlay; }
  const Skeleton* baseSkeleton() const { return baseSk; }

  // The game edition the names follow: 0 asks the running game (the second edition without
  // one); a tool or test may fix it to 1 or 2.
  uint8_t edition = 0;

 private:
  const Animation::Sequence* implSolveAnim(Anim a, WeaponState st, WalkBit wlkMode, const Pose& pose) const;
  uint8_t gameEdition() const;

  const Skeleton* baseSk = nullptr;
  std::vector<Overlay> overlay;
  mutable const Animation::Sequence* cache[2][2][2] = {};
};

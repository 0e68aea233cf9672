/*
 * Declares the body, weapon and walk states of a character and the object that holds its running
 * animation. Callers start or stop layers, let processLayers advance the transitions and call
 * update with the current tick, after which the bone matrices can be read. Sequences and the
 * skeleton are kept as plain pointers that are not deleted here, so they have to outlive their use
 * in a pose.
 */
#pragma once

#include <cstdint>

// The body state a layer puts a character in: a state number in the low five bits plus
// modifier and flag bits.
enum BodyState : uint32_t {
  BS_NONE                  = 0,
  BS_MOD_HIDDEN            = 0x80,
  BS_MOD_DRUNK             = 0x100,
  BS_MOD_NUTS              = 0x200,
  BS_MOD_BURNING           = 0x400,
  BS_MOD_CONTROLLED        = 0x800,
  BS_MOD_TRANSFORMED       = 0x1000,
  BS_FLAG_INTERRUPTABLE    = 0x8000,
  BS_FLAG_FREEHANDS        = 0x10000,
  // Both flags with state number 0, so a standing character can be interrupted and has free hands.
  BS_STAND                 = 0x18000,
  BS_MOD_MASK              = 0xF80,
  BS_FLAG_MASK             = 0x18000,
  // Interruptable flag 0x8000 plus state 1; the other combined values are built the same way, such
  // as BS_SIT from 0x10000 and 11.
  BS_WALK                  = 0x8001,
  BS_SNEAK                 = 0x8002,
  BS_RUN                   = 3,
  BS_SPRINT                = 4,
  BS_SWIM                  = 5,
  BS_CRAWL                 = 6,
  BS_DIVE                  = 7,
  BS_JUMP                  = 8,
  BS_CLIMB                 = 0x8009,
  BS_FALL                  = 10,
  BS_SIT                   = 0x1000B,
  BS_LIE                   = 12,
  BS_INVENTORY             = 13,
  BS_ITEMINTERACT          = 0x800E,
  BS_MOBINTERACT           = 15,
  BS_MOBINTERACT_INTERRUPT = 0x8010,
  BS_TAKEITEM              = 17,
  BS_DROPITEM              = 18,
  BS_THROWITEM             = 19,
  BS_PICKPOCKET            = 0x8014,
  BS_STUMBLE               = 21,
  BS_UNCONSCIOUS           = 22,
  BS_DEAD                  = 23,
  BS_AIMNEAR               = 24,
  BS_AIMFAR                = 25,
  BS_HIT                   = 0x801A,
  BS_PARADE                = 27,
  BS_CASTING               = 28,
  BS_PETRIFIED             = 29,
  BS_CONTROLLING           = 0x801E,
  BS_MAX                   = 31,
  // The union of both flags, the BS_MOD_MASK bits and the five state bits: 0x18000 + 0xF80 + 0x1F.
  BS_MAX_FLAGS             = 0x18F9F,
};

// The kind of weapon a character holds drawn.
enum class WeaponState : uint8_t {
  NoWeapon = 0,
  Fist     = 1,
  W1H      = 2,
  W2H      = 3,
  Bow      = 4,
  CBow     = 5,
  Mage     = 6,
};

// Walk-mode bits; no bit set is running.
enum WalkBit : uint8_t {
  WM_Run   = 0,
  WM_Walk  = 1,
  WM_Sneak = 2,
  WM_Water = 4,
  WM_Swim  = 8,
  WM_Dive  = 16,
};

#include "graphics/mesh/animation.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/model_animation.h>

#include <cstddef>
#include <string_view>
#include <vector>

class AnimationSolver;
class Interactive;
class MdlVisual;
class Npc;
class Serialize;
class Skeleton;
class World;

// The animation state of one animated model: the layers that play on it, the last sampled local
// transform of every bone and the bones' world matrices. Every per-bone array has a fixed room of
// maxBones, so sampling and rebuilding the bones never allocate.
class Pose {
 public:
  // setSkeleton clamps the bone count to this, which is what keeps every index into the fixed
  // arrays in range.
  static constexpr size_t maxBones = 96;

  enum Flags : uint32_t {
    NoFlags       = 0,
    // Also cancels the height of the root node, whose sideways offset is removed in either case.
    NoTranslation = 1,
  };

  enum StartHint : uint8_t {
    NoHint = 0,
    // Replaces a running sequence even if it cannot be interrupted yet; an item interaction still
    // has to wind down first.
    Force  = 1,
  };

  // How far a bone can be blended: no sample yet, a base sample that must first be copied to prev,
  // or a prev that is ready as the start of a blend.
  enum SampleStatus : uint8_t {
    S_None  = 0,
    S_Old   = 1,
    S_Valid = 2,
  };

  struct Layer {
    const Animation::Sequence* seq = nullptr;
    // Tick at which the sequence started; frames are computed from the time since then.
    uint64_t sAnim                 = 0;
    // Offset from sAnim at which the current blend began, 0 when it began with the sequence.
    uint64_t sBlend                = 0;
    // 0 plays seq itself, n plays its variant comb[n - 1] if there is one.
    uint8_t comb                   = 0;
    BodyState bs                   = BS_NONE;
  };

  // Packs the combo length into the low 15 bits and a break mark into the top one.
  struct ComboState {
    uint16_t bits = 0;
    uint16_t len() const { return bits & 0x7FFF; }
    bool isBreak() const { return (bits & 0x8000) != 0; }
    void setBreak() { bits |= 0x8000; }
    // The mask also clears the break mark, so 0x8002 becomes 3, and a length of 0x7FFF wraps to 0.
    void incLen() { bits = uint16_t((bits + 1) & 0x7FFF); }
  };

  Pose();

  void setSkeleton(const Skeleton* sk);
  void setFlags(Flags f);

  bool startAnim(const AnimationSolver& solver, const Animation::Sequence* sq, uint8_t comb, BodyState bs,
                 StartHint hint, uint64_t tickCount);
  // Returns whether a layer was removed; an empty name addresses all of them.
  bool stopAnim(std::string_view name);
  bool stopWalkAnim();
  void interrupt();
  void stopAllAnim();
  void processLayers(const AnimationSolver& solver, uint64_t tickCount);

  // Returns the opening sequence that was requested, or null if it did not start, in which case
  // the item states stay untouched.
  const Animation::Sequence* setAnimItem(const AnimationSolver& solver, Npc& npc, std::string_view scheme,
                                         int state);
  bool stopItemStateAnim(const AnimationSolver& solver, uint64_t tickCount);
  // The sign of dir picks the side, and 0 ends the current turn.
  void setAnimRotate(const AnimationSolver& solver, Npc& npc, WeaponState fightMode, uint8_t turn, int dir);

  // With sync the bones are rebuilt at once, otherwise by a later update.
  void setObjectMatrix(const Vantor::Matrix4x4& obj, bool sync);
  // A second call on the same tick does nothing while layers play, unless force is set.
  bool update(uint64_t tickCount, bool force);
  void mkSkeleton(const Vantor::Matrix4x4& mt);
  // Only stores the angles; they show once the skeleton is rebuilt.
  void setHeadRotation(float dx, float dz);
  // The local transform of the first root node, or identity when there is no usable one.
  Vantor::Matrix4x4 rootNode() const;

  BodyState bodyState() const;
  // Compares the complete value, flags included, against each layer.
  bool hasState(BodyState s) const;
  bool hasStateFlag(BodyState f) const;
  bool isInAnim(std::string_view name) const;
  bool isInAnim(const Animation::Sequence* sq) const;
  bool hasAnim() const { return !lay.empty(); }
  bool isStanding() const;

  // Combos, fight windows and timing.
  const Animation::Sequence* continueCombo(const AnimationSolver& solver, const Animation::Sequence* sq,
                                           BodyState bs, uint64_t tickCount);
  uint16_t comboLength() const { return combo.len(); }
  uint64_t atkTotalTime() const;
  uint64_t animationTotalTime() const;
  bool isDefParWindow(uint64_t tickCount) const;
  bool isDefWindow(uint64_t tickCount) const;
  bool isDefence(uint64_t tickCount) const;
  bool isJumpBack(uint64_t tickCount) const;
  bool isJumpAnim() const;
  bool isFlyAnim() const { return isFlyCombined != 0; }
  bool isPrehit(uint64_t now) const;
  bool isAttackAnim() const;
  bool isIdle() const;
  Vantor::Vec3 animMoveSpeed(uint64_t tickCount, uint64_t dt) const;

  static uint8_t calcAniComb(const Vantor::Vec3& dpos, float rotation);
  static uint8_t calcAniCombVert(const Vantor::Vec3& dpos);

  void processSfx(Npc& npc, uint64_t tickCount);
  void processSfx(Interactive& mob, uint64_t tickCount);
  void processPfx(MdlVisual& visual, World& world, uint64_t tickCount);
  bool processEvents(uint64_t& barrier, uint64_t now, Animation::EvCount& ev) const;

  // The id must be below boneCount(): the array has room for maxBones, but entries past the count
  // are not rebuilt.
  const Vantor::Matrix4x4& bone(size_t id) const { return tr[id]; }
  size_t boneCount() const { return numBones; }
  const Vantor::Matrix4x4* transform() const { return tr; }
  Vantor::Matrix4x4 rootBone() const;
  size_t findNode(std::string_view name) const;
  Vantor::Vec2 headRotation() const { return {headRotX, headRotY}; }

  // A save holds at most this many layers: its count is one byte.
  static constexpr size_t maxSavedLayers = 255;
  void save(Serialize& fout) const;
  void load(Serialize& fin, const AnimationSolver& solver);

  // Read access for the visuals and the tests; the bookkeeping keeps the counters equal to the
  // counts over the layers.
  const std::vector<Layer>& layers() const { return lay; }
  const Animation::Sequence* rotationSequence() const { return rotation; }
  int32_t itemUseState() const { return itemUseSt; }
  // -1 after stopItemStateAnim, which asks the interaction to leave.
  int32_t itemUseDestState() const { return itemUseDestSt; }
  uint64_t lastUpdateTick() const { return lastUpdate; }
  bool needsUpdate() const { return needToUpdate; }
  uint8_t eventLayers() const { return hasEvents; }
  uint8_t flyLayers() const { return isFlyCombined; }
  uint8_t transitionLayers() const { return hasTransitions; }
  SampleStatus sampleStatus(size_t i) const { return hasSamples[i]; }
  const skarda::AnimationSample& baseSample(size_t i) const { return base[i]; }
  const skarda::AnimationSample& prevSample(size_t i) const { return prev[i]; }
  float rootHeight() const { return rootY; }
  ComboState comboState() const { return combo; }

 private:
  void addLayer(const Animation::Sequence* seq, BodyState bs, uint8_t comb, uint64_t tickCount);
  void onAddLayer(const Layer& l);
  void onRemoveLayer(const Layer& l);
  void sortLayers();
  const Animation::Sequence* solveNext(const AnimationSolver& solver, const Layer& l);
  bool updateFrame(const Animation::Sequence& s, BodyState bs, uint64_t sBlend, uint64_t barrier,
                   uint64_t sTime, uint64_t now);
  Vantor::Vec3 mkBaseTranslation() const;
  Vantor::Matrix4x4 localMatrix(size_t i) const;
  void applyHeadRotation(size_t i);

  const Skeleton* skeleton = nullptr;
  // Kept in ascending order of the sequences' layer numbers.
  std::vector<Layer> lay;
  // The sequence of the current turn, null when there is none; cleared as soon as its layer is
  // removed.
  const Animation::Sequence* rotation = nullptr;
  int32_t itemUseSt                   = 0;
  int32_t itemUseDestSt               = 0;
  // Root height taken from the skeleton, used for climbing, swimming, diving and jumping.
  float rootY                         = 0;
  Flags flag                          = NoFlags;
  uint64_t lastUpdate                 = 0;
  ComboState combo;
  bool needToUpdate      = true;
  // These three count layers, not events, and let a whole pass be skipped while they are zero.
  uint8_t hasEvents      = 0;
  uint8_t isFlyCombined  = 0;
  uint8_t hasTransitions = 0;
  float headRotX         = 0;
  float headRotY         = 0;
  // Number of skeleton nodes in use, at most maxBones and 0 without a skeleton.
  size_t numBones        = 0;
  SampleStatus hasSamples[maxBones]{};
  // The blended local transform of each bone, from which the matrices are built.
  skarda::AnimationSample base[maxBones]{};
  // Where a blend starts; it follows base again once the blend is over.
  skarda::AnimationSample prev[maxBones]{};
  // Final matrices, with the parents' transforms and the object matrix already multiplied in.
  Vantor::Matrix4x4 tr[maxBones]{};
  Vantor::Matrix4x4 pos{};
};

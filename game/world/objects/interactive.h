#pragma once

#include "game/inventory.h"
#include "graphics/mesh/animation.h"
#include "graphics/mesh/pose.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A usable object of a world (bench, door, ladder...). Only what the animation code calls on it
// is in place so far.
class AnimationSolver;
class Npc;

class Interactive {
 public:
  // The direction of one step of the object's use.
  enum Anim : int8_t {
    Out       = -1,
    Active    = 0,
    In        = 1,
    ToStand   = 10,
    FromStand = 11,
  };

  Interactive()                              = default;
  Interactive(const Interactive&)            = delete;
  Interactive& operator=(const Interactive&) = delete;

  // A sound of the object's animation, played once at its position. It waits in soundRequests
  // until the world's sound pass plays it.
  void emitSoundEffect(std::string_view name, float range, bool freeSlot);

  // A ladder joins the way points its box sits between. Plain state until mobs are built from
  // their records.
  bool isLadder() const { return ladder; }
  // Min and max corner, centimetres.
  const std::array<Vantor::Vec3, 2>& bBox() const { return box; }

  bool ladder = false;
  std::array<Vantor::Vec3, 2> box{};

  struct SoundRequest {
    std::string name;
    float range                                = 0;
    bool freeSlot                              = false;
    bool operator==(const SoundRequest&) const = default;
  };
  std::vector<SoundRequest> soundRequests;

  // The sequence the user plays for step a, looked up through the user's solver; null when the
  // model has none. Until objects carry their scheme, state and positions, the sequence names
  // come from npcAnimNames.
  const Animation::Sequence* animNpc(const AnimationSolver& solver, Anim a) const;
  struct NpcAnimName {
    Anim step = Active;
    std::string name;
  };
  std::vector<NpcAnimName> npcAnimNames;

  // Where the object stands and what the searches and the script ask of it: plain state until
  // mobs are built from their records.
  // Places the object at a point, keeping its turn.
  void setPosition(const Vantor::Vec3& p) {
    objMatrix.set(3, 0, p.x);
    objMatrix.set(3, 1, p.y);
    objMatrix.set(3, 2, p.z);
  }
  std::string_view schemeName() const { return scheme; }
  bool checkMobName(std::string_view name) const { return scheme == name; }
  // No attach position is in use and a free one exists.
  bool isAvailable() const { return available; }
  bool overrideFocus() const { return focusOverride; }
  // Whether the character sees the object; without a sight answer set, it does.
  bool canSeeNpc(const Npc& npc, bool freeLos) const { return !sight || sight(npc, freeLos); }
  std::string_view displayName() const { return focusName; }
  Vantor::Vec3 displayPosition() const { return position(); }
  // Runs on the worker threads: touches only this object.
  void updateAnimation(uint64_t dt) {
    animTime += dt;
    ++animUpdates;
  }

  std::string scheme;
  // The instance name of the owning character, as the world file stores it.
  std::string ownerName;
  std::string focusName;
  bool available     = true;
  bool focusOverride = false;
  std::function<bool(const Npc&, bool)> sight;
  uint64_t animTime  = 0;
  size_t animUpdates = 0;
  // The body state its user is in. Plain state until objects carry their states.
  BodyState stateMask() const { return userState; }
  BodyState userState = BS_NONE;

  // The character using the object; until objects keep their attach points, one at a time.
  bool isAttached(const Npc& npc) const { return user == &npc; }
  const Npc* user = nullptr;

  // Movement while attached, least forms until usable objects run their states: an object at
  // rest (static state) holds its user still; a true door moves it with collision.
  bool isStaticState() const { return staticState; }
  bool isTrueDoor(const Npc&) const { return trueDoor; }
  const Vantor::Matrix4x4& transform() const { return objMatrix; }
  Vantor::Vec3 position() const { return {objMatrix.at(3, 0), objMatrix.at(3, 1), objMatrix.at(3, 2)}; }
  bool staticState = true;
  bool trueDoor    = false;
  Vantor::Matrix4x4 objMatrix = Vantor::Matrix4x4::mkIdentity();

  // Containers, as the inventory window reads them: the items inside and the lock. Plain state
  // until containers are built from their records.
  bool needToLockpick(const Npc& /*pl*/) const { return lockPickNeeded; }
  bool isLockCracked() const { return lockCracked; }
  Inventory& inventory() { return invent; }
  const Inventory& inventory() const { return invent; }
  bool lockPickNeeded = false;
  bool lockCracked    = false;
  Inventory invent;
};

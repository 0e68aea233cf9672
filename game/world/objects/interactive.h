#pragma once

#include "game/inventory.h"
#include "graphics/mesh/animation.h"
#include "graphics/meshobjects.h"
#include "graphics/mesh/objvisual.h"
#include "graphics/mesh/pose.h"
#include "utils/keycodec.h"
#include "world/vob.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class VMovableObject;
}

class AnimationSolver;
class DbgPainter;
class Npc;
class Serialize;
class Skeleton;
class World;

// A usable object of a world (bench, door, chest, ladder...): its attach positions, each with the
// character using it, and the state machine that steps a used position through the object's
// states with the script's state functions and the trigger events of its target.
//
// An object made without a record (tests of the searches and the animation code) has no world.
// Without attach positions it takes one user at a time with no state machine, and its plain fields
// below answer the queries that positions would; a model set on it still names its scheme.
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

  enum Phase : uint8_t {
    NotStarted = 0,
    Started    = 1,
    Quit       = 2,
  };

  // One attach position: a node of the model.
  struct Pos {
    std::string name;
    Npc* user           = nullptr;
    Phase started       = NotStarted;
    bool attachMode     = false;
    size_t nodeId       = size_t(-1);
    Vantor::Matrix4x4 pos = Vantor::Matrix4x4::mkIdentity();

    // "FRONT", "BACK" or empty.
    std::string_view posTag() const;
    bool isAttachPoint() const;
    bool isDistPos() const;
  };

  Interactive();
  // An object of a level's record; registered with the world.
  Interactive(World& owner, const skarda::VMovableObject& rec, Vob::Flags flags);
  Interactive(const Interactive&)            = delete;
  Interactive& operator=(const Interactive&) = delete;
  ~Interactive();

  void save(Serialize& fout) const;
  void load(Serialize& fin);
  void moveEvent();
  // After every state change; fire places show or put out their fire.
  void onStateChanged() {
    if (stateChangedHook != nullptr) stateChangedHook(*this);
  }

  // The model: its nodes make the attach positions, its name the scheme.
  void setVisual(const Skeleton* sk);
  const Skeleton* skeleton() const { return skel; }

  void tick(uint64_t dt);
  // Advances the model's animation (force: even by no time); runs on the worker threads and
  // touches only this object.
  void updateAnimation(uint64_t dt, bool force = false);
  void postValidate();
  float extendedSearchRadius() const;
  bool setMobState(std::string_view scheme, int32_t st);
  void resetPositionToTA(int32_t st);

  bool attach(Npc& npc);
  bool detach(Npc& npc, bool quick);
  void onKeyInput(KeyCodec::Action a);
  bool isAttached(const Npc& npc) const;
  // No position is in use and a free attach point exists.
  bool isAvailable() const;
  bool isStaticState() const;
  bool isDetachState(const Npc& npc) const;
  bool canQuitAtState(const Npc& npc, int32_t st) const;
  bool isTrueDoor(const Npc& npc) const;
  bool needToLockpick(const Npc& npc) const;
  // Whether the character sees one of the object's attach points; an object without any is seen.
  bool canSeeNpc(const Npc& npc, bool freeLos) const;
  Vantor::Vec3 nearestPoint(const Npc& npc) const;
  Pos* findNearest(const Npc& npc);
  const Pos* findNearest(const Npc& npc) const;
  Pos* findFreePos();
  const Pos* findFreePos() const;
  float qDistTo(const Npc& npc, const Pos& p) const;
  Vantor::Matrix4x4 nodeTranform(const Npc* npc, const Pos& p) const;
  Vantor::Vec3 nodePosition(const Npc* npc, const Pos& p) const;
  void autoDetachNpc();

  std::string_view tag() const { return vobName; }
  std::string_view focusName() const { return focName; }
  std::string_view ownerName() const { return owner; }
  bool overrideFocus() const { return focOver; }
  // Min and max corner, centimetres.
  const std::array<Vantor::Vec3, 2>& bBox() const { return bbox; }
  Inventory& inventory() { return invent; }
  const Inventory& inventory() const { return invent; }
  bool isContainer() const;
  bool isDoor() const;
  bool isLadder() const;
  Vantor::Vec3 displayPosition() const;
  std::string_view displayName() const;
  std::string_view schemeName() const;
  bool checkMobName(std::string_view name) const;
  BodyState stateMask() const;

  // Developer overlay: the model's box with the attach points; the ray from a character's head,
  // green when it sees the entry; the scheme at each attach point.
  void drawVobBox(DbgPainter& p) const;
  void drawVobRay(DbgPainter& p, const Npc& npc) const;
  void marchInteractives(DbgPainter& p) const;
  std::string_view posSchemeName() const;
  void setSlotItem(MeshObjects::Mesh&& m, std::string_view slot);
  // A sound of the object's animation, played once at its position.
  void emitSoundEffect(std::string_view name, float range, bool freeSlot);
  void setState(int32_t st);
  int32_t stateId() const { return state; }
  const std::vector<Pos>& positions() const { return attPos; }

  // The sequence the user plays for step a, through the user's solver; null when the model has
  // none. With the position's tag first ("_" + tag), then without.
  const Animation::Sequence* animNpc(const AnimationSolver& solver, Anim a) const;
  // Forms the character's animation name of step a for a position; false when st is out of range.
  bool npcAnimName(char (&buf)[64], const Pos& p, Anim a, bool withTag) const;

  // Places the object at a point, keeping its turn.
  void setPosition(const Vantor::Vec3& p);
  const Vantor::Matrix4x4& transform() const { return objMatrix; }
  Vantor::Vec3 position() const { return {objMatrix.at(3, 0), objMatrix.at(3, 1), objMatrix.at(3, 2)}; }
  // The current matrix of a model node, or the object's own without that node.
  Vantor::Matrix4x4 mapBone(std::string_view node) const;

  // The record and the state, in their declaration order.
  World* world = nullptr;
  int32_t vobType = -1;
  std::string vobName;
  std::string focName;
  std::string mdlVisual;
  std::array<Vantor::Vec3, 2> bbox{};
  std::string owner;
  bool focOver    = false;
  bool showVisual = true;
  Vantor::Vec3 displayOffset;
  int32_t stateNum = 0;
  std::string triggerTarget;
  std::string useWithItem;
  std::string conditionFunc;
  std::string onStateFunc;
  bool rewind = false;
  bool locked = false;
  std::string keyInstance;
  std::string pickLockStr;
  Inventory invent;
  int32_t stepsCount = 0;
  int32_t state      = -1;
  bool reverseState  = false;
  bool loopState     = false;
  bool isLockCracked = false;
  uint64_t waitAnim  = 0;
  bool animChanged   = false;
  std::vector<Pos> attPos;
  ObjVisual visual;
  Vantor::Matrix4x4 objMatrix = Vantor::Matrix4x4::mkIdentity();

  // Movement while attached in an object without positions: an object at rest holds its user
  // still; a true door moves it with collision.
  bool staticState = true;
  bool trueDoor    = false;
  bool available   = true;
  // The record's object id: names the save entries of the chest contents.
  uint32_t vobObjectID = uint32_t(-1);

  // Fixed step names of an object without a model.
  struct NpcAnimName {
    Anim step = Active;
    std::string name;
  };
  std::vector<NpcAnimName> npcAnimNames;
  // What a kind of object adds to a state change and a move (a fire place its fire). Plain
  // function pointers rather than virtual functions: the object has no vtable, so code that asks
  // an object which is already gone (a character leaving it on its own way out) reads plain data.
  void (*stateChangedHook)(Interactive&) = nullptr;
  void (*movedHook)(Interactive&)        = nullptr;

  // Parsers of record text, over outside input.
  // The last run of digits of a name; 0 without digits or when it overflows.
  static int32_t ladderSteps(std::string_view visualName);
  struct Content {
    std::string name;
    uint32_t count = 1;
  };
  // The chest's "name[:count]" list: commas and semicolons separate the pieces, a malformed
  // piece is skipped, counts are clamped to the 32-bit range.
  static std::vector<Content> parseContents(std::string_view contents);

 private:
  void implTick(Pos& p);
  bool checkUseConditions(Npc& npc);
  bool setAnim(Npc* npc, Anim dir);
  void invokeStateFunc(Npc& npc);
  void emitTriggerEvent(uint8_t type) const;
  void owner_(std::string_view name);
  void implQuitInteract(Pos& p);
  void implAddItem(std::string_view name, uint32_t count);
  bool attach(Npc& npc, Pos& to);
  const Skeleton* skel = nullptr;
  std::string schemeOfModel;
  // The user of an object made without a record, which has no positions.
  Npc* plainUser = nullptr;
};

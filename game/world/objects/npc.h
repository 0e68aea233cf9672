#pragma once

#include "game/attitude.h"
#include "game/gametime.h"
#include "game/scriptfn.h"
#include "graphics/bounds.h"
#include "graphics/mesh/pose.h"
#include "world/aiqueue.h"
#include "world/fplock.h"
#include "world/objects/inventory.h"
#include "world/searchtarget.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class INpc;
}

class Interactive;
class Item;
class Serialize;
class Skeleton;
class VisualFx;
class World;
class WayPoint;

enum class NpcProcessPolicy : uint8_t {
  Player   = 0,
  AiNormal = 1,
  AiFar    = 2,
  AiFar2   = 3,
};

// Indices of the script's attribute array.
enum Attribute : uint8_t {
  ATR_HITPOINTS      = 0,
  ATR_HITPOINTSMAX   = 1,
  ATR_MANA           = 2,
  ATR_MANAMAX        = 3,
  ATR_STRENGTH       = 4,
  ATR_DEXTERITY      = 5,
  ATR_REGENERATEHP   = 6,
  ATR_REGENERATEMANA = 7,
  ATR_MAX            = 8,
};

// A character of a world: its placement, its hold on a point and its references to others.
class Npc {
 public:
  // The animation intents a character is put into from outside; grows with the animation code.
  enum class Anim : uint8_t {
    NoAnim,
    Idle,
  };

  // instance is the script instance's symbol index, all ones for none.
  Npc(World& owner, size_t instance, std::string_view waypoint,
      NpcProcessPolicy aiPolicy = NpcProcessPolicy::AiNormal);
  Npc(const Npc&)            = delete;
  Npc& operator=(const Npc&) = delete;

  World& world() const { return owner; }
  size_t instanceSymbol() const { return instance; }

  // Writes "/data" under "worlds/" + the writer's world name + directory + id.
  void save(Serialize& fout, size_t id, std::string_view directory) const;
  void load(Serialize& fin, size_t id, std::string_view directory);

  void attachToPoint(const WayPoint* p);
  void setPosition(const Vantor::Vec3& pos);
  void setPosition(float x, float y, float z) { setPosition(Vantor::Vec3{x, y, z}); }
  const Vantor::Vec3& position() const { return pos; }
  void setDirection(const Vantor::Vec3& dir);
  const Vantor::Vec3& direction() const { return dir; }
  // The heading in degrees. Kept as given until locomotion turns the character itself.
  float rotation() const { return angle; }
  void setRotation(float degrees) { angle = degrees; }
  // Starts using a usable object, or with null leaves the one in use; false when refused. In its
  // least form nothing refuses: the object in use is simply replaced.
  bool setInteraction(Interactive* object, bool quick = false);
  bool isInAir() const { return inAir; }
  // Dead when the script's AI state says so. Until characters run their states, the flag is
  // whatever was set on them.
  bool isDead() const { return dead; }
  bool isDown() const { return down || dead; }
  // Movement states; the movement code sets them once it lands.
  bool isDive() const { return dive; }
  bool isSwim() const { return swim; }
  bool isFallingDeep() const { return fallingDeep; }
  // Milliseconds spent under water in this dive; 0 when not diving.
  uint64_t diveTime() const { return dive ? diveMs : 0; }
  // The vertical look angle in degrees.
  float rotationY() const { return angleY; }
  void setRotationY(float degrees) { angleY = degrees; }
  WeaponState weaponState() const { return weaponSt; }
  // The point the camera follows. Without a posed model this is where the character stands.
  Vantor::Vec3 cameraBone(bool firstPerson) const;
  // The value of a script attribute; 0 without a script instance.
  int32_t attribute(Attribute a) const;
  // The visual's object matrix and box.
  Vantor::Matrix4x4 transform() const;
  const Bounds& bounds() const { return visualBounds; }
  // The first script name, and where names are shown: without a model's display offset, where
  // the character stands.
  std::string_view displayName() const;
  Vantor::Vec3 displayPosition() const { return pos; }
  // Whether the character sees the point: within its sense range plus extRange, inside its view
  // field unless freeLos, and nothing in the way. Until the physics rays land, sight is the
  // range test plus losBlocked, which a level made in code may set.
  bool canRayHitPoint(const Vantor::Vec3& pt, bool freeLos = false, float extRange = 0) const;
  // The position raised by the pose's root height.
  Vantor::Vec3 centerPosition() const { return pos + Vantor::Vec3{0, rootHeight, 0}; }
  // The skeleton's box (min, max) around the position; null without skeleton, as every character
  // is until it gets its visual.
  const Vantor::Vec3* bBox() const { return nullptr; }
  // The per-frame update. Until characters run their AI and movement it only counts.
  void tick(uint64_t dt);
  // The C_NPC id of the script instance; 0 without one. The world keeps characters ordered by it.
  int32_t scriptId() const;
  // The point of the current routine entry; without routines the spawn point by name.
  const WayPoint* currentTaPoint() const;
  // Puts the character at its routine point; false when it has no place in the level.
  bool resetPositionToTA();
  void setProcessPolicy(NpcProcessPolicy p) { aiPolicy = p; }
  // The AI state ends, the queue is emptied; kept here as counts until the AI lands.
  void clearState(bool noFinalize);
  void resumeAiRoutine() { ++routineResumes; }
  void clearAiQueue() {
    ++aiQueueClears;
    aiQueue.clear();
    aiQueueOverlay.clear();
  }
  void setPerceptionDisable(int32_t perc);
  // The character's own perception pass, and when the next one is due.
  void perceptionProcess(Npc& player);
  uint64_t percNextTime() const { return percNext; }
  // The movement speed multiplier.
  void multSpeed(float s) { mulSpeed = s; }
  float speedMultiplier() const { return mulSpeed; }
  // Sounds of the character's animations, at its position. They wait in soundRequests until the
  // world's sound pass plays them, so the parallel animation pass touches only this character.
  void emitSoundEffect(std::string_view name, float range, bool freeSlot);
  // The same for a sound that depends on the ground under the character.
  void emitSoundGround(std::string_view name, float range, bool freeSlot);
  // Stops the named animation; an empty name stops the one playing.
  void stopAnim(std::string_view name);
  bool setAnim(Anim a);
  Anim anim() const { return currentAnim; }
  void clearSpeed() { speed = {}; }
  // Applies a pending position change to the visual.
  void updateTransform();
  Npc* target() const { return currentTarget; }
  void setTarget(Npc* t) { currentTarget = t; }

  // The character under the player's control.
  bool isPlayer() const { return aiPolicy == NpcProcessPolicy::Player; }
  // The guild of the script instance; 0 while the character has none.
  int32_t guild() const;
  // Whom the running state is about.
  void setOther(Npc* ot) { currentOther = ot; }
  Npc* other() const { return currentOther; }
  // Whether the character's current AI state is that function.
  bool isInState(ScriptFn fn) const { return aiState.isValid() && aiState == fn; }
  // The script's way into the queues: overlay voice messages beside everything else.
  void aiPush(AiQueue::AiAction&& a);
  // An item left the world: actions of both queues keep their place without it.
  void onWldItemRemoved(const Item& itm) {
    aiQueue.onWldItemRemoved(itm);
    aiQueueOverlay.onWldItemRemoved(itm);
  }
  // The order id of the next dialogue line this character may speak.
  int aiOutputOrderId() const { return aiQueue.aiOutputOrderId(); }
  // Least AI, routine, talent and attitude state: plain values that tests set until the
  // character AI owns them.
  bool wasInState(ScriptFn fn) const { return aiPrevState.isValid() && aiPrevState == fn; }
  // The state function of the current routine entry is fn and the character runs it.
  bool isInRoutine(ScriptFn fn) const { return routineState.isValid() && routineState == fn && isInState(fn); }
  // Milliseconds since the current AI state began, on the world's clock.
  uint64_t stateTime() const;
  void setStateTime(int64_t ms);
  // Replaces the daily routine by the routine function of that symbol index.
  void excRoutine(size_t callback) { exchangedRoutines.push_back(callback); }
  BodyState bodyState() const { return bodySt; }
  bool hasStateFlag(BodyState flag) const { return (uint32_t(bodySt) & uint32_t(flag)) != 0; }
  void playAnimByName(std::string_view name, BodyState bs) {
    playedAnims.emplace_back(name);
    playedAnimBs = bs;
  }
  // Adds value to a script attribute; hit points stay within 0 and their maximum. Dying and being
  // knocked out come with the fight code; allowUnconscious is kept for it.
  void changeAttribute(Attribute a, int32_t value, bool allowUnconscious);
  static constexpr size_t TALENT_MAX = 22;
  void setTalentSkill(uint8_t t, int32_t lvl) {
    if (t < TALENT_MAX) talentsSk[t] = lvl;
  }
  int32_t talentSkill(uint8_t t) const { return t < TALENT_MAX ? talentsSk[t] : 0; }
  void setTalentValue(uint8_t t, int32_t v) {
    if (t < TALENT_MAX) talentsVl[t] = v;
  }
  int32_t talentValue(uint8_t t) const { return t < TALENT_MAX ? talentsVl[t] : 0; }
  // Refuses to talk until the world's clock passes now + ms.
  void setRefuseTalk(uint64_t ms);
  bool isRefuseTalk() const;
  void setTrueGuild(int32_t g) { trGuild = g; }
  int32_t trueGuild() const { return trGuild != 0 ? trGuild : guild(); }
  void setAttitude(Attitude att) { permAttitude = att; }
  void setTempAttitude(Attitude att) { tmpAttitude = att; }
  Attitude tempAttitude() const { return tmpAttitude; }

  NpcProcessPolicy aiPolicy = NpcProcessPolicy::AiNormal;
  std::shared_ptr<skarda::INpc> hnpc;
  Attitude permAttitude = ATT_NULL;
  // The state function the character runs; none until it starts one.
  ScriptFn aiState;
  const WayPoint* currentFp = nullptr;
  FpLock currentFpLock;
  Interactive* currentInteract = nullptr;
  WalkBit wlkMode              = WM_Run;
  BodyState bodySt             = BS_NONE;
  Vantor::Vec3 speed;
  bool inAir = false;
  struct SoundRequest {
    std::string name;
    float range                                = 0;
    bool freeSlot                              = false;
    bool ground                                = false;
    bool operator==(const SoundRequest&) const = default;
  };
  std::vector<SoundRequest> soundRequests;
  // Where the visual stands: follows the position at updateTransform.
  Vantor::Vec3 transformPos;
  bool durtyTranform = false;

  // State that the animation, movement and AI code will own; set directly until they land.
  WeaponState weaponSt = WeaponState::NoWeapon;
  bool dead            = false;
  bool down            = false;
  bool dive            = false;
  bool swim            = false;
  bool fallingDeep     = false;
  uint64_t diveMs      = 0;
  float angleY         = 0;
  float mulSpeed       = 1;
  // The script instance's senses_range once characters carry their script record.
  float sensesRange = 2000;
  // The routine point and the least AI and perception state the world hands over.
  std::string spawnPoint;
  uint64_t tickTime        = 0;
  size_t ticks             = 0;
  size_t stateClears       = 0;
  size_t routineResumes    = 0;
  size_t aiQueueClears     = 0;
  uint64_t perceptionsOff  = 0;
  uint64_t percNext        = 0;
  size_t perceptionPasses  = 0;
  // Passive perceptions offered to the character, until the perception layer delivers them.
  std::vector<int32_t> offeredPerceptions;
  float rootHeight  = 0;
  std::function<bool(const Vantor::Vec3&)> losBlocked;
  Bounds visualBounds;
  AiQueue aiQueue;
  AiQueue aiQueueOverlay;
  ScriptFn aiPrevState;
  ScriptFn routineState;
  // Clock time the current AI state began; before 0 when a script set a longer state time.
  int64_t aiStateStart = 0;
  std::vector<size_t> exchangedRoutines;
  std::vector<std::string> playedAnims;
  BodyState playedAnimBs = BS_NONE;
  bool lastAllowUnconscious = false;
  int32_t talentsSk[TALENT_MAX] = {};
  int32_t talentsVl[TALENT_MAX] = {};
  // The clock time until which the character refuses to talk; none before the first refusal.
  int64_t refuseTalkUntil = -1;
  int32_t trGuild         = 0;
  Attitude tmpAttitude    = ATT_NULL;

  // The character sheet the status menu shows: the script record's values, and the talents' hit
  // chances as stored values until the character code keeps them itself.
  int32_t level() const;
  int32_t experience() const;
  int32_t experienceNext() const;
  int32_t learningPoints() const;
  // By damage type; 0 outside the record's table.
  int32_t protection(size_t type) const;
  int32_t hitChance(size_t t) const { return t < TALENT_MAX ? hitChances[t] : 0; }
  std::array<int32_t, TALENT_MAX> hitChances{};

 private:
  World& owner;
  size_t instance = size_t(-1);
  Vantor::Vec3 pos;
  Vantor::Vec3 dir;
  float angle        = 0;
  Anim currentAnim   = Anim::NoAnim;
  Npc* currentTarget = nullptr;
  Npc* currentOther  = nullptr;

 public:
  // Speech, model, inventory and routine calls of the script: least forms that keep what they
  // were asked until the character layers own them.
  Vantor::Vec3 mapHeadBone() const { return centerPosition(); }
  void setAiOutputBarrier(uint64_t ms, bool overlay);
  uint64_t outputBarrierMs = 0;
  bool outputBarrierOverlay = false;
  size_t outputBarrierSets  = 0;
  void setVisual(std::string_view name) { visualName = name; }
  void setVisualBody(int32_t headTex, int32_t teethTex, int32_t bodyTex, int32_t bodyColor, std::string_view body,
                     std::string_view head);
  void setFatness(float f) { fatness = f; }
  void addOverlay(const Skeleton* sk, uint64_t time);
  void delOverlay(const Skeleton* sk);
  void setScale(float x, float y, float z) { scale = {x, y, z}; }
  void startFaceAnim(std::string_view anim, float intensity, uint64_t duration);
  void addRoutine(gtime start, gtime end, uint32_t callback, std::string_view point);
  size_t itemCount(size_t cls) const;
  // Adds to the stack of that class, or starts one; the stack.
  Item* addItem(size_t cls, size_t count);
  Item* getItem(size_t cls);
  bool useItem(size_t cls, uint8_t slotHint, bool force);
  void startEffect(Npc& to, const VisualFx& vfx);
  std::string_view portalName() const { return portal; }
  std::string_view formerPortalName() const { return formerPortal; }
  // Squared distance between the two characters' centres.
  float qDistTo(const Npc& o) const { return (o.centerPosition() - centerPosition()).quadLength(); }
  std::string visualName;
  struct VisualBody {
    int32_t headTex = 0, teethTex = 0, bodyTex = 0, bodyColor = 0;
    std::string body, head;
  } visualBody;
  float fatness = 0;
  Vantor::Vec3 scale{1, 1, 1};
  struct Overlay {
    const Skeleton* skeleton = nullptr;
    uint64_t time            = 0;
  };
  std::vector<Overlay> overlays;
  struct FaceAnim {
    std::string name;
    float intensity   = 0;
    uint64_t duration = 0;
  };
  std::vector<FaceAnim> faceAnims;
  struct Routine {
    gtime start = 0, end = 0;
    uint32_t callback = 0;
    std::string point;
  };
  std::vector<Routine> routines;
  // Carried stacks, one per class, in the order they were first added, with the equipment slots.
  Inventory inventory;
  std::vector<size_t> usedItems;
  struct EffectStart {
    Npc* target          = nullptr;
    const VisualFx* vfx = nullptr;
  };
  std::vector<EffectStart> effectStarts;
  std::string portal, formerPortal;

 public:
  // Senses, perception handlers and gear: what the world's searches and the script's questions
  // read. Plain state that tests set where the AI, animation and item code will own it.
  float rotationRad() const;
  // Squared distances from the root height: to a point, an item's middle, a mob, a way point
  // (0 for none).
  float qDistTo(const Vantor::Vec3& p) const;
  float qDistTo(const Item& it) const;
  float qDistTo(const Interactive& obj) const;
  float qDistTo(const WayPoint* p) const;
  bool canSeeNpc(const Npc& other, bool freeLos) const;
  bool canSeeItem(const Item& it, bool freeLos) const;
  // 0 beyond the senses range plus extRange; else the smell bit, and the sight bit when the
  // character sees the other's root.
  int32_t canSenseNpc(const Npc& other, bool freeLos, float extRange) const;
  bool canSeeSource() const;
  Npc* lookAtTarget() const { return lookAtNpc; }
  bool isUnconscious() const { return down && !dead; }
  bool isAttack() const { return attacking; }
  bool isEnemy(const Npc& other) const;
  // Any character for ALL and NPCS; the race bits by raceBits.
  bool isTargetableBySpell(int32_t targetType) const;
  // The script's senses_range, or sensesRange without a script record.
  float sensesRangeOf() const;
  // Advances the visual; safe for different characters at once.
  void updateAnimation(uint64_t dt, bool force);
  // Delivers one perception to the script's handler; false when out of range or unhandled.
  bool perceptionProcess(Npc& other, Npc* victim, float quadDist, int32_t perc);
  void setPerceptionTime(uint64_t ms) { perceptionTime = ms; }
  void setPerceptionEnable(int32_t perc, size_t fn);
  ScriptFn perceptionHandler(int32_t perc) const;
  Interactive* detectedMob() const;
  // The level of the spell being invested, from its cast level.
  int32_t activeSpellLevel() const;
  void setActiveSpellInfo(int32_t info) { spellInfo = info; }

  Item* activeWeapon() const { return inventory.activeWeapon(); }
  Item* currentArmor() const { return inventory.currentArmor(); }
  Item* currentMeleeWeapon() const { return inventory.currentMeleeWeapon(); }
  Item* currentRangedWeapon() const { return inventory.currentRangedWeapon(); }
  void delItem(size_t cls, uint32_t count) { inventory.delItem(cls, count); }
  void clearInventory() { inventory.clearUnkept(); }
  // The weapon of that class in hand as the melee weapon, one made when none is carried.
  void setToFightMode(size_t cls);
  void setToFistMode();

  int32_t lastHitSpell  = 0;
  int32_t spellInfo     = 0;
  int32_t castLevel     = 0;
  bool attacking        = false;
  int32_t raceBits      = TARGET_TYPE_HUMANS;
  Npc* lookAtNpc        = nullptr;
  uint64_t perceptionTime = 5000;
  std::array<ScriptFn, 33> perceptionFn{};
  // The mob the last movement step ran into, and where.
  Interactive* moveMob = nullptr;
  Vantor::Vec3 moveMobAt;
  uint64_t animTime   = 0;
  size_t animUpdates  = 0;
};

#pragma once

#include "game/attitude.h"
#include "game/scriptfn.h"
#include "graphics/bounds.h"
#include "graphics/mesh/pose.h"
#include "world/aiqueue.h"
#include "world/fplock.h"
#include "world/objects/movealgo.h"
#include "physics/dynamicworld.h"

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

// Movement: the perception kinds, placed here until the record's own enumerations land.
enum PercType : uint8_t {
  PERC_None               = 0,
  PERC_ASSESSPLAYER       = 1,
  PERC_ASSESSENEMY        = 2,
  PERC_ASSESSFIGHTER      = 3,
  PERC_ASSESSBODY         = 4,
  PERC_ASSESSITEM         = 5,
  PERC_ASSESSMURDER       = 6,
  PERC_ASSESSDEFEAT       = 7,
  PERC_ASSESSDAMAGE       = 8,
  PERC_ASSESSOTHERSDAMAGE = 9,
  PERC_ASSESSTHREAT       = 10,
  PERC_ASSESSREMOVEWEAPON = 11,
  PERC_OBSERVEINTRUDER    = 12,
  PERC_ASSESSFIGHTSOUND   = 13,
  PERC_ASSESSQUIETSOUND   = 14,
  PERC_ASSESSWARN         = 15,
  PERC_CATCHTHIEF         = 16,
  PERC_ASSESSTHEFT        = 17,
  PERC_ASSESSCALL         = 18,
  PERC_ASSESSTALK         = 19,
  PERC_ASSESSGIVENITEM    = 20,
  PERC_ASSESSFAKEGUILD    = 21,
  PERC_MOVEMOB            = 22,
  PERC_MOVENPC            = 23,
  PERC_DRAWWEAPON         = 24,
  PERC_OBSERVESUSPECT     = 25,
  PERC_NPCCOMMAND         = 26,
  PERC_ASSESSMAGIC        = 27,
  PERC_ASSESSSTOPMAGIC    = 28,
  PERC_ASSESSCASTER       = 29,
  PERC_ASSESSSURPRISE     = 30,
  PERC_ASSESSENTERROOM    = 31,
  PERC_ASSESSUSEMOB       = 32,
  PERC_Count              = 33,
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

  // Movement: the physics moves and jump choice, and the members of the record, the body layer,
  // the AI, perception, weapons and damage that locomotion calls, in their owners' names. The
  // record's and the others' are least forms until those land; tests force their answers through
  // the plain fields.
  bool tryMove(const Vantor::Vec3& dp);
  bool tryMove(const Vantor::Vec3& dp, DynamicWorld::CollisionTest& out);
  bool tryTranslate(const Vantor::Vec3& to);
  bool tryTranslate(const Vantor::Vec3& to, DynamicWorld::CollisionTest& out);
  bool testMove(const Vantor::Vec3& pos);
  MoveAlgo::JumpStatus tryJump();
  void startDive();

  enum GoToHint : uint8_t {
    GT_No     = 0,
    GT_Way    = 1,
    GT_NextFp = 2,
    GT_Enemy  = 3,
    GT_Item   = 4,
    GT_Point  = 5,
    GT_EnemyG = 6,
    GT_Flee   = 7,
  };
  struct GoTo {
    GoToHint flag       = GT_No;
    Npc* npc            = nullptr;
    const WayPoint* wp  = nullptr;
    Vantor::Vec3 pos;
    bool empty() const { return flag == GT_No; }
    void clear() {
      flag = GT_No;
      npc  = nullptr;
      wp   = nullptr;
    }
  };
  void clearGoTo() { go2.clear(); }
  void implFaiWait(uint64_t dt);
  void setDetectedMob(Interactive* mob) {
    moveMob         = mob;
    moveMobCacheKey = pos;
  }
  bool perceptionProcess(Npc& other, Npc* victim, float quadDist, int32_t perc);
  bool closeWeapon(bool noAnim);
  void takeFallDamage(const Vantor::Vec3& fallSpeed) { fallDamages.push_back(fallSpeed); }
  void dropTorch(bool burnout);
  bool startClimb(MoveAlgo::JumpStatus jump);
  float qDistTo(const Npc& other) const { return (centerPosition() - other.centerPosition()).quadLength(); }
  float rotationRad() const { return angle * 0.017453292f; }
  float rotationYRad() const { return angleY * 0.017453292f; }
  void setDirection(float degrees);
  void setDirectionY(float degrees);
  uint32_t bodyStateMasked() const { return uint32_t(bodySt) & (BS_MAX | BS_FLAG_MASK); }
  bool hasSwimAnimations() const { return swimAnims; }
  bool isJumpAnim() const { return jumpAnim; }
  bool isAttackAnim() const { return attackAnim; }
  Vantor::Vec3 animMoveSpeed(uint64_t dt) const { return rootMotion * float(dt); }
  bool setAnim(AnimationSolver::Anim a) { return setAnimAngGet(a) != nullptr; }
  const Animation::Sequence* setAnimAngGet(AnimationSolver::Anim a);
  void setAnimRotate(int rot) { animRotate = rot; }
  float rootHeightForJump() const { return rootHeight; }

  DynamicWorld::NpcItem physic;
  MoveAlgo mvAlgo{*this};
  GoTo go2;
  Interactive* moveMob = nullptr;
  Vantor::Vec3 moveMobCacheKey;
  uint64_t faiWaitTime = 0;
  bool torchLit        = false;
  bool swimAnims       = false;
  bool jumpAnim        = false;
  bool attackAnim      = false;
  int animRotate       = 0;
  // Root motion of the playing animation, in the model's frame, per millisecond.
  Vantor::Vec3 rootMotion;
  std::vector<Vantor::Vec3> fallDamages;
  std::vector<AnimationSolver::Anim> animRequests;
  // The sequence an animation request starts; none when unset.
  std::function<const Animation::Sequence*(AnimationSolver::Anim)> startSequence;

 private:
  // Takes the position a collision move reached, without moving the capsule again.
  void takeMovePosition(const Vantor::Vec3& p) {
    pos           = p;
    durtyTranform = true;
  }

  World& owner;
  size_t instance = size_t(-1);
  Vantor::Vec3 pos;
  Vantor::Vec3 dir;
  float angle        = 0;
  Anim currentAnim   = Anim::NoAnim;
  Npc* currentTarget = nullptr;
  Npc* currentOther  = nullptr;
};

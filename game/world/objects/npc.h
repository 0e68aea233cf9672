#pragma once

#include "game/attitude.h"
#include "game/damagecalculator.h"
#include "game/fightalgo.h"
#include "game/gametime.h"
#include "game/inventory.h"
#include "game/scriptfn.h"
#include "graphics/bounds.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/pose.h"
#include "physics/dynamicworld.h"
#include "world/aiqueue.h"
#include "world/fplock.h"
#include "world/objects/movealgo.h"
#include "world/objects/sound.h"
#include "world/searchtarget.h"
#include "world/waypath.h"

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
class DaedalusVm;
class INpc;
}  // namespace skarda

class AiOuputPipe;
class DbgPainter;
class AiState;
class Bullet;
class Interactive;
class Skeleton;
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

// Indices of the character's talent arrays. No talent has the value 6.
enum Talent : uint8_t {
  TALENT_UNKNOWN           = 0,
  TALENT_1H                = 1,
  TALENT_2H                = 2,
  TALENT_BOW               = 3,
  TALENT_CROSSBOW          = 4,
  TALENT_PICKLOCK          = 5,
  TALENT_MAGE              = 7,
  TALENT_SNEAK             = 8,
  TALENT_REGENERATE        = 9,
  TALENT_FIREMASTER        = 10,
  TALENT_ACROBAT           = 11,
  TALENT_PICKPOCKET        = 12,
  TALENT_SMITH             = 13,
  TALENT_RUNES             = 14,
  TALENT_ALCHEMY           = 15,
  TALENT_TAKEANIMALTROPHY  = 16,
  TALENT_FOREIGNLANGUAGE   = 17,
  TALENT_WISPDETECTOR      = 18,
  TALENT_C                 = 19,
  TALENT_D                 = 20,
  TALENT_E                 = 21,
  // The talent counts of the first and the second edition.
  TALENT_MAX_Q1 = 12,
  TALENT_MAX_Q2 = 22,
};

// Indices of the script's protection array, by damage kind.
enum Protection : uint8_t {
  PROT_BARRIER = 0,
  PROT_BLUNT   = 1,
  PROT_EDGE    = 2,
  PROT_FIRE    = 3,
  PROT_FLY     = 4,
  PROT_MAGIC   = 5,
  PROT_POINT   = 6,
  PROT_FALL    = 7,
  PROT_MAX     = 8,
};

// The perceptions a character may hold a script handler for.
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

// The senses of a script record, and what a sense test found: a bit set.
enum SensesBit : int32_t { SENSE_NONE = 0, SENSE_SEE = 1, SENSE_HEAR = 2, SENSE_SMELL = 4 };

// A character of a world, the hero included: the engine's half of a script character. The script
// instance holds the game-rule values; this record holds placement, body, AI and movement state.
// No virtual functions: the script and the save code see the record as it is laid out here.
class Npc {
 public:
  // Pending changes of the visual's object matrix.
  enum TransformBit : uint8_t {
    TR_Pos   = 1,
    TR_Rot   = 2,
    TR_Scale = 4,
  };

  // Casting phases; the invest, cast and emit phases count up within their ranges.
  enum CastState : uint8_t {
    CS_NoCast      = 0,
    CS_Finalize    = 1,
    CS_Invest_0    = 16,
    CS_Invest_1    = 17,
    CS_Invest_2    = 18,
    CS_Invest_3    = 19,
    CS_Invest_4    = 20,
    CS_Invest_5    = 21,
    CS_Invest_6    = 22,
    CS_Invest_Last = 31,
    CS_Cast_0      = 32,
    CS_Cast_1      = 33,
    CS_Cast_2      = 34,
    CS_Cast_3      = 35,
    CS_Cast_Last   = 47,
    CS_Emit_0      = 48,
    CS_Emit_Last   = 63,
  };

  enum BeginCastResult : uint8_t {
    BC_No     = 0,
    BC_NoMana = 1,
    BC_Cast   = 2,
    BC_Invest = 3,
  };

  enum HitSound : uint8_t {
    HS_NoSound = 0,
    HS_Dead    = 1,
  };

  // What the character walks towards.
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

  // The walk target. The walking itself comes with the character tick.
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
    void set(Npc* to, GoToHint hnt = GT_Way);
    void set(const WayPoint* to, GoToHint hnt = GT_Way);
    void set(const Item* to);
    void set(const Vantor::Vec3& to);
    void setFlee() { flag = GT_Flee; }
    // A character's position raised by its root height, else the point's, else pos.
    Vantor::Vec3 target() const;
    bool isClose(const Npc& self, float dist) const;
  };

  // One entry of the daily routine.
  struct Routine {
    gtime start = 0;
    gtime end   = 0;
    ScriptFn callback;
    const WayPoint* point = nullptr;
    // The point's name when the level had no such point as the entry was added.
    std::string fallbackName;

    std::string_view wayPointName() const;
  };

  // The running script AI state. It is set when funcIni is a function.
  struct AiState {
    ScriptFn funcIni;
    ScriptFn funcLoop;
    ScriptFn funcEnd;
    uint64_t sTime = 0;
    gtime eTime    = INT64_MAX;
    bool started   = false;
    uint64_t loopNextTime = 0;
    // The state's name, for display; the script's own text, never saved.
    std::string_view hint = "";
  };

  // The script handler of one perception.
  struct Perc {
    ScriptFn func;
  };

  // What a transformation into another creature took from the character, to give it back.
  struct TransformBack {
    explicit TransformBack(Npc& self);
    // The block of a save; the skeleton is looked up by its saved name.
    TransformBack(Npc& self, skarda::DaedalusVm& vm, Serialize& fin);

    void undo(Npc& self);
    void save(Serialize& fout) const;

    std::shared_ptr<skarda::INpc> hnpc;
    Inventory invent;
    int32_t talentsSk[TALENT_MAX_Q2] = {};
    int32_t talentsVl[TALENT_MAX_Q2] = {};
    std::string body, head;
    int32_t vHead = 0, vTeeth = 0, vColor = 0, bdColor = 0;
    const Skeleton* skeleton = nullptr;
  };

  // instance is the script instance's symbol index; all ones makes an empty record that load fills.
  Npc(World& owner, size_t instance, std::string_view waypoint,
      NpcProcessPolicy aiPolicy = NpcProcessPolicy::AiNormal);
  Npc(const Npc&)            = delete;
  Npc& operator=(const Npc&) = delete;
  ~Npc();

  World& world() const { return owner; }
  // The script instance's symbol index; before the instance has one, the index it was made with.
  size_t instanceSymbol() const;

  // Writes "/data", "/visual" and "/inventory" under "worlds/" + the world name + directory + id.
  void save(Serialize& fout, size_t id, std::string_view directory) const;
  void load(Serialize& fin, size_t id, std::string_view directory);
  // The AI block of the "/data" record: wait timers, policy, AI state, queues and routines.
  void saveAiState(Serialize& fout) const;
  void loadAiState(Serialize& fin);
  // After every object of the world has loaded: forgets a usable object that does not list us.
  void postValidate();

  void attachToPoint(const WayPoint* p);
  Vantor::Vec3 position() const { return {x, y, z}; }
  const Vantor::Vec3& direction() const { return dir; }
  // The heading in degrees.
  float rotation() const { return angle; }
  void setRotation(float degrees) { angle = degrees; }
  // Starts using a usable object, or with null leaves the one in use; false when refused. Leaving
  // one object for another only detaches: the new one is not attached in the same call.
  bool setInteraction(Interactive* object, bool quick = false);
  // Movement states.
  bool isInAir() const { return mvAlgo.isInAir(); }
  bool isFalling() const { return mvAlgo.isFalling(); }
  bool isSlide() const { return mvAlgo.isSlide(); }
  bool isJump() const { return mvAlgo.isJump(); }
  bool isJumpUp() const { return mvAlgo.isJumpUp(); }
  // Set when the hit points run out, as the ZS_Dead state starts; a save keeps it.
  bool isDead() const { return dead; }
  bool isDown() const { return down || dead; }
  // The script's flag: hit points never drop.
  bool isImmortal() const;
  bool isDive() const { return mvAlgo.isDive(); }
  bool isSwim() const { return mvAlgo.isSwim(); }
  // In the air or falling, with the long fall animation playing: the fall camera and the landing
  // that throws the character down follow it.
  bool isFallingDeep() const;
  // Milliseconds spent under water in this dive; 0 when not diving.
  uint64_t diveTime() const { return mvAlgo.diveTime(); }
  // The vertical look angle in degrees.
  float rotationY() const { return angleY; }
  void setRotationY(float degrees) { angleY = degrees; }
  WeaponState weaponState() const { return weaponSt; }
  // The value of a script attribute; 0 without a script instance or above ATR_REGENERATEMANA.
  int32_t attribute(Attribute a) const;
  const Bounds& bounds() const { return visualBounds; }
  // The first script name, and where names are shown: without a model's display offset, where
  // the character stands.
  std::string_view displayName() const;
  // Whether the character sees the point: within its sense range plus extRange, inside its view
  // field unless freeLos, and nothing of the level's physics in the way.
  bool canRayHitPoint(const Vantor::Vec3& pt, bool freeLos = false, float extRange = 0) const;
  // The per-frame update: dive damage, the AI queues, casting, regeneration, attacks, walking
  // and the movement.
  void tick(uint64_t dt);
  // The C_NPC id of the script instance; 0 without one. The world keeps characters ordered by it.
  int32_t scriptId() const;
  // The point of the current routine entry; without routines the spawn point by name.
  const WayPoint* currentTaPoint() const;
  // Puts the character at its routine point; false when it has no place in the level.
  bool resetPositionToTA();
  NpcProcessPolicy processPolicy() const { return aiPolicy; }
  // Leaves the AI state, running its end function unless noFinalize.
  void clearState(bool noFinalize);
  // Leaves the state and enters the current routine entry's.
  void resumeAiRoutine();
  // Forgets every queued action, wait, look-at, fight plan and walk; a spoken line goes on.
  void clearAiQueue();
  void setPerceptionDisable(int32_t perc);
  // The character's own perception pass, and when the next one is due; true when it delivered any.
  bool perceptionProcess(Npc& player);
  uint64_t percNextTime() const { return perceptionNextTime; }
  // The movement speed multiplier.
  void multSpeed(float s) { mvAlgo.mulSpeed = s; }
  float speedMultiplier() const { return mvAlgo.mulSpeed; }
  // A sound of the character's animations or body, played at once at its root height. The
  // parallel animation pass calls it from the workers: the world sound guards its own lists.
  void emitSoundEffect(std::string_view name, float range, bool freeSlot);
  // The same for a sound that depends on the ground under the character, at its feet.
  void emitSoundGround(std::string_view name, float range, bool freeSlot);
  // Stops the named animation; an empty name stops every one, and the model then stands.
  void stopAnim(std::string_view name);
  void clearSpeed() { speed = {}; }
  Npc* target() const { return currentTarget; }
  void setTarget(Npc* t) { currentTarget = t; }
  void setVictim(Npc* v) { currentVictim = v; }

  // The character under the player's control.
  bool isPlayer() const { return aiPolicy == NpcProcessPolicy::Player; }
  // Whom the running state is about. Setting a stranger while talking is logged: a perception
  // fired into a conversation.
  void setOther(Npc* ot);
  Npc* other() const { return currentOther; }
  // Whether the character's current AI state is that function.
  bool isInState(ScriptFn fn) const { return aiState.funcIni.isValid() && aiState.funcIni == fn; }
  // The script's way into the queues: overlay voice messages beside everything else.
  void aiPush(AiQueue::AiAction&& a);
  // An item left the world: actions of both queues keep their place without it.
  void onWldItemRemoved(const Item& itm) {
    aiQueue.onWldItemRemoved(itm);
    aiQueueOverlay.onWldItemRemoved(itm);
  }
  // The order id of the next dialogue line this character may speak.
  int aiOutputOrderId() const { return aiQueue.aiOutputOrderId(); }
  // The AI state that ran before the current one was fn.
  bool wasInState(ScriptFn fn) const { return aiPrevState.isValid() && aiPrevState == fn; }
  // The state function of the current routine entry is fn and the character runs it.
  bool isInRoutine(ScriptFn fn) const { return fn.isValid() && currentRoutine().callback == fn && isInState(fn); }
  // Milliseconds since the current AI state began, on the world's clock.
  uint64_t stateTime() const;
  void setStateTime(int64_t ms);
  // Replaces the daily routine by the routine function of that symbol index.
  void excRoutine(size_t callback);
  // A named animation of the model, towards the current target; null when it did not start.
  const Animation::Sequence* playAnimByName(std::string_view name, BodyState bs);
  // Adds value to a script attribute, clamped; a hit-point change decides up, unconscious or dead.
  void changeAttribute(Attribute a, int32_t value, bool allowUnconscious);

  // The accessors over the script instance and the talents. Out-of-range indices read 0 and
  // write nothing.
  int32_t protection(Protection p) const;
  void changeProtection(Protection p, int32_t v);
  // Fists, one-handed, two-handed, bow, crossbow: the five chances the script keeps.
  int32_t hitChance(Talent t) const;
  int32_t talentSkill(Talent t) const { return t < TALENT_MAX_Q2 ? talentsSk[t] : 0; }
  int32_t talentValue(Talent t) const { return t < TALENT_MAX_Q2 ? talentsVl[t] : 0; }
  void setTalentSkill(Talent t, int32_t lvl);
  void setTalentValue(Talent t, int32_t v) {
    if (t < TALENT_MAX_Q2) talentsVl[t] = v;
  }
  int32_t mageCycle() const { return talentsSk[TALENT_MAGE]; }
  int32_t magicCyrcle() const { return talentsSk[TALENT_RUNES]; }
  bool canSneak() const { return talentsSk[TALENT_SNEAK] != 0; }
  // The script guild, 65 when above 65 as unsigned: a negative guild reads 65 as well.
  int32_t guild() const;
  int32_t trueGuild() const { return trGuild != 0 ? trGuild : scriptGuild(); }
  void setTrueGuild(int32_t g) { trGuild = g; }
  bool isHuman() const;
  bool isMonster() const;
  bool isFriend() const;
  int32_t level() const;
  int32_t experience() const;
  int32_t experienceNext() const;
  int32_t learningPoints() const;
  void setAttitude(Attitude att) { permAttitude = att; }
  void setTempAttitude(Attitude att) { tmpAttitude = att; }
  Attitude attitude() const { return permAttitude; }
  Attitude tempAttitude() const { return tmpAttitude; }
  // Refuses to talk until the world's clock passes now + ms.
  void setRefuseTalk(uint64_t ms);
  bool isRefuseTalk() const;

  // Undoes a transformation: the character gets its own script record, items, names and body
  // back and keeps what it learnt in the creature's body. Nothing happens when not transformed.
  void transformBack();

  // The record, in the order of its fields.
  World& owner;
  std::shared_ptr<skarda::INpc> hnpc;
  float x = 0, y = 0, z = 0;
  float angle  = 0;
  float sz[3]  = {1.f, 1.f, 1.f};
  std::string body, head;
  int32_t vHead = 0, vTeeth = 0, vColor = 0, bdColor = 0;
  float bdFatness = 0;
  MdlVisual visual;
  // TransformBit set; the visual's matrix is rebuilt when any is pending.
  uint8_t durtyTranform = 0;
  Vantor::Vec3 lastGroundNormal;
  DynamicWorld::NpcItem physic;
  WalkBit wlkMode = WM_Run;
  int32_t trGuild = 0;
  int32_t talentsSk[TALENT_MAX_Q2] = {};
  int32_t talentsVl[TALENT_MAX_Q2] = {};
  uint64_t refuseTalkMilis = 0;
  Attitude permAttitude = ATT_NULL;
  Attitude tmpAttitude  = ATT_NULL;
  uint64_t perceptionTime     = 0;
  uint64_t perceptionNextTime = 0;
  Perc perception[PERC_Count];
  Inventory invent;
  bool invTorch = false;
  Npc* lastHit = nullptr;
  char lastHitType = 'A';
  int32_t lastHitSpell = 0;
  CastState castLevel = CS_NoCast;
  int32_t manaInvested = 0;
  int32_t aiExpectedInvest = 1;
  uint64_t currentSpellCast = uint64_t(-1);
  uint64_t castNextTime = 0;
  int32_t spellInfo = 0;
  std::unique_ptr<TransformBack> transformSpl;
  uint64_t aniWaitTime = 0, waitTime = 0, faiWaitTime = 0, outWaitTime = 0;
  uint64_t aiOutputBarrier = 0;
  NpcProcessPolicy aiPolicy = NpcProcessPolicy::AiNormal;
  AiState aiState;
  ScriptFn aiPrevState;
  AiQueue aiQueue;
  AiQueue aiQueueOverlay;
  std::vector<Routine> routines;
  Interactive* currentInteract = nullptr;
  Npc* currentOther = nullptr;
  Npc* currentVictim = nullptr;
  const WayPoint* currentLookAt = nullptr;
  Npc* currentLookAtNpc = nullptr;
  Npc* currentTarget = nullptr;
  Npc* nearestEnemy = nullptr;
  AiOuputPipe* outputPipe = nullptr;
  Vantor::Vec3 moveMobCacheKey;
  Interactive* moveMob = nullptr;
  GoTo go2;
  const WayPoint* currentFp = nullptr;
  FpLock currentFpLock;
  WayPath wayPath;
  MoveAlgo mvAlgo{*this};
  FightAlgo fghAlgo;
  uint64_t lastEventTime = 0;
  float angleY = 0;
  float runAng = 0;
  Sound sfxWeapon;

  // Body, movement and fight state, kept by the character's body, movement and AI code.
  Vantor::Vec3 speed;
  // Where the visual stands: follows the position at updateTransform.
  Vantor::Vec3 transformPos;
  WeaponState weaponSt = WeaponState::NoWeapon;
  bool dead            = false;
  bool down            = false;
  // The senses range of a character without a script record.
  float sensesRange = 2000;
  // The routine point the character was placed at, and the perception kinds switched off.
  std::string spawnPoint;
  uint64_t perceptionsOff  = 0;
  Bounds visualBounds;

  // Puts the weapon away: at once with noAnim, else the sheathe animation starts; false when it
  // cannot.
  bool closeWeapon(bool noAnim);

  // Body, visuals and animation hooks.
  // Position and heading: setters only mark the transform; updateAnimation applies it.
  bool setPosition(float x, float y, float z);
  bool setPosition(const Vantor::Vec3& pos);
  void setViewPosition(const Vantor::Vec3& pos);
  void setDirection(const Vantor::Vec3& dir);
  void setDirection(float degrees);
  // Applied only while diving or at a ladder.
  bool setDirectionY(float degrees);
  void setRunAngle(float a);
  static float angleDir(float dx, float dz);
  float rotationRad() const;
  float rotationYRad() const;
  WalkBit walkMode() const { return wlkMode; }
  void setWalkMode(WalkBit m) { wlkMode = m; }
  void setProcessPolicy(NpcProcessPolicy p);
  bool hasAutoroll() const;
  bool isAlignedToGround() const;
  Vantor::Vec3 groundNormal() const;
  Vantor::Matrix4x4 mkPositionMatrix() const;
  // Runs on a worker of the world's animation pass: touches only this character, its visual and
  // its weapon sound.
  void updateAnimation(uint64_t dt, bool force = false);
  void updateTransform();
  Vantor::Matrix4x4 transform() const;
  const Vantor::Vec3* bBox() const;
  const Vantor::Vec3* bBoxCol() const;
  // The position raised by the pose's root height; distances between characters use it.
  Vantor::Vec3 centerPosition() const;
  Vantor::Vec3 collosionCenter() const;
  Vantor::Vec3 displayPosition() const;
  float qDistTo(const Vantor::Vec3& p) const;
  float qDistTo(const WayPoint* p) const;
  float qDistTo(const Npc& other) const;
  Vantor::Vec3 fightDistanceTo(const Npc& target) const;
  Vantor::Vec3 cameraBone(bool firstPerson) const;
  Vantor::Matrix4x4 cameraMatrix(bool firstPerson) const;
  Vantor::Vec3 mapBone(std::string_view name) const;
  Vantor::Vec3 mapWeaponBone() const;
  Vantor::Vec3 mapHeadBone() const;
  void setVisual(const Skeleton* sk);
  void setVisual(std::string_view name);
  void setVisualBody(int32_t headTex, int32_t teethTex, int32_t bodyTex, int32_t bodyColor, std::string_view body,
                     std::string_view head);
  void updateArmor();
  void setFatness(float f);
  void setScale(float x, float y, float z);
  // The old capsule goes back to the caller.
  DynamicWorld::NpcItem setPhysic(DynamicWorld::NpcItem&& item);
  bool hasOverlay(std::string_view name) const;
  bool hasOverlay(const Skeleton* sk) const;
  // A non-zero time makes the overlay expire that many ms from now.
  void addOverlay(std::string_view name, uint64_t time);
  void addOverlay(const Skeleton* sk, uint64_t time);
  void delOverlay(std::string_view name);
  void delOverlay(const Skeleton* sk);
  void invalidateTalentOverlays();
  void invalidateTalentOverlays(Talent t);
  void setSword(MeshObjects::Mesh&& m);
  void setRangedWeapon(MeshObjects::Mesh&& m);
  void setShield(MeshObjects::Mesh&& m);
  void setMagicWeapon(Effect&& e);
  void setSlotItem(MeshObjects::Mesh&& m, std::string_view slot);
  void setStateItem(MeshObjects::Mesh&& m, std::string_view slot);
  void setAmmoItem(MeshObjects::Mesh&& m, std::string_view slot);
  void clearSlotItem(std::string_view slot);
  void updateWeaponSkeleton();
  bool isUsingTorch() const;
  bool toggleTorch();
  void setTorch(bool use);
  void dropTorch(bool burnout);

  // Animation requests with the weapon and walk mode that fit, and the body state they give.
  BodyState bodyState() const;
  BodyState bodyStateMasked() const;
  bool hasState(BodyState bs) const;
  bool hasStateFlag(BodyState flag) const;
  // The walk mode the animations take: diving, swimming and wading before the chosen pace.
  WalkBit animWalkMode() const;
  // Wading in shallow water, as the movement found it.
  bool isInWater() const { return mvAlgo.isInWater(); }
  const Animation::Sequence* setAnimAngGet(AnimationSolver::Anim a, uint8_t comb);
  const Animation::Sequence* setAnimAngGet(AnimationSolver::Anim a);
  uint8_t calcAniComb() const;
  bool hasAnim(AnimationSolver::Anim a) const;
  bool hasAnim(std::string_view name) const;
  bool hasSwimAnimations() const;
  bool stopItemStateAnim();
  void stopDlgAnim();
  void setAnimRotate(int r);
  Vantor::Vec3 animMoveSpeed(uint64_t dt) const;
  void stopWalkAnimation();
  bool setAnimItem(std::string_view scheme, int state);
  bool prepareTurn();
  bool isFinishingMove() const;
  bool isRotationAllowed() const;
  bool isStanding() const;
  bool isJumpAnim() const;
  bool isFlyAnim() const;
  // Head look-at; each reports false, so the tick calls them again on the next one.
  bool implLookAt(float dx, float dy, float dz, uint64_t dt);
  bool implLookAtNpc(uint64_t dt);
  bool implLookAtWp(uint64_t dt);
  bool implPointAt(const Vantor::Vec3& point);

  // Movement: the physics moves, the jump choice, and what locomotion asks of the body, the AI,
  // perception, weapons and damage.
  bool tryMove(const Vantor::Vec3& dp);
  bool tryMove(const Vantor::Vec3& dp, DynamicWorld::CollisionTest& out);
  bool tryTranslate(const Vantor::Vec3& to);
  bool tryTranslate(const Vantor::Vec3& to, DynamicWorld::CollisionTest& out);
  bool testMove(const Vantor::Vec3& pos);
  MoveAlgo::JumpStatus tryJump();
  void startDive();
  void clearGoTo() { go2.clear(); }
  void implFaiWait(uint64_t dt);
  void setDetectedMob(Interactive* mob) {
    moveMob         = mob;
    moveMobCacheKey = position();
    moveMobAt       = moveMobCacheKey;
  }
  void takeFallDamage(const Vantor::Vec3& fallSpeed);
  bool startClimb(MoveAlgo::JumpStatus jump);
  bool isAttackAnim() const { return visual.pose().isAttackAnim(); }
  bool setAnim(AnimationSolver::Anim a) { return setAnimAngGet(a) != nullptr; }

 private:
  // Takes the position a collision move reached; the capsule is there already.
  void takeMovePosition(const Vantor::Vec3& p) {
    x = p.x;
    y = p.y;
    z = p.z;
    durtyTranform |= TR_Pos;
  }

  int32_t scriptGuild() const;
  // The function when the game script has such a symbol, else none: a save must not make the
  // character call into arbitrary code.
  ScriptFn validScriptFn(ScriptFn fn) const;
  // Points the instance's script symbol at the live record.
  void bindScriptSymbol();

  size_t instance = size_t(-1);
  Vantor::Vec3 dir;

 public:
  // Holds the speech for a line of that length, and the AI queue as well unless it is an overlay.
  void setAiOutputBarrier(uint64_t ms, bool overlay);
  void startFaceAnim(std::string_view anim, float intensity, uint64_t duration);
  void addRoutine(gtime start, gtime end, ScriptFn callback, std::string_view point);
  size_t itemCount(size_t cls) const;
  // Adds to the stack of that class, or starts one; the stack.
  Item* addItem(size_t cls, size_t count);
  Item* getItem(size_t cls);
  bool useItem(size_t cls, uint8_t slotHint, bool force);
  bool unequipItem(size_t cls);
  void startEffect(Npc& to, const VisualFx& vfx);
  // Ends the first effect of that definition on the character's model.
  void stopEffect(const VisualFx& vfx);
  std::string_view portalName() const { return portal; }
  std::string_view formerPortalName() const { return formerPortal; }
  std::string portal, formerPortal;

  // Senses, perception handlers and gear: what the world's searches and the script's questions
  // read.
  float qDistTo(const Item& it) const;
  float qDistTo(const Interactive& obj) const;
  bool canSeeNpc(const Npc& other, bool freeLos) const;
  bool canSeeItem(const Item& it, bool freeLos) const;
  // SENSE_NONE beyond the senses range plus extRange; else the smell bit, and the sight bit when the
  // character sees the other's root.
  SensesBit canSenseNpc(const Npc& other, bool freeLos, float extRange) const;
  bool canSeeSource() const;
  Npc* lookAtTarget() const { return currentLookAtNpc; }
  bool isUnconscious() const { return down && !dead; }
  // In the script's attack state, ZS_Attack or ZS_MM_Attack.
  bool isAttack() const;
  bool isEnemy(const Npc& other) const;
  // Any character for ALL and NPCS; humans, orcs and the undead by their guilds.
  bool isTargetableBySpell(int32_t targetType) const;
  // The script's senses_range, or sensesRange without a script record.
  float sensesRangeOf() const;
  // The record was filled by the script's instance, not only made empty.
  bool hasScriptRecord() const;
  // Delivers one perception to the script's handler; false when out of range or unhandled.
  bool perceptionProcess(Npc& other, Npc* victim, float quadDist, int32_t perc);
  void setPerceptionTime(uint64_t ms) { perceptionTime = ms; }
  void setPerceptionEnable(int32_t perc, size_t fn);
  ScriptFn perceptionHandler(int32_t perc) const;
  bool hasPerc(int32_t perc) const { return perceptionHandler(perc).isValid(); }
  Interactive* detectedMob() const;
  // The level of the spell being invested, from its cast level.
  int32_t activeSpellLevel() const;
  void setActiveSpellInfo(int32_t info) { spellInfo = info; }

  Item* activeWeapon() const { return invent.activeWeapon(); }
  Item* currentArmor() const { return invent.currentArmor(); }
  Item* currentMeleeWeapon() const { return invent.currentMeleeWeapon(); }
  Item* currentRangedWeapon() const { return invent.currentRangedWeapon(); }
  void delItem(size_t cls, uint32_t count) { invent.delItem(cls, count, *this); }
  void clearInventory() { invent.clearUnkept(); }
  // The weapon of that class equipped and in hand as the melee weapon, one made when none is
  // carried; no draw animation, the model shows it in hand at once.
  void setToFightMode(size_t cls);
  void setToFistMode();

  // Where the last movement step ran into moveMob.
  Vantor::Vec3 moveMobAt;

  // Item transactions, usable-object entry and the timed item events of animations.
  Item* addItem(std::unique_ptr<Item>&& it);
  // From a container's inventory, no giver to unequip at.
  void addItem(size_t cls, Interactive& chest, size_t count);
  // From another character's inventory, that character as giver.
  void addItem(size_t cls, Npc& from, size_t count);
  void moveItem(size_t cls, Interactive& to, size_t count);
  void sellItem(size_t cls, Npc& to, size_t count);
  void buyItem(size_t cls, Npc& from, size_t count);
  void dropItem(size_t cls, size_t count);
  // The inventory stack the world item went into, or null when refused.
  Item* takeItem(Item& item);
  Item* currentShield() const { return invent.currentShield(); }
  // Called by the object when the character has left it.
  void quitInteraction();
  void processDefInvTorch();
  // The item, torch and ammunition events of one frame, in time order.
  void tickTimedEvt(Animation::EvCount& ev);
  // Fighting: the members the tick and the AI actions call.
  void tickAnimationTags();
  bool tickCast(uint64_t dt);
  void tickRegen(uint64_t dt);
  bool implAttack(uint64_t dt);
  bool implTurnToFai(uint64_t dt);
  bool drawWeaponMelee();
  bool drawWeaponBow();
  bool drawSpell(int32_t spell);
  bool canSwitchWeapon() const;
  bool canFinish(Npc& oth);
  bool finishingMove();

  // Character AI: wait timers, the action consumer, walking and turning, AI states and daily
  // routines, and the output gate.
  void implAiWait(uint64_t dt);
  void implAniWait(uint64_t dt);
  bool haveOutput() const;
  bool isAiQueueEmpty() const;
  bool isAiBusy() const;
  void nextAiAction(AiQueue& queue, uint64_t dt);
  void implAiTick(uint64_t dt);
  bool performOutput(const AiQueue::AiAction& act);
  bool implGoTo(uint64_t dt);
  bool implGoTo(uint64_t dt, float destDist);
  void stopWalking();
  bool rotateTo(float dx, float dz, float step, AnimationSolver::TurnType anim, uint64_t dt);
  bool turnTo(float dx, float dz, bool noAnim, uint64_t dt);
  bool implTurnTo(float dx, float dz, AnimationSolver::TurnType anim, uint64_t dt);
  bool implTurnTo(const WayPoint* wp, AnimationSolver::TurnType anim, uint64_t dt);
  bool implTurnTo(const Npc& oth, AnimationSolver::TurnType anim, uint64_t dt);
  bool implTurnTo(const Npc& oth, uint64_t dt);
  bool implWhirlTo(const Npc& oth, uint64_t dt);
  bool implTurnAway(const Npc& oth, uint64_t dt);
  bool implAiFlee(uint64_t dt);
  bool setGoToLadder();
  // The guild's TURN_SPEED, degrees per second.
  float turnSpeed() const;
  bool startState(ScriptFn id, std::string_view wp, gtime endTime, bool noFinalize);
  bool startState(ScriptFn id, std::string_view wp);
  void tickRoutine();
  const Routine& currentRoutine(bool assertWp = false) const;
  gtime endTime(const Routine& r) const;
  bool isPlayerEnabledState(const ::AiState& st) const;
  // In the pre-hit phase of an attack the pose plays.
  bool isPrehit() const;
  // Active perception: the closest hostile character and the closest body sensed in plain view.
  Npc* updateNearestEnemy();
  Npc* updateNearestBody();
  void clearNearestEnemy() { nearestEnemy = nullptr; }
  // A voice sound: the pattern's one "%d" takes the script voice; nothing for voice 0.
  void emitSoundSVM(std::string_view pattern);
  uint64_t perceptionTimeClampt() const { return perceptionTime == 0 ? 1 : perceptionTime; }

  // Weapons, attacks and spell casting.
  bool drawWeaponFist();
  // Magic slots count from 3, as the inventory's numbered slots do.
  bool drawMage(uint8_t slot);
  bool doAttack(AnimationSolver::Anim anim, BodyState bs);
  bool swingSword();
  bool swingSwordL();
  bool swingSwordR();
  bool blockSword();
  bool fistShoot();
  bool blockFist();
  bool aimBow();
  bool shootBow(Interactive* focOverride = nullptr);
  bool hasAmmunition() const;
  // Turns towards the current target; other only decides whether to.
  bool implTurnToFai(Npc& other, uint64_t dt);
  BeginCastResult beginCastSpell();
  void endCastSpell(bool playerControl = false);
  void commitSpell();
  bool isTalk() const;
  bool isLie() const { return bodyStateMasked() == BS_LIE; }

  // Damage, health and death: melee blows, projectiles, spells, falls, drowning and regeneration.
  // The entries' results carry nothing their callers use.
  bool takeDamage(Npc& attacker, const Bullet* bullet);
  bool takeDamage(Npc& attacker, const Bullet* bullet, const VisualFx* vfx, int32_t spellId);
  bool takeDamage(Npc& attacker, const Bullet* bullet, int32_t mask, int32_t spellId, bool isSpell);
  // The hit frame of this character's own attack.
  void commitDamage();
  // True when the character is up after its hit points changed.
  bool checkHealth(bool onChange, bool allowUnconscious);
  const Animation::Sequence* onNoHealth(bool death, HitSound hitSound);
  void takeDrownDamage();
  void tickRegen(Attribute value, Attribute maximum, Attribute perSecond, uint64_t dt);
  // The fight-mode event of an animation.
  void implSetFightMode(const Animation::EvCount& ev);

  // The AI actions over the inventory, world items and usable objects; true to retry.
  bool implAiItemAction(const AiQueue::AiAction& act);
  bool implAiUseMob(const AiQueue::AiAction& act);
  // The ray and view test: within senses_range (plus extRange) of the root, within the view
  // unless angOverride >= 180 (0 < angOverride < 180 sets the cone to 180 - angOverride, else
  // 80 degrees), and a free ray. The one-point form looks from the eye.
  bool canRayHitPoint(const Vantor::Vec3& from, const Vantor::Vec3& to, float angOverride, float extRange) const;
  bool canRayHitPoint(const Vantor::Vec3& to, float angOverride, float extRange) const;
  // The senses a point rouses: smell within range, hearing as well when it is noisy, sight.
  SensesBit canSenseNpc(const Vantor::Vec3& pos, bool freeLos, bool isNoisy, float extRange) const;
  // The player speaks to the character: a talk perception at distance 0, the player its other.
  void startDialog(Npc& player);
  // Debug drawing: the capsule, feet and root points with their axes, the model's collision box;
  // the line of sight to another character, green when it sees its body or head, else red.
  void drawVobBox(DbgPainter& p) const;
  void drawVobRay(DbgPainter& p, const Npc& oth) const;

 public:
  // Running effects: a prepared effect goes to the character's model visual, without a slot.
  void runEffect(Effect&& e);
};

/*
 * Builds a character around its script record and answers the basic questions the game asks about
 * it. The constructor creates the record, lets the game script fill it, then derives starting
 * values from it and places the character. Most of the later functions read that record and fall
 * back to 0 or an empty result when it is absent. Talent skills, the talk refusal and the disabled
 * perceptions are kept in the character itself.
 */
#include "npc.h"

#include "gameedition.h"
#include "game/gamescript.h"
#include "game/serialize.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/sound.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <cstdint>
#include <utility>

Npc::Npc(World& owner, size_t instance, std::string_view waypoint, NpcProcessPolicy aiPolicy)
    : owner(owner), aiPolicy(aiPolicy), spawnPoint(waypoint), instance(instance) {
  GameScript* script = owner.script();
  // Every character speaks through the binding's global pipe until a conversation hands it another.
  outputPipe         = script != nullptr ? script->openAiOuput() : nullptr;

  hnpc           = std::make_shared<skarda::INpc>();
  hnpc->user_ptr = this;
  // The mask keeps the id non-negative: an all-ones instance becomes 0x7FFFFFFF instead of -1.
  hnpc->id       = int32_t(instance & 0x7FFFFFFF);
  hnpc->wp       = std::string(waypoint);

  // A number naming no instance (a function, a class) must not run as an initialiser.
  if (instance != size_t(-1) && script != nullptr && script->isInstanceSymbol(instance)) {
    // Must come before the steps below, which read the damage kind and guild it fills in.
    script->initializeInstanceNpc(hnpc, instance);
    if (!isPlayer()) invent.autoEquipWeapons(*this);
    // A character without a damage kind hits with edges.
    if (hnpc->damage_type == 0) hnpc->damage_type = 2;
    perceptionTime = 5000;
    trGuild        = hnpc->guild;
  }
  // An unknown point leaves the character at the origin; spawnPoint still keeps the name.
  if (const WayPoint* p = owner.findPoint(waypoint, false)) setPosition(p->position());
}

Npc::~Npc() {
  // Lets go of the usable object while this character's members are still alive.
  if (currentInteract != nullptr) setInteraction(nullptr, true);
}

size_t Npc::instanceSymbol() const {
  // The record's index is 32 bits wide, so its "unset" mark is the 32-bit all-ones value, not
  // size_t(-1).
  if (hnpc != nullptr && hnpc->symbol_index() != uint32_t(-1)) return hnpc->symbol_index();
  return instance;
}

void Npc::emitSoundEffect(std::string_view name, float range, bool freeSlot) {
  Sound snd(owner, Sound::T_Regular, name, centerPosition(), range, freeSlot);
  snd.play();
}

void Npc::emitSoundGround(std::string_view name, float range, bool freeSlot) {
  // The ground's material group picks the variant; a group past the names (none) reads as the first.
  static constexpr std::string_view groups[] = {"UNDEF", "METAL", "STONE", "WOOD", "EARTH", "WATER", "SNOW"};
  const size_t g = size_t(mvAlgo.groundMaterial());
  std::string full(name);
  full += '_';
  // Group 3 turns the name "STEP" into "STEP_WOOD".
  full += groups[g < std::size(groups) ? g : 0];
  Sound snd(owner, Sound::T_Regular, full, position(), range, freeSlot);
  snd.play();
}

void Npc::stopAnim(std::string_view name) { visual.stopAnim(*this, name); }

int32_t Npc::scriptGuild() const {
  return hnpc ? hnpc->guild : 0;
}

int32_t Npc::guild() const {
  // As unsigned, -1 is 4294967295, so the minimum gives 65.
  return std::min(uint32_t(scriptGuild()), uint32_t(65));
}

int32_t Npc::level() const {
  return hnpc ? hnpc->level : 0;
}

int32_t Npc::experience() const {
  return hnpc ? hnpc->exp : 0;
}

int32_t Npc::experienceNext() const {
  return hnpc ? hnpc->exp_next : 0;
}

int32_t Npc::learningPoints() const {
  return hnpc ? hnpc->lp : 0;
}

int32_t Npc::protection(Protection p) const {
  return hnpc && p < PROT_MAX ? hnpc->protection[p] : 0;
}

void Npc::changeProtection(Protection p, int32_t v) {
  if (hnpc && p < PROT_MAX) hnpc->protection[p] = v;
}

int32_t Npc::hitChance(Talent t) const {
  return hnpc && t < skarda::INpc::hitchance_count ? hnpc->hitchance[t] : 0;
}

void Npc::setTalentSkill(Talent t, int32_t lvl) {
  if (t >= TALENT_MAX_Q2) return;
  // The new level is stored before the overlays are invalidated.
  talentsSk[t] = lvl;
  invalidateTalentOverlays(t);
}

int32_t Npc::attribute(Attribute a) const {
  if (hnpc == nullptr || a >= ATR_MAX) return 0;
  return hnpc->attribute[a];
}

std::string_view Npc::displayName() const {
  return hnpc ? std::string_view(hnpc->name[0]) : std::string_view();
}

bool Npc::canRayHitPoint(const Vantor::Vec3& pt, bool freeLos, float extRange) const {
  // 180 switches the view cone off; -1 selects the default one.
  return canRayHitPoint(pt, freeLos ? 180.f : -1.f, extRange);
}

int32_t Npc::scriptId() const {
  return hnpc != nullptr ? hnpc->id : 0;
}

void Npc::setPerceptionDisable(int32_t perc) {
  // Kinds run past 31, so the shifted 1 must be 64 bits wide; the range check keeps the shift
  // defined.
  if (perc >= 0 && perc < 64) perceptionsOff |= uint64_t(1) << perc;
}

void Npc::setRefuseTalk(uint64_t ms) {
  // A later call replaces the deadline, even with an earlier one. At tick 10000, 2000 ms refuses
  // up to and including tick 12000.
  refuseTalkMilis = owner.tickCount() + ms;
}

bool Npc::isRefuseTalk() const {
  return refuseTalkMilis >= owner.tickCount();
}

void Npc::setOther(Npc* ot) {
  const GameScript* script = owner.script();
  // Only logs; the new character is stored regardless.
  if (script != nullptr && script->isTalk(*this) && ot != nullptr && !ot->isPlayer())
    Vantor::Log::e("unxepected perc acton");
  currentOther = ot;
}

bool Npc::isHuman() const {
  // A missing record reads as guild 0 and counts as human, a negative guild does not.
  return uint32_t(scriptGuild()) <= 15;
}

bool Npc::isMonster() const {
  const int32_t lastMonster = secondEdition() ? 58 : 37;
  // Accepts 17 to 57 in the second edition, else 17 to 36. Guild 16 is neither human nor monster,
  // and a negative guild passes the first test but fails the second as 65.
  return uint32_t(scriptGuild()) > 16 && guild() < lastMonster;
}

bool Npc::isFriend() const {
  const int32_t friendType = secondEdition() ? 2 : 3;
  return hnpc != nullptr && int32_t(hnpc->type) == friendType;
}

std::string_view Npc::Routine::wayPointName() const {
  return point != nullptr ? std::string_view(point->name) : std::string_view(fallbackName);
}

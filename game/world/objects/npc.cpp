#include "npc.h"

#include "game/serialize.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

#include <algorithm>
#include <cstdint>
#include <utility>

Npc::Npc(World& owner, size_t instance, std::string_view waypoint, NpcProcessPolicy aiPolicy)
    : owner(owner), aiPolicy(aiPolicy), spawnPoint(waypoint), instance(instance) {
  if (const WayPoint* p = owner.findPoint(waypoint, false)) setPosition(p->position());
}

Npc::~Npc() = default;

size_t Npc::instanceSymbol() const {
  if (hnpc != nullptr && hnpc->symbol_index() != uint32_t(-1)) return hnpc->symbol_index();
  return instance;
}

void Npc::save(Serialize& fout, size_t id, std::string_view directory) const {
  fout.setEntry("worlds/", fout.worldName(), directory, id, "/data");
  const uint32_t sym = instance <= uint32_t(-1) ? uint32_t(instance) : uint32_t(-1);
  fout.write(sym, uint8_t(aiPolicy), position(), dir, inAir, wlkMode, bodySt);
  fout.write(currentFpLock, currentTarget, currentInteract);
}

void Npc::load(Serialize& fin, size_t id, std::string_view directory) {
  fin.setEntry("worlds/", fin.worldName(), directory, id, "/data");
  uint32_t sym   = 0;
  uint8_t policy = 0;
  Vantor::Vec3 pos;
  fin.read(sym, policy, pos, dir, inAir, wlkMode, bodySt);
  x = pos.x;
  y = pos.y;
  z = pos.z;
  fin.read(currentFpLock, currentTarget, currentInteract);
  instance      = sym == uint32_t(-1) ? size_t(-1) : size_t(sym);
  aiPolicy      = NpcProcessPolicy(policy);
  currentFp     = currentFpLock.point();
  durtyTranform = TR_Pos | TR_Rot | TR_Scale;
}

void Npc::attachToPoint(const WayPoint* p) {
  currentFp     = p;
  currentFpLock = FpLock(p);
}

void Npc::setPosition(const Vantor::Vec3& p) {
  x = p.x;
  y = p.y;
  z = p.z;
  durtyTranform |= TR_Pos;
}

bool Npc::setInteraction(Interactive* object, bool /*quick*/) {
  currentInteract = object;
  return true;
}

void Npc::setDirection(const Vantor::Vec3& d) {
  dir = d;
  durtyTranform |= TR_Rot;
}

void Npc::emitSoundEffect(std::string_view name, float range, bool freeSlot) {
  soundRequests.push_back({std::string(name), range, freeSlot, false});
}

void Npc::emitSoundGround(std::string_view name, float range, bool freeSlot) {
  soundRequests.push_back({std::string(name), range, freeSlot, true});
}

void Npc::stopAnim(std::string_view) {
  currentAnim = Anim::NoAnim;
}

bool Npc::setAnim(Anim a) {
  currentAnim = a;
  return true;
}

void Npc::updateTransform() {
  transformPos  = position();
  durtyTranform = 0;
}

int32_t Npc::scriptGuild() const {
  return hnpc ? hnpc->guild : 0;
}

int32_t Npc::guild() const {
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
  if (t < TALENT_MAX_Q2) talentsSk[t] = lvl;
}

Vantor::Vec3 Npc::cameraBone(bool /*firstPerson*/) const {
  return position();
}

int32_t Npc::attribute(Attribute a) const {
  if (hnpc == nullptr || a >= ATR_MAX) return 0;
  return hnpc->attribute[a];
}

Vantor::Matrix4x4 Npc::transform() const {
  Vantor::Matrix4x4 m;
  m.identity();
  // Until the model visual places itself, its matrix only moves it to where it stands.
  m.translate(transformPos.x, transformPos.y, transformPos.z);
  return m;
}

std::string_view Npc::displayName() const {
  return hnpc ? std::string_view(hnpc->name[0]) : std::string_view();
}

bool Npc::canRayHitPoint(const Vantor::Vec3& pt, bool /*freeLos*/, float extRange) const {
  const float range = sensesRange + extRange;
  if ((pt - position()).quadLength() > range * range) return false;
  return !losBlocked || !losBlocked(pt);
}

void Npc::tick(uint64_t dt) {
  tickTime += dt;
  ++ticks;
}

int32_t Npc::scriptId() const {
  return hnpc != nullptr ? hnpc->id : 0;
}

const WayPoint* Npc::currentTaPoint() const {
  return owner.findPoint(spawnPoint, false);
}

bool Npc::resetPositionToTA() {
  if (isPlayer()) return true;
  if (isDead()) return false;
  const WayPoint* p = currentTaPoint();
  if (p == nullptr) return false;
  if (p->useCount > 0)
    if (const WayPoint* next = owner.findNextPoint(*p)) p = next;
  setPosition(p->position());
  setDirection(p->direction());
  attachToPoint(p);
  return true;
}

void Npc::clearState(bool /*noFinalize*/) {
  aiState.funcIni = ScriptFn();
  ++stateClears;
}

void Npc::setPerceptionDisable(int32_t perc) {
  if (perc >= 0 && perc < 64) perceptionsOff |= uint64_t(1) << perc;
}

void Npc::perceptionProcess(Npc& /*player*/) {
  ++perceptionPasses;
  perceptionNextTime = owner.tickCount() + 5000;
}

void Npc::aiPush(AiQueue::AiAction&& a) {
  if (a.act == AiQueue::AI_OutputSvmOverlay)
    aiQueueOverlay.pushBack(std::move(a));
  else
    aiQueue.pushBack(std::move(a));
}

uint64_t Npc::stateTime() const {
  const int64_t t = int64_t(owner.tickCount()) - aiStateStart;
  return t > 0 ? uint64_t(t) : 0;
}

void Npc::setStateTime(int64_t ms) {
  aiStateStart = int64_t(owner.tickCount()) - ms;
}

void Npc::changeAttribute(Attribute a, int32_t val, bool allowUnconscious) {
  lastAllowUnconscious = allowUnconscious;
  if (hnpc == nullptr || a >= ATR_MAX) return;
  int32_t& v       = hnpc->attribute[a];
  const int64_t nv = int64_t(v) + val;
  if (a == ATR_HITPOINTS)
    v = int32_t(std::clamp<int64_t>(nv, 0, std::max(0, hnpc->attribute[ATR_HITPOINTSMAX])));
  else
    v = int32_t(std::clamp<int64_t>(nv, INT32_MIN, INT32_MAX));
}

void Npc::setRefuseTalk(uint64_t ms) {
  refuseTalkMilis = owner.tickCount() + ms;
}

bool Npc::isRefuseTalk() const {
  return refuseTalkMilis >= owner.tickCount();
}

void Npc::setOther(Npc* ot) {
  currentOther = ot;
}

bool Npc::isHuman() const {
  return uint32_t(scriptGuild()) <= 15;
}

bool Npc::isMonster() const {
  return uint32_t(scriptGuild()) > 16 && guild() < 58;
}

bool Npc::isFriend() const {
  return hnpc != nullptr && int32_t(hnpc->type) == 2;
}

void Npc::transformBack() {}

void Npc::saveAiState(Serialize&) const {}

void Npc::loadAiState(Serialize&) {}

void Npc::postValidate() {}

std::string_view Npc::Routine::wayPointName() const {
  return point != nullptr ? std::string_view(point->name) : std::string_view(fallbackName);
}

Npc::TransformBack::TransformBack(Npc&) {}

Npc::TransformBack::TransformBack(Npc&, skarda::DaedalusVm&, Serialize&) {}

void Npc::TransformBack::undo(Npc&) {}

void Npc::TransformBack::save(Serialize&) const {}

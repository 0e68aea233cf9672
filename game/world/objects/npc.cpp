#include "npc.h"

#include "game/serialize.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

#include <algorithm>
#include <cstdint>
#include <utility>

Npc::Npc(World& owner, size_t instance, std::string_view waypoint, NpcProcessPolicy aiPolicy)
    : aiPolicy(aiPolicy), spawnPoint(waypoint), owner(owner), instance(instance) {
  if (const WayPoint* p = owner.findPoint(waypoint, false)) setPosition(p->position());
}

void Npc::save(Serialize& fout, size_t id, std::string_view directory) const {
  fout.setEntry("worlds/", fout.worldName(), directory, id, "/data");
  const uint32_t sym = instance <= uint32_t(-1) ? uint32_t(instance) : uint32_t(-1);
  fout.write(sym, uint8_t(aiPolicy), pos, dir, inAir, wlkMode, bodySt);
  fout.write(currentFpLock, currentTarget, currentInteract);
}

void Npc::load(Serialize& fin, size_t id, std::string_view directory) {
  fin.setEntry("worlds/", fin.worldName(), directory, id, "/data");
  uint32_t sym   = 0;
  uint8_t policy = 0;
  fin.read(sym, policy, pos, dir, inAir, wlkMode, bodySt);
  fin.read(currentFpLock, currentTarget, currentInteract);
  instance      = sym == uint32_t(-1) ? size_t(-1) : size_t(sym);
  aiPolicy      = NpcProcessPolicy(policy);
  currentFp     = currentFpLock.point();
  durtyTranform = true;
}

void Npc::attachToPoint(const WayPoint* p) {
  currentFp     = p;
  currentFpLock = FpLock(p);
}

void Npc::setPosition(const Vantor::Vec3& p) {
  pos           = p;
  durtyTranform = true;
}

bool Npc::setInteraction(Interactive* object, bool /*quick*/) {
  currentInteract = object;
  return true;
}

void Npc::setDirection(const Vantor::Vec3& d) {
  dir           = d;
  durtyTranform = true;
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
  transformPos  = pos;
  durtyTranform = false;
}

int32_t Npc::guild() const {
  return hnpc ? hnpc->guild : 0;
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

int32_t Npc::protection(size_t type) const {
  return hnpc && type < skarda::DamageType::count ? hnpc->protection[type] : 0;
}

Vantor::Vec3 Npc::cameraBone(bool /*firstPerson*/) const {
  return pos;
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
  if ((pt - pos).quadLength() > range * range) return false;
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
  aiState = ScriptFn();
  ++stateClears;
}

void Npc::setPerceptionDisable(int32_t perc) {
  if (perc >= 0 && perc < 64) perceptionsOff |= uint64_t(1) << perc;
}

void Npc::perceptionProcess(Npc& /*player*/) {
  ++perceptionPasses;
  percNext = owner.tickCount() + 5000;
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
  const uint64_t until = owner.tickCount() + ms;
  refuseTalkUntil      = until > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(until);
}

bool Npc::isRefuseTalk() const {
  return refuseTalkUntil >= int64_t(owner.tickCount());
}

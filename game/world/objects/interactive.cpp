/*
 * Runs an object that characters can use, such as a door, chest or ladder, as a row of states from
 * -1, standing, up to stateNum. The constructor reads the level record, takes the attach positions
 * from the model and enters the object in the world. attach puts a character on a position; after
 * that tick, or onKeyInput for key presses, calls implTick, which starts the animations through
 * setAnim and moves state by a step. waitAnim holds back the next step until the character's
 * animation has run. detach or the Quit phase frees the position again.
 */
#include "interactive.h"

#include "game/gamescript.h"
#include "game/serialize.h"
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "morrak.h"
#include "world/objects/npc.h"
#include "world/objects/sound.h"
#include "world/triggers/triggerevent.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/vobs/mob.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {
using Kind = skarda::VirtualObjectType;

bool startsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(0, p.size()) == p;
}

bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// "S" and the number, or "STAND" for a negative state, for the character's names.
void npcStateName(char (&buf)[12], int32_t st) {
  if (st < 0)
    std::snprintf(buf, sizeof(buf), "STAND");
  else
    std::snprintf(buf, sizeof(buf), "S%d", int(st));
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}
}  // namespace

// The side is read from the end of the node name: ZS_POS0_FRONT gives FRONT. It becomes part of
// the characters' animation names.
std::string_view Interactive::Pos::posTag() const {
  if (endsWith(name, "_FRONT")) return "FRONT";
  if (endsWith(name, "_BACK")) return "BACK";
  return "";
}

// Other ZS_ nodes are kept in attPos too, but findNearest and findFreePos pass over them.
bool Interactive::Pos::isAttachPoint() const {
  return startsWith(name, "ZS_POS");
}

// Such a position has no fixed side: nodeTranform turns it round the object towards the character.
bool Interactive::Pos::isDistPos() const {
  return endsWith(name, "_DIST");
}

Interactive::Interactive() = default;

// The visual has to be set before setVisual can read its skeleton, and the object enters the
// world's list last, when its fields are filled.
Interactive::Interactive(World& owner, const skarda::VMovableObject& rec, Vob::Flags flags)
    : world(&owner), vobType(int32_t(rec.type)) {
  vobName = rec.vob_name;
  focName = rec.name;
  bbox    = {Vantor::Vec3{rec.bbox.min.x, rec.bbox.min.y, rec.bbox.min.z},
             Vantor::Vec3{rec.bbox.max.x, rec.bbox.max.y, rec.bbox.max.z}};
  owner_(rec.owner);
  focOver    = rec.focus_override;
  showVisual = rec.show_visual;
  vobObjectID = rec.id;
  {
    // The record keeps the rotation by columns while the matrix takes its values row by row, so
    // r(0), r(3) and r(6) form the first row and the position fills the last column.
    auto r        = [&](int i) { return rec.rotation.columns[size_t(i / 3)][size_t(i % 3)]; };
    const auto& p = rec.position;
    objMatrix     = Vantor::Matrix4x4(r(0), r(3), r(6), p.x, r(1), r(4), r(7), p.y, r(2), r(5), r(8), p.z, 0, 0, 0, 1);
  }

  // The name is shown at the top of the bounding box: with the top at y 250 and the object at y
  // 100 the offset is 150.
  displayOffset = {0, bbox[1].y - position().y, 0};
  if (rec.type != Kind::oCMOB) {
    if (auto* inter = dynamic_cast<const skarda::VInteractiveObject*>(&rec)) {
      stateNum      = inter->state_count;
      triggerTarget = inter->target;
      useWithItem   = inter->item;
      conditionFunc = inter->condition_function;
      onStateFunc   = inter->on_state_change_function;
      rewind        = inter->rewind;
    }
  }
  // A door that is not locked counts as cracked, so needToLockpick never asks for a pick.
  if (auto* door = dynamic_cast<const skarda::VDoor*>(&rec)) {
    locked        = door->locked;
    keyInstance   = door->key;
    pickLockStr   = door->pick_string;
    isLockCracked = !locked;
  }
  // Only the Startup flag fills the chest from its record; without it, lock and goods keep their
  // defaults until load sets them.
  if (auto* chest = dynamic_cast<const skarda::VContainer*>(&rec); chest != nullptr && (flags & Vob::Startup) != 0) {
    locked        = chest->locked;
    keyInstance   = chest->key;
    pickLockStr   = chest->pick_string;
    isLockCracked = !locked;
    for (const Content& c : parseContents(chest->contents)) invent.addItem(c.name, c.count, owner);
  }
  visual.setVisual(rec, owner, true);
  mdlVisual = rec.visual != nullptr ? rec.visual->name : std::string();
  // The attach positions and the scheme come from the model the object shows. A model named by
  // its ASC file shows from its MDL file, which holds the nodes; the ASC name itself would load
  // the mesh alone.
  const ProtoMesh* shown = visual.protoMesh();
  setVisual(shown != nullptr ? shown->skeleton.get() : nullptr);
  // A ladder's state is the rung its user has reached, so the state count comes from the number in
  // the model name.
  if (rec.type == Kind::oCMobLadder) {
    stepsCount = ladderSteps(mdlVisual);
    stateNum   = stepsCount;
    Vantor::Vec3 d = displayOffset + position();
    objMatrix.project(d);
    displayOffset = d - position();
  }
  owner.addInteractive(this);
}

Interactive::~Interactive() {
  if (world != nullptr) world->removeInteractive(this);
  // A character must not keep using an object that is gone.
  for (auto& p : attPos)
    if (p.user != nullptr && p.user->currentInteract == this) p.user->currentInteract = nullptr;
  if (plainUser != nullptr && plainUser->currentInteract == this) plainUser->currentInteract = nullptr;
}

void Interactive::owner_(std::string_view name) {
  owner.resize(name.size());
  // The cast is needed because toupper is undefined for negative char values.
  for (size_t i = 0; i < name.size(); ++i) owner[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
}

// Reads the last run of digits in the name: LADDER_10.ASC gives 10, a name without digits 0.
int32_t Interactive::ladderSteps(std::string_view name) {
  size_t end = name.size();
  while (end > 0 && (name[end - 1] < '0' || name[end - 1] > '9')) --end;
  size_t beg = end;
  while (beg > 0 && name[beg - 1] >= '0' && name[beg - 1] <= '9') --beg;
  if (beg == end) return 0;
  int32_t v = 0;
  auto r = std::from_chars(name.data() + beg, name.data() + end, v);
  // A run of digits too long for the count reads as no rungs at all.
  if (r.ec != std::errc()) return 0;
  return v;
}

// Splits a chest's contents at commas and semicolons. "A:5, B; C:0" gives five of A and one of B:
// a missing count means one, while counts below one, counts that are no number and pieces without
// a name are dropped.
std::vector<Interactive::Content> Interactive::parseContents(std::string_view contents) {
  std::vector<Content> ret;
  while (!contents.empty()) {
    const size_t cut = contents.find_first_of(",;");
    std::string_view piece = trimmed(contents.substr(0, cut));
    // The last piece needs its own case, since npos + 1 wraps to 0 and would start the text over.
    contents = cut == std::string_view::npos ? std::string_view() : contents.substr(cut + 1);
    if (piece.empty()) continue;
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      ret.push_back({std::string(piece), 1});
      continue;
    }
    const std::string_view name = trimmed(piece.substr(0, colon));
    const std::string_view num  = trimmed(piece.substr(colon + 1));
    if (name.empty()) continue;
    int64_t v = 0;
    auto r    = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
      // A number too large for 64 bits becomes the largest count, 4294967295; one too far below
      // zero becomes 0 and is dropped below.
      v = num.starts_with('-') ? 0 : int64_t(std::numeric_limits<uint32_t>::max());
    } else if (r.ec != std::errc() || r.ptr != num.data() + num.size()) {
      // Trailing text counts as an error as well: for 5x the parser stops at the x, short of the
      // end.
      continue;
    }
    if (v < 1) continue;
    ret.push_back({std::string(name), uint32_t(std::min<int64_t>(v, std::numeric_limits<uint32_t>::max()))});
  }
  return ret;
}

// Rebuilds the attach positions from the skeleton's ZS_ nodes. The new list grows beside the old
// one, in which the users are looked up by name, and pointers into attPos are invalid afterwards.
// A null skeleton leaves the old positions and scheme in place.
void Interactive::setVisual(const Skeleton* sk) {
  skel        = sk;
  animChanged = true;
  if (sk == nullptr) return;
  schemeOfModel = ProtoMesh::schemeOf(sk->name());
  std::vector<Pos> next;
  for (size_t i = 0; i < sk->nodes.size(); ++i) {
    const auto& n = sk->nodes[i];
    if (!startsWith(n.name, "ZS_")) continue;
    Pos p;
    p.name   = n.name;
    p.nodeId = i;
    p.pos    = i < sk->tr.size() ? sk->tr[i] : n.tr;
    // Users and phases of positions that stay.
    for (auto& old : attPos)
      if (old.name == p.name) {
        p.user       = old.user;
        p.started    = old.started;
        p.attachMode = old.attachMode;
      }
    next.push_back(std::move(p));
  }
  attPos = std::move(next);
  // Active leaves waitAnim alone, so a change of model delays no tick.
  setAnim(nullptr, Active);
}

// Only the translation is written, so the object keeps its rotation. moveEvent then passes the
// matrix to the visual and to the hook through which FirePlace moves its fire.
void Interactive::setPosition(const Vantor::Vec3& p) {
  objMatrix.set(3, 0, p.x);
  objMatrix.set(3, 1, p.y);
  objMatrix.set(3, 2, p.z);
  moveEvent();
}

void Interactive::moveEvent() {
  visual.setObjMatrix(objMatrix);
  if (movedHook != nullptr) movedHook(*this);
}

// Without a model or a node of that name the object's own matrix is returned, so a caller still
// gets a usable place.
Vantor::Matrix4x4 Interactive::mapBone(std::string_view node) const {
  if (skel != nullptr) {
    const size_t id = skel->findNode(node, size_t(-1));
    if (id != size_t(-1) && id < skel->tr.size()) return objMatrix * skel->tr[id];
  }
  return objMatrix;
}

std::string_view Interactive::schemeName() const {
  if (skel != nullptr) return schemeOfModel;
  if (world != nullptr) Vantor::Log::e("unable to recognize mobsi{", focName, ", ", mdlVisual, "}");
  return "";
}

bool Interactive::checkMobName(std::string_view name) const {
  return schemeName() == name;
}

BodyState Interactive::stateMask() const {
  GameScript* gs = world != nullptr ? world->script() : nullptr;
  // Without a script to name the scheme's state, the user is simply at an object.
  if (gs == nullptr) return BS_MOBINTERACT;
  return gs->schemeToBodystate(schemeName());
}

std::string_view Interactive::posSchemeName() const {
  for (auto& p : attPos)
    if (p.user != nullptr) return p.posTag();
  return "";
}

bool Interactive::isContainer() const {
  return vobType == int32_t(Kind::oCMobContainer);
}

bool Interactive::isDoor() const {
  return vobType == int32_t(Kind::oCMobDoor);
}

bool Interactive::isLadder() const {
  return vobType == int32_t(Kind::oCMobLadder);
}

Vantor::Vec3 Interactive::displayPosition() const {
  return position() + displayOffset;
}

// Looks the focus name up as a script string, then again with a prefix: CHEST is tried as CHEST
// and as MOBNAME_CHEST. Without a script the raw name is shown; if the script knows neither,
// nothing is.
std::string_view Interactive::displayName() const {
  if (focName.empty()) return "";
  GameScript* gs = world != nullptr ? world->script() : nullptr;
  if (gs == nullptr) return focName;
  auto textOf = [](const skarda::DaedalusSymbol* s) -> const std::string* {
    if (s == nullptr || s->type() != skarda::DaedalusDataType::STRING || s->count() == 0) return nullptr;
    return &s->get_string(0);
  };
  if (const std::string* t = textOf(gs->findSymbol(focName))) return *t;
  char buf[64];
  // The limit of 48 characters plus the prefix of 8 stays within the buffer.
  std::snprintf(buf, sizeof(buf), "MOBNAME_%.*s", int(std::min<size_t>(focName.size(), 48)), focName.data());
  if (const std::string* t = textOf(gs->findSymbol(buf))) return *t;
  return "";
}

// The longest edge of the box: 100 by 250 by 40 gives 250.
float Interactive::extendedSearchRadius() const {
  const Vantor::Vec3 d = bbox[1] - bbox[0];
  return std::max({d.x, d.y, d.z});
}

void Interactive::setSlotItem(MeshObjects::Mesh&& m, std::string_view slot) {
  visual.setSlotItem(std::move(m), slot);
}

void Interactive::emitSoundEffect(std::string_view name, float range, bool freeSlot) {
  // An object outside a world has nobody to hear it.
  if (world == nullptr) return;
  Sound snd(*world, Sound::T_Regular, name, position(), range, freeSlot);
  snd.play();
}

// Jumps to the state without an animation, and runs onStateChanged even if the state stays the
// same.
void Interactive::setState(int32_t st) {
  state = st;
  onStateChanged();
}

void Interactive::updateAnimation(uint64_t dt, bool force) {
  if (world != nullptr && visual.updateAnimation(nullptr, this, *world, dt, force)) animChanged = true;
}

bool Interactive::isAttached(const Npc& npc) const {
  if (plainUser == &npc) return true;
  return std::any_of(attPos.begin(), attPos.end(), [&npc](const Pos& p) { return p.user == &npc; });
}

// One user blocks the whole object even if other positions are free, as in attach. Without
// positions, an object in a world also needs a model.
bool Interactive::isAvailable() const {
  if (attPos.empty()) return plainUser == nullptr && (world == nullptr || skel != nullptr) && available;
  for (auto& p : attPos)
    if (p.user != nullptr) return false;
  return findFreePos() != nullptr;
}

// With a user, the object rests only once he has started and implTick has set loopState; a user on
// his way out, with attachMode cleared, never counts as resting.
bool Interactive::isStaticState() const {
  for (auto& p : attPos)
    if (p.user != nullptr) return p.attachMode && p.started == Started && loopState;
  if (attPos.empty()) return staticState;
  return loopState;
}

// Equal flags mean the user is moving down the states; implTick derives its direction in the same
// way.
bool Interactive::isDetachState(const Npc& npc) const {
  for (auto& p : attPos)
    if (p.user == &npc) return reverseState == p.attachMode;
  return !reverseState;
}

// Whether the character can go from this state straight to standing, judged by an animation name:
// scheme BENCH, tag FRONT and state 1 ask for T_BENCH_FRONT_S1_2_STAND. A negative state is
// standing already.
bool Interactive::canQuitAtState(const Npc& npc, int32_t st) const {
  if (st < 0) return true;
  const std::string_view sc = schemeName();
  std::string_view tag;
  for (auto& p : attPos)
    if (p.user != nullptr) {
      tag = p.posTag();
      break;
    }
  char buf[64];
  if (!tag.empty())
    std::snprintf(buf, sizeof(buf), "T_%.*s_%.*s_S%d_2_STAND", int(std::min<size_t>(sc.size(), 24)), sc.data(),
                  int(tag.size()), tag.data(), int(st));
  else
    std::snprintf(buf, sizeof(buf), "T_%.*s_S%d_2_STAND", int(std::min<size_t>(sc.size(), 32)), sc.data(), int(st));
  if (npc.hasAnim(std::string_view(buf))) return true;
  return st == stateNum && reverseState;
}

// An object in a world needs canQuitAtState to hold for some state from 1 to stateNum; being able
// to leave at 0 is not enough.
bool Interactive::isTrueDoor(const Npc& npc) const {
  if (attPos.empty() && world == nullptr) return trueDoor;
  if (!isDoor() || stateNum < 1) return false;
  for (int32_t i = 1; i <= stateNum; ++i)
    if (canQuitAtState(npc, i)) return true;
  return false;
}

// A matching key in the inventory settles the question before the pick string is looked at.
bool Interactive::needToLockpick(const Npc& npc) const {
  GameScript* gs = world != nullptr ? world->script() : nullptr;
  if (gs != nullptr && !keyInstance.empty()) {
    const size_t key = gs->findSymbolIndex(keyInstance);
    if (key != size_t(-1) && npc.itemCount(key) > 0) return false;
  }
  return !pickLockStr.empty() && !isLockCracked;
}

bool Interactive::canSeeNpc(const Npc& npc, bool freeLos) const {
  if (attPos.empty()) return true;
  for (auto& p : attPos)
    if (npc.canRayHitPoint(nodePosition(&npc, p), freeLos, 0)) return true;
  return false;
}

// Gives the place where the character would stand. From a _DIST node only the distance and height
// are taken: a node 30 off in x and 40 in z gives d 50, and the place lies 50 from the object on
// the character's side.
Vantor::Matrix4x4 Interactive::nodeTranform(const Npc* npc, const Pos& p) const {
  if (skel == nullptr || p.nodeId == size_t(-1) || p.nodeId >= skel->tr.size()) return objMatrix;
  const Vantor::Matrix4x4 bone = objMatrix * skel->tr[p.nodeId];
  if (npc != nullptr && p.isDistPos()) {
    const Vantor::Vec3 b = {bone.at(3, 0), bone.at(3, 1), bone.at(3, 2)};
    const Vantor::Vec3 m = position();
    const float d        = std::hypot(b.x - m.x, b.z - m.z);
    const float dy       = b.y - m.y;
    const Vantor::Vec3 c = npc->position();
    const float a        = float(std::atan2(c.z - m.z, c.x - m.x) * 180.0 / std::numbers::pi);
    Vantor::Matrix4x4 r  = Vantor::Matrix4x4::mkIdentity();
    r.rotateOY(-a);
    r.translate(d, dy, 0);
    r.rotateOY(-90);
    // The object's position is added last, so that the turns above act about the object and not
    // about the world's origin.
    r.set(3, 0, r.at(3, 0) + m.x);
    r.set(3, 1, r.at(3, 1) + m.y);
    r.set(3, 2, r.at(3, 2) + m.z);
    return r;
  }
  return bone;
}

Vantor::Vec3 Interactive::nodePosition(const Npc* npc, const Pos& p) const {
  const Vantor::Matrix4x4 m = nodeTranform(npc, p);
  return {m.at(3, 0), m.at(3, 1), m.at(3, 2)};
}

// The distance stays squared, which is enough for comparing.
float Interactive::qDistTo(const Npc& npc, const Pos& p) const {
  return (nodePosition(&npc, p) - npc.position()).quadLength();
}

const Interactive::Pos* Interactive::findNearest(const Npc& npc) const {
  const Pos* best = nullptr;
  float dist      = 0;
  for (auto& p : attPos) {
    if (p.user != nullptr || !p.isAttachPoint()) continue;
    const float d = qDistTo(npc, p);
    // The strict test keeps the earlier position when two are equally far.
    if (best == nullptr || d < dist) {
      best = &p;
      dist = d;
    }
  }
  return best;
}

Interactive::Pos* Interactive::findNearest(const Npc& npc) {
  return const_cast<Pos*>(static_cast<const Interactive*>(this)->findNearest(npc));
}

const Interactive::Pos* Interactive::findFreePos() const {
  for (auto& p : attPos)
    if (p.user == nullptr && p.isAttachPoint()) return &p;
  return nullptr;
}

Interactive::Pos* Interactive::findFreePos() {
  return const_cast<Pos*>(static_cast<const Interactive*>(this)->findFreePos());
}

Vantor::Vec3 Interactive::nearestPoint(const Npc& npc) const {
  if (const Pos* p = findNearest(npc)) return nodePosition(&npc, *p);
  return position() + displayOffset;
}

// Holds only the player to locks, conditions and items. A lock decides alone: with a known key or
// a pick string, conditionFunc and useWithItem are not read.
bool Interactive::checkUseConditions(Npc& npc) {
  if (!npc.isPlayer()) return true;
  GameScript* gs = world != nullptr ? world->script() : nullptr;
  if (gs == nullptr) return true;
  // In game 1 a lockpick is enough; otherwise the talent is required too.
  const bool q1      = Morrak::inst() != nullptr && Morrak::inst()->version().game == 1;
  const bool canPick = (q1 || npc.talentSkill(TALENT_PICKLOCK) != 0) && npc.itemCount(gs->lockPickId()) > 0;

  const size_t key = keyInstance.empty() ? size_t(-1) : gs->findSymbolIndex(keyInstance);
  if (key != size_t(-1)) {
    if (isLockCracked || npc.itemCount(key) > 0) {
      // The key opens the lock for good: save stores the flag, and the next use passes without the
      // key.
      isLockCracked = true;
      return true;
    }
    if (pickLockStr.empty()) {
      gs->printMobMissingKey(npc);
      return false;
    }
    if (!canPick && !isLockCracked) gs->printMobMissingKeyOrLockpick(npc);
    return canPick || isLockCracked;
  }
  if (!pickLockStr.empty()) {
    if (!canPick && !isLockCracked) gs->printMobMissingLockpick(npc);
    return canPick || isLockCracked;
  }
  if (!conditionFunc.empty() && gs->invokeCond(npc, conditionFunc) == 0) return false;
  if (!useWithItem.empty()) {
    const size_t it = gs->findSymbolIndex(useWithItem);
    if (it != size_t(-1) && npc.itemCount(it) == 0) {
      gs->printMobMissingItem(npc);
      return false;
    }
  }
  return true;
}

// A user on any position blocks a second one. A character who is already attached gets true and
// nothing changes.
bool Interactive::attach(Npc& npc) {
  if (isAttached(npc)) return true;
  GameScript* gs = world != nullptr ? world->script() : nullptr;
  if (attPos.empty() && world == nullptr) {
    // An object made without a record: one user at a time, no state machine.
    if (plainUser != nullptr) return false;
    plainUser = &npc;
    return true;
  }
  for (auto& p : attPos)
    if (p.user != nullptr) {
      if (npc.isPlayer() && gs != nullptr) gs->printMobAnotherIsUsing(npc);
      return false;
    }
  Pos* p = findNearest(npc);
  if (p == nullptr) {
    if (npc.isPlayer() && gs != nullptr && !attPos.empty()) gs->printMobAnotherIsUsing(npc);
    return false;
  }
  return attach(npc, *p);
}

// All refusals come before the state and the position are written, so a false result leaves both
// as they were.
bool Interactive::attach(Npc& npc, Pos& to) {
  GameScript* gs             = world != nullptr ? world->script() : nullptr;
  const Vantor::Matrix4x4 tr = nodeTranform(&npc, to);
  const Vantor::Vec3 at      = {tr.at(3, 0), tr.at(3, 1), tr.at(3, 2)};
  // 27225 is 165 squared: the player's centre may be at most 165 away, while other characters
  // attach from any distance.
  if (npc.isPlayer() && (npc.centerPosition() - at).quadLength() > 27225.f) {
    if (gs != nullptr) gs->printMobTooFar(npc);
    return false;
  }
  if (!checkUseConditions(npc)) return false;
  if (!useWithItem.empty() && gs != nullptr) {
    const size_t it = gs->findSymbolIndex(useWithItem);
    if (it != size_t(-1)) npc.invent.setCurrentItem(it);
  }

  const Vantor::Vec3 was = npc.position();
  // The character is moved first and tested at the new place; a collision there puts him back.
  npc.setPosition(at);
  if (gs != nullptr) gs->fixNpcPosition(npc, 0, 0);
  if (npc.physic.hasCollision()) {
    npc.setPosition(was);
    return false;
  }
  // project also applies the translation, so the facing is the difference of two projected points:
  // the node's origin and the point one unit along its z axis.
  Vantor::Vec3 o{0, 0, 0}, f{0, 0, 1};
  tr.project(o);
  tr.project(f);
  npc.setDirection(f - o);

  if (isLadder()) {
    // The first position is the upper end: with 10 rungs state becomes 10, and the branch below
    // then sends the user down.
    if (&to == &attPos.front()) state = stepsCount;
    loopState = false;
  }
  // An object at state 0 or below is worked upwards from -1, one that is already on is worked
  // back: a switch left at 1 returns towards 0 on its next use.
  if (state < 1) {
    state        = -1;
    reverseState = false;
  } else {
    reverseState = true;
  }
  to.user       = &npc;
  to.started    = NotStarted;
  to.attachMode = true;
  return true;
}

// With quick the character is let go from any state, without the quit check or the stand
// animation. Otherwise a false result means he is still attached, and the call may have to be
// repeated.
bool Interactive::detach(Npc& npc, bool quick) {
  if (plainUser == &npc) {
    plainUser = nullptr;
    npc.quitInteraction();
    return true;
  }
  Pos* p = nullptr;
  for (auto& i : attPos)
    if (i.user == &npc && i.attachMode) p = &i;
  // A user already on his way out has no attachMode and is not found above, so the answer stays
  // false until his interaction ends.
  if (p == nullptr) return npc.currentInteract == nullptr;
  if (!quick) {
    if (!canQuitAtState(npc, state)) {
      // Clearing the flag while reverseState is false turns implTick's direction to down, so the
      // following ticks bring the user to state 0 and release him there.
      p->attachMode = false;
      loopState     = false;
      return false;
    }
    if (npc.setAnimAngGet(AnimationSolver::InteractToStand) == nullptr) return false;
  }
  p->user             = nullptr;
  const bool canQuit  = canQuitAtState(npc, state);
  p->attachMode       = false;
  // A quick exit from a state with no way to standing marks the position Quit, which makes tick
  // run the object a step back.
  p->started          = quick && !canQuit ? Quit : NotStarted;
  loopState           = false;
  npc.quitInteraction();
  return true;
}

// Starts the animations of one step; state itself is left to the caller. With stateNum 2, In plays
// T_S1_2_S2 at state 1 and S_S2 at state 2, because next is clamped. At -1 the name is S_S0 for
// every direction.
bool Interactive::setAnim(Npc* npc, Anim t) {
  const int dir = (t == Out || t == ToStand) ? -1 : 1;
  int32_t cur   = state;
  int32_t next  = std::max(0, std::min(cur + dir, stateNum));
  char s0[12], s1[12];
  std::snprintf(s0, sizeof(s0), "S%d", int(std::max(cur, 0)));
  std::snprintf(s1, sizeof(s1), "S%d", int(next));
  char name[64];
  if (cur < 0)
    std::snprintf(name, sizeof(name), "S_S0");
  else if (cur == next)
    std::snprintf(name, sizeof(name), "S_%s", s0);
  else
    std::snprintf(name, sizeof(name), "T_%s_2_%s", s0, s1);
  const uint64_t now = world != nullptr ? world->tickCount() : 0;

  uint64_t wait = 0;
  if (npc != nullptr) {
    AnimationSolver::Anim a = AnimationSolver::InteractIn;
    if (t == Out) a = AnimationSolver::InteractOut;
    if (t == ToStand) a = AnimationSolver::InteractToStand;
    if (t == FromStand) a = AnimationSolver::InteractFromStand;
    // The character's sequence is requested first: if it does not start, the object normally must
    // not move either.
    const Animation::Sequence* sq = npc->setAnimAngGet(a);
    if (sq == nullptr) {
      // This kind of object may step back alone when the character's animation does not start;
      // nothing has to be waited for then.
      if (vobType == int32_t(Kind::oCMobInter) && dir < 0 && t == Out) {
        visual.startAnimAndGet(name, now, false);
        waitAnim = now;
        return true;
      }
      return false;
    }
    visual.startAnimAndGet(name, now, false);
    // The wait follows the length of the character's sequence, not the object's.
    wait = uint64_t(sq->totalTime());
  } else {
    const auto* obj = visual.startAnimAndGet(name, now, false);
    // A missing object animation is accepted on the way back, so that tick can still count the
    // state down.
    if (obj == nullptr && t != Out) return false;
  }
  if (t != Active) waitAnim = now + wait;
  return true;
}

// Tries the name with the side of the used position first, such as S_BENCH_FRONT_S1, then the
// general S_BENCH_S1. Objects without positions or a model take their names from npcAnimNames
// instead.
const Animation::Sequence* Interactive::animNpc(const AnimationSolver& solver, Anim t) const {
  if (attPos.empty() || skel == nullptr) {
    for (const auto& n : npcAnimNames)
      if (n.step == t) return solver.solveFrm(n.name);
    return nullptr;
  }
  const Pos* used = nullptr;
  for (auto& p : attPos)
    if (p.user != nullptr) used = &p;
  char buf[64];
  for (bool withTag : {true, false}) {
    if (withTag && used == nullptr) continue;
    if (!npcAnimName(buf, used != nullptr ? *used : attPos.front(), t, withTag)) continue;
    if (const Animation::Sequence* sq = solver.solveFrm(buf)) return sq;
  }
  return nullptr;
}

// Writes the character's counterpart of a step: S_ and one state when start and end are equal, T_
// and two states otherwise.
bool Interactive::npcAnimName(char (&buf)[64], const Pos& p, Anim t, bool withTag) const {
  int32_t s0 = state, s1 = state;
  if (t == In || t == Out) {
    // The enum value itself is the step added to the state.
    s1 = state + int32_t(t);
  } else if (t == FromStand) {
    s0 = -1;
    // The target matches the state implTick sets afterwards: boarding a ladder at state 10 of 10
    // gives T_LADDER_STAND_2_S9.
    s1 = state < 1 ? 0 : stateNum - 1;
  } else if (t == ToStand) {
    s0 = std::max(state, 0);
    s1 = -1;
  }
  // At the last state the clamp makes both ends of an In step equal, which selects the S_ name.
  s1 = std::min(s1, stateNum);
  if (s1 < 0) s1 = -1;
  char n0[12], n1[12];
  npcStateName(n0, s0);
  npcStateName(n1, s1);
  const std::string_view sc  = schemeName();
  const std::string_view tag = withTag ? p.posTag() : std::string_view();
  const int scl              = int(std::min<size_t>(sc.size(), 24));
  const char* us             = withTag ? "_" : "";
  int n                      = 0;
  if (s0 == s1)
    n = std::snprintf(buf, sizeof(buf), "S_%.*s%s%.*s_%s", scl, sc.data(), us, int(tag.size()), tag.data(), n0);
  else
    n = std::snprintf(buf, sizeof(buf), "T_%.*s%s%.*s_%s_2_%s", scl, sc.data(), us, int(tag.size()), tag.data(), n0,
                      n1);
  // snprintf returns the full length it needed, so 64 or more means the name was cut.
  return n > 0 && size_t(n) < sizeof(buf);
}

// Calls the script function of the current state: SITBENCH at state 1 becomes SITBENCH_S1.
// loopState bars the call, so a state the user rests in does not run it on every tick.
void Interactive::invokeStateFunc(Npc& npc) {
  if (onStateFunc.empty() || state < 0 || loopState) return;
  GameScript* gs = world != nullptr ? world->script() : nullptr;
  if (gs == nullptr) return;
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.*s_S%d", int(std::min<size_t>(onStateFunc.size(), 48)), onStateFunc.data(),
                int(state));
  gs->useInteractive(npc.hnpc, buf);
}

void Interactive::emitTriggerEvent(uint8_t type) const {
  if (triggerTarget.empty() || world == nullptr) return;
  world->triggerEvent(TriggerEvent(triggerTarget, vobName, waitAnim, TriggerEvent::Type(type)));
}

void Interactive::implQuitInteract(Pos& p) {
  // The character is told while p.user still points to him.
  if (p.user != nullptr) p.user->quitInteraction();
  loopState = false;
  p.user    = nullptr;
  p.started = NotStarted;
}

// Moves the user of p by one step. With stateNum 1 the first use goes from -1 over 0 to 1 and
// sends Trigger at 0; the next use starts at 1 in reverse, sends Untrigger and goes to 0, where
// leave lets the user stand up.
void Interactive::implTick(Pos& p) {
  if (p.user == nullptr) return;
  Npc& npc         = *p.user;
  const bool down  = p.attachMode == reverseState;
  const bool up    = !down;
  const bool lockd = needToLockpick(npc);
  // This only sends the perception; whether the step goes on is decided where it is called.
  auto refuse      = [&] {
    if (world != nullptr) world->sendPassivePerc(npc, npc, PERC_ASSESSUSEMOB);
  };
  auto leave = [&] {
    // Quit is set only once the stand animation has started, otherwise leaving is tried again
    // later. The position itself is freed on the following step, after waitAnim.
    if (p.user != nullptr && setAnim(p.user, ToStand)) p.started = Quit;
  };

  if (p.started == Quit) {
    implQuitInteract(p);
    return;
  }
  if (p.started == NotStarted) {
    // An object that is already on needs no step out of standing; the way back begins on the next
    // tick. A ladder is excepted, as its user has to climb on first.
    if (!isLadder() && reverseState && state > 0) {
      loopState = false;
      p.started = Started;
      return;
    }
    if (!setAnim(&npc, FromStand)) {
      // Without a way in from standing, the next step releases the user.
      p.started    = Quit;
      p.attachMode = false;
      return;
    }
    state = down ? std::max(state - 1, 0) : std::min(state + 1, stateNum);
    onStateChanged();
    loopState = false;
    p.started = Started;
  }

  if (!loopState) {
    if (state == stateNum && up) {
      invokeStateFunc(npc);
      // The flag is set after the call, because invokeStateFunc does nothing once it is set.
      loopState = true;
    }
    if (state == 0 && !p.attachMode) {
      invokeStateFunc(npc);
      loopState = true;
    }
  }
  // Leaving is tested before the lock, so a locked object cannot hold back a user who has reached
  // the bottom.
  if (down && state <= 0) {
    leave();
    return;
  }
  // A climber leaves one short of the count: with 10 rungs at state 9.
  if (isLadder() && up && state >= stepsCount - 1) {
    leave();
    return;
  }
  // A lock keeps the state where it is on every step until needToLockpick answers no or detach
  // clears attachMode.
  if (lockd && p.attachMode) {
    refuse();
    return;
  }
  const Anim dir = down ? Out : (state != stateNum ? In : Active);
  // A settled state starts no new animation. If a start fails, state is unchanged and the step is
  // tried again.
  if (!loopState && !setAnim(&npc, dir)) return;

  // Only an upward step arrives here at state 0; a downward one has left above.
  if (state == 0 && p.attachMode) {
    refuse();
    emitTriggerEvent(TriggerEvent::T_Trigger);
  }
  if (state == stateNum && p.attachMode && reverseState) {
    refuse();
    emitTriggerEvent(TriggerEvent::T_Untrigger);
  }
  if (npc.isPlayer() && !loopState && up) invokeStateFunc(npc);
  const int32_t prev = state;
  state              = down ? std::max(prev - 1, 0) : std::min(prev + 1, stateNum);
  onStateChanged();
  // An unchanged state means the end is reached, which marks the object as settled.
  loopState = state == prev;
}

void Interactive::tick(uint64_t) {
  animChanged = false;
  const uint64_t now = world != nullptr ? world->tickCount() : 0;
  if (now < waitAnim || attPos.empty()) return;
  Pos* used = nullptr;
  for (auto& p : attPos)
    if (p.user != nullptr) used = &p;
  if (used != nullptr) {
    // Once started, a ladder moves from here only while its user has orders queued; without them
    // it moves through onKeyInput.
    if (isLadder() && used->started == Started && used->user->aiQueue.size() == 0) return;
    implTick(*used);
    return;
  }
  // With no user left the object runs back: a Quit position allows one step and then becomes
  // NotStarted, while rewind lets the steps go on down to -1.
  for (auto& p : attPos) {
    if (state == -1) continue;
    if (p.started != Quit && !rewind) continue;
    if (!setAnim(nullptr, Out)) break;
    --state;
    onStateChanged();
    p.started = NotStarted;
  }
}

void Interactive::onKeyInput(KeyCodec::Action a) {
  const uint64_t now = world != nullptr ? world->tickCount() : 0;
  if (now < waitAnim) return;
  Pos* used = nullptr;
  for (auto& p : attPos)
    if (p.user != nullptr) used = &p;
  if (used == nullptr) return;
  // This key lets go at once from any state, without the way back to one that can be quit.
  if (a == KeyCodec::ActionGeneric) {
    Npc* npc = used->user;
    npc->setInteraction(nullptr, false);
    npc->stopAnim("");
    used->user = nullptr;
    return;
  }
  if (a == KeyCodec::Forward || a == KeyCodec::Back) {
    // While attachMode is set, reverseState alone picks the direction, so the user can turn round
    // between two steps.
    reverseState = a == KeyCodec::Back;
    implTick(*used);
  }
}

void Interactive::autoDetachNpc() {
  // The users are collected first, so that the loop below does not depend on what setInteraction
  // changes in the positions.
  std::vector<Npc*> users;
  for (auto& p : attPos)
    if (p.user != nullptr) users.push_back(p.user);
  if (plainUser != nullptr) users.push_back(plainUser);
  // A game without the dialogue window's answer (no main window) runs no dialogue.
  const Morrak* m     = Morrak::inst();
  const bool inDialog = m != nullptr && m->isNpcInDialogFn && m->isInDialog();
  for (Npc* n : users)
    if (!inDialog) n->setInteraction(nullptr, false);
}

// After loading, both sides must name each other; a position whose user points to another object
// is set free.
void Interactive::postValidate() {
  for (auto& p : attPos)
    if (p.user != nullptr && p.user->currentInteract != this) p.user = nullptr;
  // A loaded pose is shown at once, not on the next pass.
  updateAnimation(0, true);
}

// Returns false only when the object has the animation but it did not start. A different scheme or
// an equal state counts as done, and an object without the animation still takes the new state.
bool Interactive::setMobState(std::string_view sc, int32_t st) {
  if (st == state) return true;
  if (schemeName() != sc) return true;
  char buf[24];
  std::snprintf(buf, sizeof(buf), "S_S%d", int(st));
  const bool has = visual.hasAnim(buf);
  const uint64_t now = world != nullptr ? world->tickCount() : 0;
  if (visual.startAnimAndGet(buf, now, false) == nullptr && has) return false;
  state = st;
  onStateChanged();
  return true;
}

// Puts the object into st at once, unless the player is using it. For -1 the pose S_S0 is shown,
// but state keeps -1.
void Interactive::resetPositionToTA(int32_t st) {
  for (auto& p : attPos)
    if (p.user != nullptr && p.user->isPlayer()) return;
  loopState = false;
  char buf[24];
  std::snprintf(buf, sizeof(buf), "S_S%d", int(std::max(st, 0)));
  visual.startAnimAndGet(buf, world != nullptr ? world->tickCount() : 0, true);
  state = st;
  onStateChanged();
}

// The order of the fields must match load. The inventory comes last because setEntry moves the
// output to another entry.
void Interactive::save(Serialize& fout) const {
  fout.write(vobName, focName, mdlVisual, bbox[0].x, bbox[0].y, bbox[0].z, bbox[1].x, bbox[1].y, bbox[1].z, owner,
             uint8_t(focOver), uint8_t(showVisual), stateNum, triggerTarget, useWithItem, conditionFunc, onStateFunc,
             uint8_t(locked), keyInstance, pickLockStr, state, uint8_t(reverseState), uint8_t(loopState),
             uint8_t(isLockCracked));
  fout.write(uint32_t(attPos.size()));
  for (auto& p : attPos) fout.write(p.name, static_cast<const Npc*>(p.user), uint8_t(p.attachMode), uint8_t(p.started));
  // An empty inventory writes no entry, and load reads a missing entry as empty, so goods a chest
  // got from its record do not come back.
  if (!invent.isEmpty() && vobObjectID != uint32_t(-1)) {
    fout.setEntry("worlds/", fout.worldName(), "/mobsi/", size_t(vobObjectID), "/inventory");
    invent.save(fout);
  }
}

void Interactive::load(Serialize& fin) {
  uint8_t fo = 0, sv = 0, lk = 0, rs = 0, ls = 0, cr = 0;
  fin.read(vobName, focName, mdlVisual, bbox[0].x, bbox[0].y, bbox[0].z, bbox[1].x, bbox[1].y, bbox[1].z, owner, fo,
           sv, stateNum, triggerTarget, useWithItem, conditionFunc, onStateFunc, lk, keyInstance, pickLockStr, state, rs,
           ls, cr);
  focOver       = fo != 0;
  showVisual    = sv != 0;
  locked        = lk != 0;
  reverseState  = rs != 0;
  loopState     = ls != 0;
  isLockCracked = cr != 0;
  // stateNum is put right first, because std::clamp requires an upper bound not below the lower
  // one.
  stateNum      = std::max(stateNum, 0);
  state         = std::clamp(state, -1, stateNum);
  uint32_t n    = 0;
  fin.read(n);
  // A position is at least its name's length, a reference and two bytes.
  fin.checkLeft(uint64_t(n) * (2 * sizeof(uint32_t) + 2));
  // A position the record does not name must not keep a user from before the load.
  for (auto& p : attPos) {
    p.user       = nullptr;
    p.attachMode = false;
    p.started    = NotStarted;
  }
  for (uint32_t i = 0; i < n; ++i) {
    std::string name;
    Npc* user  = nullptr;
    uint8_t am = 0, ph = 0;
    fin.read(name, user, am, ph);
    // Positions are matched by name, not by order; a name the model lacks is read and dropped.
    for (auto& p : attPos)
      if (p.name == name) {
        p.user       = user;
        p.attachMode = am != 0;
        p.started    = ph <= Quit ? Phase(ph) : NotStarted;
      }
  }
  if (vobObjectID == uint32_t(-1) || world == nullptr) return;
  if (fin.setEntry("worlds/", fin.worldName(), "/mobsi/", size_t(vobObjectID), "/inventory"))
    invent.load(fin, *this, *world);
  else if (GameScript* gs = world->script())
    invent.clear(*gs, *this, true);
  else
    invent.clear();
}

/*
 * Builds the object tree of a level from its records, keeps the transforms of parents and children
 * in step, and saves and loads the tree. Vob::load() makes each object through makeOne(), parent
 * first, since a child's constructor reads its parent's transform. Each object holds pos in world
 * space and local relative to its parent; recalculateTransform() derives pos from local down a
 * subtree. Walks over whole trees mostly use an explicit stack, so their depth does not burden the
 * call stack. Saved state goes into one entry per object, found by world name and object id.
 */
#include "vob.h"

#include "game/serialize.h"
#include "world/world.h"

#include "world/objects/interactivevob.h"
#include "world/objects/staticobj.h"
#include "world/objects/worldlight.h"
#include "world/triggers/codemaster.h"
#include "world/triggers/cscamera.h"
#include "world/triggers/earthquake.h"
#include "world/triggers/messagefilter.h"
#include "world/triggers/movercontroler.h"
#include "world/triggers/movetrigger.h"
#include "world/triggers/pfxcontroller.h"
#include "world/triggers/touchdamage.h"
#include "world/triggers/trigger.h"
#include "world/triggers/triggerlist.h"
#include "world/triggers/triggerscript.h"
#include "world/triggers/triggerworldstart.h"
#include "world/triggers/zonetrigger.h"

#include <skarda/vobs/light.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/mover.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/vob.h>

#include <stdexcept>

namespace {
using Kind = skarda::VirtualObjectType;

// r(i) counts down the columns, so r(3) is the top of the second one, while the constructor takes
// its values row by row. The position lands in the fourth column, which position() reads back as
// pos[3].
Vantor::Matrix4x4 matrixOf(const skarda::VirtualObject& rec) {
  auto r          = [&](int i) { return rec.rotation.columns[size_t(i / 3)][size_t(i % 3)]; };
  const auto& p   = rec.position;
  return Vantor::Matrix4x4(r(0), r(3), r(6), p.x, r(1), r(4), r(7), p.y, r(2), r(5), r(8), p.z, 0, 0, 0, 1);
}

// Solves parent * local = m for local, the reverse of what recalculateThis() does. With an
// unrotated, unscaled parent at x = 100, an object at x = 130 gets a local x of 30.
Vantor::Matrix4x4 relativeTo(const Vob* parent, const Vantor::Matrix4x4& m) {
  if (parent == nullptr) return m;
  Vantor::Matrix4x4 inv = parent->transform();
  inv.inverse();
  return inv * m;
}

// Used both to choose the class in makeOne() and to decide in recalculateThis() whether a move
// makes the world's index stale.
bool isMobKind(int32_t t) {
  switch (Kind(t)) {
    case Kind::oCMOB:
    case Kind::oCMobInter:
    case Kind::oCMobBed:
    case Kind::oCMobLadder:
    case Kind::oCMobSwitch:
    case Kind::oCMobWheel:
    case Kind::oCMobContainer:
    case Kind::oCMobDoor:
      return true;
    default:
      return false;
  }
}

// One record into its runtime object, without its children.
std::unique_ptr<Vob> makeOne(Vob* parent, World& world, const skarda::VirtualObject& rec, Vob::Flags flags) {
  if (isMobKind(int32_t(rec.type))) {
    if (auto* m = dynamic_cast<const skarda::VMovableObject*>(&rec))
      return std::make_unique<InteractiveVob>(parent, world, *m, flags);
  }
  // A case whose cast fails breaks out to the plain Vob at the end, so a record of an unexpected
  // class still yields an object that can hold its children.
  switch (rec.type) {
    case Kind::oCMobFire:
      if (auto* f = dynamic_cast<const skarda::VFire*>(&rec)) return std::make_unique<InteractiveVob>(parent, world, *f, flags);
      break;
    case Kind::UNKNOWN:
      // With no object to hang them on, load() leaves out the children of such a record too.
      return nullptr;
    // The item is handed to the world, and only when flags are set; the tree gets a plain Vob in
    // its place either way.
    case Kind::oCItem:
      if (flags != Vob::None)
        if (auto* item = dynamic_cast<const skarda::VItem*>(&rec)) world.addItem(*item);
      break;
    case Kind::zCVobSpot:
    case Kind::zCVobStartpoint: {
      const Vantor::Vec3 at{rec.position.x, rec.position.y, rec.position.z};
      // The third rotation column is the object's own z axis in world space, used here as the
      // direction of the point.
      const auto& c = rec.rotation.columns[2];
      const Vantor::Vec3 dir{c.x, c.y, c.z};
      if (rec.type == Kind::zCVobSpot)
        world.addFreePoint(at, dir, rec.vob_name);
      else
        world.addStartPoint(at, dir, rec.vob_name);
      break;
    }
    case Kind::zCVobSound:
    case Kind::zCVobSoundDaytime:
    case Kind::oCZoneMusic:
    case Kind::oCZoneMusicDefault:
      world.addSound(rec);
      break;
    case Kind::zCVob:
    case Kind::zCVobStair:
    case Kind::zCVobAnimate:
      return std::make_unique<StaticObj>(parent, world, rec, flags);
    case Kind::zCVobLight:
      if (auto* l = dynamic_cast<const skarda::VLight*>(&rec)) return std::make_unique<WorldLight>(parent, world, *l, flags);
      break;
    case Kind::zCMover:
      if (auto* m = dynamic_cast<const skarda::VMover*>(&rec)) return std::make_unique<MoveTrigger>(parent, world, *m, flags);
      break;
    case Kind::zCMoverController:
      if (auto* m = dynamic_cast<const skarda::VMoverController*>(&rec))
        return std::make_unique<MoverControler>(parent, world, *m, flags);
      break;
    case Kind::zCTriggerList:
      if (auto* t = dynamic_cast<const skarda::VTriggerList*>(&rec)) return std::make_unique<TriggerList>(parent, world, *t, flags);
      break;
    case Kind::zCCodeMaster:
      if (auto* t = dynamic_cast<const skarda::VCodeMaster*>(&rec)) return std::make_unique<CodeMaster>(parent, world, *t, flags);
      break;
    case Kind::zCMessageFilter:
      if (auto* t = dynamic_cast<const skarda::VMessageFilter*>(&rec))
        return std::make_unique<MessageFilter>(parent, world, *t, flags);
      break;
    case Kind::zCTrigger:
      return std::make_unique<Trigger>(parent, world, rec, flags);
    case Kind::oCTriggerScript:
      if (auto* t = dynamic_cast<const skarda::VTriggerScript*>(&rec))
        return std::make_unique<TriggerScript>(parent, world, *t, flags);
      break;
    case Kind::zCTriggerWorldStart:
      if (auto* t = dynamic_cast<const skarda::VTriggerWorldStart*>(&rec))
        return std::make_unique<TriggerWorldStart>(parent, world, *t, flags);
      break;
    case Kind::oCTriggerChangeLevel:
      if (auto* t = dynamic_cast<const skarda::VTriggerChangeLevel*>(&rec))
        return std::make_unique<ZoneTrigger>(parent, world, *t, flags);
      break;
    case Kind::oCTouchDamage:
      if (auto* t = dynamic_cast<const skarda::VTouchDamage*>(&rec)) return std::make_unique<TouchDamage>(parent, world, *t, flags);
      break;
    case Kind::zCPFXController:
      if (auto* t = dynamic_cast<const skarda::VParticleEffectController*>(&rec))
        return std::make_unique<PfxController>(parent, world, *t, flags);
      break;
    case Kind::zCEarthquake:
      return std::make_unique<Earthquake>(parent, world, rec, flags);
    case Kind::zCCSCamera:
      return std::make_unique<CsCamera>(parent, world, rec, flags);
    default:
      // Anything without a class of its own is a plain object.
      break;
  }
  return std::make_unique<Vob>(parent, world, rec, flags);
}
}  // namespace

// The id of uint32_t(-1) keeps such an object out of saves, see savesItself().
Vob::Vob(World& owner) : world(owner), vobType(-1), vobObjectID(uint32_t(-1)) {}

// Record transforms are in world space, so local has to be derived. Members are initialised in
// declaration order, so the class must declare pos before local.
Vob::Vob(Vob* parent, World& owner, const skarda::VirtualObject& record, Flags /*flags*/)
    : world(owner),
      vobType(int32_t(record.type)),
      vobObjectID(record.id),
      pos(matrixOf(record)),
      local(relativeTo(parent, pos)),
      parent(parent) {}

Vob::~Vob() {
  // Flattened, so a deep tree does not unwind through one destructor per level.
  std::vector<std::unique_ptr<Vob>> pending = std::move(child);
  while (!pending.empty()) {
    std::unique_ptr<Vob> v = std::move(pending.back());
    pending.pop_back();
    // v gives up its children before it is destroyed, so its own destructor finds an empty list
    // and goes no deeper.
    for (auto& c : v->child) pending.push_back(std::move(c));
    v->child.clear();
  }
}

// Takes one unit of budget per record before building it. The result is null when the budget
// refuses the root or its kind is UNKNOWN.
std::unique_ptr<Vob> Vob::load(Vob* parent, World& owner, const skarda::VirtualObject& record, Flags flags) {
  if (!owner.objects().takeVobBudget()) return nullptr;
  std::unique_ptr<Vob> root = makeOne(parent, owner, record, flags);
  if (root == nullptr) return nullptr;
  // Depth first in record order, as a recursive build would go: a child's subtree is made
  // before its next sibling.
  struct Frame {
    Vob* obj;
    const skarda::VirtualObject* rec;
    size_t next;
  };
  std::vector<Frame> stack{{root.get(), &record, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.rec->children.size()) {
      stack.pop_back();
      continue;
    }
    // next moves on before the checks below, so a skipped child is not tried again. Skipping drops
    // its whole subtree, and the loop goes on with the next sibling.
    const auto& c = f.rec->children[f.next++];
    if (c == nullptr || !owner.objects().takeVobBudget()) continue;
    auto obj = makeOne(f.obj, owner, *c, flags);
    if (obj == nullptr) continue;
    Vob* raw = obj.get();
    // Attach through f before the push below, which may move the stack's storage and leave f
    // dangling. raw stays valid because moving the unique_ptr does not move the object.
    f.obj->child.push_back(std::move(obj));
    stack.push_back({raw, c.get(), 0});
  }
  return root;
}

Vantor::Vec3 Vob::position() const {
  return {pos[3][0], pos[3][1], pos[3][2]};
}

// Changes this object alone: children keep their pos and moveEvent() is not called, unlike with
// setLocalTransform().
void Vob::setGlobalTransform(const Vantor::Matrix4x4& m) {
  pos   = m;
  local = relativeTo(parent, m);
}

void Vob::setLocalTransform(const Vantor::Matrix4x4& m) {
  local = m;
  recalculateTransform();
}

// Reads the parent's pos, which must already be up to date; recalculateTransform() ensures this
// within its subtree by visiting parents first.
void Vob::recalculateThis() {
  const Vantor::Vec3 was = position();
  pos                    = parent != nullptr ? parent->pos * local : local;
  // A pure rotation leaves the index valid, as only the position is compared.
  if (position() != was && !isDynamic() && isMobKind(vobType)) world.invalidateVobIndex();
  moveEvent();
}

void Vob::recalculateTransform() {
  std::vector<Vob*> stack{this};
  while (!stack.empty()) {
    Vob* v = stack.back();
    stack.pop_back();
    v->recalculateThis();
    // Pushed last to first, so the first child is popped first and its subtree is finished before
    // the second child's.
    for (size_t i = v->child.size(); i-- > 0;) stack.push_back(v->child[i].get());
  }
}

bool Vob::setMobState(std::string_view scheme, int32_t state) {
  bool all = true;
  // The call stands left of && so that a child is still switched after an earlier one returned
  // false. Without children the result is true.
  for (auto& c : child) all = c->setMobState(scheme, state) && all;
  return all;
}

// Plain objects and those without an id are not written themselves, but the tree walks still visit
// their children.
bool Vob::savesItself() const {
  return vobType != int32_t(Kind::zCVob) && vobObjectID != uint32_t(-1);
}

bool Vob::skippedByLoad(uint16_t worldVersion) const {
  // Saves of that age stored these objects in a form that no longer fits them.
  return worldVersion <= 42 && (vobType == int32_t(Kind::zCCSCamera) || vobType == int32_t(Kind::zCEarthquake));
}

void Vob::save(Serialize& fout) const {
  fout.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data");
  // Only the low byte of the type is stored, so load() cuts vobType the same way before comparing.
  fout.write(uint8_t(vobType), pos, local);
}

void Vob::load(Serialize& fin) {
  // An object with no entry in the save keeps the state it was built with.
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  uint8_t type = 0;
  fin.read(type, pos, local);
  if (fin.version() >= 42 && type != uint8_t(vobType)) throw std::logic_error("inconsistent *.sav vs world");
  // pos and local were set directly, so derived classes are told here to bring along what depends
  // on the transform.
  moveEvent();
}

void Vob::saveVobTree(Serialize& fout) const {
  // Post order without recursion: every child's subtree before its parent.
  struct Frame {
    const Vob* v;
    size_t next;
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.v->child.size()) {
      const Vob* c = f.v->child[f.next++].get();
      // This push may move the stack's storage, so f must not be used after it; the next round
      // fetches it again.
      stack.push_back({c, 0});
      continue;
    }
    if (f.v->savesItself()) f.v->save(fout);
    stack.pop_back();
  }
}

// Visits children before their parent, as saveVobTree() does. An object that skippedByLoad()
// rejects is left out together with its subtree, the root included.
void Vob::loadVobTree(Serialize& fin) {
  struct Frame {
    Vob* v;
    size_t next;
  };
  if (skippedByLoad(fin.version())) return;
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.v->child.size()) {
      Vob* c = f.v->child[f.next++].get();
      if (!c->skippedByLoad(fin.version())) stack.push_back({c, 0});
      continue;
    }
    if (f.v->savesItself()) f.v->load(fin);
    stack.pop_back();
  }
}

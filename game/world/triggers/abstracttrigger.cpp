/*
 * Turns touches and messages into trigger actions, with the delays and limits of the level's
 * record in between. Contact by a character or projectile becomes a touch event for processEvent,
 * which drops it, runs it at once or parks it in the single delayed slot. The world is told about
 * a parked event, and processDelayedEvents runs it when due. Both ways end in implProcessEvent,
 * which updates the enable state and activation count and calls the virtual handlers that
 * subclasses override.
 */
#include "abstracttrigger.h"

#include "game/serialize.h"
#include "world/objects/npc.h"
#include "world/triggers/triggertime.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/vob.h>

namespace {
using Kind = skarda::VirtualObjectType;

Vob::Flags withoutStatic(Vob::Flags f) {
  return Vob::Flags(f & ~Vob::Static);
}

// Movers aside, only these kinds take the trigger fields of the record; another kind keeps the
// defaults of the class, even if its record derives from VTrigger.
bool takesTriggerDelays(Kind k) {
  switch (k) {
    case Kind::zCTrigger:
    case Kind::zCTriggerList:
    case Kind::oCTriggerScript:
    case Kind::oCTriggerChangeLevel:
    case Kind::oCCSTrigger:
      return true;
    default:
      return false;
  }
}
}  // namespace

AbstractTrigger::AbstractTrigger(Vob* parent, World& owner, const skarda::VirtualObject& data, Flags flags)
    : Vob(parent, owner, data, withoutStatic(flags)), vobName(data.vob_name) {
  const auto& bb = data.bbox;
  const Vantor::Vec3 lo{bb.min.x, bb.min.y, bb.min.z}, hi{bb.max.x, bb.max.y, bb.max.z};
  // Stored as half extents and as an offset from the object's position, so the box can follow a
  // move. With x from 100 to 300 and the object at 150, the half size is 100 and the offset 50.
  bboxSize   = (hi - lo) / 2.f;
  bboxOrigin = (lo + hi) / 2.f - position();

  if (DynamicWorld* phys = owner.physic()) box = phys->bboxObj(&callback, data.bbox);
  // A box without extent on any axis gets no zone, so characters cannot touch it.
  if (bboxSize.x != 0 || bboxSize.y != 0 || bboxSize.z != 0) {
    boxNpc = CollisionZone(owner, position() + bboxOrigin, bboxSize);
    boxNpc.setCallback([this](Npc& npc) { onIntersect(npc); });
  }

  const bool mover = data.type == Kind::zCMover;
  if (auto* trg = dynamic_cast<const skarda::VTrigger*>(&data); trg != nullptr && (mover || takesTriggerDelays(data.type))) {
    if (mover) {
      // For a mover the count is a plain switch: zero blocks it for good, another value means no
      // limit. Its delays keep their defaults of 0.
      maxActivationCount = trg->max_activation_count != 0 ? 0xFFFFFFFF : 0;
    } else {
      fireDelay          = msFromSeconds(trg->fire_delay_sec);
      retriggerDelay     = msFromSeconds(trg->retrigger_delay_sec);
      maxActivationCount = uint32_t(trg->max_activation_count);  // -1 wraps to "without limit"
      sendUntrigger      = trg->send_untrigger;
    }
    target           = trg->target;
    disabled         = !trg->start_enabled;
    reactToOnTrigger = trg->react_to_on_trigger;
    reactToOnTouch   = trg->react_to_on_touch;
    respondToNpc     = trg->respond_to_npc;
    respondToPlayer  = trg->respond_to_pc;
    respondToObject  = trg->respond_to_object;
  }
  // This runs before the subclass constructor body, so overridden methods must not be called from
  // here.
  owner.addTrigger(this);
}

AbstractTrigger::~AbstractTrigger() = default;

// The flag lets repeated calls pass without effect, so the world is told once per change.
void AbstractTrigger::enableTicks() {
  if (ticksEnabled) return;
  ticksEnabled = true;
  world.enableTicks(*this);
}

void AbstractTrigger::disableTicks() {
  if (!ticksEnabled) return;
  ticksEnabled = false;
  world.disableTicks(*this);
}

void AbstractTrigger::processEvent(const TriggerEvent& e) {
  // There is one slot for a waiting event; whatever arrives meanwhile is dropped, enable and
  // disable messages included.
  if (hasDelayedEvents()) return;
  const uint64_t now = world.tickCount();
  // Zero means that nothing has run yet. After a run at 5000 with a retriggerDelay of 2000, events
  // up to 6999 are dropped and one at 7000 passes.
  if (emitTimeLast != 0 && now < saturatingAdd(emitTimeLast, retriggerDelay)) return;
  if (fireDelay == 0) {
    implProcessEvent(e);
    return;
  }
  delayedEvent = TriggerEvent(e.target, e.emitter, saturatingAdd(now, fireDelay), e.type);
  world.enableDefTrigger(*this);
}

void AbstractTrigger::implProcessEvent(const TriggerEvent& e) {
  // The time is taken for each event type, even if the event is then ignored, so a disable message
  // starts the retrigger wait too.
  emitTimeLast = world.tickCount();
  switch (e.type) {
    case TriggerEvent::T_Untrigger:
      if (!disabled && sendUntrigger) onUntrigger(e);
      break;
    case TriggerEvent::T_Enable:
      disabled = false;
      break;
    case TriggerEvent::T_Disable:
      disabled = true;
      break;
    case TriggerEvent::T_ToggleEnable:
      disabled = !disabled;
      break;
    case TriggerEvent::T_Move:
      onGotoMsg(e);
      break;
    case TriggerEvent::T_Trigger:
    case TriggerEvent::T_Touch:
    case TriggerEvent::T_StartupFirstTime:
    case TriggerEvent::T_Startup:
      if (e.type == TriggerEvent::T_Touch && !reactToOnTouch) break;
      if (e.type == TriggerEvent::T_Trigger && !reactToOnTrigger) break;
      // The count rises only for firings that get through, so attempts while disabled use up
      // nothing.
      if (disabled || emitCount >= maxActivationCount) break;
      ++emitCount;
      onTrigger(e);
      break;
    default:
      break;
  }
}

void AbstractTrigger::processDelayedEvents() {
  if (!hasDelayedEvents() || world.tickCount() < delayedEvent.timeBarrier) return;
  // The slot is emptied before the event runs, because processEvent would otherwise drop a
  // follow-up event sent by the handler.
  TriggerEvent e = std::move(delayedEvent);
  delayedEvent   = TriggerEvent();
  implProcessEvent(e);
}

void AbstractTrigger::onTrigger(const TriggerEvent&) {
  Vantor::Log::d("TODO: trigger[", vobName, "]");
}

void AbstractTrigger::onUntrigger(const TriggerEvent&) {}

void AbstractTrigger::onGotoMsg(const TriggerEvent&) {}

void AbstractTrigger::tick(uint64_t) {}

void AbstractTrigger::onIntersect(Npc& npc) {
  if (vobType == int32_t(Kind::zCMover) || vobType == int32_t(Kind::zCCSCamera)) return;
  const bool isPlayer = world.player() == &npc;
  if (!(isPlayer ? respondToPlayer : respondToNpc)) return;
  if (!reactToOnTouch || disabled || boxNpc.intersections().empty()) return;
  processEvent(TriggerEvent(target, vobName, TriggerEvent::T_Touch));
}

void AbstractTrigger::Cb::onCollide(DynamicWorld::BulletBody& b) {
  if (!tg->respondToObject || !tg->reactToOnTouch || b.isSpell()) return;
  tg->processEvent(TriggerEvent(tg->target, tg->vobName, tg->world.tickCount(), TriggerEvent::T_Touch));
}

void AbstractTrigger::moveEvent() {
  boxNpc.setPosition(position() + bboxOrigin);
}

void AbstractTrigger::save(Serialize& fout) const {
  Vob::save(fout);
  boxNpc.save(fout);
  fout.write(emitCount, uint8_t(disabled), emitTimeLast);
  delayedEvent.save(fout);
  fout.write(uint8_t(ticksEnabled));
}

// Fields must be read in the order save writes them. The delayed event exists from version 47 on
// and the tick flag from 48; for older saves both keep their present values.
void AbstractTrigger::load(Serialize& fin) {
  // An object the save does not hold keeps its state from the level.
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  Vob::load(fin);
  uint8_t off = 0;
  boxNpc.load(fin);
  fin.read(emitCount, off, emitTimeLast);
  disabled = off != 0;
  if (fin.version() >= 47) {
    delayedEvent.load(fin);
    if (hasDelayedEvents()) world.enableDefTrigger(*this);
  }
  if (fin.version() >= 48) {
    uint8_t tk = 0;
    fin.read(tk);
    if (tk != 0) {
      // enableTicks returns early while the flag is set, so it is cleared first to make sure the
      // world is told.
      ticksEnabled = false;
      enableTicks();
    }
  }
}

/*
 * Packs the configured message and key into a move event for the target mover.
 */
#include "movercontroler.h"

#include "world/world.h"

MoverControler::MoverControler(Vob* parent, World& owner, const skarda::VMoverController& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags), message(rec.message), key(uint32_t(rec.key)) {
  target = rec.target;
}

void MoverControler::onTrigger(const TriggerEvent&) {
  TriggerEvent e(target, vobName, TriggerEvent::T_Move);
  e.move.msg = int32_t(message);
  // A negative key survives both casts, -1 becoming 0xFFFFFFFF and back, and
  // MoveTrigger::onGotoMsg refuses it.
  e.move.key = int32_t(key);
  world.execTriggerEvent(e);
}

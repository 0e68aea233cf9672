#include "abstracttrigger.h"

#include "world/world.h"

#include <skarda/world/vob.h>

AbstractTrigger::AbstractTrigger(Vob* parent, World& owner, const skarda::VirtualObject& data, Flags flags)
    : Vob(parent, owner, data, flags), vobName(data.vob_name) {
  owner.addTrigger(this);
}

void AbstractTrigger::processEvent(const TriggerEvent& e) {
  received.push_back(e);
}

void AbstractTrigger::processDelayedEvents() {
  if (!hasDelayedEvents()) return;
  received.push_back(std::move(delayedEvent));
  delayedEvent = TriggerEvent();
}

void AbstractTrigger::tick(uint64_t dt) {
  tickTime += dt;
  ++ticks;
}

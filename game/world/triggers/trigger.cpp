/*
 * Answers a firing with a fresh T_Trigger that names this object as emitter.
 */
#include "trigger.h"

#include "world/world.h"

void Trigger::onTrigger(const TriggerEvent&) {
  world.triggerEvent(TriggerEvent(target, vobName, TriggerEvent::T_Trigger));
}

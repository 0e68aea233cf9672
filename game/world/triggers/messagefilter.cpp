/*
 * Maps an incoming trigger or untrigger to the action configured for it and sends that to the
 * target at once, with this object as emitter. The base has already applied its enable, count and
 * delay rules.
 */
#include "messagefilter.h"

#include "world/world.h"

MessageFilter::MessageFilter(Vob* parent, World& owner, const skarda::VMessageFilter& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags), onUntriggerA(rec.on_untrigger), onTriggerA(rec.on_trigger) {
  // Not copied by the base for this kind.
  target = rec.target;
}

void MessageFilter::exec(skarda::MessageFilterAction a) {
  TriggerEvent::Type kind;
  switch (a) {
    case skarda::MessageFilterAction::TRIGGER:
      kind = TriggerEvent::T_Trigger;
      break;
    case skarda::MessageFilterAction::UNTRIGGER:
      kind = TriggerEvent::T_Untrigger;
      break;
    case skarda::MessageFilterAction::ENABLE:
      kind = TriggerEvent::T_Enable;
      break;
    case skarda::MessageFilterAction::DISABLE:
      kind = TriggerEvent::T_Disable;
      break;
    case skarda::MessageFilterAction::TOGGLE:
      kind = TriggerEvent::T_ToggleEnable;
      break;
    // Other actions, NONE among them, send nothing; returning here also keeps the unset kind from
    // being read.
    default:
      return;
  }
  world.execTriggerEvent(TriggerEvent(target, vobName, kind));
}

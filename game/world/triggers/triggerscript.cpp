/*
 * Looks the function up by name on each firing and calls it without arguments, logging a failure
 * instead of passing it on.
 */
#include "triggerscript.h"

#include "game/gamescript.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <stdexcept>

TriggerScript::TriggerScript(Vob* parent, World& owner, const skarda::VTriggerScript& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags), function(rec.function) {}

void TriggerScript::onTrigger(const TriggerEvent&) {
  try {
    GameScript* script = world.script();
    // Thrown rather than returned, so a missing script or function ends in the same log message as
    // an exception from the call.
    if (script == nullptr) throw std::runtime_error("no game script for \"" + function + "\"");
    skarda::DaedalusVm& vm          = script->getVm();
    const skarda::DaedalusSymbol* s = vm.find_symbol_by_name(function);
    if (s == nullptr) throw std::runtime_error("unknown function \"" + function + "\"");
    vm.call_function(s);
  } catch (const std::exception& e) {
    // A broken script must not stop the level.
    Vantor::Log::e("exception in trigger-script: ", e.what());
  }
}

/*
 * Turns one firing into T_Trigger events for the targets that the mode selects. Each delay becomes
 * an absolute game time carried by the event, so the list keeps no timers. Only the turn counter
 * is saved on top of the base state, as targets and mode come from the world record.
 */
#include "triggerlist.h"

#include "game/gamescript.h"
#include "game/serialize.h"
#include "world/triggers/triggertime.h"
#include "world/world.h"

TriggerList::TriggerList(Vob* parent, World& owner, const skarda::VTriggerList& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags), targets(rec.targets), listProcess(rec.mode) {}

void TriggerList::onTrigger(const TriggerEvent&) {
  if (targets.empty()) return;
  const uint64_t now = world.tickCount();
  auto fire          = [&](size_t i, uint64_t barrier) {
    // Copied: a target delivered at once may reach this list again.
    const std::string name = targets[i].name;
    world.execTriggerEvent(TriggerEvent(name, vobName, barrier, TriggerEvent::T_Trigger));
  };
  switch (listProcess) {
    case skarda::TriggerBatchMode::ALL: {
      uint64_t barrier = now;
      for (size_t i = 0; i < targets.size(); ++i) {
        // Delays add up along the list: fired at 10000 with delays of 1 and 2 seconds, the targets
        // get 11000 and 13000.
        barrier = saturatingAdd(barrier, msFromSeconds(targets[i].delay));
        fire(i, barrier);
      }
      break;
    }
    case skarda::TriggerBatchMode::NEXT: {
      const size_t i = next % targets.size();
      // Advanced before firing, so a firing that comes straight back takes the following target.
      next           = uint32_t((i + 1) % targets.size());
      fire(i, saturatingAdd(now, msFromSeconds(targets[i].delay)));
      break;
    }
    case skarda::TriggerBatchMode::RANDOM: {
      GameScript* script = world.script();
      const size_t i     = script != nullptr ? script->rand(uint32_t(targets.size())) % targets.size() : 0;
      fire(i, saturatingAdd(now, msFromSeconds(targets[i].delay)));
      break;
    }
  }
}

void TriggerList::save(Serialize& fout) const {
  AbstractTrigger::save(fout);
  fout.write(next);
}

void TriggerList::load(Serialize& fin) {
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  AbstractTrigger::load(fin);
  fin.read(next);
  // Keeps the index within the present list, and avoids a modulo by zero when it is empty.
  next = targets.empty() ? 0 : uint32_t(next % targets.size());
}

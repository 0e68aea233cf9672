/*
 * Collects the firings of a list of slave triggers and sends one message for success or failure.
 * Each event is matched to a slave by its emitter name; keys marks the slaves accepted and count
 * the firings seen in this round. Either outcome resets both, so the next firing starts a new
 * round.
 */
#include "codemaster.h"

#include "game/serialize.h"
#include "world/world.h"

#include <Vantor/utility/log.h>

#include <algorithm>

CodeMaster::CodeMaster(Vob* parent, World& owner, const skarda::VCodeMaster& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags),
      keys(rec.slaves.size(), false),
      slaves(rec.slaves),
      ordered(rec.ordered),
      firstFalseIsFailure(rec.first_false_is_failure),
      failureTarget(rec.failure_target),
      untriggeredCancels(rec.untriggered_cancels) {
  // The base copies a target only for movers and the kinds it lists, so it is set here.
  target = rec.target;
  if (untriggeredCancels)
    Vantor::Log::d("zCCodeMaster::untriggeredCancels is not implemented. Vob: \"", vobName, "\"");
}

void CodeMaster::onTrigger(const TriggerEvent& evt) {
  const size_t n = keys.size();
  if (n == 0) return;
  auto it = std::find(slaves.begin(), slaves.end(), evt.emitter);
  if (it == slaves.end()) return;
  const size_t i = size_t(it - slaves.begin());
  if (!ordered || i == count) {
    keys[i] = true;
  } else if (firstFalseIsFailure) {
    onFailure();
    return;
  }
  // A wrong slave in ordered mode counts without setting its key: for A, B, C fired as B, A, C the
  // third firing finds keys missing and fails. Unordered, a repeat counts as well, so A, A, B goes
  // on waiting for C.
  ++count;
  if (count < n) return;
  if (std::all_of(keys.begin(), keys.end(), [](bool b) { return b; }))
    onSuccess();
  else if (ordered)
    onFailure();
}

void CodeMaster::onSuccess() {
  // Reset comes before the message, so an event that leads back here meets a fresh round.
  zeroState();
  if (!target.empty()) world.triggerEvent(TriggerEvent(target, vobName, TriggerEvent::T_Trigger));
}

void CodeMaster::onFailure() {
  zeroState();
  if (!failureTarget.empty()) world.triggerEvent(TriggerEvent(failureTarget, vobName, TriggerEvent::T_Trigger));
}

void CodeMaster::zeroState() {
  std::fill(keys.begin(), keys.end(), false);
  count = 0;
}

void CodeMaster::save(Serialize& fout) const {
  AbstractTrigger::save(fout);
  fout.write(uint32_t(keys.size()));
  for (bool b : keys) fout.write(uint8_t(b ? 1 : 0));
  fout.write(count);
}

void CodeMaster::load(Serialize& fin) {
  // The base's load returns silently when the entry is absent, so this method must test for it
  // before reading on.
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  AbstractTrigger::load(fin);
  uint32_t n = 0;
  fin.read(n);
  // n comes from the save and sizes the vector below, so it is checked first; each key takes one
  // byte.
  fin.checkLeft(n);
  std::vector<bool> stored(n, false);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    fin.read(b);
    stored[i] = b != 0;
  }
  if (fin.version() >= 49) fin.read(count);
  // The bits belong to the slaves of this level; a save of another shape cannot add or drop any.
  stored.resize(slaves.size(), false);
  keys  = std::move(stored);
  count = std::min<uint32_t>(count, uint32_t(slaves.size()));
}

/*
 * Drives two emitters: visual loops from the start, while pfx follows trigger and untrigger
 * messages. With killWhenDone set, a trigger also stores a deadline in killed, and tick() switches
 * pfx off once it has passed. The value uint64_t(-1) in killed means that no deadline is set.
 */
#include "pfxcontroller.h"

#include "game/serialize.h"
#include "morrak.h"
#include "world/triggers/triggertime.h"
#include "world/world.h"

#include <skarda/world/vob.h>

namespace {
const ParticleFx* loadFx(std::string_view name) {
  Morrak* game = Morrak::inst();
  return game != nullptr && !name.empty() ? game->loadParticleFx(name) : nullptr;
}
}  // namespace

PfxController::PfxController(Vob* parent, World& owner, const skarda::VParticleEffectController& rec, Flags flags)
    : AbstractTrigger(parent, owner, rec, flags), killWhenDone(rec.kill_when_done) {
  if (rec.visual != nullptr) {
    if (const ParticleFx* v = loadFx(rec.visual->name)) {
      visual = PfxEmitter(owner, v);
      visual.setActive(true);
      visual.setLooped(true);
      visual.setObjMatrix(transform());
    }
  }
  if (const ParticleFx* p = loadFx(rec.pfx_name)) {
    lifeTime = p->maxLifetime();
    pfx      = PfxEmitter(owner, p);
    pfx.setActive(rec.initially_running);
    pfx.setLooped(true);
    pfx.setObjMatrix(transform());
  }
}

void PfxController::onTrigger(const TriggerEvent&) {
  const uint64_t now = world.tickCount();
  if (killed != uint64_t(-1) && killed < now) return;
  pfx.setActive(true);
  if (killWhenDone) {
    // Each accepted trigger moves the deadline: with a lifeTime of 2000, one at 5000 sets 7000 and
    // another at 6000 sets 8000. The tick at 8000 still leaves the effect on, the first later one
    // ends it, and triggers after that are ignored.
    killed = saturatingAdd(now, lifeTime);
    enableTicks();
  }
}

void PfxController::onUntrigger(const TriggerEvent&) {
  pfx.setActive(false);
}

void PfxController::tick(uint64_t) {
  if (killed != uint64_t(-1) && killed >= world.tickCount()) return;
  disableTicks();
  pfx.setActive(false);
}

void PfxController::moveEvent() {
  visual.setObjMatrix(transform());
  pfx.setObjMatrix(transform());
}

void PfxController::save(Serialize& fout) const {
  AbstractTrigger::save(fout);
  fout.write(killed, lifeTime, uint8_t(pfx.isActive() ? 1 : 0));
}

void PfxController::load(Serialize& fin) {
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  AbstractTrigger::load(fin);
  uint8_t active = 0;
  fin.read(killed, lifeTime, active);
  pfx.setActive(active != 0);
  // A restored deadline needs ticks to take effect, even one already past, which the next tick
  // then acts on.
  if (killed != uint64_t(-1)) {
    ticksEnabled = false;
    enableTicks();
  }
}

#pragma once

#include "world/objects/pfxemitter.h"
#include "world/triggers/abstracttrigger.h"

#include <skarda/vobs/misc.h>

// Switches a particle effect on and off by messages; its own visual always runs.
class PfxController : public AbstractTrigger {
 public:
  PfxController(Vob* parent, World& owner, const skarda::VParticleEffectController& rec, Flags flags);

  void save(Serialize& fout) const override;
  void load(Serialize& fin) override;
  void moveEvent() override;
  void tick(uint64_t dt) override;

  PfxEmitter visual;
  PfxEmitter pfx;
  uint64_t killed   = uint64_t(-1);
  uint64_t lifeTime = 0;
  bool killWhenDone = false;

 protected:
  void onTrigger(const TriggerEvent& evt) override;
  void onUntrigger(const TriggerEvent& evt) override;
};

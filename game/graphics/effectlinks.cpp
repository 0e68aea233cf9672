// The small members other classes gain for running effects.
#include "graphics/effect.h"
#include "graphics/worldview.h"
#include "world/objects/npc.h"
#include "world/objects/pfxemitter.h"
#include "world/world.h"

LightGroup::Light World::addLight(std::string_view preset) {
  // A world without a scene keeps the handle alone.
  if (view() != nullptr && view()->hasScene()) return view()->addLight(preset);
  LightGroup::Light l;
  l.preset = preset;
  return l;
}

void Npc::runEffect(Effect&& e) {
  // In slot 0 without a fixed slot: no later start replaces it, it ends after its own time.
  visual.startEffect(world(), std::move(e), 0, true);
}

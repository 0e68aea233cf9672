// The world view's side of the point lights: creation with the world's time, and the per-frame
// rebuild that the scene globals follow.
#include "graphics/worldview.h"
#include "game/gametime.h"
#include "world/world.h"

#include <skarda/vobs/light.h>

LightGroup::Light WorldView::addLight(const skarda::VLight& vob) {
  if (!gLights) return {};
  LightGroup::Light l = gLights->add(vob);
  l.setTimeOffset(owner.tickCount());
  return l;
}

LightGroup::Light WorldView::addLight(std::string_view preset) {
  if (!gLights) return {};
  LightGroup::Light l = gLights->add(preset);
  l.setTimeOffset(owner.tickCount());
  return l;
}

void WorldView::updateLights() {
  if (!hasScene()) return;
  const gtime now = ((owner.time() % dayMilis) + dayMilis) % dayMilis;
  gSky->updateLight(uint64_t(now));
  if (gLights->updateLights()) sGlobal->lights = &gLights->lightsSsbo();
}

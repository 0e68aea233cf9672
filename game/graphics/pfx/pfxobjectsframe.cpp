#include "pfxobjects.h"

// The particle system's side of the frame: the simulation from absolute time, the uploads with
// bucket retirement, and the passes.

void PfxObjects::tick(uint64_t ticks) {
  // Also the not-set state, which is the largest value: the first tick only takes the time.
  if (ticks < lastUpdate || lastUpdate == notSet) {
    lastUpdate = ticks;
    return;
  }
  if (ticks == lastUpdate) return;
  const uint64_t dt = ticks - lastUpdate;
  // A chained emitter asking for a new bucket appends it to the list, and the walk reaches it.
  for (auto& b : bucket) b.tick(dt, viewerPos);
  for (auto& b : bucket) b.buildSsbo();
  lastUpdate = ticks;
}

bool PfxObjects::isInPfxRange(const Vantor::Vec3& pos) const {
  const Vantor::Vec3 d = pos - viewerPos;
  return d.x * d.x + d.y * d.y + d.z * d.z < viewRage * viewRage;
}

void PfxObjects::preFrameUpdate(uint8_t fId) {
  for (auto i = bucket.begin(); i != bucket.end();) {
    if (i->isEmpty())
      i = bucket.erase(i);
    else
      ++i;
  }
  if (scene == nullptr) return;
  for (auto& b : bucket) b.preFrameUpdate(*scene, fId);
}

void PfxObjects::drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  if (scene == nullptr) return;
  for (auto& b : bucket) b.drawGBuffer(cmd, *scene, fId);
}

void PfxObjects::drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId, int layer) {
  if (scene == nullptr) return;
  for (auto& b : bucket) b.drawShadow(cmd, *scene, fId, layer);
}

void PfxObjects::drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  if (scene == nullptr) return;
  for (auto& b : bucket) b.drawTranslucent(cmd, *scene, fId);
}

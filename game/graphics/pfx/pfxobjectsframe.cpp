#include "pfxobjects.h"

// The particle system's side of the frame, in its least form: the clock and the viewer are kept,
// the passes record nothing until the buckets simulate and draw.

PfxObjects::PfxObjects(WorldView& world, const SceneGlobals& scene, VisualObjects& visual)
    : world(&world), scene(&scene), visual(&visual) {}

void PfxObjects::resetTicks() {
  lastUpdateTick = 0;
}

void PfxObjects::tick(uint64_t ticks) {
  lastUpdateTick = ticks;
}

void PfxObjects::setViewerPos(const Vantor::Vec3& pos) {
  viewer = pos;
}

bool PfxObjects::isInPfxRange(const Vantor::Vec3& /*pos*/) const {
  return false;
}

void PfxObjects::preFrameUpdate(uint8_t /*fId*/) {}

void PfxObjects::drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& /*cmd*/, uint8_t /*fId*/, int /*layer*/) {}

void PfxObjects::drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& /*cmd*/, uint8_t /*fId*/) {}

void PfxObjects::drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& /*cmd*/, uint8_t /*fId*/) {}

#include "pose.h"

#include "graphics/mesh/animationsequence.h"

void Pose::processPfx(MdlVisual& visual, World& world, uint64_t tickCount) {
  // The events start and stop effect slots of the visual only: the layers stay as they are.
  for (const auto& l : lay) l.seq->processPfx(lastUpdate, l.sAnim, tickCount, visual, world);
}

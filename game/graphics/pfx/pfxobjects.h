#pragma once

#include "graphics/pfx/pfxbucket.h"
#include "graphics/pfx/particlefx.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace skarda {
class VirtualObject;
}
class Material;
class SceneGlobals;
class VisualObjects;
class WorldView;

// The particle systems of one world, one bucket per effect. Emitters are reached from the game
// tick and from the loading of effects, so every slot access goes through sync; chained emitters
// take it again while it is held.
class PfxObjects {
 public:
  // The particle systems of a world view without a scene: effects keep their slots, nothing draws.
  PfxObjects() = default;
  PfxObjects(WorldView& world, const SceneGlobals& scene, VisualObjects& visual);
  PfxObjects(const PfxObjects&)            = delete;
  PfxObjects& operator=(const PfxObjects&) = delete;

  PfxBucket& getBucket(const ParticleFx& decl);
  // Decals run as a bucket of their own per object.
  PfxBucket& getBucket(const Material& mat, const skarda::VirtualObject& vob);

  std::recursive_mutex sync;

  // The frame's calls of the world view. The simulation and the particle buckets' drawing come
  // with the particle system proper; until then they advance the clock and record nothing.
  void resetTicks();
  void tick(uint64_t ticks);
  void setViewerPos(const Vantor::Vec3& pos);
  // Whether a point is near enough to the viewer for its effects to run; none is yet.
  bool isInPfxRange(const Vantor::Vec3& pos) const;
  void preFrameUpdate(uint8_t fId);
  void drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId, int layer);
  void drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);
  void drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  uint64_t lastUpdate() const { return lastUpdateTick; }
  const Vantor::Vec3& viewerPos() const { return viewer; }

 private:
  WorldView* world           = nullptr;
  const SceneGlobals* scene  = nullptr;
  VisualObjects* visual      = nullptr;
  uint64_t lastUpdateTick    = 0;
  Vantor::Vec3 viewer;

  // Buckets and the effects they were made for never move: slots refer to them by address.
  std::list<PfxBucket> bucket;
  std::list<ParticleFx> decals;
  std::list<std::pair<const skarda::VirtualObject*, PfxBucket*>> decalBuckets;
};

#pragma once

#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxbucket.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/math/basicpoint.h>

#include <skarda/world/vob.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class Material;
class SceneGlobals;
class VisualObjects;
class WorldView;

// The particle system of one world: one bucket per effect definition in use, and the decal
// definitions it makes itself for world objects. Emitter handles lock sync around every change of
// a slot; the tick, the frame update and the passes run on the rendering thread and take no lock.
class PfxObjects {
 public:
  struct SpriteEmitter {
    skarda::SpriteAlignment visualCamAlign = skarda::SpriteAlignment::NONE;
    int32_t zBias                          = 0;
    Vantor::Vec2 decalDim;
    std::unique_ptr<ParticleFx> pfx;
  };

  // The emission range, cm.
  static constexpr float viewRage = 4000.f;

  // A particle system without a scene (a world view that does not draw): effects keep their slots
  // and simulate, nothing uploads or draws.
  PfxObjects() = default;
  PfxObjects(WorldView& world, const SceneGlobals& scene, VisualObjects& visual);
  PfxObjects(const PfxObjects&)            = delete;
  PfxObjects& operator=(const PfxObjects&) = delete;
  ~PfxObjects();

  PfxBucket& getBucket(const ParticleFx& decl);
  // World objects with equal decals share one definition and one bucket.
  PfxBucket& getBucket(const Material& mat, const skarda::VirtualObject& vob);

  void setViewerPos(const Vantor::Vec3& pos) { viewerPos = pos; }
  void resetTicks() { lastUpdate = notSet; }
  // Advances every bucket to the absolute world time `ticks`, ms.
  void tick(uint64_t ticks);
  bool isInPfxRange(const Vantor::Vec3& pos) const;

  void preFrameUpdate(uint8_t fId);
  void drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);
  void drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId, int layer);
  void drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  // The owning view, null without a scene.
  WorldView* view() const { return world; }
  size_t bucketCount() const { return bucket.size(); }
  const std::list<PfxBucket>& buckets() const { return bucket; }
  uint64_t lastTick() const { return lastUpdate; }

  std::recursive_mutex sync;

 private:
  static constexpr uint64_t notSet = uint64_t(-1);

  WorldView* world          = nullptr;
  const SceneGlobals* scene = nullptr;
  VisualObjects* visual     = nullptr;

  // A list, so buckets never move while emitters point at them.
  std::list<PfxBucket> bucket;
  std::vector<SpriteEmitter> spriteEmit;
  Vantor::Vec3 viewerPos;
  uint64_t lastUpdate = 0;
};

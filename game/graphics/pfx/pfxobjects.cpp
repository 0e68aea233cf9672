#include "pfxobjects.h"

#include "graphics/material.h"
#include "world/objects/pfxemitter.h"

#include <skarda/world/visual.h>

PfxObjects::PfxObjects(WorldView& world, const SceneGlobals& scene, VisualObjects& visual)
    : world(&world), scene(&scene), visual(&visual) {}

PfxObjects::~PfxObjects() {
  // Chained emitters free slots in other buckets of the list, possibly earlier ones: they all go
  // while every bucket still exists, so no bucket's destructor reaches one already destroyed.
  for (bool found = true; found;) {
    found = false;
    for (auto& b : bucket)
      for (auto& e : b.impl) {
        if (e.next == nullptr) continue;
        std::unique_ptr<PfxEmitter> chained = std::move(e.next);
        chained.reset();
        found = true;
        break;
      }
  }
  spriteEmit.clear();
  while (!bucket.empty()) bucket.pop_front();
}

PfxBucket& PfxObjects::getBucket(const ParticleFx& decl) {
  std::lock_guard guard(sync);
  // By identity: a variant with equal contents still runs apart from its base.
  for (auto& b : bucket)
    if (&b.decl == &decl) return b;
  return bucket.emplace_back(decl, *this, scene, visual);
}

PfxBucket& PfxObjects::getBucket(const Material& mat, const skarda::VirtualObject& vob) {
  std::lock_guard guard(sync);
  Vantor::Vec2 dim;
  if (auto* decal = dynamic_cast<const skarda::VisualDecal*>(vob.visual.get()))
    dim = Vantor::Vec2{decal->dimension.x, decal->dimension.y};
  for (auto& s : spriteEmit) {
    if (s.pfx->visMaterial == mat && s.visualCamAlign == vob.sprite_camera_facing_mode && s.zBias == vob.bias &&
        s.decalDim.x == dim.x && s.decalDim.y == dim.y)
      return getBucket(*s.pfx);
  }
  SpriteEmitter& s = spriteEmit.emplace_back();
  s.visualCamAlign = vob.sprite_camera_facing_mode;
  s.zBias          = vob.bias;
  s.decalDim       = dim;
  s.pfx            = std::make_unique<ParticleFx>(mat, vob);
  return getBucket(*s.pfx);
}

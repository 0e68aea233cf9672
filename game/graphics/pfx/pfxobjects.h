#pragma once

#include "graphics/pfx/pfxbucket.h"
#include "graphics/pfx/particlefx.h"

#include <list>
#include <memory>
#include <mutex>

namespace skarda {
class VirtualObject;
}
class Material;

// The particle systems of one world, one bucket per effect. Emitters are reached from the game
// tick and from the loading of effects, so every slot access goes through sync; chained emitters
// take it again while it is held.
class PfxObjects {
 public:
  PfxBucket& getBucket(const ParticleFx& decl);
  // Decals run as a bucket of their own per object.
  PfxBucket& getBucket(const Material& mat, const skarda::VirtualObject& vob);

  std::recursive_mutex sync;

 private:
  // Buckets and the effects they were made for never move: slots refer to them by address.
  std::list<PfxBucket> bucket;
  std::list<ParticleFx> decals;
  std::list<std::pair<const skarda::VirtualObject*, PfxBucket*>> decalBuckets;
};

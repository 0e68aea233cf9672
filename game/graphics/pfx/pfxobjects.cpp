#include "pfxobjects.h"

#include "world/objects/pfxemitter.h"

PfxBucket& PfxObjects::getBucket(const ParticleFx& decl) {
  std::lock_guard guard(sync);
  for (auto& b : bucket)
    if (&b.decl == &decl) return b;
  return bucket.emplace_back(decl, *this);
}

PfxBucket& PfxObjects::getBucket(const Material& mat, const skarda::VirtualObject& vob) {
  std::lock_guard guard(sync);
  for (auto& [v, b] : decalBuckets)
    if (v == &vob) return *b;
  ParticleFx& decl = decals.emplace_back(mat, vob);
  PfxBucket& b     = bucket.emplace_back(decl, *this);
  decalBuckets.emplace_back(&vob, &b);
  return b;
}

PfxBucket::Emitter::Emitter()                                 = default;
PfxBucket::Emitter::Emitter(Emitter&&) noexcept               = default;
PfxBucket::Emitter& PfxBucket::Emitter::operator=(Emitter&&) noexcept = default;
PfxBucket::Emitter::~Emitter()                                = default;

size_t PfxBucket::allocEmitter() {
  size_t id = 0;
  while (id < impl.size() && impl[id].st != S_Free) ++id;
  if (id == impl.size()) impl.emplace_back();
  impl[id]       = Emitter();
  impl[id].st    = S_Inactive;
  return id;
}

void PfxBucket::freeEmitter(size_t& id) {
  if (id >= impl.size()) {
    id = size_t(-1);
    return;
  }
  Emitter& e = impl[id];
  Block* b   = getBlock(id);
  if (b != nullptr && b->count > 0) {
    e.st = S_Fade;
  } else {
    e.st    = S_Free;
    e.block = size_t(-1);
  }
  // Out of the slot first: the chained emitter's destructor frees its own slot, which may be
  // in this bucket and grow the pool.
  std::unique_ptr<PfxEmitter> chained = std::move(e.next);
  chained.reset();
  id = size_t(-1);
}

PfxBucket::Block* PfxBucket::getBlock(size_t id) {
  if (id >= impl.size() || impl[id].block >= blocks.size()) return nullptr;
  return &blocks[impl[id].block];
}

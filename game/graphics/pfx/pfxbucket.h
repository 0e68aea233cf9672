#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Npc;
class ParticleFx;
class PfxEmitter;
class PfxObjects;

// The running particles of one effect: a pool of emitter slots and their particle blocks. This
// form keeps the slots' state; the simulation comes with the particle subsystem.
class PfxBucket {
 public:
  enum State : uint8_t {
    S_Free     = 0,
    S_Fade     = 1,
    S_Inactive = 2,
    S_Active   = 3,
  };

  struct Block {
    size_t count = 0;
  };

  struct Emitter {
    // Out of line: the chained emitter is complete only there.
    Emitter();
    Emitter(Emitter&&) noexcept;
    Emitter& operator=(Emitter&&) noexcept;
    ~Emitter();

    State st      = S_Free;
    size_t block  = size_t(-1);
    Vantor::Vec3 pos;
    Vantor::Vec3 direction[3];
    bool isLoop            = false;
    const Npc* targetNpc   = nullptr;
    uint64_t waitforNext   = 0;
    std::unique_ptr<PfxEmitter> next;
  };

  PfxBucket(const ParticleFx& decl, PfxObjects& owner) : decl(decl), owner(owner) {}

  // The first free slot, or a new one at the end; it starts inactive.
  size_t allocEmitter();
  // Fading while its block still holds particles, else free; the chained emitter goes, and id
  // becomes all ones.
  void freeEmitter(size_t& id);
  Block* getBlock(size_t id);

  const ParticleFx& decl;
  PfxObjects& owner;
  std::vector<Emitter> impl;
  std::vector<Block> blocks;
};

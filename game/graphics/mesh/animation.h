#pragma once

#include <skarda/model_script.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class Vfs;
}

// The animation set of one model script: every sequence a model built on the script can play,
// found by name. Built once, then read-only but for the one-entry lookup cache; many models
// share one set.
class Animation {
 public:
  struct AnimData;
  struct Sequence;

  enum AnimClass : uint8_t {
    UnknownAnim = 0,
    Transition  = 1,
    Loop        = 2,
  };

  // A particle start as the script gives it, or a stop (frame and index only).
  struct MdsParticleEffect : skarda::MdsParticleEffect {
    bool pfxStop = false;
  };

  // One tag event reached in a frame step. The views point into the set's data blocks.
  struct EvTimed {
    skarda::MdsEventType def = skarda::MdsEventType::UNKNOWN;
    std::string_view item;
    std::string_view slot[2];
    uint64_t time = 0;
  };

  struct EvMorph {
    std::string_view node;
    std::string_view anim;
  };

  // What one frame step of a layer produced. The caller prepares it (counters 0, weaponCh
  // INVALID, empty lists); sequences only add to it. The counters wrap at 8 bits.
  struct EvCount {
    uint8_t def_opt_frame         = 0;
    uint8_t groundSounds          = 0;
    skarda::MdsFightMode weaponCh = skarda::MdsFightMode::INVALID;
    std::vector<EvTimed> timed;
    std::vector<EvMorph> morph;
  };

  // name is the script's file name without its extension; it prefixes every MAN file name.
  // MAN files are looked up in files, the mounted game archives unless a caller (a test, a
  // tool) hands in its own. The script's lists are moved out of p.
  Animation(skarda::ModelScript& p, std::string_view name);
  Animation(skarda::ModelScript& p, std::string_view name, const skarda::Vfs& files);
  Animation(const Animation&)            = delete;
  Animation& operator=(const Animation&) = delete;
  ~Animation();

  // Exact name, upper case as stored; null when there is none.
  const Sequence* sequence(std::string_view name) const;
  // The first sequence, in the set's order, declared under that script name.
  const Sequence* sequenceAsc(std::string_view name) const;
  std::string_view defaultMesh() const;
  void debug() const;

  const std::vector<Sequence>& all() const { return sequences; }

 private:
  Sequence& loadMAN(const skarda::MdsAnimation& hdr, std::string_view fileName, const skarda::Vfs& files);
  void setupIndex();

  mutable std::atomic<const Sequence*> sqHot{nullptr};
  std::vector<Sequence> sequences;
  std::vector<skarda::MdsAnimationAlias> ref;
  skarda::MdsSkeleton meshDef;

  static_assert(std::atomic<const Sequence*>::is_always_lock_free);
};

#include "graphics/mesh/animationdata.h"
#include "graphics/mesh/animationsequence.h"

#pragma once

#include "sound/soundoutput.h"

#include <Vantor/sound/sound.h>
#include <Vantor/sound/soundeffect.h>

#include <string_view>
#include <vector>

namespace skarda {
class ISoundEffect;
}

// One playable sound effect: the clips a script sound name stands for (the name's own definition
// and its alternatives NAME_A1, NAME_A2, ...), one picked at random each time it plays. Built once
// and kept by the global object's caches; never changed afterwards.
class SoundFx {
 public:
  struct SoundVar {
    SoundVar(const skarda::ISoundEffect& def, Vantor::Sound&& snd);
    // `vol` on the script's 0..127 scale.
    SoundVar(float vol, Vantor::Sound&& snd);
    Vantor::Sound snd;
    float vol = 1.f;
    bool loop = false;
  };

  explicit SoundFx(std::string_view name);
  // One variant at full gain, not looping; an empty clip gives a silent effect.
  explicit SoundFx(Vantor::Sound&& snd);
  SoundFx(SoundFx&&)            = default;
  SoundFx& operator=(SoundFx&&) = default;

  // A new, not yet started effect of one variant; `looped` reports that variant's loop flag and is
  // left alone for a silent effect. The device's failures reach the caller.
  Vantor::SoundEffect load(SoundOutput& dev, bool& looped) const;

  bool isEmpty() const { return inst.empty(); }
  size_t variants() const { return inst.size(); }
  const SoundVar& variant(size_t i) const { return inst[i]; }

 private:
  void implLoad(std::string_view name);
  void loadVariants(std::string_view name);

  std::vector<SoundVar> inst;
};

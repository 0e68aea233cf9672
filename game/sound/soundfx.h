#pragma once

#include <Vantor/sound/sound.h>
#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>

#include <string_view>
#include <vector>

// One playable sound effect: the clips a sound name stands for, one picked at random each time it
// plays. Built once and kept by the global object's caches.
class SoundFx {
 public:
  struct SoundVar {
    SoundVar(float vol, Vantor::Sound&& snd);
    Vantor::Sound snd;
    float vol = 1.f;
    bool loop = false;
  };

  // The script definitions come with the sound table; until it knows any, only a wave file named
  // directly is found.
  explicit SoundFx(std::string_view name);
  // One variant at full gain, not looping; an empty clip gives a silent effect.
  explicit SoundFx(Vantor::Sound&& snd);
  SoundFx(SoundFx&&)            = default;
  SoundFx& operator=(SoundFx&&) = default;

  // A new, not yet started effect of one variant; `looped` reports that variant's loop flag and is
  // left alone for a silent effect.
  Vantor::SoundEffect load(Vantor::SoundDevice& dev, bool& looped) const;

  bool isEmpty() const { return inst.empty(); }
  size_t variants() const { return inst.size(); }

 private:
  std::vector<SoundVar> inst;
};

#include "soundfx.h"

#include "morrak.h"
#include "resources.h"

#include <Vantor/utility/log.h>

#include <cstdlib>
#include <string>

SoundFx::SoundVar::SoundVar(float v, Vantor::Sound&& s) : snd(std::move(s)), vol(v / 127.f) {}

SoundFx::SoundFx(std::string_view name) {
  // The sound table holds no definitions yet, so neither the name nor its variants are found
  // there; a name that is a wave file still plays.
  (void)Morrak::sfx();
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".WAV") == 0) {
    Vantor::Sound snd = Resources::loadSoundBuffer(upper);
    if (!snd.isEmpty()) inst.emplace_back(127.f, std::move(snd));
  }
  if (inst.empty()) Vantor::Log::e("unable to load sound fx: ", upper);
}

SoundFx::SoundFx(Vantor::Sound&& snd) {
  if (!snd.isEmpty()) inst.emplace_back(127.f, std::move(snd));
}

Vantor::SoundEffect SoundFx::load(Vantor::SoundDevice& dev, bool& looped) const {
  if (inst.empty()) return Vantor::SoundEffect();
  const SoundVar& v       = inst[size_t(std::rand()) % inst.size()];
  Vantor::SoundEffect eff = dev.load(v.snd);
  eff.setVolume(v.vol);
  looped = v.loop;
  return eff;
}

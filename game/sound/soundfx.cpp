/*
 * Turns a script sound name into a list of clips and hands out one of them at random. Construction
 * gathers the clips: the name's own definition, then its numbered alternatives, first for the name
 * as given and, if that finds nothing, again in upper case. A wave file named directly is the last
 * resort. Playing only reads the finished list, so an effect that found no clip stays silent for
 * good.
 */
#include "soundfx.h"

#include "game/definitions/sounddefinitions.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/sound_effect.h>

#include <cstdlib>
#include <string>

namespace {

// The definition of a name; before the sound table exists every name is undefined.
const skarda::ISoundEffect& definition(std::string_view name) {
  // Static because it is returned by reference and must outlive the call.
  static const skarda::ISoundEffect none;
  const SoundDefinitions* defs = Morrak::sfx();
  return defs != nullptr ? (*defs)[name] : none;
}

std::string upperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper;
}

constexpr int kMaxVariants = 99;

}  // namespace

// Scales the script's volume to a gain: 127 gives 1, and 64 gives about 0.5.
SoundFx::SoundVar::SoundVar(const skarda::ISoundEffect& def, Vantor::Sound&& s)
    : snd(std::move(s)), vol(float(def.vol) / 127.f), loop(def.loop != 0) {}

SoundFx::SoundVar::SoundVar(float v, Vantor::Sound&& s) : snd(std::move(s)), vol(v / 127.f) {}

SoundFx::SoundFx(std::string_view name) {
  implLoad(name);
  if (!inst.empty()) return;
  // Compiled scripts keep their instance names in upper case.
  const std::string upper = upperCase(name);
  implLoad(upper);
  // The length test comes first because size() - 4 would wrap for a shorter name.
  if (inst.empty() && upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".WAV") == 0) {
    // A wave file named directly, without a definition.
    Vantor::Sound snd = Resources::loadSoundBuffer(upper);
    if (!snd.isEmpty()) inst.emplace_back(127.f, std::move(snd));
  }
  if (inst.empty()) Vantor::Log::e("unable to load sound fx: ", upper);
}

SoundFx::SoundFx(Vantor::Sound&& snd) {
  if (!snd.isEmpty()) inst.emplace_back(127.f, std::move(snd));
}

void SoundFx::implLoad(std::string_view name) {
  const skarda::ISoundEffect& def = definition(name);
  Vantor::Sound snd               = Resources::loadSoundBuffer(def.file);
  if (!snd.isEmpty()) inst.emplace_back(def, std::move(snd));
  // The alternatives count even when the name's own clip is missing.
  loadVariants(name);
}

void SoundFx::loadVariants(std::string_view name) {
  std::string variant;
  for (int i = 1; i <= kMaxVariants; ++i) {
    variant.assign(name);
    variant += "_A";
    variant += std::to_string(i);
    const skarda::ISoundEffect& def = definition(variant);
    Vantor::Sound snd               = Resources::loadSoundBuffer(def.file);
    // The first number without a clip ends the series: with _A1 and _A3 present, only _A1 is used.
    if (snd.isEmpty()) break;
    inst.emplace_back(def, std::move(snd));
  }
}

Vantor::SoundEffect SoundFx::load(SoundOutput& dev, bool& looped) const {
  // Also keeps the remainder below from dividing by zero.
  if (inst.empty()) return Vantor::SoundEffect();
  const SoundVar& v       = inst[size_t(std::rand()) % inst.size()];
  Vantor::SoundEffect eff = dev.load(v.snd);
  eff.setVolume(v.vol);
  looped = v.loop;
  return eff;
}

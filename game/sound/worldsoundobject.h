#pragma once

#include "sound/worldsound.h"
#include "world/objects/sound.h"

#include <cstdint>
#include <string>

// A sound object of the world file: what it plays inside and outside its daily window, where, how
// far it carries, and when it may start again.
struct WorldSound::WSound {
  Sound current;
  const SoundFx* eff0 = nullptr;
  const SoundFx* eff1 = nullptr;
  std::string vobName;
  Vantor::Vec3 pos;
  float sndRadius         = 0;
  bool loop               = false;
  bool active             = false;
  uint64_t delay          = 0;
  uint64_t delayVar       = 0;
  uint64_t restartTimeout = 0;
  gtime sndStart          = 0;
  gtime sndEnd            = 0;
};

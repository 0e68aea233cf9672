#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class Morrak;
class SoundFx;
class WorldSound;

namespace game_kit {

// What a world lets the listener hear, told by name. Every sound name the game asks for gets a
// clip of a length no other name has, so a playing effect of the world sound names its sound
// without any script definition behind it.
class HeardSounds {
 public:
  struct Heard {
    std::string name;
    Vantor::Vec3 pos;
    float range = 0;
    bool operator==(const Heard&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Heard& h) {
      return os << h.name << " at (" << h.pos.x << ", " << h.pos.y << ", " << h.pos.z << ") range " << h.range;
    }
  };

  // Builds the game's sound effects from here from now on.
  void install(Morrak& game);
  // The effect of a name, for a builder of the caller's own.
  SoundFx build(std::string_view name);
  // A WAV file that plays for a length of its own, for a line read from the archives by file name.
  std::string waveFile(std::string_view name);

  // The effects of the world sound that play now, regular, single-instance and 3D alike, in the
  // order of the world sound's lists.
  std::vector<Heard> playing(WorldSound& ws) const;
  std::vector<std::string> playingNames(WorldSound& ws) const;
  // The name behind a clip length; empty for a clip that did not come from here.
  std::string nameOf(uint64_t lengthMs) const;

 private:
  uint64_t lengthFor(std::string_view name);

  mutable std::mutex sync;
  std::map<uint64_t, std::string> byLength;
  std::map<std::string, uint64_t, std::less<>> byName;
};

}  // namespace game_kit

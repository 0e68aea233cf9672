#pragma once

#include <skarda/addon/sound_effect.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// The sound effects read from "Sfx.dat". Every record is copied out of the script, so the machine is
// dropped once the constructor is done.
class SoundDefinitions final {
 public:
  // Throws what loading the script throws.
  SoundDefinitions();
  ~SoundDefinitions();
  SoundDefinitions(const SoundDefinitions&)            = delete;
  SoundDefinitions& operator=(const SoundDefinitions&) = delete;

  // The effect of that exact instance name, or a shared empty record.
  const skarda::ISoundEffect& operator[](std::string_view name) const;

 private:
  std::unordered_map<std::string, std::shared_ptr<skarda::ISoundEffect>> sfx;
};

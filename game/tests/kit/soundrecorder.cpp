/*
 * Appends effect and ground sounds to one list, which keeps their order across both kinds; names()
 * filters it and keeps repeats.
 */
#include "soundrecorder.h"

namespace game_kit {

void SoundRecorder::emitSoundEffect(std::string_view name, float range, bool freeSlot) {
  // Copies the name, as the view may not outlive the call.
  calls.push_back({false, std::string(name), range, freeSlot});
}

void SoundRecorder::emitSoundGround(std::string_view name, float range, bool freeSlot) {
  calls.push_back({true, std::string(name), range, freeSlot});
}

std::vector<std::string> SoundRecorder::names(bool ground) const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.ground == ground) out.push_back(c.name);
  return out;
}

}  // namespace game_kit

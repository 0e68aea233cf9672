#pragma once

#include "graphics/mesh/animationsoundsink.h"

#include <string>
#include <vector>

namespace game_kit {

// An animation sound sink that writes down every call, in order.
class SoundRecorder : public AnimationSoundSink {
 public:
  struct Call {
    bool ground = false;
    std::string name;
    float range                        = 0;
    bool freeSlot                      = false;
    bool operator==(const Call&) const = default;
  };

  void emitSoundEffect(std::string_view name, float range, bool freeSlot) override;
  void emitSoundGround(std::string_view name, float range, bool freeSlot) override;
  bool groundSounds() const override { return onGround; }

  // Names of the calls of one kind, in order.
  std::vector<std::string> names(bool ground) const;

  bool onGround = true;
  std::vector<Call> calls;
};

}  // namespace game_kit

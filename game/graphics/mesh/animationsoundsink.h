#pragma once

#include <string_view>

// Where the sounds of an animation step go: the three calls a sequence makes on a character or
// a usable object. The sequence decides which sounds fire; the sink plays them.
class AnimationSoundSink {
 public:
  virtual ~AnimationSoundSink() = default;

  // A sound event of the animation.
  virtual void emitSoundEffect(std::string_view name, float range, bool freeSlot) = 0;
  // A footstep-like sound that depends on the ground; only asked when groundSounds() is true.
  virtual void emitSoundGround(std::string_view name, float range, bool freeSlot) = 0;
  // False for a character in the air and for anything that has no ground under it.
  virtual bool groundSounds() const = 0;
};

#pragma once

#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

class SoundEffect;

// A source of samples for a streaming effect. renderSound runs on a thread of the sound layer, never
// on the game's thread: it must fill every requested frame (silence included), guard its own shared
// state and not block.
class VANTOR_API SoundProducer {
 public:
  SoundProducer(uint16_t frequency, uint16_t channels);
  virtual ~SoundProducer() = default;

  // Writes count frames of interleaved signed 16-bit samples, count * channels values.
  virtual void renderSound(int16_t* out, size_t count) = 0;

 private:
  uint16_t frequency = 0;
  uint16_t channels  = 0;

  friend class SoundEffect;
};

}  // namespace Vantor

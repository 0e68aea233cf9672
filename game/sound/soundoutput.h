#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>

#include <memory>
#include <string_view>

namespace Vantor {
class Sound;
class SoundProducer;
}  // namespace Vantor

// A sound device the game can run without. A machine with no playback output (no card, no sound
// server, a driver that will not open) still plays the game, silently: every effect made here is then
// empty and every setting is dropped. Why the output is missing goes to the log once, not once per
// screen that asks for sound, until an output opens again.
class SoundOutput final {
 public:
  // The default playback output.
  SoundOutput();
  // The output of that name, or the one already open in the process (the engine shares it).
  explicit SoundOutput(std::string_view name);
  ~SoundOutput();
  SoundOutput(const SoundOutput&)            = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  bool isOpen() const { return dev != nullptr; }
  // The device, or null when there is no output.
  Vantor::SoundDevice* device() { return dev.get(); }

  // An effect that is empty when there is no output; the device's own failures reach the caller.
  Vantor::SoundEffect load(const Vantor::Sound& clip);
  // The stream owns the producer; without an output the producer stays the caller's.
  Vantor::SoundEffect load(std::unique_ptr<Vantor::SoundProducer>&& producer);

  void setGlobalVolume(float volume);
  void setListenerPosition(const Vantor::Vec3& p);
  void setListenerDirection(const Vantor::Vec3& forward, const Vantor::Vec3& up);

 private:
  std::unique_ptr<Vantor::SoundDevice> dev;
};

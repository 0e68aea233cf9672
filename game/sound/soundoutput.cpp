#include "soundoutput.h"

#include <Vantor/sound/sound.h>
#include <Vantor/sound/soundproducer.h>
#include <Vantor/utility/log.h>

#include <atomic>
#include <system_error>
#include <utility>

namespace {

// Set while the last attempt found no output: the game, its menu, a dialogue and a video each open
// a device of their own, and one line says it all.
std::atomic<bool> missingReported{false};

}  // namespace

SoundOutput::SoundOutput() : SoundOutput(std::string_view()) {}

SoundOutput::SoundOutput(std::string_view name) {
  try {
    dev = std::make_unique<Vantor::SoundDevice>(name);
    missingReported.store(false);
  } catch (const std::system_error& e) {
    if (!missingReported.exchange(true)) Vantor::Log::e("no sound output, playing without sound: ", e.what());
  }
}

SoundOutput::~SoundOutput() = default;

Vantor::SoundEffect SoundOutput::load(const Vantor::Sound& clip) {
  if (dev == nullptr) return {};
  return dev->load(clip);
}

Vantor::SoundEffect SoundOutput::load(std::unique_ptr<Vantor::SoundProducer>&& producer) {
  if (dev == nullptr) return {};
  return dev->load(std::move(producer));
}

void SoundOutput::setGlobalVolume(float volume) {
  if (dev != nullptr) dev->setGlobalVolume(volume);
}

void SoundOutput::setListenerPosition(const Vantor::Vec3& p) {
  if (dev != nullptr) dev->setListenerPosition(p);
}

void SoundOutput::setListenerDirection(const Vantor::Vec3& forward, const Vantor::Vec3& up) {
  if (dev != nullptr) dev->setListenerDirection(forward, up);
}

#pragma once

#include "alstream.h"
#include "sound.h"
#include "soundeffect.h"
#include "soundproducer.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Vantor {

class SoundDevice;

struct SoundEffect::Impl {
  SoundDevice* dev = nullptr;
  std::shared_ptr<Sound::Data> data;
  uint32_t source = 0;
  uint32_t stream = 0;
  std::unique_ptr<SoundProducer> producer;
  std::unique_ptr<Detail::AlStream> feed;  // streaming effects only
  bool fed = false;                        // registered with the device's feeder
  std::atomic<uint64_t> handedFrames{0};   // frames the producer has written, streaming effects only

  Impl() = default;
  ~Impl();

  void makeClip();
  void makeStream();

  static int bufferCallback(void* user, void* out, int numbytes);
};

}  // namespace Vantor

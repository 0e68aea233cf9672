/*
 * Lets the sound tests load a clip from bytes in memory and look at the data object it holds.
 */
#pragma once

#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>

#include <cstring>
#include <vector>

namespace Vantor {

struct SoundDataAccess {
  static const Sound::Data* data(const Sound& s) { return s.data.get(); }

  // Needs a clip that has data. An odd last byte is dropped: 5 bytes give 2 samples.
  static std::vector<int16_t> samples16(const Sound& s) {
    std::vector<int16_t> out(s.data->byteSize / 2);
    if (!out.empty()) std::memcpy(out.data(), s.data->ptr.get(), out.size() * 2);
    return out;
  }
};

}  // namespace Vantor

namespace SoundTests {

inline Vantor::Sound decode(const std::vector<uint8_t>& bytes) {
  Vantor::MemReader in(bytes);
  return Vantor::Sound(in);
}

}  // namespace SoundTests

// Decodes arbitrary bytes as a sound clip (WAVE PCM, IMA ADPCM, Ogg Vorbis). Refusals are fine;
// crashes, leaks, overflows and unbounded allocations are not.
#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vantor::MemReader in(data, size);
  try {
    Vantor::Sound clip(in);
    (void)clip.timeLength();
  } catch (const std::runtime_error&) {
  }
  return 0;
}

// Decodes arbitrary bytes through every image codec, then converts what decoded so the
// converters see odd sizes and arbitrary DXT blocks too.
#include <Vantor/formats/pixmap.h>
#include <Vantor/io/memreader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

using Vantor::Pixmap;
using Vantor::TextureFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vantor::MemReader input(data, size);
  Pixmap img;
  try {
    img = Pixmap(input);
  } catch (const std::system_error&) {
    return 0;
  }
  // A decoded image is consistent: its bytes are what its format and size say.
  if (img.mipCount() == 1 && img.bpp() != 0 && img.dataSize() != size_t(img.w()) * img.h() * img.bpp())
    std::abort();
  try {
    const Pixmap rgba(img, TextureFormat::RGBA8);
    if (rgba.dataSize() != size_t(img.w()) * img.h() * 4) std::abort();
    const Pixmap grey(img, TextureFormat::R16);
    (void)grey;
  } catch (const std::runtime_error&) {
  }
  return 0;
}

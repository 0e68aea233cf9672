// Font faces from untrusted bytes: the face either opens or is refused with the asset error; an
// opened face measures and rasterises a few code points at a few sizes without reading outside its
// bytes, and never asks the fallback face (a test face with a mapped glyph for every probe).
#include "default_flags.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/fontelement.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <system_error>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A missing glyph would load the fallback face from disk on every input: point it nowhere.
  static const bool noFallback = [] {
    Vantor::FontElement::setFallbackPath("/nonexistent/fallback.ttf");
    return true;
  }();
  (void)noFallback;
  // The atlas outlives the face: the face's cached letters hold rectangles of it.
  Vantor::TextureAtlas atlas;
  try {
    Vantor::FontElement face(data, size);
    if (face.isEmpty()) std::abort();  // an opened face holds its bytes
    for (float px : {7.5f, 16.f, 48.f}) {
      for (char32_t ch : {U'A', U'g', U' ', U'\u00E9', U'\u20AC', char32_t(0x1F600), char32_t(0xFFFF)}) {
        face.letterGeometry(ch, px);
        face.letter(ch, px, atlas);
      }
      face.textSize("Ag \xC3\xA9", px);
      face.metrics(px);
    }
  } catch (const std::system_error& e) {
    if (e.code() != Vantor::make_error_code(Vantor::SystemErrc::UnableToLoadAsset)) std::abort();
  }
  return 0;
}

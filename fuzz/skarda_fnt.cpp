// Loads the input as an FNT bitmap font.
#include <skarda/errors.h>
#include <skarda/font.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(data), size);
  skarda::Font font;
  try {
    font.load(r.get());
  } catch (const skarda::ParserError&) {
    return 0;
  }
  // Every glyph takes at least its width byte from the input.
  if (font.glyphs.size() > size) std::abort();
  return 0;
}

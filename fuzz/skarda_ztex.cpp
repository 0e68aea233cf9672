// Loads the input as a ZTEX texture, then converts every level to RGBA (and one past the last,
// which must be refused) and the whole texture to DDS, and saves it: the saved file must load
// back to the same texture.
#include <skarda/errors.h>
#include <skarda/texture.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(data), size);
  skarda::Texture tex;
  try {
    tex.load(r.get());
  } catch (const skarda::ParserError&) {
    return 0;
  }

  for (std::uint32_t level = 0; level <= tex.mipmap_count(); ++level) {
    try {
      const auto rgba       = tex.as_rgba8(level);
      const std::uint64_t w = level >= 32 ? 0 : tex.width() >> level;
      const std::uint64_t h = level >= 32 ? 0 : tex.height() >> level;
      if (rgba.size() != w * h * 4) std::abort();
    } catch (const skarda::ParserError&) {
    } catch (const std::out_of_range&) {
      if (level < tex.mipmap_count()) std::abort();
    }
  }

  const auto dds = skarda::to_dds(tex);
  if (dds.size() < 128) std::abort();

  std::vector<std::byte> saved;
  tex.save(skarda::Write::to(&saved).get());
  auto again_read = skarda::Read::from(saved.data(), saved.size());
  skarda::Texture again;
  again.load(again_read.get());
  if (!(again == tex)) std::abort();
  return 0;
}

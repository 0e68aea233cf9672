/*
 * Keeps an image's sprites by state and size and picks one for a given space. The constructor
 * loads the pixmap into the atlas and files it through set(), with a grey copy for the disabled
 * state where the format allows; sprite() then searches what set() stored.
 */
#include "icon.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/textureatlas.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Vantor {
namespace {

// Each of red, green and blue becomes the pixel's luma; alpha stays.
Pixmap greyCopy(const Pixmap& pm) {
  Pixmap grey(pm.w(), pm.h(), pm.format());
  // The constructor passes only RGB8 and RGBA8, so whatever is not RGBA8 has 3 bytes a pixel.
  const std::size_t bpp    = pm.format() == TextureFormat::RGBA8 ? 4 : 3;
  const std::size_t pixels = std::size_t(pm.w()) * pm.h();
  const auto* src          = static_cast<const std::uint8_t*>(pm.data());
  auto* dst                = static_cast<std::uint8_t*>(grey.data());
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = src + i * bpp;
    std::uint8_t* d       = dst + i * bpp;
    const double l        = 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
    const auto v          = std::uint8_t(std::trunc(l));
    d[0] = d[1] = d[2] = v;
    if (bpp == 4) d[3] = s[3];
  }
  return grey;
}

}  // namespace

Icon::Icon() = default;

Icon::Icon(const Pixmap& pm, TextureAtlas& atlas) {
  const Sprite normal = atlas.load(pm);
  set(ST_Normal, normal);
  if (pm.format() == TextureFormat::RGB8 || pm.format() == TextureFormat::RGBA8)
    set(ST_Disabled, atlas.load(greyCopy(pm)));
  else
    set(ST_Disabled, normal);
}

const Sprite& Icon::sprite(int w, int h, State st) const {
  static const Sprite none;
  if (st >= ST_Count) return none;
  const SzArray& a = val[st];
  if (a.emplace.w() == w && a.emplace.h() == h) return a.emplace;
  const Sprite* best  = nullptr;
  // Both sides must fit. With 16x16, 32x32 and 48x48 stored, a request for 40x40 gives 32x32. The
  // result refers into this icon, so a later set() can invalidate it.
  const auto consider = [&](const Sprite& s) {
    if (s.w() > w || s.h() > h) return;
    if (best == nullptr || s.w() > best->w() || (s.w() == best->w() && s.h() > best->h())) best = &s;
  };
  consider(a.emplace);
  for (const Sprite& s : a.data) consider(s);
  return best != nullptr ? *best : a.emplace;
}

void Icon::set(State st, const Sprite& s) {
  if (st >= ST_Count) return;
  SzArray& a        = val[st];
  // A first sprite without area does not claim the slot; the next set() overwrites it.
  const bool placed = a.emplace.w() > 0 && a.emplace.h() > 0;
  if (!placed || (s.w() == a.emplace.w() && s.h() == a.emplace.h())) {
    a.emplace = s;
    return;
  }
  for (Sprite& d : a.data) {
    if (d.w() == s.w() && d.h() == s.h()) {
      d = s;
      return;
    }
  }
  a.data.push_back(s);
}

}  // namespace Vantor

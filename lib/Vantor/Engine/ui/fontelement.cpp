#include "fontelement.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/io/rfile.h>
#include <Vantor/ui/fontfile.h>
#include <Vantor/ui/fontfolders.h>
#include <Vantor/ui/lettertable.h>
#include <Vantor/ui/truetypecheck.h>
#include <Vantor/ui/utf8iterator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

// The face parser is compiled here and nowhere else, with internal linkage.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
// The rasteriser's own checks of its geometry fire on outlines of broken faces (an edge a rounding
// step outside its scanline) and would end the program in every build that keeps asserts. Its
// writes are range-checked apart from them, so a broken glyph only rasterises badly; the fuzzer
// runs this same code under the sanitizers to hold that.
#define STBTT_assert(x) ((void)0)
#include <Vantor/ui/truetypevertex.h>
#include <stb_truetype.h>

namespace Vantor {
namespace {

// A glyph box larger than this on either side is measured but never rasterised: no atlas page holds
// it, and its raster buffer would be an allocation the font file alone decides.
constexpr int kMaxGlyphSide = 4096;
// Scales beyond this would carry glyph coordinates (16 bits, doubled by composite transforms) out of
// the int range of the parser's boxes.
constexpr float kMaxScale = 16384.f;

// Pixel sizes whose key int(size * 100) exists.
bool isKeyableSize(float size) {
  return std::isfinite(size) && size > 0.f && size * 100.0f < 2147483648.0f;
}

std::uint32_t keyOf(float size) {
  return std::uint32_t(int(size * 100.0f));
}

// The product is taken in float, as the parser scales; out-of-range values give 0.
int truncToInt(float f) {
  const double v = f;
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return int(v);
}

std::int16_t readS16(const std::uint8_t* p) {
  return std::int16_t(std::uint16_t(p[0] << 8 | p[1]));
}

std::mutex& fallbackPathLock() {
  static std::mutex m;
  return m;
}

std::filesystem::path& fallbackPathSetting() {
  static std::filesystem::path p = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  return p;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The UTF-8 form: the narrow form of a Windows path is in the local code page, and throws for a
// name that has none there.
std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

struct FontElement::Impl {
  static constexpr std::size_t MIN_BUF_SZ = 512;

  Impl() = default;
  Impl(const void* bytes, std::size_t len) {
    if (bytes == nullptr || !Detail::isUsableTrueType(static_cast<const std::uint8_t*>(bytes), len))
      throw std::system_error(SystemErrc::UnableToLoadAsset);
    data.reset(new std::uint8_t[len]);
    std::memcpy(data.get(), bytes, len);
    size = len;
    if (stbtt_InitFont(&info, data.get(), 0) == 0) throw std::system_error(SystemErrc::UnableToLoadAsset);
    stbtt_GetFontVMetrics(&info, &metrics0.ascent, &metrics0.descent, &lineGap);
    tables = Detail::glyphTablesOf(data.get(), size);
    // The pixel-height scale: the hhea ascender less the hhea descender.
    const std::uint8_t* hhea = data.get() + info.hhea;
    hheaSpan                 = int(readS16(hhea + 4)) - int(readS16(hhea + 6));
  }
  Impl(const Impl&)            = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { std::free(rasterBuf); }

  static std::unique_ptr<Impl> fromFile(IDevice& file) {
    const std::vector<std::uint8_t> bytes = Detail::readFontFile(file);
    return std::make_unique<Impl>(bytes.data(), bytes.size());
  }

  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size    = 0;
  stbtt_fontinfo info = {};
  std::mutex syncMem;
  std::uint8_t* rasterBuf = nullptr;
  std::size_t rasterSz    = 0;
  Metrics metrics0;
  int lineGap = 0;
  std::mutex syncMap;
  LetterTable map;
  std::unique_ptr<Impl> fallback;

  Detail::GlyphTables tables;
  int hheaSpan = 0;

  static const Letter& nullLater() {
    static const Letter none;
    return none;
  }

  // 0 (not greater than 0) for an empty face, a degenerate hhea or an unusable size.
  float scaleOf(float px) const {
    if (size == 0 || hheaSpan == 0 || !std::isfinite(px)) return 0.f;
    const float s = px / float(hheaSpan);
    return std::isfinite(s) && s <= kMaxScale ? s : 0.f;
  }

  int glyphIndex(char32_t ch) const {
    if (!Detail::isSafeCharacterLookup(data.get(), size, std::uint32_t(info.index_map), std::uint32_t(ch)))
      return 0;
    return stbtt_FindGlyphIndex(&info, int(ch));
  }

  const Letter& letter(char32_t ch, float px, TextureAtlas* atlas) {
    if (!isKeyableSize(px)) return nullLater();
    {
      std::lock_guard<std::mutex> guard(syncMap);
      LetterTable::Chunk& c = map.chunkOf(keyOf(px));
      if (Letter* l = map.find(c, ch); l != nullptr && (l->hasView || atlas == nullptr)) return *l;
    }
    if (size == 0) return nullLater();
    return allocLetter(ch, px, atlas, false);
  }

  const Letter& allocLetter(char32_t ch, float px, TextureAtlas* atlas, bool isFallback) {
    const float scale = scaleOf(px);
    if (!(scale > 0.f)) return nullLater();

    const int glyph = glyphIndex(ch);
    int advanceWidth = 0, bearing = 0;
    const bool known    = glyph >= 0 && std::uint32_t(glyph) < tables.numGlyphs;
    if (known) stbtt_GetGlyphHMetrics(&info, glyph, &advanceWidth, &bearing);
    // A glyph whose outline does not check is a glyph without pixels; its advance stays.
    const bool readable = known && Detail::isReadableGlyph(tables, std::uint32_t(glyph));

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Sprite view;
    if (atlas != nullptr) {
      std::lock_guard<std::mutex> guard(syncMem);
      if (readable) {
        stbtt_vertex* shape = nullptr;
        const int n         = stbtt_GetGlyphShape(&info, glyph, &shape);
        stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0.f, 0.f, &x0, &y0, &x1, &y1);
        const std::int64_t w = std::int64_t(x1) - x0, h = std::int64_t(y1) - y0;
        if (w > 0 && h > 0 && w <= kMaxGlyphSide && h <= kMaxGlyphSide && growRaster(std::size_t(w * h))) {
          stbtt__bitmap bm;
          bm.w      = int(w);
          bm.h      = int(h);
          bm.stride = int(w);
          bm.pixels = rasterBuf;
          std::memset(rasterBuf, 0, std::size_t(w * h));
          stbtt_Rasterize(&bm, 0.35f, shape, n, scale, scale, 0.f, 0.f, x0, y0, 1, nullptr);
          view = atlas->load(rasterBuf, std::uint32_t(w), std::uint32_t(h), TextureFormat::R8);
        }
        stbtt_FreeShape(&info, shape);
      }
    } else if (readable) {
      stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0.f, 0.f, &x0, &y0, &x1, &y1);
    }
    const int w = x1 - x0, h = y1 - y0;

    if ((w > 0 && h > 0) || advanceWidth != 0) {
      std::lock_guard<std::mutex> guard(syncMap);
      Letter& l  = map.insert(map.chunkOf(keyOf(px)), ch);
      l.size     = Size(w, h);
      l.dpos     = Point(x0, y0);
      l.advance  = Point(truncToInt(float(advanceWidth) * scale), truncToInt(float(lineGap) * scale));
      l.view     = std::move(view);
      l.hasView  = atlas != nullptr;
      return l;
    }
    if (isFallback) return nullLater();
    return allocFallbackLetter(ch, px, atlas);
  }

  bool growRaster(std::size_t need) {
    if (need < rasterSz) return true;
    const std::size_t to = std::max(need, MIN_BUF_SZ);
    auto* grown          = static_cast<std::uint8_t*>(std::realloc(rasterBuf, to));
    if (grown == nullptr) return false;
    rasterBuf = grown;
    rasterSz  = to;
    return true;
  }

  const Letter& allocFallbackLetter(char32_t ch, float px, TextureAtlas* atlas) {
    std::lock_guard<std::mutex> guard(syncMap);
    try {
      if (!fallback) {
        RFile file(utf8Of(FontElement::fallbackPath()));
        fallback = fromFile(file);
      }
      const Letter& from = fallback->allocLetter(ch, px, atlas, true);
      Letter& l          = map.insert(map.chunkOf(keyOf(px)), ch);
      l                  = from;
      return l;
    } catch (...) {
      return nullLater();
    }
  }

  Metrics metrics(float px) const {
    const float scale = scaleOf(px);
    if (!(scale > 0.f)) return Metrics{};
    return Metrics{truncToInt(float(metrics0.ascent) * scale), truncToInt(float(metrics0.descent) * scale)};
  }
};

const std::shared_ptr<FontElement::Impl>& FontElement::emptyImpl() {
  static const std::shared_ptr<Impl> empty = std::make_shared<Impl>();
  return empty;
}

FontElement::FontElement() : ptr(emptyImpl()) {}

FontElement::FontElement(std::nullptr_t) : FontElement() {}

FontElement::FontElement(std::shared_ptr<Impl> impl) : ptr(std::move(impl)) {}

FontElement::FontElement(const char* path) : ptr(std::make_shared<Impl>()) {
  if (path == nullptr) return;
  RFile file(path);
  ptr = Impl::fromFile(file);
}

FontElement::FontElement(const std::string& path) : FontElement(path.c_str()) {}

FontElement::FontElement(const char16_t* path) : ptr(std::make_shared<Impl>()) {
  if (path == nullptr) return;
  RFile file(path);
  ptr = Impl::fromFile(file);
}

FontElement::FontElement(const std::u16string& path) : FontElement(path.c_str()) {}

FontElement::FontElement(const void* data, std::size_t size) : ptr(std::make_shared<Impl>(data, size)) {}

bool FontElement::isEmpty() const {
  return ptr->size == 0;
}

FontElement::Metrics FontElement::metrics(float size) const {
  return ptr->metrics(size);
}

const FontElement::LetterGeometry& FontElement::letterGeometry(char32_t ch, float size) const {
  return reinterpret_cast<const LetterGeometry&>(ptr->letter(ch, size, nullptr));
}

const FontElement::Letter& FontElement::letter(char32_t ch, float size, TextureAtlas& atlas) const {
  return ptr->letter(ch, size, &atlas);
}

std::size_t FontElement::pixelSizeKeys() const {
  std::lock_guard<std::mutex> guard(ptr->syncMap);
  return ptr->map.chunk.size();
}

Size FontElement::textSize(const char* text, float size) const {
  if (text == nullptr || *text == '\0') return Size(0, 0);
  Utf8Iterator it(text);
  int width = 0, maxTop = 0, minBottom = 0;
  while (true) {
    char32_t cp = 0;
    const Utf8Iterator::Step st = it.peek(cp);
    if (st == Utf8Iterator::Step::End) return Size(width, maxTop + minBottom);
    if (st != Utf8Iterator::Step::Ok || cp == 0) return Size(width, maxTop);
    const LetterGeometry& g = letterGeometry(cp, size);
    width += g.advance.x;
    const int top = -g.dpos.y;
    maxTop        = std::max(maxTop, top);
    minBottom     = std::min(minBottom, top - g.size.h);
    it.step();
  }
}

std::filesystem::path FontElement::findFontFile(const std::string& fileName) {
  for (const std::filesystem::path& dir : FontFolders::system()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) continue;
    auto it = std::filesystem::recursive_directory_iterator(
        dir, std::filesystem::directory_options::skip_permission_denied, ec);
    for (const auto end = std::filesystem::recursive_directory_iterator(); !ec && it != end; it.increment(ec)) {
      if (equalsIgnoringCase(utf8Of(it->path().filename()), fileName) && it->is_regular_file(ec))
        return it->path();
    }
  }
  return {};
}

std::filesystem::path FontElement::fallbackPath() {
  // A face whose fallback cannot load asks again at every miss: the folder walk is done once for
  // each set of folders, not once a glyph.
  static std::string searchedFolders;
  static std::filesystem::path found;
  std::string folders;
  for (const std::filesystem::path& dir : FontFolders::system()) folders += utf8Of(dir) + '\n';
  std::lock_guard<std::mutex> guard(fallbackPathLock());
  if (folders != searchedFolders) {
    found           = findFontFile("georgia.ttf");
    searchedFolders = folders;
  }
  return found.empty() ? fallbackPathSetting() : found;
}

void FontElement::setFallbackPath(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> guard(fallbackPathLock());
  fallbackPathSetting() = path;
}

}  // namespace Vantor

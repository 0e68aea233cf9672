#include <Vantor/exceptions/errors.h>
#include <Vantor/graphics/sprite.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/io/idevice.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/fontelement.h>
#include <Vantor/ui/fontfile.h>
#include <vantor_kit/environmentvariable.h>
#include <vantor_kit/fontdata.h>
#include <vantor_kit/tempdir.h>
#include <vantor_kit/truetypewriter.h>
#include <vantor_kit/userfontfolder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// The oracle for rasterised glyphs: the parser's own bitmap maker, compiled privately here.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <Vantor/ui/truetypevertex.h>
#include <stb/stb_truetype.h>

using namespace Vantor;
using vantor_kit::Bytes;

namespace {

const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* kDejaVuSans  = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

FontElement faceOf(const Bytes& b) {
  return FontElement(b.data(), b.size());
}

FontElement smallFace() {
  return faceOf(vantor_kit::writeTrueType(vantor_kit::smallTestFace()));
}

std::string asString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Keeps the font-folder lookup away from the machine's own fonts and points the fallback at a file.
class FallbackScope {
 public:
  explicit FallbackScope(const std::string& fallback) {
    for (const char* v : vantor_kit::UserFontFolder::variables()) {
      const char* old = std::getenv(v);
      saved.push_back({v, old != nullptr, old != nullptr ? old : ""});
      vantor_kit::setEnvironmentVariable(v, dir.path().c_str());
    }
    FontElement::setFallbackPath(fallback);
  }
  ~FallbackScope() {
    for (const auto& s : saved)
      if (s.had)
        vantor_kit::setEnvironmentVariable(s.name, s.value.c_str());
      else
        vantor_kit::removeEnvironmentVariable(s.name);
    FontElement::setFallbackPath(kDejaVuSerif);
  }
  vantor_kit::TempDir dir;

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved;
};

template <class L>
bool isNull(const L& g) {
  return g.size == Size(0, 0) && g.dpos == Point(0, 0) && g.advance == Point(0, 0);
}

TEST(GlyphCache, ScaleMeasuresAndMetrics) {
  const FontElement face = smallFace();
  // Ascender 800, descender -200: size 20 is scale 0.02.
  const auto& a = face.letterGeometry(U'A', 20.f);
  EXPECT_EQ(a.size, Size(12, 14));  // box 50..650 x 0..700 -> 1..13 x -14..0
  EXPECT_EQ(a.dpos, Point(1, -14));
  EXPECT_EQ(a.advance, Point(10, 2));  // 500 units; line gap 100
  const auto& g = face.letterGeometry(U'g', 20.f);
  EXPECT_EQ(g.size, Size(8, 14));
  EXPECT_EQ(g.dpos, Point(0, -10));

  // Truncation toward zero on both sides of the baseline.
  EXPECT_EQ(face.metrics(20.f).ascent, 16);
  EXPECT_EQ(face.metrics(20.f).descent, -4);
  EXPECT_EQ(face.metrics(19.99f).ascent, 15);
  EXPECT_EQ(face.metrics(19.99f).descent, -3);
  EXPECT_EQ(FontElement().metrics(20.f).ascent, 0);
}

TEST(GlyphCache, SizesShareSlotsByHundredthsAndSlotsNeverMove) {
  vantor_kit::TrueTypeFace spec = vantor_kit::smallTestFace();
  spec.notdefAdvance            = 300;  // unmapped code points measure without the fallback
  const FontElement face        = faceOf(vantor_kit::writeTrueType(spec));

  const auto* at16 = &face.letterGeometry(U'A', 16.f);
  EXPECT_EQ(&face.letterGeometry(U'A', 16.004f), at16);
  EXPECT_NE(&face.letterGeometry(U'A', 16.01f), at16);
  EXPECT_EQ(face.pixelSizeKeys(), 2u);

  for (char32_t c = 0x100; c < 0x100 + 4000; ++c) face.letterGeometry(c, 16.f);
  for (char32_t c = 0x10000; c < 0x10000 + 300; c += 7) face.letterGeometry(c, 16.f);
  EXPECT_EQ(&face.letterGeometry(U'A', 16.f), at16);
  EXPECT_EQ(at16->advance.x, 8);

  // Even an empty face and a lookup without an atlas key their size.
  const FontElement empty;
  const std::size_t before = empty.pixelSizeKeys();
  EXPECT_TRUE(isNull(empty.letterGeometry(U'A', 77.77f)));
  EXPECT_EQ(empty.pixelSizeKeys(), before + 1);
}

TEST(GlyphCache, AnAtlasRasterisesIntoTheSameSlot) {
  TextureAtlas atlas;  // outlives the faces whose letters it holds
  const FontElement face = smallFace();
  const auto& geometry = face.letterGeometry(U'i', 20.f);
  const auto& letter   = face.letter(U'i', 20.f, atlas);
  EXPECT_EQ(static_cast<const void*>(&geometry), static_cast<const void*>(&letter));
  EXPECT_TRUE(letter.hasView);
  ASSERT_FALSE(letter.view.isEmpty());
  EXPECT_EQ(letter.view.size(), letter.size);
  // Asked again, nothing new is placed.
  const std::size_t pages = atlas.pageCount();
  EXPECT_EQ(&face.letter(U'i', 20.f, atlas), &letter);
  EXPECT_EQ(atlas.pageCount(), pages);

  const auto& space = face.letter(U' ', 20.f, atlas);
  EXPECT_TRUE(space.hasView);
  EXPECT_TRUE(space.view.isEmpty());
  EXPECT_EQ(space.advance, Point(5, 2));
}

// A face holds its glyphs' places in the atlas they were drawn into; either may go first. Glyphs
// released after their atlas must not free the places of another atlas's images.
TEST(GlyphCache, AFaceAndTheAtlasOfItsGlyphsGoInEitherOrder) {
  const std::vector<uint8_t> px(16 * 16, 255);
  for (const bool atlasFirst : {true, false}) {
    SCOPED_TRACE(atlasFirst ? "atlas first" : "face first");
    auto atlas         = std::make_unique<TextureAtlas>();
    auto face          = std::make_unique<FontElement>(smallFace());
    const auto& letter = face->letter(U'i', 20.f, *atlas);
    ASSERT_FALSE(letter.view.isEmpty());
    EXPECT_FALSE(letter.view.pageImage().isEmpty());
    if (atlasFirst) {
      atlas.reset();
      EXPECT_TRUE(letter.view.pageImage().isEmpty()) << "the page went with its atlas";
      EXPECT_EQ(letter.view.size(), letter.size);
      TextureAtlas other;
      const Sprite held = other.load(px.data(), 16, 16, TextureFormat::R8);
      face.reset();
      const Sprite next = other.load(px.data(), 16, 16, TextureFormat::R8);
      EXPECT_NE(next.pageRect(), held.pageRect()) << "a live image's place was given away";
    } else {
      face.reset();
      atlas.reset();
    }
  }
}

TEST(GlyphCache, CoverageMatchesTheParsersOwnBitmaps) {
  const Bytes small = vantor_kit::writeTrueType(vantor_kit::smallTestFace());
  const Bytes roboto(reinterpret_cast<const std::uint8_t*>(AppFonts::Roboto_Regular_ttf.data),
                     reinterpret_cast<const std::uint8_t*>(AppFonts::Roboto_Regular_ttf.data) +
                         AppFonts::Roboto_Regular_ttf.len);
  struct Case {
    const Bytes* bytes;
    char32_t ch;
    float size;
  };
  for (const Case c : {Case{&small, U'i', 20.f}, Case{&small, U'A', 33.f}, Case{&roboto, U'g', 18.f},
                       Case{&roboto, U'@', 41.5f}, Case{&roboto, U'W', 9.f}}) {
    TextureAtlas atlas;  // outlives the faces whose letters it holds
    const FontElement face = faceOf(*c.bytes);
    const auto& l = face.letter(c.ch, c.size, atlas);
    ASSERT_FALSE(l.view.isEmpty()) << std::uint32_t(c.ch);

    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, c.bytes->data(), 0));
    const std::uint8_t* hhea = c.bytes->data() + info.hhea;
    const int span = int(std::int16_t(hhea[4] << 8 | hhea[5])) - int(std::int16_t(hhea[6] << 8 | hhea[7]));
    const float scale = c.size / float(span);
    const int glyph   = stbtt_FindGlyphIndex(&info, int(c.ch));
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0, 0, &x0, &y0, &x1, &y1);
    ASSERT_EQ(l.size, Size(x1 - x0, y1 - y0));
    ASSERT_EQ(l.dpos, Point(x0, y0));
    std::vector<std::uint8_t> want(std::size_t(l.size.w * l.size.h));
    stbtt_MakeGlyphBitmapSubpixel(&info, want.data(), l.size.w, l.size.h, l.size.w, scale, scale, 0, 0, glyph);

    const Pixmap& page = l.view.pageImage();
    const Rect r       = l.view.pageRect();
    int mismatches     = 0;
    for (int y = 0; y < l.size.h; ++y)
      for (int x = 0; x < l.size.w; ++x) {
        const auto* p = static_cast<const std::uint8_t*>(page.data()) +
                        4 * (std::size_t(r.y + y) * page.w() + std::size_t(r.x + x));
        const std::uint8_t cov = want[std::size_t(y * l.size.w + x)];
        if (p[0] != 255 || p[1] != 255 || p[2] != 255 || p[3] != cov) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0) << std::uint32_t(c.ch) << " at " << c.size;
  }
}

TEST(GlyphCache, UnusableSizesGiveTheNullLetterBeforeKeying) {
  TextureAtlas atlas;  // outlives the faces whose letters it holds
  const FontElement face = smallFace();
  const std::size_t keys = face.pixelSizeKeys();
  for (float s : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), 0.f, -4.f, 3e7f, 1e30f}) {
    EXPECT_TRUE(isNull(face.letterGeometry(U'A', s))) << s;
    const auto& l = face.letter(U'A', s, atlas);
    EXPECT_FALSE(l.hasView) << s;
    EXPECT_TRUE(l.view.isEmpty()) << s;
    EXPECT_EQ(face.metrics(s).ascent, 0) << s;
  }
  EXPECT_EQ(face.pixelSizeKeys(), keys);
  EXPECT_EQ(atlas.pageCount(), 0u);

  // Ascender equal to the descender: an infinite scale counts as none.
  vantor_kit::TrueTypeFace flat = vantor_kit::smallTestFace();
  flat.ascender = flat.descender = 0;
  const FontElement degenerate   = faceOf(vantor_kit::writeTrueType(flat));
  EXPECT_TRUE(isNull(degenerate.letterGeometry(U'A', 20.f)));
  EXPECT_TRUE(isNull(degenerate.letter(U'A', 20.f, atlas)));
  EXPECT_EQ(degenerate.metrics(20.f).ascent, 0);
}

TEST(GlyphCache, MissingGlyphsComeFromTheFallbackFace) {
  const FallbackScope scope(kDejaVuSerif);
  const FontElement serif(kDejaVuSerif);
  TextureAtlas atlas;  // outlives the faces whose letters it holds
  const FontElement face = smallFace();
  // U+00E9 has an empty glyph of advance 0, '?' is not mapped: both come from the fallback.
  for (char32_t c : {U'\u00E9', U'?'}) {
    const auto& got  = face.letter(c, 20.f, atlas);
    const auto& want = serif.letterGeometry(c, 20.f);
    EXPECT_GT(got.advance.x, 0) << std::uint32_t(c);
    EXPECT_EQ(got.advance, want.advance);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.dpos, want.dpos);
    EXPECT_TRUE(got.hasView);
    EXPECT_FALSE(got.view.isEmpty());
    // Copied under this face's key: a second lookup is the same slot.
    EXPECT_EQ(&face.letter(c, 20.f, atlas), &got);
  }
  // Glyphs the face has are its own.
  EXPECT_EQ(face.letterGeometry(U'A', 20.f).advance.x, 10);
}

TEST(GlyphCache, AFallbackThatCannotLoadGivesTheNullLetterAndIsTriedAgain) {
  FallbackScope scope("/nonexistent/georgia.ttf");
  const FontElement face = smallFace();
  const auto& missed     = face.letterGeometry(U'?', 20.f);
  EXPECT_TRUE(isNull(missed));

  // A file that is not a face fails the same way.
  FontElement::setFallbackPath(scope.dir.write("broken.ttf", "not a font"));
  EXPECT_TRUE(isNull(face.letterGeometry(U'?', 21.f)));

  FontElement::setFallbackPath(kDejaVuSerif);
  EXPECT_GT(face.letterGeometry(U'?', 20.f).advance.x, 0);
}

TEST(GlyphCache, TheLookupFindsGeorgiaInTheUserFontFoldersInAnyCase) {
  FallbackScope scope(kDejaVuSerif);
  EXPECT_EQ(FontElement::fallbackPath(), std::filesystem::path(kDejaVuSerif));
  // A home folder with the face deep in the user's font folder, under a name in other letter case.
  vantor_kit::TempDir home;
  const std::string fonts = vantor_kit::UserFontFolder::below() + "/deep";
  // Each folder on the way, one at a time as TempDir makes them.
  for (size_t at = fonts.find('/');; at = fonts.find('/', at + 1)) {
    home.mkdir(fonts.substr(0, at));
    if (at == std::string::npos) break;
  }
  const Bytes sans = [] {
    FILE* f = std::fopen(kDejaVuSans, "rb");
    Bytes b;
    for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;) b.push_back(std::uint8_t(c));
    if (f != nullptr) std::fclose(f);
    return b;
  }();
  ASSERT_FALSE(sans.empty());
  const std::string georgia = home.write(fonts + "/GeOrGiA.TTF", asString(sans));
  vantor_kit::UserFontFolder::pointAt(home.path());
  EXPECT_EQ(FontElement::fallbackPath(), std::filesystem::path(georgia));

  const FontElement face = smallFace();
  EXPECT_EQ(face.letterGeometry(U'?', 20.f).advance, FontElement(kDejaVuSans).letterGeometry(U'?', 20.f).advance);
}

TEST(GlyphCache, OneLineMeasure) {
  const FontElement face = smallFace();
  EXPECT_EQ(face.textSize(nullptr, 20.f), Size(0, 0));
  EXPECT_EQ(face.textSize("", 20.f), Size(0, 0));
  // 'A' rises 14 above the baseline, 'g' reaches 4 below: the depth is subtracted from the rise.
  EXPECT_EQ(face.textSize("Ag", 20.f), Size(20, 10));
  EXPECT_EQ(face.textSize("A", 20.f), Size(10, 14));
  // A stray continuation byte stops the measure, without the bottom term.
  EXPECT_EQ(face.textSize("g\x80" "AAA", 20.f), Size(10, 10));
  EXPECT_EQ(face.textSize("Ag\xE2\x82", 20.f), Size(20, 14));
}

TEST(GlyphCache, PathConstructorsAndTheirFailures) {
  vantor_kit::TempDir dir;
  const std::string good = dir.write("small.ttf", asString(vantor_kit::writeTrueType(vantor_kit::smallTestFace())));
  EXPECT_EQ(FontElement(good).letterGeometry(U'A', 20.f).advance.x, 10);
  EXPECT_EQ(FontElement(good.c_str()).letterGeometry(U'A', 20.f).advance.x, 10);
  const std::u16string wide(good.begin(), good.end());
  EXPECT_FALSE(FontElement(wide).isEmpty());
  EXPECT_FALSE(FontElement(wide.c_str()).isEmpty());

  const FontElement none(static_cast<const char*>(nullptr));
  EXPECT_TRUE(none.isEmpty());
  EXPECT_TRUE(FontElement(static_cast<const char16_t*>(nullptr)).isEmpty());

  struct Case {
    std::string path;
    SystemErrc code;
  };
  const std::string text = dir.write("notes.ttf", "these are not the bytes of a face");
  const std::string cut  = dir.write("cut.ttf", asString(vantor_kit::writeTrueType(vantor_kit::smallTestFace())).substr(0, 200));
  for (const Case& c : {Case{dir.file("missing.ttf"), SystemErrc::UnableToOpenFile},
                        Case{text, SystemErrc::UnableToLoadAsset}, Case{cut, SystemErrc::UnableToLoadAsset}}) {
    try {
      FontElement f(c.path);
      ADD_FAILURE() << c.path;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), make_error_code(c.code)) << c.path;
    }
  }
}

// A file whose layer reports more bytes than it delivers.
class ShortFile : public IDevice {
 public:
  explicit ShortFile(Bytes b, std::size_t reported) : bytes(std::move(b)), reported(reported) {}
  std::size_t read(void* dest, std::size_t count) override {
    const std::size_t n = std::min(count, bytes.size() - at);
    std::memcpy(dest, bytes.data() + at, n);
    at += n;
    return n;
  }
  std::size_t size() const override { return reported; }
  std::uint8_t peek() override { return at < bytes.size() ? bytes[at] : 0; }
  std::size_t seek(std::size_t n) override { return at += std::min(n, bytes.size() - at), n; }
  std::size_t unget(std::size_t n) override { return at -= std::min(n, at), n; }

 private:
  Bytes bytes;
  std::size_t reported;
  std::size_t at = 0;
};

TEST(GlyphCache, AShortReadIsAnAssetError) {
  const Bytes face = vantor_kit::writeTrueType(vantor_kit::smallTestFace());
  ShortFile whole(face, face.size());
  EXPECT_EQ(Detail::readFontFile(whole), face);
  ShortFile lying(face, face.size() + 1);
  try {
    Detail::readFontFile(lying);
    ADD_FAILURE();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(SystemErrc::UnableToLoadAsset));
  }
}

// Glyph data the outline reader would follow out of its glyph, or forever.
TEST(GlyphCache, BrokenGlyphsHaveNoPixelsButKeepTheirAdvance) {
  const auto raw = [](std::initializer_list<int> words) {
    Bytes b;
    for (int w : words) b.push_back(std::uint8_t((w >> 8) & 0xFF)), b.push_back(std::uint8_t(w & 0xFF));
    return b;
  };
  struct Case {
    const char* what;
    Bytes glyph;
  };
  const Case cases[] = {
      {"points past the glyph", raw({1, 0, 0, 100, 100, 400, 0})},
      {"instructions past the glyph", raw({1, 0, 0, 100, 100, 0, 5000})},
      {"contour ends decreasing", raw({2, 0, 0, 100, 100, 3, 1, 0, 0x0101, 0x0101})},
      {"header cut", raw({1, 0, 0})},
      // Flags 0x37 on the curve, 0x36 off it, both with one-byte positive x and y.
      {"last contour one point off the curve", raw({2, 0, 0, 100, 100, 0, 1, 0, 0x3736, 0x1010, 0x1010})},
      {"only contour one point off the curve", raw({1, 0, 0, 100, 100, 0, 0, 0x3610, 0x1000})},
      {"composite of itself", vantor_kit::compositeGlyph({1})},
      {"composite chain too deep", vantor_kit::compositeGlyph({2})},
      {"composite by point matching", [] {
         Bytes b = vantor_kit::compositeGlyph({3});
         b[10] = 0, b[11] = 0;  // no x/y offsets: matched points
         return b;
       }()},
      {"composite of a glyph out of range", vantor_kit::compositeGlyph({900})},
  };
  for (const Case& c : cases) {
    vantor_kit::TrueTypeFace spec;
    // Glyph 1 is the broken one; glyphs 2.. form a chain of composites deeper than any real face.
    spec.glyphs.push_back({U'B', 600, vantor_kit::TrueTypeGlyph::Empty, 0, 0, 500, 500, c.glyph});
    for (int i = 2; i < 20; ++i)
      spec.glyphs.push_back({0, 0, vantor_kit::TrueTypeGlyph::Empty, 0, 0, 0, 0,
                             vantor_kit::compositeGlyph({std::uint16_t(i + 1)})});
    spec.glyphs.push_back({0, 0, vantor_kit::TrueTypeGlyph::Square, 0, 0, 100, 100, {}});
    TextureAtlas atlas;  // outlives the faces whose letters it holds
    const FontElement face = faceOf(vantor_kit::writeTrueType(spec));
    const auto& l = face.letter(U'B', 20.f, atlas);
    EXPECT_EQ(l.size, Size(0, 0)) << c.what;
    EXPECT_TRUE(l.view.isEmpty()) << c.what;
    EXPECT_EQ(l.advance.x, 12) << c.what;
  }

  // A loca range past the end of glyf.
  Bytes bytes                    = vantor_kit::writeTrueType(vantor_kit::smallTestFace());
  const vantor_kit::TableSpan lo = vantor_kit::tableSpan(bytes, "loca");
  const std::size_t end          = lo.offset + 4 * 2;  // the end of glyph 1 ('A')
  bytes[end] = 0x7F, bytes[end + 1] = 0, bytes[end + 2] = 0, bytes[end + 3] = 0;
  TextureAtlas atlas;  // outlives the faces whose letters it holds
  const FontElement face = faceOf(bytes);
  EXPECT_EQ(face.letter(U'A', 20.f, atlas).size, Size(0, 0));
  EXPECT_EQ(face.letter(U'A', 20.f, atlas).advance.x, 10);
}

// Each composite level places its component by a float transform; nested scales of almost 2 would
// carry the outline's points past what the parser stores, so such a glyph draws nothing, while the
// same nesting unscaled draws.
TEST(GlyphCache, CompositesScaledPastThePointRangeHaveNoPixels) {
  for (const bool scaled : {false, true}) {
    vantor_kit::TrueTypeFace spec;
    // 'B' (glyph 1) and glyphs 2..6 each hold the next; glyph 7 is a square.
    for (int i = 1; i <= 6; ++i) {
      Bytes b = vantor_kit::compositeGlyph({std::uint16_t(i + 1)}, scaled ? 0x0080 : 0);
      b[7] = b[9] = 100;  // the box the bitmap is sized by: (0, 0) to (100, 100)
      if (scaled)
        for (int k = 0; k < 4; ++k) b.push_back(0x7F), b.push_back(0xFF);  // a 2 x 2 matrix of ~2
      spec.glyphs.push_back({i == 1 ? U'B' : 0, i == 1 ? 600 : 0, vantor_kit::TrueTypeGlyph::Empty, 0, 0,
                             i == 1 ? 500 : 0, i == 1 ? 500 : 0, b});
    }
    spec.glyphs.push_back({0, 0, vantor_kit::TrueTypeGlyph::Square, 0, 0, 100, 100, {}});
    TextureAtlas atlas;  // outlives the faces whose letters it holds
    const FontElement face = faceOf(vantor_kit::writeTrueType(spec));
    const auto& l          = face.letter(U'B', 20.f, atlas);
    EXPECT_EQ(l.view.isEmpty(), scaled) << (scaled ? "scaled" : "unscaled");
    EXPECT_EQ(l.advance.x, 12);
  }
}

TEST(GlyphCache, ACharacterMapWhoseSearchFieldsLeaveTheDataIsNotFollowed) {
  Bytes bytes                     = vantor_kit::writeTrueType(vantor_kit::smallTestFace());
  const vantor_kit::TableSpan cm  = vantor_kit::tableSpan(bytes, "cmap");
  const std::size_t sub           = cm.offset + 12;
  bytes[sub + 12] = 0xFF, bytes[sub + 13] = 0xFE;  // range shift far past the table
  bytes[sub + 10] = 0xFF, bytes[sub + 11] = 0xFF;  // and an endless entry selector
  TextureAtlas atlas;  // outlives the faces whose letters it holds
  const FontElement face = faceOf(bytes);
  const auto& l = face.letter(U'A', 20.f, atlas);  // read as unmapped, so the notdef (or fallback) glyph
  EXPECT_NE(l.advance.x, 10);
}

TEST(GlyphCache, ThreadsMeasuringWhileTheMainThreadRasterises) {
  TextureAtlas atlas;  // outlives the face whose letters it holds
  const FontElement face(AppFonts::Roboto_Regular_ttf.data, AppFonts::Roboto_Regular_ttf.len);
  const std::string text = "The quick brown fox jumps over the lazy dog 0123456789";
  std::vector<Size> want;
  {
    const FontElement fresh(AppFonts::Roboto_Regular_ttf.data, AppFonts::Roboto_Regular_ttf.len);
    for (int s = 10; s < 40; ++s) want.push_back(fresh.textSize(text.c_str(), float(s)));
  }
  std::vector<std::vector<Size>> got(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int s = 10; s < 40; ++s) got[std::size_t(t)].push_back(face.textSize(text.c_str(), float(s)));
    });
  for (int s = 39; s >= 10; --s)
    for (char ch : text) face.letter(char32_t(ch), float(s), atlas);
  for (auto& t : threads) t.join();
  EXPECT_EQ(got[0], want);
  EXPECT_EQ(got[1], want);
}

}  // namespace

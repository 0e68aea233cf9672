/*
 * Checks how UTF-8 text is decoded, broken into lines and measured, with a small generated
 * TrueType font so that the pixel counts are known. Utf8Iterator reads one code point at a time,
 * its line and word advances add up glyph advances in a running x, and Font::textSize measures the
 * wrapped lines. The last test covers which face a font takes its letters from and where a
 * painter's letters are stored.
 */
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/utf8iterator.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/tempdir.h>
#include <vantor_kit/truetypewriter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantor;
using Step = Utf8Iterator::Step;

namespace {

Font smallFont() {
  const vantor_kit::Bytes b = vantor_kit::writeTrueType(vantor_kit::smallTestFace());
  const FontElement face(b.data(), b.size());
  Font f(face, face, face, face);
  f.setPixelSize(20.f);
  return f;
}

TEST(Utf8Iterator, DecodingRule) {
  struct Case {
    const char* what;
    std::string bytes;
    Step step;
    char32_t cp;
    std::size_t length;
  };
  // The row with unchecked bits gives 0xE9, the same as \xC3\xA9: the lead byte adds 3 << 6 =
  // 0xC0, the second byte its low six bits, 0x29. \xE2 announces three bytes, so two are Cut, not
  // Malformed. The zero byte needs a sized string, since a plain literal would end before it.
  const Case cases[] = {
      {"ascii", "A", Step::Ok, U'A', 1},
      {"two bytes", "\xC3\xA9", Step::Ok, U'\u00E9', 2},
      {"three bytes", "\xE2\x82\xAC", Step::Ok, U'\u20AC', 3},
      {"four bytes", "\xF0\x9F\x98\x80", Step::Ok, U'\U0001F600', 4},
      {"continuation bits not checked", "\xC3\x29", Step::Ok, char32_t(0xC0 | 0x29), 2},
      {"stray continuation", "\x80" "A", Step::Malformed, 0, 0},
      {"five-byte lead", "\xF8\x80\x80\x80\x80", Step::Malformed, 0, 0},
      {"cut by the end", "\xE2\x82", Step::Cut, 0, 0},
      {"code point 0", std::string(1, '\0'), Step::Ok, 0, 1},
      {"nothing", "", Step::End, 0, 0},
  };
  for (const Case& c : cases) {
    Utf8Iterator it(c.bytes.data(), c.bytes.size());
    // Start values that no row expects, so a peek that leaves an output unwritten fails the check.
    char32_t cp     = 1;
    std::size_t len = 9;
    EXPECT_EQ(it.peek(cp, len), c.step) << c.what;
    EXPECT_EQ(cp, c.cp) << c.what;
    EXPECT_EQ(len, c.length) << c.what;
    const char* before = it.position();
    // Malformed, Cut and End have length 0, so step stays in place; a loop has to stop on the
    // result of peek or it never ends.
    it.step();
    EXPECT_EQ(it.position(), before + c.length) << c.what << ": steps by the sequence, never past the end";
    EXPECT_LE(it.position(), it.endOfText()) << c.what;
  }
  EXPECT_FALSE(Utf8Iterator(nullptr).hasData());
}

TEST(Utf8Iterator, LineBreaking) {
  const Font f = smallFont();
  // 'x' is 8 px wide with an advance of 10; a space advances 5.
  struct Case {
    const char* what;
    std::string text;
    int w;
    std::size_t lineEnd;  // offset of the next line
    int x;
  };
  // In the first row five x and the space reach 55. Two more x fit, but a third would span 75 to
  // 83, so the line ends at offset 8 with x at 75. In the 32 px row the space at 30 is still
  // taken, although it ends at 35. Width 0 takes one code point all the same, so that wrapping
  // moves forward.
  const Case cases[] = {
      {"breaks inside the second word", "xxxxx xxxxx", 80, 8, 75},
      {"everything fits", "xxxxx xxxxx", 200, 11, 105},
      {"a line feed ends the line after it", "xx\nxx", 200, 3, 20},
      {"width 0 holds one code point", "xx", 0, 1, 10},
      {"a separator is taken when nothing else was", " x", 0, 1, 5},
      {"before a word when the separators filled the line", "xxx   xx", 32, 4, 35},
      {"a malformed byte ends the line at it", "xx\x80xx", 200, 2, 20},
      {"a cut sequence ends at the end", "xx\xE2\x82", 200, 4, 20},
  };
  for (const Case& c : cases) {
    Utf8Iterator it(c.text.data(), c.text.size());
    int x                = 0;
    const Utf8Iterator e = it.advanceByLine(x, c.w, f);
    EXPECT_EQ(std::size_t(e.position() - c.text.data()), c.lineEnd) << c.what;
    EXPECT_EQ(x, c.x) << c.what;
  }
  // Tabs and carriage returns measure like spaces.
  for (const char* sep : {"\t", "\r"}) {
    const std::string text = std::string("xxxxx") + sep + "xxxxx";
    Utf8Iterator it(text.data(), text.size());
    int x = 0;
    EXPECT_EQ(it.advanceByLine(x, 80, f).position() - text.data(), 8) << int(*sep);
    EXPECT_EQ(x, 75);
  }
  Utf8Iterator word("xxx yy");
  int x = 3;
  // x goes on from its start value: 3 plus three advances of 10 is 33. The word ends before the
  // space.
  EXPECT_EQ(word.advanceByWord(x, 100, f).position() - word.position(), 3);
  EXPECT_EQ(x, 33);
}

TEST(Font, WrappedMeasure) {
  const Font f = smallFont();
  struct Case {
    const char* what;
    const char* text;
    int maxW;
    Size size;
  };
  // A line is 20 high. The wrapped row gives lines of 75 and 30 px, so the size is the wider 75 by
  // 2 * 20 = 40. In the last row the x after the malformed byte is not measured.
  const Case cases[] = {
      {"null", nullptr, 100, Size(0, 0)},
      {"empty", "", 100, Size(0, 0)},
      {"one line", "xx", 100, Size(20, 20)},
      {"a trailing line feed adds no line", "xx\n", 100, Size(20, 20)},
      {"two line feeds make three lines", "x\n\nx", 100, Size(10, 60)},
      {"the widest line", "xxx\nx", 100, Size(30, 40)},
      {"width 0: one code point a line", "xAx", 0, Size(10, 60)},
      {"wrapped words", "xxxxx xxxxx", 80, Size(75, 40)},
      {"a malformed byte ends the last line", "xx\nx\x80x", 100, Size(20, 40)},
  };
  for (const Case& c : cases) EXPECT_EQ(f.textSize(c.maxW, c.text), c.size) << c.what;
  // Without a width the height is 10 here, not the line height of 20.
  EXPECT_EQ(f.textSize(std::string("Ag")), Size(20, 10));
}

TEST(Font, PathFontsShareOneFaceAndLettersComeFromTheSelectedFace) {
  vantor_kit::TempDir dir;
  const vantor_kit::Bytes bytes = vantor_kit::writeTrueType(vantor_kit::smallTestFace());
  const std::string path        = dir.write("small.ttf", std::string(bytes.begin(), bytes.end()));
  const std::u16string wide(path.begin(), path.end());
  for (const Font& f : {Font(path), Font(path.c_str()), Font(wide), Font(wide.c_str())}) {
    EXPECT_FALSE(f.isEmpty());
    EXPECT_EQ(f.pixelSize(), 18.f);
    Font bold = f;
    bold.setBold(true);
    bold.setItalic(true);
    // Compares addresses, since equal values could also come from two separate faces.
    EXPECT_EQ(&bold.letterGeometry(U'A'), &f.letterGeometry(U'A')) << "one face in all four slots";
  }
  // The cast picks the narrow path; a bare nullptr would fit the wide one as well.
  EXPECT_TRUE(Font(static_cast<const char*>(nullptr)).isEmpty());

  // Different faces per slot: bold switches the face.
  const vantor_kit::Bytes other = [] {
    vantor_kit::TrueTypeFace f = vantor_kit::smallTestFace();
    // Makes the A wider: 900 font units are 18 px at size 20, against 10 px in the regular face,
    // so the advance tells which face was used.
    f.glyphs[0].advance        = 900;
    return vantor_kit::writeTrueType(f);
  }();
  TextureAtlas atlas;  // outlives the faces whose letters it holds
  const FontElement regular(bytes.data(), bytes.size()), heavy(other.data(), other.size());
  Font f(regular, heavy, regular, regular);
  f.setPixelSize(20.f);
  EXPECT_EQ(f.letterGeometry(char16_t(u'A')).advance.x, 10);
  EXPECT_EQ(f.metrics().ascent, 16);
  f.setBold(true);
  EXPECT_EQ(f.letterGeometry(U'A').advance.x, 18);

  // A painter's letters land in its atlas.
  vantor_kit::RecordingPaintDevice dev;
  PaintEvent e(dev, atlas, 10u, 10u);
  Painter p(e, Painter::Preserve);
  EXPECT_FALSE(f.letter(char16_t(u'x'), p).view.isEmpty());
  EXPECT_EQ(atlas.pageCount(), 1u);
}

}  // namespace

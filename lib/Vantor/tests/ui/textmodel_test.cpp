#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/textmodel.h>
#include <vantor_kit/paintshapes.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/textfont.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Vantor;
using C = TextModel::Cursor;
using vantor_kit::rect;
using vantor_kit::Shape;

namespace Vantor {
void PrintTo(const TextModel::Cursor& c, std::ostream* os) {
  *os << "(" << c.line << ", " << c.offset << ")";
}
}  // namespace Vantor

namespace {

const std::string eAcute = "\xC3\xA9";
const C invalid{std::size_t(-1), std::size_t(-1)};

TextModel model(const char* text, float px = 16.f) {
  TextModel m(text);
  m.setFont(vantor_kit::textFont(px));
  return m;
}

TEST(TextModel, ContentOfEmptyAndSetModels) {
  const TextModel none;
  EXPECT_STREQ(none.c_str(), "");
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_FALSE(none.isValid(C{0, 0}));  // no lines at all
  EXPECT_EQ(none.cursorCast(C{0, 0}), 0u);
  EXPECT_EQ(none.cursorCast(std::size_t(0)), invalid);

  TextModel blank;
  blank.setText("");
  EXPECT_TRUE(blank.isEmpty());
  EXPECT_TRUE(blank.isValid(C{0, 0}));  // one line of size 0
  EXPECT_FALSE(blank.isValid(C{1, 0}));
  EXPECT_FALSE(blank.isValid(C{0, 1}));

  TextModel null;
  null.setText(nullptr);
  EXPECT_TRUE(null.isValid(C{0, 0}));
  EXPECT_STREQ(null.c_str(), "");

  // Bytes and exactly one NUL, whatever the text held before.
  TextModel m("hello");
  EXPECT_EQ(m.size(), 5u);
  EXPECT_EQ(m.c_str()[5], '\0');
  m.setText("ab");
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(std::strlen(m.c_str()), 2u);

  // The own default font, even while the application has another one.
  Application::setFont(vantor_kit::textFont(30));
  const TextModel own("x");
  EXPECT_TRUE(own.font().isEmpty());
  EXPECT_EQ(own.font().pixelSize(), 18.f);
  EXPECT_EQ(TextModel().font().pixelSize(), 18.f);
  Application::setFont(Font());
}

TEST(TextModel, CursorOrderAndValidity) {
  EXPECT_LT((C{0, 9}), (C{1, 0}));
  EXPECT_LT((C{1, 0}), (C{1, 1}));
  EXPECT_EQ((C{2, 3}), (C{2, 3}));
  EXPECT_NE((C{2, 3}), (C{3, 2}));
  EXPECT_GE((C{3, 0}), (C{2, 7}));
  EXPECT_EQ(TextModel::invalidCursor, invalid);

  const TextModel m("ab\ncdef");
  struct Case {
    C c;
    bool valid;
  };
  const Case cases[] = {{{0, 0}, true},  {{0, 2}, true},  {{0, 3}, false}, {{1, 4}, true},
                        {{1, 5}, false}, {{2, 0}, false}, {invalid, false}};
  for (const Case& k : cases) EXPECT_EQ(m.isValid(k.c), k.valid) << k.c.line << "," << k.c.offset;
}

TEST(TextModel, IndexCastsAndSteps) {
  const TextModel ab("ab\ncd");
  EXPECT_EQ(ab.cursorCast(std::size_t(2)), (C{0, 2}));  // on the line feed: end of the line
  EXPECT_EQ(ab.cursorCast(std::size_t(3)), (C{1, 0}));
  EXPECT_EQ(ab.cursorCast(std::size_t(5)), (C{1, 2}));
  EXPECT_EQ(ab.cursorCast(std::size_t(6)), invalid);
  EXPECT_EQ(ab.cursorCast(C{1, 1}), 4u);
  EXPECT_EQ(ab.charAt(std::size_t(3)), (C{1, 1}));  // line feeds are not counted
  EXPECT_EQ(ab.charAt(std::size_t(2)), (C{0, 2}));
  EXPECT_EQ(ab.charAt(std::size_t(9)), (C{2, 5}));  // one past the last line

  const TextModel lines("ab\ncdef");
  EXPECT_EQ(lines.clamp(C{5, 99}), (C{1, 4}));
  EXPECT_EQ(lines.clamp(C{0, 99}), (C{0, 2}));
  EXPECT_EQ(lines.clamp(C{1, 3}), (C{1, 3}));
  EXPECT_EQ(TextModel().clamp(C{5, 99}), (C{0, 0}));

  // Steps count code points: a, e-acute, blank, b.
  const TextModel accent(("a" + eAcute + " b").c_str());
  struct Step {
    C from;
    int n;
    C to;
  };
  const Step steps[] = {
      {{0, 0}, 3, {0, 4}},  {{0, 0}, 2, {0, 3}},   {{0, 0}, 1, {0, 1}}, {{0, 4}, -2, {0, 1}},
      {{0, 3}, -1, {0, 1}}, {{0, 0}, -1, {0, 0}},  {{0, 5}, 1, {0, 5}}, {{0, 5}, 99, {0, 5}},
      {{0, 0}, 99, {0, 5}}, {{0, 5}, -99, {0, 0}}, {{0, 2}, 0, {0, 2}},
  };
  for (const Step& s : steps) EXPECT_EQ(accent.advance(s.from, s.n), s.to) << s.from.offset << " by " << s.n;

  // A line feed is one step; n = 0 turns a cursor past its line into the place it stands for.
  EXPECT_EQ(ab.advance(C{0, 2}, 1), (C{1, 0}));
  EXPECT_EQ(ab.advance(C{1, 0}, -1), (C{0, 2}));
  EXPECT_EQ(ab.advance(C{0, 3}, 0), (C{1, 0}));
  EXPECT_EQ(TextModel().advance(C{0, 0}, 1), invalid);
  EXPECT_EQ(TextModel().advance(C{0, 0}, 0), invalid);
}

TEST(TextModel, EditsRebuildTheIndex) {
  TextModel none;
  none.insert("x\ny", C{4, 4});  // without bytes: the whole text
  EXPECT_STREQ(none.c_str(), "x\ny");
  EXPECT_TRUE(none.isValid(C{1, 1}));

  TextModel m("ab\ncd");
  m.insert("XY\n", C{1, 1});
  EXPECT_STREQ(m.c_str(), "ab\ncXY\nd");
  EXPECT_TRUE(m.isValid(C{2, 1}));
  EXPECT_EQ(m.cursorCast(C{2, 0}), 7u);

  struct Erase {
    C a, b;
    const char* left;
  };
  const Erase erases[] = {
      {{0, 1}, {1, 1}, "ad"}, {{1, 1}, {0, 1}, "ad"},   {{0, 1}, {0, 1}, "ab\ncd"},
      {{0, 0}, {1, 2}, ""},   {{0, 2}, {1, 0}, "abcd"}, {{0, 0}, {0, 2}, "\ncd"},
  };
  for (const Erase& e : erases) {
    TextModel t("ab\ncd");
    t.erase(e.a, e.b);
    EXPECT_STREQ(t.c_str(), e.left) << e.a.line << "," << e.a.offset << " " << e.b.line << "," << e.b.offset;
    EXPECT_TRUE(t.isValid(t.clamp(C{9, 9})));
  }
  TextModel noLines;
  noLines.erase(C{0, 0}, C{0, 1});
  EXPECT_STREQ(noLines.c_str(), "");
  EXPECT_FALSE(noLines.isValid(C{0, 0}));

  // erase(c, n) counts code points.
  TextModel accent(("a" + eAcute + "b").c_str());
  accent.erase(C{0, 1}, std::size_t(1));
  EXPECT_STREQ(accent.c_str(), "ab");
  TextModel back("abc");
  back.erase(C{0, 3}, std::size_t(-2));  // n taken as int32: -2 erases backwards
  EXPECT_STREQ(back.c_str(), "a");

  struct Replace {
    C a, b;
    const char* with;
    const char* result;
  };
  const Replace replaces[] = {
      {{0, 1}, {1, 1}, "Z", "aZd"},
      {{1, 1}, {0, 1}, "Z", "aZd"},
      {{0, 1}, {0, 1}, "Z", "aZb\ncd"},
      {{0, 0}, {1, 2}, nullptr, ""},
  };
  for (const Replace& r : replaces) {
    TextModel t("ab\ncd");
    t.replace(r.with, r.a, r.b);
    EXPECT_STREQ(t.c_str(), r.result);
  }
  TextModel fresh;
  fresh.replace("new", C{3, 3}, C{0, 0});
  EXPECT_STREQ(fresh.c_str(), "new");

  // Text taken from the model itself survives the move of its buffer.
  TextModel self("abcdefgh");
  self.insert(self.c_str() + 2, C{0, 8});
  EXPECT_STREQ(self.c_str(), "abcdefghcdefgh");
  self.replace(self.c_str(), C{0, 0}, C{0, 1});
  EXPECT_STREQ(self.c_str(), "abcdefghcdefghbcdefghcdefgh");
}

TEST(TextModel, FetchInEitherOrderAndNothingForEqualCursors) {
  const TextModel m("ab\ncd");
  std::string out = "keep";
  m.fetch(C{1, 1}, C{0, 1}, out);
  EXPECT_EQ(out, "b\nc");
  out = "keep";
  m.fetch(C{1, 1}, C{1, 1}, out);
  EXPECT_EQ(out, "keep");
  TextModel().fetch(C{0, 0}, C{0, 1}, out);
  EXPECT_EQ(out, "keep");

  char buf[8] = "#######";
  m.fetch(C{0, 1}, C{1, 1}, buf);
  EXPECT_STREQ(buf, "b\nc####");  // no terminator written
  char same[4] = "###";
  m.fetch(C{0, 1}, C{0, 1}, same);
  TextModel().fetch(C{0, 0}, C{0, 1}, same);
  EXPECT_STREQ(same, "###");
}

// Cursors that are not valid never reach outside the text: the edits take the byte cursorCast
// gives them, which stops at the end.
TEST(TextModel, EditsWithInvalidCursorsStayInsideTheText) {
  TextModel m("ab\ncd");
  m.insert("!", invalid);
  EXPECT_STREQ(m.c_str(), "ab\ncd!");
  m.insert("?", C{0, 99});
  EXPECT_STREQ(m.c_str(), "ab\ncd!?");
  m.erase(C{1, 2}, invalid);
  EXPECT_STREQ(m.c_str(), "ab\ncd");
  m.replace("Q", C{7, 0}, C{1, 1});
  EXPECT_STREQ(m.c_str(), "ab\ncQ");
  std::string out;
  m.fetch(C{0, 1}, invalid, out);
  EXPECT_EQ(out, "b\ncQ");
  EXPECT_EQ(m.cursorCast(invalid), m.size());
  EXPECT_EQ(m.advance(invalid, -1), (C{1, 1}));
  EXPECT_EQ(m.mapToCoords(invalid), Point(0, 0));
}

// Bytes that start no sequence are one step each; a sequence never swallows a line feed, so the
// index and the walks agree and every entry is filled.
TEST(TextModel, MalformedTextIsSteppedOverByteByByte) {
  struct Case {
    std::string text;
    std::size_t lines;
    std::vector<std::size_t> forward;  // the bytes of the steps from the start
  };
  const Case cases[] = {
      {"\x80\x80"
       "a",
       1,
       {1, 2, 3}},
      {"\xF8"
       "b",
       1,
       {1, 2}},
      {"\xFF\xFE", 1, {1, 2}},
      {"\xC3\n"
       "a",
       2,
       {1, 2, 3}},  // the line feed stays a line feed
      {"\xE2\x82\n"
       "b",
       2,
       {1, 2, 3, 4}},
      {"a\xE2\x82", 1, {1, 3}},  // cut at the end: the rest is one step
      {"\xF0\x9F\x98\x80"
       "a",
       1,
       {4, 5}},  // a whole four-byte sequence
  };
  for (const Case& k : cases) {
    TextModel m(k.text.c_str());
    m.setFont(vantor_kit::textFont());
    // Every line feed byte splits a line.
    EXPECT_TRUE(m.isValid(C{k.lines - 1, 0})) << k.text;
    EXPECT_FALSE(m.isValid(C{k.lines, 0})) << k.text;
    C c{0, 0};
    std::vector<std::size_t> forward;
    for (std::size_t i = 0; i < k.forward.size() + 1; ++i) {
      const C n = m.advance(c, 1);
      if (m.cursorCast(n) == m.cursorCast(c)) break;
      forward.push_back(m.cursorCast(n));
      c = n;
    }
    EXPECT_EQ(forward, k.forward) << k.text;
    // Backwards every step moves too, and lands on the start.
    int steps = 0;
    while (m.cursorCast(c) > 0 && steps < 20) {
      const C p = m.advance(c, -1);
      ASSERT_LT(m.cursorCast(p), m.cursorCast(c)) << k.text;
      c = p;
      ++steps;
    }
    EXPECT_EQ(m.cursorCast(c), 0u);
    // Measuring, hit testing and drawing get through as well.
    (void)m.sizeHint();
    (void)m.charAt(1000, 1000);
  }
  // The bytes of no sequence have no width; the letters around them keep theirs.
  TextModel m(
      "a\x80"
      "b");
  m.setFont(vantor_kit::textFont());
  EXPECT_EQ(m.sizeHint().w, 16);
  EXPECT_EQ(m.mapToCoords(C{0, 2}).x, 10);
}

TEST(TextModel, Measuring) {
  const Font f = vantor_kit::textFont();
  const TextModel two("a\nbb");
  const TextModel::Sz s = two.calcSize(f);
  EXPECT_EQ(s.sizeHint, Size(12, 32));  // as wide as bb, two lines of 16
  EXPECT_FALSE(s.actual);
  // Only the last line's ascent: b stands 11 above the baseline, a only 8.
  EXPECT_EQ(s.wrapHeight, 16 + 11);
  EXPECT_EQ(TextModel("bb\na").calcSize(f).wrapHeight, 16 + 8);
  EXPECT_EQ(TextModel("a\n").calcSize(f).wrapHeight, 16);

  // The width is the ceiling of the widest line, the height follows the truncated pixel size.
  const Font odd        = vantor_kit::textFont(16.9f);
  const TextModel::Sz o = TextModel("a\nb").calcSize(odd);
  EXPECT_EQ(o.sizeHint.h, 32);
  EXPECT_EQ(o.sizeHint.w, std::max(odd.letterGeometry(U'a').advance.x, odd.letterGeometry(U'b').advance.x));

  const TextModel::Sz none = TextModel().calcSize(f);
  EXPECT_EQ(none.sizeHint, Size(0, 16));
  EXPECT_EQ(none.wrapHeight, 0);

  // Cached until a change.
  TextModel m = model("ab");
  EXPECT_EQ(m.sizeHint(), Size(16, 16));
  EXPECT_EQ(m.wrapSize(), Size(16, 11));
  const Size* cached = &m.sizeHint();
  EXPECT_EQ(cached, &m.sizeHint());
  m.insert("d", C{0, 2});
  EXPECT_EQ(m.sizeHint(), Size(28, 16));
  m.erase(C{0, 0}, C{0, 1});
  EXPECT_EQ(m.sizeHint(), Size(18, 16));
  m.replace("ee", C{0, 0}, C{0, 2});
  EXPECT_EQ(m.sizeHint(), Size(28, 16));
  m.setText("f");
  EXPECT_EQ(m.wrapSize(), Size(4, 11));
  m.setFont(vantor_kit::textFont(32));
  EXPECT_EQ(m.sizeHint(), Size(8, 32));
  EXPECT_EQ(m.w(), 8);
  EXPECT_EQ(m.h(), 32);
}

TEST(TextModel, HitTestAndCoordinates) {
  // Lines "ab" (a 10, b 6) and "dce" (d 12, c 8, e 14), 16 px apart.
  const TextModel m = model("ab\ndce");
  struct Hit {
    int x, y;
    C at;
  };
  const Hit hits[] = {
      {0, 0, {0, 0}},    {5, 0, {0, 0}},     {6, 0, {0, 1}},   {10, 0, {0, 1}},  {13, 0, {0, 1}},
      {14, 0, {0, 2}},   {99, 0, {0, 2}},    {-5, -5, {0, 0}}, {0, 15, {0, 0}},  {0, 16, {1, 0}},
      {6, 16, {1, 0}},   {7, 16, {1, 1}},    {16, 30, {1, 1}}, {17, 30, {1, 2}}, {27, 999, {1, 2}},
      {28, 999, {1, 3}}, {500, 500, {1, 3}},
  };
  for (const Hit& h : hits) EXPECT_EQ(m.charAt(h.x, h.y), h.at) << h.x << "," << h.y;
  EXPECT_EQ(m.charAt(Point(7, 16)), (C{1, 1}));
  EXPECT_EQ(TextModel().charAt(5, 5), (C{0, 0}));

  struct Coords {
    C c;
    Point p;
  };
  const Coords coords[] = {
      {{0, 0}, {0, 0}},   {{0, 1}, {10, 0}}, {{0, 2}, {16, 0}}, {{1, 2}, {20, 16}},
      {{1, 3}, {34, 16}}, {{0, 3}, {0, 0}},  {{2, 0}, {0, 0}},
  };
  for (const Coords& k : coords) EXPECT_EQ(m.mapToCoords(k.c), k.p) << k.c.line << "," << k.c.offset;
  // y is (int)(line x pixel size), the product taken in float.
  const TextModel odd = model("a\nb\nc", 10.5f);
  EXPECT_EQ(odd.mapToCoords(C{1, 0}).y, 10);
  EXPECT_EQ(odd.mapToCoords(C{2, 0}).y, 21);
}

// Glyphs stay cached in their font with the atlas they were first drawn into, so every scene
// shares one atlas that outlives the fonts.
TextureAtlas& sharedAtlas() {
  static TextureAtlas atlas;
  return atlas;
}

struct PaintScene {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas& atlas = sharedAtlas();
  PaintEvent e{dev, atlas, 400, 300};
  Painter p{e, Painter::Preserve};

  std::vector<Shape> shapes() { return vantor_kit::shapesOf(dev); }
};

TEST(TextModel, PaintsEachGlyphWithASpriteAndReturnsThePenAtLineFeeds) {
  const TextModel m = model("ab\nd a");
  const Color ink(0.2f, 0.4f, 0.6f, 0.8f);
  std::vector<Shape> got;
  {
    PaintScene s;
    const Brush mine(Color(0.5f, 0, 0, 1), PaintDevice::Add);
    s.p.setBrush(mine);
    m.paint(s.p, ink, 10, 40);
    EXPECT_EQ(s.p.brush().color, mine.color);
    EXPECT_EQ(s.p.brush().blend, PaintDevice::Add);
    got = s.shapes();
  }
  // Every glyph box stands on the baseline; the blank draws nothing but advances.
  const std::vector<Shape> want = {
      rect(10, 32, 8, 8, ink, 1, 1),
      rect(20, 29, 5, 11, ink, 1, 1),
      rect(10, 45, 10, 11, ink, 1, 1),
      rect(27, 48, 8, 8, ink, 1, 1),
  };
  EXPECT_EQ(got, want);

  // Another font given to paint, and a model without bytes drawing nothing.
  PaintScene s;
  m.paint(s.p, vantor_kit::textFont(32), ink, 0, 100);
  const std::vector<Shape> big = s.shapes();
  ASSERT_EQ(big.size(), 4u);
  EXPECT_EQ(big[2].y, 100 + 32 - 22);
  const std::size_t before = s.dev.calls.size();
  TextModel().paint(s.p, ink, 0, 0);
  EXPECT_EQ(s.dev.calls.size(), before);
}

TEST(TextModel, CursorBar) {
  const Color blue(0, 0, 1, 1);
  const TextModel m = model("ab\ndc");
  struct Case {
    const TextModel* m;
    C c;
    std::vector<Shape> want;
  };
  TextModel none;
  none.setFont(vantor_kit::textFont());
  TextModel blank    = model("");
  const Case cases[] = {
      {&m, {0, 1}, {rect(5 + 10, 7, 3, 16, blue)}},
      {&m, {1, 2}, {rect(5 + 20, 7 + 16, 3, 16, blue)}},
      {&m, {0, 3}, {}},
      {&m, {2, 0}, {}},
      {&m, invalid, {}},
      {&none, {0, 0}, {rect(5, 7, 3, 16, blue)}},
      {&none, {0, 1}, {}},
      {&blank, {0, 0}, {rect(5, 7, 3, 16, blue)}},
  };
  for (const Case& k : cases) {
    PaintScene s;
    const Brush mine(Color(0.5f, 0, 0, 1), PaintDevice::Add);
    s.p.setBrush(mine);
    k.m->drawCursor(s.p, 5, 7, k.c);
    EXPECT_EQ(s.shapes(), k.want) << k.c.line << "," << k.c.offset;
    EXPECT_EQ(s.p.brush().color, mine.color);
  }
}

TEST(TextModel, Selection) {
  const Color blue(0, 0, 1, 1);
  // Lines "abd" (a 10, b 6, d 12), "cc" (8 each), "ee" (14 each), "f" (4).
  const TextModel m = model("abd\ncc\nee\nf");
  struct Case {
    C s, e;
    std::vector<Shape> want;
  };
  const Case cases[] = {
      // One line: as wide as the glyphs between, in either order.
      {{0, 1}, {0, 3}, {rect(2 + 10, 3, 18, 16, blue)}},
      {{0, 3}, {0, 1}, {rect(2 + 10, 3, 18, 16, blue)}},
      // Two lines: the rest of the first, the start of the last.
      {{0, 2}, {1, 1}, {rect(2 + 16, 3, 12, 16, blue), rect(2, 3 + 16, 8, 16, blue)}},
      // Across four lines: whole lines between, in either order.
      {{3, 1},
       {0, 1},
       {rect(2 + 10, 3, 18, 16, blue), rect(2, 3 + 48, 4, 16, blue), rect(2, 3 + 16, 16, 16, blue),
        rect(2, 3 + 32, 28, 16, blue)}},
      {{0, 1}, {0, 1}, {}},  // an empty selection has no width
      {{0, 1}, {9, 0}, {}},
      {invalid, {0, 1}, {}},
  };
  for (const Case& k : cases) {
    PaintScene s;
    const Brush mine(Color(0.5f, 0, 0, 1), PaintDevice::Add);
    s.p.setBrush(mine);
    m.drawCursor(s.p, 2, 3, k.s, k.e);
    EXPECT_EQ(s.shapes(), k.want) << k.s.line << "," << k.s.offset << " - " << k.e.line << "," << k.e.offset;
    EXPECT_EQ(s.p.brush().color, mine.color);
    EXPECT_EQ(s.p.brush().blend, PaintDevice::Add);
  }
}

TEST(TextModel, CopiesBuildTheirOwnIndex) {
  TextModel a = model("ab\ncd");
  TextModel b(a);
  a.setText("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\nq");
  EXPECT_STREQ(b.c_str(), "ab\ncd");
  std::string out;
  b.fetch(C{1, 0}, C{1, 2}, out);
  EXPECT_EQ(out, "cd");
  TextModel c;
  c = b;
  b.setText("x");
  c.fetch(C{0, 0}, C{0, 2}, out);
  EXPECT_EQ(out, "ab");
  TextModel d(std::move(c));
  d.fetch(C{1, 0}, C{1, 1}, out);
  EXPECT_EQ(out, "c");
  EXPECT_EQ(d.sizeHint(), Size(20, 32));
}

}  // namespace

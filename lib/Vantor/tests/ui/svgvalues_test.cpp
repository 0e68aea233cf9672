// The small value syntaxes of SVG attributes: transforms, colours and paints, lengths.
#include <Vantor/2d/svglength.h>
#include <Vantor/2d/svgmatrix.h>
#include <Vantor/2d/svgpaint.h>

#include <gtest/gtest.h>

#include <string>

using namespace Vantor::Detail;

namespace {

// One point with unequal coordinates is sent through each list, so swapped axes or a wrong order
// would show.
TEST(SvgTransform, MapsPointsAsTheListSays) {
  struct Case {
    const char* text;
    SvgPoint of12;  // where (1, 2) goes
  };
  // matrix(1 2 3 4 5 6) gives x = 1*1 + 3*2 + 5 = 12 and y = 2*1 + 4*2 + 6 = 16. A lone translate
  // value leaves y alone, while a lone scale value serves both axes. rotate(90 10 10) turns the
  // offset -9,-8 into 8,-9 and adds the centre back: 18,1. In the last list 1,2 moves to 2,2,
  // turns to -2,2 and doubles to -4,4.
  const Case cases[] = {
      {"", {1, 2}},
      {"matrix(1 2 3 4 5 6)", {12, 16}},
      {"matrix(1,2,3,4,5,6)", {12, 16}},
      {"translate(10,20)", {11, 22}},
      {"translate(10)", {11, 2}},
      {"translate(1-2)", {2, 0}},
      {"scale(2)", {2, 4}},
      {"scale(2 3)", {2, 6}},
      {"rotate(90)", {-2, 1}},
      {" rotate( 90 ) ", {-2, 1}},
      {"rotate(90 10 10)", {18, 1}},
      {"rotate(-90,10,10)", {2, 19}},
      {"skewX(45)", {3, 2}},
      {"skewY(45)", {1, 3}},
      // The rightmost transform applies first.
      {"translate(10 0) scale(2)", {12, 4}},
      {"scale(2) translate(10 0)", {22, 4}},
      {"translate(10,0),scale(2)", {12, 4}},
      {"translate(10 0)scale(2)", {12, 4}},
      {"scale(2)\n rotate(90) translate(1)", {-4, 4}},
  };
  for (const Case& c : cases) {
    const auto m = SvgMatrix::parse(c.text);
    // Must be fatal, as the next line dereferences the optional.
    ASSERT_TRUE(m.has_value()) << c.text;
    const SvgPoint p = m->map({1, 2});
    EXPECT_NEAR(p.x, c.of12.x, 1e-4) << c.text;
    EXPECT_NEAR(p.y, c.of12.y, 1e-4) << c.text;
  }
}

// One bad item refuses the whole list, even when what came before it was valid, so no partial
// matrix comes out. Wrong argument counts, a trailing or double comma, a capitalised name and a
// number that overflows all count as bad.
TEST(SvgTransform, RefusesMalformedLists) {
  for (const char* text :
       {"translate()", "translate(1", "translate(1) x", "translate(1),", "scale(1 2 3)", "rotate(1 2)",
        "rotate(1 2 3 4)", "matrix(1 2 3 4 5)", "matrix(1 2 3 4 5 6 7)", "skewX(1 2)", "skewY()", "foo(1)",
        "translate 1 2", "translate(1,,2)", "Translate(1)", "scale(1e999)"})
    EXPECT_FALSE(SvgMatrix::parse(text).has_value()) << text;
}

// The area factor of scale(2 8) is 16 and its root is 4. Rotation does not change the area, and
// mirroring must not turn the result negative: the factor of -4 still gives 2.
TEST(SvgTransform, StrokesGrowWithTheSquareRootOfTheArea) {
  EXPECT_FLOAT_EQ(SvgMatrix::parse("scale(2 8)")->meanScale(), 4);
  EXPECT_FLOAT_EQ(SvgMatrix::parse("rotate(30) scale(3)")->meanScale(), 3);
  EXPECT_FLOAT_EQ(SvgMatrix::parse("scale(-2 2)")->meanScale(), 2);
}

TEST(SvgColor, ReadsEveryForm) {
  struct Case {
    const char* text;
    SvgRgba rgba;
  };
  // Short hex digits are doubled, so #abcd is AA BB CC with alpha DD. Fractions are rounded: 50%
  // is 127.5 and becomes 128, 25% is 63.75 and becomes 64. Channels out of range are clamped, 300
  // to 255 and -5 to 0. Names and functions ignore case, and outer spaces are skipped.
  const Case cases[] = {
      {"#f00", {255, 0, 0, 255}},
      {"#FF8000", {255, 128, 0, 255}},
      {"#a1b2c3", {0xA1, 0xB2, 0xC3, 255}},
      {"#abcd", {0xAA, 0xBB, 0xCC, 0xDD}},
      {"#11223344", {0x11, 0x22, 0x33, 0x44}},
      {"rgb(1, 2, 3)", {1, 2, 3, 255}},
      {"rgb(1,2,3)", {1, 2, 3, 255}},
      {"rgb(10 20 30)", {10, 20, 30, 255}},
      {"RGB(1,2,3)", {1, 2, 3, 255}},
      {"rgb(100%, 50%, 0%)", {255, 128, 0, 255}},
      {"rgb(300,-5,0)", {255, 0, 0, 255}},
      {"rgba(0,0,255,0.5)", {0, 0, 255, 128}},
      {"rgba(0,0,255,25%)", {0, 0, 255, 64}},
      {"rgb(0 0 255 / 0.5)", {0, 0, 255, 128}},
      {"  blue  ", {0, 0, 255, 255}},
      {"RED", {255, 0, 0, 255}},
      {"white", {255, 255, 255, 255}},
      {"gray", {128, 128, 128, 255}},
      {"grey", {128, 128, 128, 255}},
      {"olive", {128, 128, 0, 255}},
      {"cornflowerblue", {0x64, 0x95, 0xED, 255}},
      {"aliceblue", {0xF0, 0xF8, 0xFF, 255}},
      {"yellowgreen", {0x9A, 0xCD, 0x32, 255}},
      {"transparent", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto got = SvgPaint::parseColor(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    // Compared as int so that a failure prints numbers.
    EXPECT_EQ(int(got->r), int(c.rgba.r)) << c.text;
    EXPECT_EQ(int(got->g), int(c.rgba.g)) << c.text;
    EXPECT_EQ(int(got->b), int(c.rgba.b)) << c.text;
    EXPECT_EQ(int(got->a), int(c.rgba.a)) << c.text;
  }
}

TEST(SvgColor, RefusesWhatIsNoColour) {
  // Names must match in full, so both bluee and blu fail. 'none' is a paint and not a colour, so
  // it is accepted by parse and refused here.
  for (const char* text :
       {"", "#", "#ff", "#12345", "#ggg", "rgb(1,2)", "rgb(1,2,3,4,5)", "rgb(1,2,3", "rgb(a,b,c)",
        "notacolor", "bluee", "blu", "none", "aliceblueee-and-much-longer-than-any-name"})
    EXPECT_FALSE(SvgPaint::parseColor(text).has_value()) << text;
}

TEST(SvgColor, PaintsNameNoneCurrentColorOrAGradient) {
  // Holds a marker so that the check after the first three paints can show that ref is written
  // only for a reference.
  std::string_view ref = "untouched";
  EXPECT_EQ(SvgPaint::parse("none", &ref)->kind, SvgPaint::Kind::None);
  EXPECT_EQ(SvgPaint::parse(" currentColor ", &ref)->kind, SvgPaint::Kind::CurrentColor);
  EXPECT_EQ(*SvgPaint::parse("#0f0", &ref), SvgPaint::solid({0, 255, 0, 255}));
  EXPECT_EQ(ref, "untouched");

  const auto g = SvgPaint::parse("url(#grad)", &ref);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->kind, SvgPaint::Kind::Gradient);
  EXPECT_FALSE(g->hasFallback);
  // The id comes back without its hash mark. The caller has to look it up, since the paint alone
  // does not say which gradient is meant.
  EXPECT_EQ(ref, "grad");
  const auto fb = SvgPaint::parse("url( '#g2' ) red", &ref);
  ASSERT_TRUE(fb.has_value());
  EXPECT_TRUE(fb->hasFallback);
  EXPECT_EQ(fb->color, (SvgRgba{255, 0, 0, 255}));
  EXPECT_EQ(ref, "g2");
  // 'none' is valid after a reference, so the parse succeeds, but it does not count as a fallback
  // colour.
  EXPECT_FALSE(SvgPaint::parse("url(#g) none", &ref)->hasFallback);
  // Refused are a reference without a hash mark, with an empty id or without its closing bracket,
  // an unknown word after it, two colours in a row, and empty text.
  for (const char* bad : {"url(g)", "url(#)", "url(#g", "url(#g) nonsense", "red blue", ""})
    EXPECT_FALSE(SvgPaint::parse(bad, &ref).has_value()) << bad;
}

TEST(SvgLength, UnitsAtNinetySixDotsPerInch) {
  struct Case {
    const char* text;
    float px;
  };
  // A point is 96 / 72 pixels, so 72pt is 96, and a pica is 16. An em counts as 16 and an ex as 8.
  // The e of 1em belongs to the unit, while in 1e1px it starts an exponent.
  const Case cases[] = {
      {"10", 10},  {"10px", 10}, {" 5 ", 5},  {"72pt", 96}, {"6pc", 96},  {"25.4mm", 96}, {"2.54cm", 96},
      {"1in", 96}, {"1em", 16},  {"2ex", 16}, {"50%", 100}, {"-3px", -3}, {"1e1px", 10},  {".5in", 48},
  };
  for (const Case& c : cases) {
    // The second argument is what percentages refer to, so 50% of 200 is 100; the other units do
    // not depend on it.
    const auto got = SvgLength::parse(c.text, 200);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_NEAR(*got, c.px, 1e-3) << c.text;
  }
  // A unit must follow its number directly, so '10 px' fails although spaces around the whole
  // value are fine. '1e' is neither a complete exponent nor a known unit.
  for (const char* bad : {"", "px", "10 px", "10furlongs", "1e", "10%%", "1,2"})
    EXPECT_FALSE(SvgLength::parse(bad, 200).has_value()) << bad;
}

}  // namespace

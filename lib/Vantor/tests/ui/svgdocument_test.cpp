/*
 * Feeds small SVG texts to SvgDocument::parse and checks the flat lists of shapes and gradients,
 * and the size, that come back. The svg helper wraps a body in a root element, read parses it, and
 * boundsOf and segmentsOf reduce a shape to a few numbers that tables of cases can state. The
 * tests go from size and viewBox mapping through outlines, dropped shapes, inherited paint,
 * transforms and gradients to refused and very deep input. Shapes and gradients are found by
 * index, so the expectations rest on document order. A size is asserted before the list is
 * indexed, because a wrong count would otherwise read past its end.
 */
#include <Vantor/2d/svgdocument.h>
#include <Vantor/2d/xmlerrc.h>
#include <Vantor/exceptions/errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

using namespace Vantor::Detail;

namespace {

// Throws std::system_error on input that does not parse, so a test that expects a failure has to
// catch it, while elsewhere the exception itself fails the test.
SvgDocument read(const std::string& doc) {
  return SvgDocument::parse(doc.data(), doc.size());
}

// A document of the given root attributes and content.
std::string svg(const std::string& rootAttrs, const std::string& body) {
  // Both strings go in unescaped, so callers supply quoted attributes and well-formed markup. With
  // empty rootAttrs a lone space is left before the bracket, which XML allows.
  return "<svg xmlns='http://www.w3.org/2000/svg' " + rootAttrs + ">" + body + "</svg>";
}

struct Bounds {
  // Starts inside out so that the first point replaces all four sides; a shape without points
  // keeps these values and matches no expected rectangle. The tables also use the type as an
  // aggregate, in the order left, top, right, bottom.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
};

// Takes in the control points of the cubics as well as their ends, so on curves the result can be
// larger than the drawn outline. The points already carry the shape's transforms, which makes
// these document coordinates.
Bounds boundsOf(const SvgShape& s) {
  Bounds b;
  for (const SvgSubpath& p : s.paths)
    for (const SvgPoint& q : p.points) {
      b.x0 = std::min(b.x0, q.x);
      b.y0 = std::min(b.y0, q.y);
      b.x1 = std::max(b.x1, q.x);
      b.y1 = std::max(b.y1, q.y);
    }
  return b;
}

// Adds up the segments of all subpaths. The edge drawn by a close is not among them, which is why
// a plain rectangle counts three.
std::size_t segmentsOf(const SvgShape& s) {
  std::size_t n = 0;
  for (const SvgSubpath& p : s.paths) n += p.segments();
  return n;
}

// Checks how width, height and viewBox fill in for one another, and that unusable values count as
// absent instead of failing the document.
TEST(SvgDocument, SizeFromWidthHeightAndViewBox) {
  struct Case {
    const char* attrs;
    float w, h;
  };
  // A side that is missing follows the viewBox's proportions: width 30 on a 10 by 20 box gives 30
  // * 20 / 10 = 60. Percentages are of the viewBox, so 50% of 200 is 100, and without one they
  // come to 0. Absolute units use 96 pixels per inch: 10mm is 10 / 25.4 * 96 = 37.795. A viewBox
  // with a negative side or too few numbers is ignored.
  const Case cases[] = {
      {"width='24' height='16'", 24, 16},
      {"width='2in' height='72pt'", 192, 96},
      {"width='10mm' height='1cm'", 37.795f, 37.795f},
      {"viewBox='0 0 10 20'", 10, 20},
      {"viewBox='5,5,10,20'", 10, 20},
      {"viewBox='0 0 10 20' width='30'", 30, 60},
      {"viewBox='0 0 10 20' height='10'", 5, 10},
      {"viewBox='0 0 200 100' width='50%' height='25%'", 100, 25},
      {"width='50%' height='10'", 0, 10},
      {"width='-5' height='abc'", 0, 0},
      {"viewBox='0 0 -1 5' width='7' height='8'", 7, 8},
      {"viewBox='0 0 1' width='7' height='8'", 7, 8},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const SvgDocument d = read(svg(c.attrs, ""));
    EXPECT_NEAR(d.width(), c.w, 1e-3) << c.attrs;
    EXPECT_NEAR(d.height(), c.h, 1e-3) << c.attrs;
  }
}

// The rectangle covers exactly the viewBox used in the cases, so its bounds show where that box
// lands in the viewport.
TEST(SvgDocument, TheViewBoxMapsOntoTheSize) {
  struct Case {
    const char* attrs;
    Bounds rect;
  };
  // In the first case the scale is the smaller of 40 / 20 and 40 / 10, so 2. The content is then
  // 20 high in a viewport of 40, and half of the spare 20 puts its top at 10. With 'none' each
  // axis scales by itself, 2 across and 4 down. In the last case the move by 1 stays 1; inside the
  // viewBox's scale it would have become 2.
  const Case cases[] = {
      // Uniform scale 2 and centred vertically in the taller viewport.
      {"viewBox='10 10 20 10' width='40' height='40'", {0, 10, 40, 30}},
      {"viewBox='10 10 20 10' width='40' height='40' preserveAspectRatio='none'", {0, 0, 40, 40}},
      {"viewBox='10 10 20 10'", {0, 0, 20, 10}},
      {"width='40' height='40'", {10, 10, 30, 20}},
      // The root's own transform moves the viewport, outside the viewBox's scale.
      {"viewBox='10 10 20 10' width='40' height='40' transform='translate(1 1)'", {1, 11, 41, 31}},
  };
  for (const Case& c : cases) {
    const SvgDocument d = read(svg(c.attrs, "<rect x='10' y='10' width='20' height='10'/>"));
    ASSERT_EQ(d.shapes().size(), 1u) << c.attrs;
    const Bounds b = boundsOf(d.shapes()[0]);
    EXPECT_NEAR(b.x0, c.rect.x0, 1e-4) << c.attrs;
    EXPECT_NEAR(b.y0, c.rect.y0, 1e-4) << c.attrs;
    EXPECT_NEAR(b.x1, c.rect.x1, 1e-4) << c.attrs;
    EXPECT_NEAR(b.y1, c.rect.y1, 1e-4) << c.attrs;
  }
}

// Each element must give one shape with one subpath, whose segment count and closed flag tell
// apart outlines that share the same bounds.
TEST(SvgDocument, BasicShapesBecomeOutlines) {
  struct Case {
    const char* element;
    std::size_t segments;
    bool closed;
    Bounds bounds;
  };
  // A plain rectangle is three edges and the close, as its path data would be.
  const Case cases[] = {
      {"<rect x='1' y='2' width='10' height='20'/>", 3, true, {1, 2, 11, 22}},
      {"<rect x='0' y='0' width='10' height='20' rx='2'/>", 8, true, {0, 0, 10, 20}},
      {"<rect x='0' y='0' width='10' height='20' ry='3'/>", 8, true, {0, 0, 10, 20}},
      // Radii are cut to half the sides: straight edges vanish and four arcs remain.
      {"<rect width='10' height='20' rx='100'/>", 4, true, {0, 0, 10, 20}},
      {"<rect width='10' height='20' rx='5' ry='10'/>", 4, true, {0, 0, 10, 20}},
      {"<rect width='10' height='10' rx='-1'/>", 3, true, {0, 0, 10, 10}},
      {"<circle cx='10' cy='10' r='5'/>", 4, true, {5, 5, 15, 15}},
      {"<ellipse cx='10' cy='10' rx='5' ry='2'/>", 4, true, {5, 8, 15, 12}},
      {"<line x1='1' y1='2' x2='3' y2='4' stroke='red'/>", 1, false, {1, 2, 3, 4}},
      {"<polyline points='0,0 10,0 10,10'/>", 2, false, {0, 0, 10, 10}},
      {"<polyline points='0,0 10,0 5'/>", 1, false, {0, 0, 10, 0}},
      {"<polygon points='0 0,10 0 10 10'/>", 2, true, {0, 0, 10, 10}},
      {"<path d='M0 0L5 5L0 5z'/>", 2, true, {0, 0, 5, 5}},
      {"<rect width='50%' height='10%'/>", 3, true, {0, 0, 50, 20}},
      {"<circle cx='50%' cy='50%' r='10%'/>", 4, true, {34.189f, 84.189f, 65.811f, 115.811f}},
  };
  // The viewport is 100 by 200 so that percentages differ by axis: width 50% is 50 and height 10%
  // is 20. The circle's 10% radius is 15.811, which puts its left side at 50 - 15.811 = 34.189. In
  // the polyline with an odd number of values, the lone 5 is dropped and the points before it
  // stay.
  for (const Case& c : cases) {
    // A radius percentage is of the viewport's diagonal measure, sqrt((100² + 200²) / 2) = 158.11.
    const SvgDocument d = read(svg("width='100' height='200'", c.element));
    ASSERT_EQ(d.shapes().size(), 1u) << c.element;
    const SvgShape& s = d.shapes()[0];
    ASSERT_EQ(s.paths.size(), 1u) << c.element;
    EXPECT_EQ(segmentsOf(s), c.segments) << c.element;
    EXPECT_EQ(s.paths[0].closed, c.closed) << c.element;
    const Bounds b        = boundsOf(s);
    // Two percent of width plus height, about 0.6 for a 10 by 20 shape, leaves room for control
    // points and for the cubic approximation of arcs. The constant keeps a little slack for very
    // small shapes.
    const float tolerance = 0.02f * (b.x1 - b.x0 + b.y1 - b.y0) + 1e-4f;
    EXPECT_NEAR(b.x0, c.bounds.x0, tolerance) << c.element;
    EXPECT_NEAR(b.y0, c.bounds.y0, tolerance) << c.element;
    EXPECT_NEAR(b.x1, c.bounds.x1, tolerance) << c.element;
    EXPECT_NEAR(b.y1, c.bounds.y1, tolerance) << c.element;
  }
}

// Each element stands alone in its document, so an empty list proves that it was dropped without
// failing the parse. The causes are different: a zero, negative or absent size, a single point, a
// path that does not begin with a move, no visible paint, a stroke of no width, a reference to a
// gradient that does not exist and has no fallback colour, and hidden elements.
TEST(SvgDocument, ShapesWithoutAreaOrPaintAreDropped) {
  for (const char* element :
       {"<rect width='0' height='10'/>", "<rect width='10' height='-1'/>", "<rect width='10'/>",
        "<circle r='-1'/>", "<circle cx='5' cy='5'/>", "<ellipse rx='0' ry='5'/>", "<polyline points='1 1'/>",
        "<path d='L1 1'/>", "<path/>", "<rect width='1' height='1' fill='none'/>",
        "<rect width='1' height='1' fill='none' stroke='red' stroke-width='0'/>",
        "<rect width='1' height='1' fill='url(#nowhere)'/>", "<rect width='1' height='1' display='none'/>",
        "<rect width='1' height='1' style='visibility:hidden'/>"})
    EXPECT_TRUE(read(svg("", element)).shapes().empty()) << element;
}

// Follows the paint properties from a group to its children, with a style declaration taking
// precedence over the attribute of the same name.
TEST(SvgDocument, PaintIsInheritedAndStyleWins) {
  const SvgDocument d =
      read(svg("",
               "<g fill='red' stroke='blue' stroke-width='2' fill-opacity='0.5' "
               "stroke-opacity='25%' fill-rule='evenodd'>"
               "<rect width='1' height='1'/>"
               "<rect width='1' height='1' fill='green' style='fill : #00f ; stroke:none'/>"
               "<g style='fill:lime;stroke-width:3px'><rect width='1' height='1' fill='inherit'/></g>"
               "</g>"
               "<rect width='1' height='1'/>"));
  ASSERT_EQ(d.shapes().size(), 4u);
  const SvgShape& a = d.shapes()[0];
  EXPECT_EQ(a.fill, SvgPaint::solid({255, 0, 0, 255}));
  EXPECT_EQ(a.stroke, SvgPaint::solid({0, 0, 255, 255}));
  EXPECT_FLOAT_EQ(a.strokeWidth, 2);
  // Fill and stroke opacity stay separate from the colour, whose alpha above is still 255. Code
  // that paints has to combine the two.
  EXPECT_FLOAT_EQ(a.fillOpacity, 0.5f);
  EXPECT_FLOAT_EQ(a.strokeOpacity, 0.25f);
  EXPECT_EQ(a.fillRule, SvgStyle::FillRule::EvenOdd);
  const SvgShape& b = d.shapes()[1];
  // The style's #00f beats both the element's own green and the group's red, and spaces around the
  // colon and semicolon do no harm.
  EXPECT_EQ(b.fill, SvgPaint::solid({0, 0, 255, 255}));
  EXPECT_EQ(b.stroke.kind, SvgPaint::Kind::None);
  const SvgShape& c = d.shapes()[2];
  // 'inherit' takes the value of the nearest parent, the inner group's lime, and not the outer
  // group's red. The inner 3px replaces the inherited width of 2.
  EXPECT_EQ(c.fill, SvgPaint::solid({0, 255, 0, 255}));
  EXPECT_FLOAT_EQ(c.strokeWidth, 3);
  // Outside the group the defaults hold again: black fill, no stroke.
  const SvgShape& e = d.shapes()[3];
  EXPECT_EQ(e.fill, SvgPaint::solid({0, 0, 0, 255}));
  EXPECT_EQ(e.stroke.kind, SvgPaint::Kind::None);
  EXPECT_EQ(e.fillRule, SvgStyle::FillRule::NonZero);
  EXPECT_FLOAT_EQ(e.fillOpacity, 1);
}

// Unlike the other properties, opacity is not replaced on the way down but multiplied: 0.5 * 0.5 *
// 0.5 = 0.125 for the first rectangle.
TEST(SvgDocument, OpacityMultipliesDownGroupsAndCurrentColorFollowsColor) {
  const SvgDocument d =
      read(svg("",
               "<g opacity='0.5' color='lime'><g style='opacity:0.5'>"
               "<rect width='1' height='1' opacity='0.5' fill='currentColor'/></g>"
               "<rect width='1' height='1' color='#123' stroke='currentColor' fill='none'/></g>"));
  ASSERT_EQ(d.shapes().size(), 2u);
  EXPECT_FLOAT_EQ(d.shapes()[0].opacity, 0.125f);
  // The keyword is already resolved in the finished shape. This one finds lime on the outer group,
  // while the second uses the color attribute set on itself, #123, whose digits double to 11, 22
  // and 33.
  EXPECT_EQ(d.shapes()[0].fill, SvgPaint::solid({0, 255, 0, 255}));
  EXPECT_FLOAT_EQ(d.shapes()[1].opacity, 0.5f);
  EXPECT_EQ(d.shapes()[1].stroke, SvgPaint::solid({0x11, 0x22, 0x33, 255}));
}

// Outer transforms apply after inner ones, and the result is already worked into the points.
TEST(SvgDocument, TransformsComposeDownGroups) {
  const SvgDocument d = read(svg("",
                                 "<g transform='translate(10 0)'><g transform='rotate(90)'>"
                                 "<rect x='1' y='1' width='1' height='1' transform='scale(2)' stroke='red' "
                                 "stroke-width='3'/></g></g>"
                                 "<g transform='bogus(1)'><rect x='1' y='1' width='1' height='1'/></g>"));
  ASSERT_EQ(d.shapes().size(), 2u);
  const SvgShape& s = d.shapes()[0];
  // (1, 1) scaled to (2, 2), turned to (-2, 2), moved to (8, 2).
  EXPECT_NEAR(s.paths[0].points[0].x, 8, 1e-4);
  EXPECT_NEAR(s.paths[0].points[0].y, 2, 1e-4);
  // The stroke width is scaled along with the points: 3 times the scale of 2 is 6, and the turn
  // and the move do not change it.
  EXPECT_NEAR(s.strokeWidth, 6, 1e-4);
  // The full matrix is kept beside the mapped points. The origin is unmoved by the scale and the
  // turn, so this shows the translation alone.
  EXPECT_NEAR(s.transform.map({0, 0}).x, 10, 1e-4);
  // A transform that does not parse counts as absent.
  EXPECT_NEAR(d.shapes()[1].paths[0].points[0].x, 1, 1e-6);
}

// The rectangles that must survive are 2, 3, 4 and 5 wide and those that must vanish are 1 wide or
// have no size, so a wrong survivor shows up in the bounds as well as in the count.
TEST(SvgDocument, OnlyShapesOutsideDefsAndUnknownElementsArePainted) {
  const SvgDocument d =
      read(svg("",
               "<defs><rect width='1' height='1'/></defs>"
               "<foo><rect width='1' height='1'/></foo>"
               "<symbol><rect width='1' height='1'/></symbol>"
               "<text x='1'>hi<tspan>there</tspan></text><use href='#r'/>"
               "<g display='none'><rect width='1' height='1'/></g>"
               "<g visibility='hidden'><rect width='1' height='1'/>"
               "<rect width='2' height='2' visibility='visible'/></g>"
               "<rect width='3' height='3' unknown-attribute='x'><title>t</title><rect/></rect>"
               "<a><svg:rect width='4' height='4'/></a>"
               "<svg x='10' y='10' transform='scale(2)'><rect width='5' height='5'/></svg>"));
  ASSERT_EQ(d.shapes().size(), 4u);
  // A child can make itself visible again inside a group with hidden visibility. Under
  // display='none' the whole content is gone.
  EXPECT_NEAR(boundsOf(d.shapes()[0]).x1, 2, 1e-5);
  EXPECT_NEAR(boundsOf(d.shapes()[1]).x1, 3, 1e-5);
  // The svg: prefix does not keep the element from being recognised, and an anchor is walked like
  // a group.
  EXPECT_NEAR(boundsOf(d.shapes()[2]).x1, 4, 1e-5);
  // A nested document's position applies inside its transform.
  EXPECT_NEAR(boundsOf(d.shapes()[3]).x0, 20, 1e-5);
  // The left side is 10 * 2 = 20 and the right side (10 + 5) * 2 = 30. With the position outside
  // the scale they would be 10 and 20.
  EXPECT_NEAR(boundsOf(d.shapes()[3]).x1, 30, 1e-5);
}

// The first rectangle refers to gradients that are defined further down, so references can be
// settled only after the definitions have been read.
TEST(SvgDocument, GradientsAreResolvedWhereverTheyStand) {
  const SvgDocument d = read(svg("width='100' height='100'",
                                 "<rect width='1' height='1' fill='url(#late)' stroke='url(#lin)'/>"
                                 "<defs><linearGradient id='lin' x1='10%' x2='0.5' y2='1'>"
                                 "<stop offset='0' stop-color='red'/>"
                                 "<stop offset='50%' style='stop-color:blue;stop-opacity:0.5'/>"
                                 "<stop offset='0.2'/><rect width='1' height='1'/></linearGradient>"
                                 "<linearGradient id='one'><stop stop-color='#0f0'/></linearGradient>"
                                 "<linearGradient id='linked' href='#lin' gradientTransform='scale(2)'/>"
                                 "</defs>"
                                 "<radialGradient id='late' gradientUnits='userSpaceOnUse' r='10' fx='5'>"
                                 "<stop offset='0'/><stop offset='1'/></radialGradient>"
                                 "<rect width='1' height='1' fill='url(#one)'/>"
                                 "<rect width='1' height='1' fill='url(#missing) #ff0'/>"
                                 "<rect width='1' height='1' fill='url(#linked)'/>"));
  // Listed in document order: lin, one, linked, late. The gradient with one stop keeps its entry
  // although shapes that use it get a solid colour.
  ASSERT_EQ(d.gradients().size(), 4u);
  const SvgGradient& lin = d.gradients()[0];
  EXPECT_EQ(lin.kind, SvgGradient::Kind::Linear);
  EXPECT_FALSE(lin.userSpace);
  // Without userSpaceOnUse the coordinates are fractions of the painted shape's box, so 10% reads
  // as 0.1 and not as 10 of the viewport's 100.
  EXPECT_FLOAT_EQ(lin.x1, 0.1f);
  EXPECT_FLOAT_EQ(lin.x2, 0.5f);
  EXPECT_FLOAT_EQ(lin.y2, 1);
  // The rectangle between the stops is neither a stop nor a painted shape, as the shape count
  // below confirms.
  ASSERT_EQ(lin.stops.size(), 3u);
  EXPECT_EQ(lin.stops[0].color, (SvgRgba{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(lin.stops[1].offset, 0.5f);
  // The stop's opacity goes into the alpha of its colour: 0.5 * 255 = 127.5, rounded to 128.
  EXPECT_EQ(lin.stops[1].color, (SvgRgba{0, 0, 255, 128}));
  // Offsets never go back; a stop without a colour is black.
  EXPECT_FLOAT_EQ(lin.stops[2].offset, 0.5f);
  EXPECT_EQ(lin.stops[2].color, (SvgRgba{0, 0, 0, 255}));

  const SvgGradient& radial = d.gradients()[3];
  EXPECT_EQ(radial.kind, SvgGradient::Kind::Radial);
  EXPECT_TRUE(radial.userSpace);
  EXPECT_FLOAT_EQ(radial.r, 10);
  // The centre defaults to 50% of the 100 wide viewport. The focus was given for x alone, so fy
  // takes the value of the centre's y.
  EXPECT_FLOAT_EQ(radial.cx, 50);
  EXPECT_FLOAT_EQ(radial.fx, 5);
  EXPECT_FLOAT_EQ(radial.fy, 50);

  ASSERT_EQ(d.shapes().size(), 4u);
  EXPECT_EQ(d.shapes()[0].fill.kind, SvgPaint::Kind::Gradient);
  // The number is an index into gradients(), so it holds only together with the same document.
  EXPECT_EQ(d.shapes()[0].fill.gradient, 3);
  EXPECT_EQ(d.shapes()[0].stroke.gradient, 0);
  // One stop paints its colour; a missing gradient falls back to the colour after it.
  EXPECT_EQ(d.shapes()[1].fill, SvgPaint::solid({0, 255, 0, 255}));
  EXPECT_EQ(d.shapes()[2].fill, SvgPaint::solid({255, 255, 0, 255}));
  // A gradient without stops takes those of the one it links to, and keeps its own transform.
  EXPECT_EQ(d.shapes()[3].fill.gradient, 2);
  EXPECT_EQ(d.gradients()[2].stops.size(), 3u);
  EXPECT_FLOAT_EQ(d.gradients()[2].transform.a, 2);
}

// Guards the memory used by linked gradients: 2000 links to 2000 stops would make 4,000,000 copies
// out of a document of roughly 89,000 bytes.
TEST(SvgDocument, LinkedStopsAreCopiedOnlyInProportionToTheDocument) {
  // One long list of stops and many gradients that link to it: every copy would hold far more
  // stops than the document has bytes.
  std::string stops, links, body;
  for (int i = 0; i < 2000; ++i) stops += "<stop/>";
  for (int i = 0; i < 2000; ++i) links += "<linearGradient id='l" + std::to_string(i) + "' href='#s'/>";
  const SvgDocument d = read(svg("", "<linearGradient id='s'>" + stops + "</linearGradient>" + links));
  // Each gradient is still listed; the limit falls on the copied stops and not on the gradients.
  ASSERT_EQ(d.gradients().size(), 2001u);
  std::size_t copied = 0;
  // Starts at 1 because entry 0 is the source gradient, whose stops are its own and not copies.
  for (std::size_t i = 1; i < d.gradients().size(); ++i) copied += d.gradients()[i].stops.size();
  EXPECT_GT(copied, 0u);
  // Four stops per byte, with 100 bytes allowed for the wrapping markup. The texts come to 14,000
  // and 74,890 bytes, so the bound is 355,960, far below the full four million.
  EXPECT_LE(copied, 4 * (stops.size() + links.size() + 100));
}

// Checks that parses and parse agree on bad input, the one by returning false and the other by
// throwing.
TEST(SvgDocument, RefusesWhatIsNoSvgDocument) {
  struct Case {
    const char* what;
    std::string doc;
  };
  const Case cases[] = {
      {"another root", "<html><svg/></html>"},
      {"not XML", "this is not a document <<<"},
      {"cut short", "<svg xmlns='http://www.w3.org/2000/svg'><rect"},
      {"unclosed group", "<svg><g></svg>"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SvgDocument::parses(c.doc.data(), c.doc.size())) << c.what;
    EXPECT_THROW(read(c.doc), std::system_error) << c.what;
  }
  // A well-formed document with the wrong root reports the general asset error. The code is
  // compared here because EXPECT_THROW checks the type alone.
  try {
    read("<html/>");
    FAIL();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), Vantor::SystemErrc::UnableToLoadAsset);
  }
  EXPECT_FALSE(SvgDocument::parses(nullptr, 0));
  // A root without a namespace, a prefixed root, and a declaration, doctype and CDATA section are
  // all accepted. The length is taken without the terminating zero, as parses expects a plain byte
  // range.
  for (const char* ok : {"<svg/>", "<svg:svg xmlns:svg='http://www.w3.org/2000/svg'/>",
                         "<?xml version='1.0'?><!DOCTYPE svg><svg><![CDATA[x]]></svg>"})
    EXPECT_TRUE(SvgDocument::parses(ok, std::char_traits<char>::length(ok))) << ok;
}

// Nesting of 200 groups must work and lose nothing on the way down, while 1000 must end in an
// error of its own kind.
TEST(SvgDocument, DeepGroupsInheritWithoutRecursion) {
  std::string body;
  // The outermost group sets the fill and the other 199 each move by 1, so the rectangle's x of
  // 199 shows that each level was applied once.
  for (int i = 0; i < 200; ++i) body += i == 0 ? "<g fill='#0000ff'>" : "<g transform='translate(1)'>";
  body += "<rect width='1' height='1'/>";
  for (int i = 0; i < 200; ++i) body += "</g>";
  const SvgDocument d = read(svg("", body));
  ASSERT_EQ(d.shapes().size(), 1u);
  EXPECT_EQ(d.shapes()[0].fill, SvgPaint::solid({0, 0, 255, 255}));
  EXPECT_NEAR(d.shapes()[0].paths[0].points[0].x, 199, 1e-3);

  std::string tooDeep;
  // The groups are balanced and the document is well formed, so depth is the only thing left to
  // refuse.
  for (int i = 0; i < 1000; ++i) tooDeep += "<g>";
  for (int i = 0; i < 1000; ++i) tooDeep += "</g>";
  const std::string doc = svg("", tooDeep);
  try {
    read(doc);
    FAIL();
  } catch (const std::system_error& e) {
    // The XML error comes through with its own code here, not as the general asset error that a
    // wrong root gives.
    EXPECT_EQ(e.code(), XmlErrc::TooDeep);
  }
}

}  // namespace

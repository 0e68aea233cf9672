/*
 * Parses SVG path data and compares the resulting subpaths with expected outlines. The local parse
 * helper returns the success flag together with the subpaths, and describe writes those back as
 * short path text, so that a table can hold both input and result. Since each segment is stored as
 * a cubic, describe also has to recognise which ones are straight. Arcs have no handy text form,
 * so they are sampled with cubicAt and measured against their centre instead.
 */
#include <Vantor/2d/svgpathdata.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace Vantor::Detail;

namespace {

// Prints three decimals and strips the zeros at the end: 10 becomes 10.000, then 10. with its
// point, then 10. The decimal point stops the loop, so the zeros of 100 survive and the string
// cannot run empty.
std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", double(v));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // Tiny negative values round to -0.000 and are stripped to -0, which would not match the plain 0
  // in the tables.
  return s == "-0" ? "0" : s;
}

std::string pt(SvgPoint p) {
  return num(p.x) + "," + num(p.y);
}

// The tolerance is absolute and applies to each axis by itself.
bool near(SvgPoint a, SvgPoint b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
}

// Subpaths as path data again: a cubic whose controls sit at the thirds of its chord reads as a line.
std::string describe(const std::vector<SvgSubpath>& paths) {
  // Reads points[0] of each subpath without a check, so the parser must not hand out a subpath
  // that has no points.
  std::string out;
  for (const SvgSubpath& s : paths) {
    if (!out.empty()) out += " ";
    out += "M" + pt(s.points[0]);
    // The points are the start followed by three per segment, so i visits 1, 4, 7 and the segment
    // before shares its end. The bound is written as i + 2 < size because subtracting from an
    // unsigned size would wrap for a subpath of one point.
    for (std::size_t i = 1; i + 2 < s.points.size(); i += 3) {
      const SvgPoint a = s.points[i - 1], c1 = s.points[i], c2 = s.points[i + 1], b = s.points[i + 2];
      // For a chord from 0,0 to 6,0 the thirds are 2,0 and 4,0. A cubic with those controls runs
      // straight along the chord.
      const SvgPoint t1{a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3};
      const SvgPoint t2{a.x + (b.x - a.x) * 2 / 3, a.y + (b.y - a.y) * 2 / 3};
      if (near(c1, t1) && near(c2, t2))
        out += " L" + pt(b);
      else
        out += " C" + pt(c1) + " " + pt(c2) + " " + pt(b);
    }
    // Closing is a flag on the subpath, so its final edge appears as Z and not as one more line.
    if (s.closed) out += " Z";
  }
  return out;
}

struct Parsed {
  // False does not mean that paths is empty: what was complete before the error is still there.
  bool ok;
  std::vector<SvgSubpath> paths;
};

Parsed parse(const std::string& d) {
  SvgPath path;
  // The flag is stored first and the subpaths are taken afterwards whatever it says, which lets
  // the error cases look at what was kept.
  const bool ok = SvgPathData::parse(d, path);
  return {ok, path.take()};
}

// Needs four consecutive points: start, two controls and end. At t = 0.5 they weigh 1/8, 3/8, 3/8
// and 1/8.
SvgPoint cubicAt(const SvgPoint* p, float t) {
  const float u = 1 - t;
  return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
          u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

TEST(SvgPathData, EveryCommandInBothForms) {
  struct Case {
    const char* d;
    const char* outline;
  };
  // In the first S case, 2,3 reflected about 4,4 gives 6,5. A quadratic's controls lie two thirds
  // of the way from each end to its own: with 3,3 between 0,0 and 6,0 they are 2,2 and 4,2. T
  // reflects 3,3 about 6,0 to 9,-3, which gives 8,-2 and 10,-2. A move that is followed by another
  // move leaves no subpath.
  const Case cases[] = {
      {"M10 20 L30 40", "M10,20 L30,40"},
      {"m10 20 l5 5", "M10,20 L15,25"},
      {"M0 0H10V10h-5v-5", "M0,0 L10,0 L10,10 L5,10 L5,5"},
      {"M0 0C1 2 3 4 5 6", "M0,0 C1,2 3,4 5,6"},
      {"M1 1c1 2 3 4 5 6", "M1,1 C2,3 4,5 6,7"},
      // S reflects the last control point about the current point; without a cubic before it, the
      // current point is the first control.
      {"M0 0C0 1 2 3 4 4S8 5 8 8", "M0,0 C0,1 2,3 4,4 C6,5 8,5 8,8"},
      {"M0 0C0 1 2 3 4 4s4 1 4 4", "M0,0 C0,1 2,3 4,4 C6,5 8,5 8,8"},
      {"M0 0S2 2 4 0", "M0,0 C0,0 2,2 4,0"},
      {"M0 0L1 1S2 2 4 0", "M0,0 L1,1 C1,1 2,2 4,0"},
      // Quadratics become the cubic of the same parabola.
      {"M0 0Q3 3 6 0", "M0,0 C2,2 4,2 6,0"},
      {"M0 0q3 3 6 0", "M0,0 C2,2 4,2 6,0"},
      {"M0 0Q3 3 6 0T12 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0"},
      {"M0 0Q3 3 6 0t6 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0"},
      {"M0 0T6 0", "M0,0 C0,0 2,0 6,0"},
      {"M0 0C0 1 2 3 3 3T6 0", "M0,0 C0,1 2,3 3,3 C3,3 4,2 6,0"},
      {"M0 0L10 0z", "M0,0 L10,0 Z"},
      {"M0 0L10 0Z", "M0,0 L10,0 Z"},
      // After a close, drawing starts again from the closed subpath's start.
      {"M5 5L10 5zl0 5", "M5,5 L10,5 Z M5,5 L5,10"},
      {"M5 5L10 5zm1 1l1 0", "M5,5 L10,5 Z M6,6 L7,6"},
      {"M0 0L1 1M5 5L6 6", "M0,0 L1,1 M5,5 L6,6"},
      {"M0 0M5 5L6 6", "M5,5 L6,6"},
      {"", ""},
      {"  \n ", ""},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.d);
    EXPECT_TRUE(p.ok) << c.d;
    EXPECT_EQ(describe(p.paths), c.outline) << c.d;
  }
}

TEST(SvgPathData, ImplicitRepeatsAndCompactNumbers) {
  struct Case {
    const char* d;
    const char* outline;
  };
  // Further pairs after a move are lines, relative ones after m. Relative repeats start from the
  // end of the one before, so h1 1 1 reaches 1, 2 and 3. A sign or a second point begins a new
  // number: 1.5.5 is 1.5 and .5, and because an exponent has no fraction, 1e2.5 is 100 and .5.
  const Case cases[] = {
      {"M0 0 10 0 10 10", "M0,0 L10,0 L10,10"},
      {"m1 1 2 2 1 0", "M1,1 L3,3 L4,3"},
      {"M0,0,10,0", "M0,0 L10,0"},
      {"M0 0L1 1 2 2,3 3", "M0,0 L1,1 L2,2 L3,3"},
      {"M0 0h1 1 1v2 2", "M0,0 L1,0 L2,0 L3,0 L3,2 L3,4"},
      {"M0 0c1 0 1 0 1 0 1 0 1 0 1 0", "M0,0 C1,0 1,0 1,0 C2,0 2,0 2,0"},
      {"M0 0q1 1 2 0 1 1 2 0", "M0,0 C0.667,0.667 1.333,0.667 2,0 C2.667,0.667 3.333,0.667 4,0"},
      {"M1.5.5L-1e-3-2", "M1.5,0.5 L-0.001,-2"},
      {"M.5-.5l1E1,2e+1", "M0.5,-0.5 L10.5,19.5"},
      {"M0-0L+1-1", "M0,0 L1,-1"},
      {"M1. 2.L2.5e1 3", "M1,2 L25,3"},
      {"M0,0L1e2.5", "M0,0 L100,0.5"},
      {"M 0 , 0 L 1 , 1", "M0,0 L1,1"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.d);
    EXPECT_TRUE(p.ok) << c.d;
    EXPECT_EQ(describe(p.paths), c.outline) << c.d;
  }
}

// A segment is kept only when its numbers are complete, and nothing after the error is read.
TEST(SvgPathData, AnErrorKeepsWhatCameBeforeIt) {
  struct Case {
    const char* d;
    const char* outline;
  };
  // L20 lacks its y, so the line is dropped and the one before it stays. A start point with
  // nothing drawn from it gives no subpath, unless a close follows, as in M0 0Z5 5. An arc flag of
  // 2, a number too large for a float, nan and stray commas are errors too.
  const Case cases[] = {
      {"M0 0L10 10X5", "M0,0 L10,10"},
      {"M0 0L10 10L20", "M0,0 L10,10"},
      {"M0 0L10", ""},
      {"L10 10", ""},
      {"10 10", ""},
      {"M0 0Z5 5", "M0,0 Z"},
      {"M0 0L1e 1", ""},
      {"M0 0,L1 1", ""},
      {"M0 0L1 1,,2 2", "M0,0 L1,1"},
      {"M0 0A1 1 0 2 0 5 5", ""},
      {"M0 0 L1 1 1e999 0", "M0,0 L1,1"},
      {"M0 0 L1 1 nan 0", "M0,0 L1,1"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.d);
    EXPECT_FALSE(p.ok) << c.d;
    EXPECT_EQ(describe(p.paths), c.outline) << c.d;
  }
}

// Compares the cubics with the true circle, since their control points would be awkward to state
// by hand.
TEST(SvgPathData, ArcsFollowTheirEllipse) {
  struct Case {
    const char* what;
    const char* d;
    SvgPoint centre;
    float r;
    std::size_t segments;
    SvgPoint through;  // the end of the first segment
  };
  // An arc is cut into one cubic per quarter turn, so a half turn has 2 and a large arc of three
  // quarters has 3. A flag is a single digit: 0120 reads as 0, 1 and 20. Radii of 1 cannot span a
  // chord of 20 and grow to 10. With y pointing down, the sweep from 0,0 to 20,0 passes through
  // 10,-10.
  const Case cases[] = {
      {"half turn, sweep", "M0 0A10 10 0 0 1 20 0", {10, 0}, 10, 2, {10, -10}},
      {"half turn, against", "M0 0A10 10 0 0 0 20 0", {10, 0}, 10, 2, {10, 10}},
      {"flags run together", "M0 0a10 10 0 0120 0", {10, 0}, 10, 2, {10, -10}},
      {"flags and end run together", "M0 0a10,10,0,01,20,0", {10, 0}, 10, 2, {10, -10}},
      {"small arc", "M0 0A10 10 0 0 1 10 10", {0, 10}, 10, 1, {10, 10}},
      {"large arc", "M0 0A10 10 0 1 1 10 10", {10, 0}, 10, 3, {10, -10}},
      {"small arc against", "M0 0A10 10 0 0 0 10 10", {10, 0}, 10, 1, {10, 10}},
      {"large arc against", "M0 0A10 10 0 1 0 10 10", {0, 10}, 10, 3, {-10, 10}},
      {"radii too small grow to span", "M0 0A1 1 0 0 1 20 0", {10, 0}, 10, 2, {10, -10}},
      {"negative radii count as positive", "M0 0A-10 -10 0 0 1 20 0", {10, 0}, 10, 2, {10, -10}},
      {"relative", "M10 10a10 10 0 0 1 20 0", {20, 10}, 10, 2, {20, 0}},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.d);
    ASSERT_TRUE(p.ok) << c.what;
    ASSERT_EQ(p.paths.size(), 1u) << c.what;
    const SvgSubpath& s = p.paths[0];
    ASSERT_EQ(s.segments(), c.segments) << c.what;
    EXPECT_NEAR(s.points[3].x, c.through.x, 1e-3) << c.what;
    EXPECT_NEAR(s.points[3].y, c.through.y, 1e-3) << c.what;
    for (std::size_t i = 0; i < s.segments(); ++i) {
      for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // Segment i starts at point 3 * i, as neighbours share their end point.
        const SvgPoint q = cubicAt(&s.points[3 * i], t);
        // A cubic strays from a quarter circle by about 0.03% of the radius, roughly 0.003 at
        // radius 10, so 0.01 leaves room for float rounding.
        EXPECT_NEAR(std::hypot(q.x - c.centre.x, q.y - c.centre.y), c.r, 0.01f)
            << c.what << " at " << i << "/" << t;
      }
    }
  }
}

TEST(SvgPathData, DegenerateAndRotatedArcs) {
  // An arc with a zero radius becomes a straight line to its end.
  EXPECT_EQ(describe(parse("M0 0A0 5 0 0 1 20 0").paths), "M0,0 L20,0");
  // An arc that ends where it starts adds no segment, and the line after it goes on from the same
  // point.
  EXPECT_EQ(describe(parse("M5 5A10 10 0 0 1 5 5L6 6").paths), "M5,5 L6,6");
  // An x axis turned upright: the long radius spans the vertical chord exactly.
  const Parsed p = parse("M0 0A20 10 90 0 1 0 40");
  ASSERT_EQ(p.paths.size(), 1u);
  ASSERT_EQ(p.paths[0].segments(), 2u);
  // Halfway along, the curve is one short radius, 10, to the side of the chord. The sign is
  // dropped so that only the distance counts.
  EXPECT_NEAR(std::fabs(p.paths[0].points[3].x), 10, 1e-3);
  EXPECT_NEAR(p.paths[0].points[3].y, 20, 1e-3);
  EXPECT_TRUE(near(p.paths[0].points.back(), {0, 40}));
}

}  // namespace

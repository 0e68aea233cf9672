/*
 * Covers loading, comparing and saving bitmap fonts. A font file holds a version line, a name
 * line, the height and the glyph count, then three arrays: all widths, all top-left corners, all
 * bottom-right corners. The kit's writer builds the input bytes, and the tests check both the
 * resulting font and how far the reader went. Loading must refuse a wrong version or an impossible
 * count, and saving must refuse a name that could not be read back.
 */
#include <skarda/errors.h>
#include <skarda/font.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/fnt_writer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
using skarda::Font;
using skarda::FontGlyph;
using skarda::ParserError;
using skarda::Read;
using skarda::Vec2;
using skarda_kit::FntGlyph;
using skarda_kit::FntWriter;

// Turns the outcome of a load into one string that a table can compare. A load without an
// exception and an error without a context have texts of their own, so neither can pass for an
// expected message.
std::string context_of_load(Font& font, const std::vector<std::byte>& bytes) {
  auto r = Read::from(bytes.data(), bytes.size());
  try {
    font.load(r.get());
  } catch (const ParserError& e) {
    EXPECT_EQ(e.resource_type, "Font");
    return e.context.value_or("<none>");
  }
  return "<no error>";
}

TEST(Font, ConstructorsTakeTheValuesOver) {
  const Font empty;
  EXPECT_TRUE(empty.name.empty());
  EXPECT_EQ(empty.height, 0u);
  EXPECT_TRUE(empty.glyphs.empty());

  std::vector<FontGlyph> glyphs(3);
  const FontGlyph* storage = glyphs.data();
  const Font font("FONT_OLD_10_WHITE.TGA", 16, std::move(glyphs));
  EXPECT_EQ(font.name, "FONT_OLD_10_WHITE.TGA");
  EXPECT_EQ(font.height, 16u);
  EXPECT_EQ(font.glyphs.data(), storage);  // moved, not copied
}

TEST(Font, VersionLineMustBeExactlyOne) {
  struct Case {
    const char* label;
    std::string version_text;
    const char* context;  // nullptr: loads
    const char* name;
  };
  // The line is compared as text, so even a trailing space is refused. With no version line at
  // all, the name moves up into its place and appears in the message.
  const Case cases[] = {
      {"plain", "1\n", nullptr, "FONT_DEFAULT.TGA"},
      {"blank lines before the name", "1\n\n\r\n  \n", nullptr, "FONT_DEFAULT.TGA"},
      {"version 2", "2\n", "version mismatch: expected version 1, got 2", ""},
      {"trailing space", "1 \n", "version mismatch: expected version 1, got 1 ", ""},
      {"no line", "", "version mismatch: expected version 1, got FONT_DEFAULT.TGA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Font font;
    EXPECT_EQ(context_of_load(font, FntWriter().version_text(c.version_text).build()),
              c.context ? c.context : "<no error>");
    EXPECT_EQ(font.name, c.name);
  }
}

TEST(Font, GlyphArraysAreStoredOneAfterTheOther) {
  const auto bytes = FntWriter()
                         .name("FONT_10_BOOK.TGA")
                         .height(17)
                         .glyph({5, 0.125f, 0.25f, 0.375f, 0.5f})
                         .glyph({9, 0.5f, 0.75f, 1.0f, 2.0f})
                         .build();
  // Exactly: width 0, width 1, both top-lefts, then both bottom-rights.
  skarda_kit::ByteWriter arrays;
  arrays.u8(5).u8(9).f32(0.125f).f32(0.25f).f32(0.5f).f32(0.75f).f32(0.375f).f32(0.5f).f32(1.0f).f32(2.0f);
  // arrays_offset() is taken from a writer with the default name, so the difference in name length
  // is added. Both names have 16 characters here, which makes the correction 0.
  const std::size_t at = FntWriter().arrays_offset() - std::string("FONT_DEFAULT.TGA").size() +
                         std::string("FONT_10_BOOK.TGA").size();
  ASSERT_EQ(bytes.size(), at + arrays.size());
  EXPECT_TRUE(std::equal(arrays.data().begin(), arrays.data().end(), bytes.begin() + std::ptrdiff_t(at)));

  Font font;
  auto r = Read::from(bytes.data(), bytes.size());
  font.load(r.get());
  EXPECT_EQ(font.name, "FONT_10_BOOK.TGA");
  EXPECT_EQ(font.height, 17u);
  const std::vector<FontGlyph> expected = {{5, {Vec2(0.125f, 0.25f), Vec2(0.375f, 0.5f)}},
                                           {9, {Vec2(0.5f, 0.75f), Vec2(1.0f, 2.0f)}}};
  EXPECT_EQ(font.glyphs, expected);
  EXPECT_EQ(r->tell(), bytes.size());
}

TEST(Font, CountZeroReadsNothingAfterTheCount) {
  auto bytes = FntWriter().height(12).build();
  bytes.push_back(std::byte(0x7F));  // must stay unread
  // Starts with four glyphs to show that loading replaces the old ones instead of adding to them.
  Font font("old", 3, std::vector<FontGlyph>(4));
  auto r = Read::from(bytes.data(), bytes.size());
  font.load(r.get());
  EXPECT_TRUE(font.glyphs.empty());
  EXPECT_EQ(font.height, 12u);
  EXPECT_EQ(r->tell(), bytes.size() - 1);
}

TEST(Font, CutInsideTheArraysReadsZeros) {
  FntWriter writer;
  writer.glyph({1, 0.5f, 0.5f, 0.5f, 0.5f}).glyph({2, 0.5f, 0.5f, 0.5f, 0.5f});
  // Both widths and the first top-left survive.
  const auto bytes = writer.truncate(writer.arrays_offset() + 2 + 8).build();
  Font font;
  auto r = Read::from(bytes.data(), bytes.size());
  font.load(r.get());
  const std::vector<FontGlyph> expected = {{1, {Vec2(0.5f, 0.5f), Vec2()}}, {2, {Vec2(), Vec2()}}};
  EXPECT_EQ(font.glyphs, expected);
}

TEST(Font, GlyphCountBeyondTheBytesLeftIsRefused) {
  struct Case {
    std::uint32_t count;
    std::size_t array_bytes;
    const char* context;
  };
  // The check asks for at least one byte per glyph, which is enough to stop a huge count before
  // memory is reserved for it. Ten glyphs with 10 bytes pass, although their full arrays would
  // need 170.
  const Case cases[] = {
      {0xFFFFFFFF, 0, "glyph count 4294967295 exceeds the 0 bytes left"},
      {11, 10, "glyph count 11 exceeds the 10 bytes left"},
      {10, 10, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    auto bytes = FntWriter().name("NEW").count(c.count).build();
    bytes.resize(bytes.size() + c.array_bytes);
    Font font("old", 3, {});
    EXPECT_EQ(context_of_load(font, bytes), c.context ? c.context : "<no error>");
    // A refused load must leave the old font untouched, so the name may be stored only after the
    // count has been checked.
    EXPECT_EQ(font.name, c.context ? "old" : "NEW");
    EXPECT_EQ(font.glyphs.size(), c.context ? 0u : c.count);
  }
}

TEST(FontGlyph, EqualityComparesWidthAndBothCornersAsFloats) {
  const FontGlyph base{7, {Vec2(0.1f, 0.2f), Vec2(0.3f, 0.4f)}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    FontGlyph other;
    bool equal;
  };
  const Case cases[] = {
      {"same", base, true},
      {"width", {8, base.uv}, false},
      {"top-left u", {7, {Vec2(0.5f, 0.2f), base.uv[1]}}, false},
      {"top-left v", {7, {Vec2(0.1f, 0.5f), base.uv[1]}}, false},
      {"bottom-right u", {7, {base.uv[0], Vec2(0.5f, 0.4f)}}, false},
      {"bottom-right v", {7, {base.uv[0], Vec2(0.3f, 0.5f)}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(base == c.other, c.equal);
    EXPECT_EQ(c.other == base, c.equal);
  }
  FontGlyph with_nan = base;
  with_nan.uv[1].x   = nan;
  // Float rules apply: NaN differs even from itself, while the two zeros on the next line are
  // equal although their bits differ. Comparing raw bytes would get both wrong.
  EXPECT_FALSE(with_nan == with_nan);
  EXPECT_TRUE(FontGlyph({0, {Vec2(-0.0f, 0), Vec2()}}) == FontGlyph({0, {Vec2(0.0f, 0), Vec2()}}));
}
// The saved bytes must be the kit writer's for the same font, and load back to the same font.
TEST(Font, SaveWritesTheKitLayoutAndLoadsBack) {
  struct Case {
    const char* label;
    std::string name;
    std::uint32_t height;
    std::vector<FntGlyph> glyphs;
  };
  std::vector<FntGlyph> full(256);
  // One glyph for each byte value. The divisors are powers of two, so the quotients are exact. The
  // first glyph has -0.0 as its last coordinate, whose sign only the byte comparison below can
  // check.
  for (std::size_t i = 0; i < full.size(); ++i)
    full[i] = {std::uint8_t(i), float(i) / 256, float(i) / 512, float(i + 1) / 256, -float(i)};
  const Case cases[] = {
      {"no glyphs", "FONT_OLD_10_WHITE.TGA", 10, {}},
      {"one glyph", "A", 16, {{3, 0.25f, 0.5f, 0.75f, 1.0f}}},
      {"a glyph for every byte", "FONT_OLD_20_WHITE_HI.TGA", 0xFFFFFFFF, full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FntWriter writer;
    writer.name(c.name).height(c.height);
    for (const auto& g : c.glyphs) writer.glyph(g);
    const std::vector<std::byte> file = writer.build();

    Font font;
    auto r = Read::from(file.data(), file.size());
    font.load(r.get());
    std::vector<std::byte> saved;
    font.save(skarda::Write::to(&saved).get());
    EXPECT_EQ(saved, file);

    Font again;
    auto r2 = Read::from(saved.data(), saved.size());
    again.load(r2.get());
    EXPECT_EQ(again.name, font.name);
    EXPECT_EQ(again.height, font.height);
    EXPECT_EQ(again.glyphs, font.glyphs);
  }
}

// A name the reader would not get back shifts the height, count and glyphs: an empty one or one
// beginning with whitespace (skipped after the version line), or one with a line end or NUL in it
// (which end the name line). Such a font is refused rather than written wrong.
TEST(Font, SaveRefusesANameThatWouldNotReadBack) {
  // The last name needs its explicit length; without it the string would end at the NUL and become
  // the valid name "A".
  for (const std::string& name : {std::string(), std::string(" A"), std::string("\tA"), std::string("A\nB"),
                                  std::string("A\rB"), std::string("A\0B", 3)}) {
    SCOPED_TRACE(name);
    std::vector<std::byte> out;
    EXPECT_THROW(Font(name, 8, {}).save(skarda::Write::to(&out).get()), skarda::Error);
  }
}
}  // namespace

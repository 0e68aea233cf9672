/*
 * Runs small text, mouse speed and file extension helpers over tables of inputs and expected
 * results, with no state shared between the tests.
 */
#include "utils/parser.h"
#include "utils/fileext.h"
#include "utils/mouseutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reading stops at the first piece that is no number. One number fills all components, while from
// two on the missing ones are zero: " 4 x 5" gives 4, 4, 4 but "1 2 x" gives 1, 2, 0.
TEST(ParserVectors, NumbersFromTheStartOneRepeatedMissingOnesZero) {
  struct Case3 {
    std::string text;
    float x, y, z;
  };
  const std::string longText = std::string(70, ' ') + "1.5 -2 3e1 tail";
  const Case3 cases3[]       = {
            {"=", 0, 0, 0},
            {"2", 2, 2, 2},
            {"1 2", 1, 2, 0},
            {"1 2 3 4", 1, 2, 3},
            {"abc", 0, 0, 0},
            {"", 0, 0, 0},
            {"==", 0, 0, 0},
            {" 4 x 5", 4, 4, 4},
            {"1 2 x", 1, 2, 0},
            {longText, 1.5f, -2, 30},
            {"0.25,7", 0.25f, 0.25f, 0.25f},
  };
  for (auto& c : cases3) {
    const Vantor::Vec3 v = Parser::loadVec3(c.text);
    EXPECT_EQ(v.x, c.x) << c.text;
    EXPECT_EQ(v.y, c.y) << c.text;
    EXPECT_EQ(v.z, c.z) << c.text;
  }

  struct Case2 {
    std::string text;
    float x, y;
  };
  const Case2 cases2[] = {{"0.5", 0.5f, 0.5f}, {"3 -4", 3, -4}, {"", 0, 0}, {"=", 0, 0}, {"1 2 3", 1, 2}};
  for (auto& c : cases2) {
    const Vantor::Vec2 v = Parser::loadVec2(c.text);
    EXPECT_EQ(v.x, c.x) << c.text;
    EXPECT_EQ(v.y, c.y) << c.text;
  }
  // The view's end bounds the text even where the bytes go on.
  const std::string backing = "7 8";
  // The view holds just "7", which repeats into y. Reading on into the backing string would give 8
  // there.
  const Vantor::Vec3 cut    = Parser::loadVec3(std::string_view(backing).substr(0, 1));
  EXPECT_EQ(cut.y, 7);
}

// Case, trailing blanks and extra characters all count; a word that does not match exactly gives
// Solid.
TEST(ParserAlpha, ExactWordsOnly) {
  struct Case {
    const char* text;
    Material::AlphaFunc expected;
  };
  const Case cases[] = {
      {"NONE", Material::AlphaTest}, {"BLEND", Material::Transparent}, {"ADD", Material::AdditiveLight},
      {"MUL", Material::Multiply},   {"blend", Material::Solid},       {"", Material::Solid},
      {"BLEND ", Material::Solid},   {"MUL2", Material::Solid},
  };
  for (auto& c : cases) EXPECT_EQ(Parser::loadAlpha(c.text), c.expected) << c.text;
}

TEST(MouseSpeed, TenthsOfTheClampedSystemValue) {
  // Passes a fixed reading in place of the system's. Values are held to 1 through 20 before the
  // division by ten, so 0 gives 0.1 and 99 gives 2.0; no reading gives 1.
  const auto with = [](std::optional<int> v) { return MouseUtil::mouseSysSpeed([v] { return v; }); };
  EXPECT_FLOAT_EQ(with(20), 2.0f);
  EXPECT_FLOAT_EQ(with(1), 0.1f);
  EXPECT_FLOAT_EQ(with(10), 1.0f);
  EXPECT_FLOAT_EQ(with(0), 0.1f);
  EXPECT_FLOAT_EQ(with(99), 2.0f);
  EXPECT_FLOAT_EQ(with(std::nullopt), 1.0f);
}

TEST(FileExtNames, ExtensionTestAndExchange) {
  struct Case {
    const char* name;
    const char* ext;
    bool has;
  };
  // A null extension asks for a name without a dot; an empty one asks for a name ending in a dot.
  const Case cases[] = {
      {"FOO.TGA", "TGA", true},  {"foo.tga", "TGA", true},   {"FOO.TGA", "tga", true},
      {"FOO_TGA", "TGA", false}, {".TGA", "TGA", true},      {"TGA", "TGA", false},
      {"GA", "TGA", false},      {"FOO.XTGA", "TGA", false}, {"A.B.TGA", "TGA", true},
      {"FOO", nullptr, true},    {"F.OO", nullptr, false},   {"", nullptr, true},
      {"FOO.", "", true},        {"FOO", "", false},
  };
  for (auto& c : cases)
    EXPECT_EQ(FileExt::hasExt(c.name, c.ext), c.has) << c.name << " " << (c.ext ? c.ext : "null");

  struct Swap {
    const char* name;
    const char* in;
    const char* out;
    bool ok;
    const char* result;
  };
  const Swap swaps[] = {
      {"MESH.3ds", "3DS", "MRM", true, "MESH.MRM"}, {"MESH.3DS", "TGA", "MRM", false, "MESH.3DS"},
      {"MESH", nullptr, "MRM", true, "MESH.MRM"},   {"ME.SH", nullptr, "MRM", false, "ME.SH"},
      {"A.MDS", "MDS", "MSB", true, "A.MSB"},
  };
  for (auto& s : swaps) {
    // With a null old extension the new one is appended, provided the name has no dot. On refusal
    // the name must stay unchanged, so the text is compared too.
    std::string name = s.name;
    EXPECT_EQ(FileExt::exchangeExt(name, s.in, s.out), s.ok) << s.name;
    EXPECT_EQ(name, s.result) << s.name;
  }
}

}  // namespace

/*
 * Checks that materials written by the test kit come back field by field when read.
 * MaterialEntries supplies known values, material_object turns them into an archive object of the
 * first or second edition, and read_one or read_list loads the result through Material::load. The
 * MaterialEncodings tests repeat this for each encoding in all_encodings; the plain tests cover
 * defaults, aliases, Material::parse and reading by class name.
 */
#include "mesh_support.h"

#include <skarda/archive.h>
#include <skarda/material.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/mesh_material.h>

#include <gtest/gtest.h>

namespace {
using skarda::AlphaFunction;
using skarda::GameVersion;
using skarda::Material;
using skarda::MaterialGroup;
using skarda_kit::ArchiveEncoding;
using skarda_kit::ArchiveEntry;
using skarda_kit::MaterialEntries;

/// The materials of one embedded list, read with the embedded form.
std::vector<Material> read_list(ArchiveEncoding encoding,
                                const std::vector<skarda_kit::ArchiveObjectNode>& objects,
                                std::size_t count) {
  // The stream is declared before the archive that reads from it, so it is destroyed after it. All
  // loads share one archive, so each must leave the reader at the start of the next material.
  // Parser errors pass through to the caller.
  mesh_test::Stream s(skarda_kit::material_list(encoding, objects, std::nullopt));
  auto archive = skarda::ReadArchive::from(s.get());
  std::vector<Material> out(count);
  for (auto& m : out) m.load(*archive);
  return out;
}

Material read_one(ArchiveEncoding encoding, const skarda_kit::ArchiveObjectNode& object) {
  return read_list(encoding, {object}, 1).front();
}

class MaterialEncodings : public testing::TestWithParam<ArchiveEncoding> {};

TEST(Material, IdentityAndDefaults) {
  Material m;
  EXPECT_EQ(Material::TYPE, skarda::ObjectType::zCMaterial);
  EXPECT_EQ(m.get_object_type(), skarda::ObjectType::zCMaterial);
  EXPECT_EQ(m.get_version_identifier(GameVersion::MORRAK_1), 0x4400);
  EXPECT_EQ(m.get_version_identifier(GameVersion::MORRAK_2), 0x9C03);
  EXPECT_EQ(m.alpha_func, AlphaFunction::NONE);
  EXPECT_EQ(static_cast<int>(m.alpha_func), 1);
  EXPECT_EQ(m.group, MaterialGroup::UNDEFINED);
  EXPECT_EQ(m.texture_scale, skarda::Vec2(0, 0));

  // Both names reach the same value: a write through one is seen through the other.
  m.detail_object_scale = 4;
  EXPECT_EQ(m.detail_texture_scale, 4);
  static_assert(MaterialGroup::none == MaterialGroup::NONE && static_cast<int>(MaterialGroup::NONE) == 255);
  static_assert(AlphaFunction::default_ == AlphaFunction::DEFAULT &&
                AlphaFunction::mul2 == AlphaFunction::MULTIPLY_ALT);
  static_assert(skarda::WaveMode::env == skarda::WaveMode::ENVIRONMENT &&
                skarda::WaveMode::ambient_wind == skarda::WaveMode::WIND_AMBIENT);
  static_assert(skarda::WaveSpeed::fast == skarda::WaveSpeed::FAST &&
                skarda::AnimationMapping::linear == skarda::AnimationMapping::LINEAR);
}

TEST_P(MaterialEncodings, SecondEditionReadsEveryField) {
  const MaterialEntries e;
  // The expected fractions, such as 0.25 and 0.125, have exact binary forms, so plain equality
  // works even after a trip through text.
  const Material m = read_one(GetParam(), skarda_kit::material_object(e, true));
  EXPECT_EQ(m.name, "STONE_WALL");
  EXPECT_EQ(m.group, MaterialGroup::STONE);
  EXPECT_EQ(m.color, skarda::Color(10, 20, 30, 255));
  EXPECT_EQ(m.smooth_angle, 60);
  EXPECT_EQ(m.texture, "WALL.TGA");
  EXPECT_EQ(m.texture_scale, skarda::Vec2(2, 0.5f));
  EXPECT_EQ(m.texture_anim_fps, 0.25f);
  EXPECT_EQ(m.texture_anim_map_mode, skarda::AnimationMapping::LINEAR);
  EXPECT_EQ(m.texture_anim_map_dir, skarda::Vec2(0.125f, -1));
  EXPECT_TRUE(m.disable_collision);
  EXPECT_FALSE(m.disable_lightmap);
  EXPECT_TRUE(m.dont_collapse);
  EXPECT_EQ(m.detail_object, "DETAIL.TGA");
  EXPECT_EQ(m.detail_object_scale, 3);
  EXPECT_TRUE(m.force_occluder);
  EXPECT_TRUE(m.environment_mapping);
  EXPECT_EQ(m.environment_mapping_strength, 0.75f);
  EXPECT_EQ(m.wave_mode, skarda::WaveMode::WALL);
  EXPECT_EQ(m.wave_speed, skarda::WaveSpeed::NORMAL);
  EXPECT_EQ(m.wave_max_amplitude, 30);
  EXPECT_EQ(m.wave_grid_size, 100);
  EXPECT_TRUE(m.ignore_sun);
  EXPECT_EQ(m.alpha_func, AlphaFunction::BLEND);
  EXPECT_EQ(m.default_mapping, skarda::Vec2(1.5f, -2.5f));
}

TEST_P(MaterialEncodings, FirstEditionSkipsSecondEditionFields) {
  const MaterialEntries e;
  const Material m = read_one(GetParam(), skarda_kit::material_object(e, false));
  EXPECT_EQ(m.detail_object, "DETAIL.TGA");
  // Not taken from a first-edition record: load gives DEFAULT, although a fresh Material holds
  // NONE.
  EXPECT_EQ(m.alpha_func, AlphaFunction::DEFAULT);
  EXPECT_EQ(m.detail_object_scale, 0);
  EXPECT_FALSE(m.force_occluder);
  EXPECT_EQ(m.wave_mode, skarda::WaveMode::NONE);
  EXPECT_EQ(m.default_mapping, skarda::Vec2(1.5f, -2.5f));
}

TEST_P(MaterialEncodings, ObjectVersionChoosesTheEdition) {
  // The first edition's entries read as the second edition's would run past the object end, so
  // the edition shows in what is read.
  struct Case {
    std::uint16_t version;
    bool second_edition_entries;
  };
  // Of these versions, 0x4400 alone selects the first edition. 39939 is 0x9C03, the second
  // edition's own identifier; 0 and 0x1234 match neither identifier and are read as the second.
  for (const Case c : {Case{0x4400, false}, Case{0, true}, Case{39939, true}, Case{0x1234, true}}) {
    SCOPED_TRACE(c.version);
    skarda_kit::LogCapture log;
    MaterialEntries e;
    const Material m =
        read_one(GetParam(), skarda_kit::material_object(e, c.second_edition_entries, c.version));
    EXPECT_EQ(m.alpha_func, c.second_edition_entries ? AlphaFunction::BLEND : AlphaFunction::DEFAULT);
    EXPECT_EQ(m.default_mapping, skarda::Vec2(1.5f, -2.5f));
    // An entry left unread would raise the "not fully parsed" warning, so silence shows that the
    // right set of entries was consumed.
    EXPECT_TRUE(log.texts(skarda::LogLevel::WARNING, "Material").empty());
  }
}

TEST_P(MaterialEncodings, PairTextsAndTruncatedEnumerations) {
  struct Case {
    std::string text;
    skarda::Vec2 pair;
  };
  // Numbers are separated by blanks or tabs and may use an exponent. A missing number becomes 0,
  // and one that cannot be read ends the reading, so "x 4" gives 0 and 0, not 0 and 4.
  for (const Case& c : {Case{"2 0.5", {2, 0.5f}}, Case{"", {0, 0}}, Case{"3", {3, 0}},
                        Case{"  -1.25\t4e1", {-1.25f, 40}}, Case{"x 4", {0, 0}}}) {
    SCOPED_TRACE(c.text);
    MaterialEntries e;
    e.texture_scale  = c.text;
    e.map_dir        = c.text;
    const Material m = read_one(GetParam(), skarda_kit::material_object(e, true));
    EXPECT_EQ(m.texture_scale, c.pair);
    EXPECT_EQ(m.texture_anim_map_dir, c.pair);
  }
  struct Group {
    std::uint32_t stored;
    int group;
  };
  // The stored number is cut to its low byte: 300 - 256 = 44, while 255 and 6 stay as they are.
  for (const Group g : {Group{255, 255}, Group{300, 44}, Group{6, 6}}) {
    MaterialEntries e;
    e.group          = g.stored;
    e.wave_mode      = g.stored;
    const Material m = read_one(GetParam(), skarda_kit::material_object(e, true));
    EXPECT_EQ(static_cast<int>(m.group), g.group);
    EXPECT_EQ(static_cast<int>(m.wave_mode), g.group);
  }
}

TEST_P(MaterialEncodings, LeftoverEntryWarnsAndTheNextMaterialLoads) {
  skarda_kit::LogCapture log;
  MaterialEntries first;
  first.name = "FIRST";
  MaterialEntries second;
  second.name = "SECOND";
  // The extra entry is still unread when the known ones are done. load must skip to the end of the
  // object, or the second material would start inside the first.
  const auto list =
      read_list(GetParam(),
                {skarda_kit::material_object(first, true, std::nullopt, {ArchiveEntry::integer("extra", 5)}),
                 skarda_kit::material_object(second, true)},
                2);
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "Material"),
            std::vector<std::string>{"\"FIRST\" not fully parsed"});
  EXPECT_EQ(list[0].name, "FIRST");
  EXPECT_EQ(list[1].name, "SECOND");
  EXPECT_EQ(list[1].default_mapping, skarda::Vec2(1.5f, -2.5f));
}

TEST_P(MaterialEncodings, WrongClassOrNoObjectThrows) {
  auto wrong       = skarda_kit::material_object(MaterialEntries{}, true);
  // Differs from the expected class name only in case, so the comparison must be case-sensitive.
  wrong.class_name = "zcmaterial";
  mesh_test::expect_parser_error([&] { read_one(GetParam(), wrong); }, "Material",
                                 "expected archive class zCMaterial; got zcmaterial");

  // The list ends after the name entry.
  skarda_kit::ArchiveDocument doc;
  doc.encoding = GetParam();
  // load takes the name entry first and then looks for the object, so a lone string passes the
  // first step and fails at the second.
  doc.add(ArchiveEntry::string("", "LONELY"));
  mesh_test::Stream s(doc.write());
  auto archive = skarda::ReadArchive::from(s.get());
  Material m;
  try {
    m.load(*archive);
    ADD_FAILURE() << "no ParserError";
  } catch (const skarda::ParserError& e) {
    EXPECT_EQ(e.resource_type, "Material");
    EXPECT_EQ(e.context, "expected archive object begin which was not found");
  }
}

TEST(Material, ParseIsTheEmbeddedForm) {
  mesh_test::Stream s(skarda_kit::material_list(
      ArchiveEncoding::BINARY, {skarda_kit::material_object(MaterialEntries{}, false)}, std::nullopt));
  auto archive     = skarda::ReadArchive::from(s.get());
  const Material m = Material::parse(*archive);
  // The name comes from the entry ahead of the object, which shows that parse consumes that entry
  // as load does.
  EXPECT_EQ(m.name, "STONE_WALL");
  EXPECT_EQ(m.alpha_func, AlphaFunction::DEFAULT);
}

TEST(Material, ArchiveReaderCreatesItByClassName) {
  skarda_kit::ArchiveDocument doc;
  doc.encoding = ArchiveEncoding::ASCII;
  doc.add(skarda_kit::material_object(MaterialEntries{}, true));
  mesh_test::Stream s(doc.write());
  auto archive = skarda::ReadArchive::from(s.get());
  // No name entry precedes the object here, unlike in the embedded form, so the checks use fields
  // stored in the object.
  const auto m = archive->read_object<Material>(GameVersion::MORRAK_2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->texture, "WALL.TGA");
  EXPECT_EQ(m->alpha_func, AlphaFunction::BLEND);
}

// GoogleTest requires these name suffixes to be unique and made of letters, digits or underscores,
// so encoding_name must return such text.
INSTANTIATE_TEST_SUITE_P(Encodings, MaterialEncodings, testing::ValuesIn(skarda_kit::all_encodings),
                         [](const auto& info) { return std::string(skarda_kit::encoding_name(info.param)); });
}  // namespace

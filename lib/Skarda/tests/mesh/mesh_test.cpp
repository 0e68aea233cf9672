/*
 * Tests for loading a mesh from a chunk stream and for turning its polygons into triangles. The
 * loading tests describe a file with `MshBuilder`, pass its bytes through a `mesh_test::Stream` to
 * `Mesh::load`, and compare the fields of the result. Where diagnostics matter, a `LogCapture` is
 * created before the load so that it sees the entries. Loading without a polygon list fills
 * `geometry` and the polygon index arrays but leaves `polygons` empty; `triangulate`, or the
 * `load` overload that takes a list, fills `polygons` from them.
 */
#include "mesh_support.h"

#include <skarda/mesh.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_msh_builder.h>

#include <gtest/gtest.h>

namespace {
using skarda::Mesh;
using skarda::PolygonFlagSet;
using skarda_kit::ArchiveEncoding;
using skarda_kit::MshBuilder;
using skarda_kit::MshPolygon;

// The edition in the marker selects the polygon flag layout and the default width of the vertex
// indices, so tests must write polygons in the layout that matches the marker they use.
constexpr std::uint16_t first  = MshBuilder::version_first;
constexpr std::uint16_t second = MshBuilder::version_second;

// `wide` forces 32-bit vertex indices whatever the marker says. The stream and its bytes are gone
// once this returns, so the tests also rely on the mesh holding its own data.
Mesh load(const MshBuilder& b, bool wide = false) {
  mesh_test::Stream s(b.data());
  Mesh m;
  m.load(s.get(), wide);
  return m;
}

// Each corner is a pair of vertex index and feature index, in that order. `flags0` is the first
// flag byte; fields not set here keep the defaults of `MshPolygon`.
MshPolygon polygon(std::vector<std::pair<std::uint32_t, std::uint32_t>> corners, std::uint8_t flags0 = 0) {
  MshPolygon p;
  p.corners = std::move(corners);
  p.flags0  = flags0;
  return p;
}

// Runs the same mesh through each archive encoding, since the materials are the one part whose
// stored form changes with it. The values differ from field to field so that swapped or shifted
// reads show up.
TEST(Mesh, ReadsEveryChunkOfASecondEditionMesh) {
  for (const auto encoding : skarda_kit::all_encodings) {
    SCOPED_TRACE(skarda_kit::encoding_name(encoding));
    skarda_kit::MaterialEntries a, b;
    a.name       = "FLOOR";
    b.name       = "ROOF";
    MshPolygon p = polygon({{0, 0}, {1, 1}, {2, 2}});
    p.material   = 1;
    p.lightmap   = 7;
    p.distance   = 12.5f;
    p.normal     = {0, 1, 0};
    // Negative, to show that the sector index is read as a signed number.
    p.sector     = -3;
    MshBuilder builder;
    builder.marker(second, "WORLD.3DS")
        .bbox({-5, -6, -7, 5, 6, 7})
        .materials(encoding, {skarda_kit::material_object(a, true), skarda_kit::material_object(b, false)})
        .vertices({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
        .features(3)
        .polygons({p}, true)
        .end()
        .vertices({{9, 9, 9}});  // after END: not read

    skarda_kit::LogCapture log;
    const Mesh m = load(builder);
    EXPECT_EQ(m.name, "WORLD.3DS");
    // The date is not passed to the builder above, so the expected values are the ones it writes
    // by itself.
    EXPECT_EQ(m.date.year, 2002u);
    EXPECT_EQ(m.date.second, 9);
    EXPECT_EQ(m.bbox.min, skarda::Vec3(-5, -6, -7));
    EXPECT_EQ(m.bbox.max, skarda::Vec3(5, 6, 7));
    EXPECT_EQ(m.obb.center, skarda::Vec3(3, 0, 0));
    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_EQ(m.materials[0].name, "FLOOR");
    EXPECT_EQ(m.materials[1].name, "ROOF");
    EXPECT_EQ(m.materials[1].alpha_func, skarda::AlphaFunction::DEFAULT);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.vertices[2], skarda::Vec3(7, 8, 9));
    ASSERT_EQ(m.features.size(), 3u);
    EXPECT_EQ(m.features[2].texture, skarda::Vec2(2, 0.5f));
    EXPECT_EQ(m.features[2].light, 0xFF000002u);
    EXPECT_EQ(m.features[2].normal, skarda::Vec3(0, 0, 1));
    ASSERT_EQ(m.geometry.size(), 1u);
    EXPECT_EQ(m.geometry[0].material, 1u);
    EXPECT_EQ(m.geometry[0].lightmap, 7);
    EXPECT_EQ(m.geometry[0].plane_distance, 12.5f);
    EXPECT_EQ(m.geometry[0].plane_normal, skarda::Vec3(0, 1, 0));
    EXPECT_EQ(m.geometry[0].flags.sector_index, -3);
    EXPECT_EQ(m.polygon_vertex_indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // No polygon list was passed to `load`, so nothing has been triangulated yet.
    EXPECT_TRUE(m.polygons.vertex_indices.empty());
    // A binsafe key table follows the materials inside the chunk and is left unread.
    const auto warnings = log.texts(skarda::LogLevel::WARNING, "Mesh");
    EXPECT_EQ(warnings.size(), encoding == ArchiveEncoding::BINSAFE ? 1u : 0u);
    // Total entries equal to the warnings counted above means that nothing else was logged, at
    // another level or by another source.
    EXPECT_EQ(log.entries().size(), warnings.size());
  }
}

TEST(Mesh, PolygonLayoutsByVersion) {
  // Corner vertex indices above 16 bits show whether they were read wide.
  const MshPolygon p = polygon({{0x10002, 5}, {3, 0x80000000u}, {4, 6}});
  struct Case {
    std::uint16_t version;
    bool wide_written;
    bool force_wide;
    std::vector<std::uint32_t> vertices;
  };
  // Written narrow, a vertex index keeps its low 16 bits, so 0x10002 comes back as 2. The second
  // edition is read wide with or without the flag, the first edition is read wide only when
  // forced, and version 0 is read like an unforced first edition.
  for (const Case& c : {Case{second, true, false, {0x10002, 3, 4}}, Case{second, true, true, {0x10002, 3, 4}},
                        Case{first, false, false, {2, 3, 4}}, Case{first, true, true, {0x10002, 3, 4}},
                        Case{0, false, false, {2, 3, 4}}}) {
    SCOPED_TRACE(testing::Message() << c.version << " forced " << c.force_wide);
    MshBuilder b;
    // Two identical records are written because a wrong record size would shift the second one,
    // while a single record could still look right. Version 0 gets the older flag layout, as the
    // comparison with `second` is false.
    b.marker(c.version).polygons({p, p}, c.version == second, c.wide_written).end();
    skarda_kit::LogCapture log;
    const Mesh m = load(b, c.force_wide);
    ASSERT_EQ(m.geometry.size(), 2u);
    EXPECT_TRUE(log.entries().empty()) << "the record size is off: " << log.entries().front().text;
    std::vector<std::uint32_t> both = c.vertices;
    both.insert(both.end(), c.vertices.begin(), c.vertices.end());
    EXPECT_EQ(m.polygon_vertex_indices, both);
    // Feature indices are the same in each case: they are 32 bits wide even where vertex indices
    // are narrow, so 0x80000000 survives.
    EXPECT_EQ(m.polygon_feature_indices, (std::vector<std::uint32_t>{5, 0x80000000u, 6, 5, 0x80000000u, 6}));
    EXPECT_EQ(m.geometry[0].index_offset, 0u);
    // The offset counts corners, not polygons: the three corners of polygon 0 come first, so
    // polygon 1 starts at 3.
    EXPECT_EQ(m.geometry[1].index_offset, 3u);
    EXPECT_EQ(m.geometry[1].index_count, 3u);
    EXPECT_EQ(m.geometry[1].lightmap, -1);
  }
}

TEST(Mesh, PolygonFlagBits) {
  struct Case {
    bool second_edition;
    std::uint8_t byte0, byte1;
    PolygonFlagSet flags;
  };
  // Builds an expected flag set from a default one by applying a single change, so each row of the
  // table names only the field it is about.
  auto f = [](auto set) {
    PolygonFlagSet s;
    set(s);
    return s;
  };
  // The same bit can mean different things in the two editions: 0x10 gives `should_relight` in the
  // second and `is_lod` in the first. The portal field takes two bits, so 0x03 reads as 3. In the
  // first edition `normal_axis` is 1 for bit 0x80 of the first byte and also for bit 0x01 of the
  // second, while bit 0x02 of the second byte sets nothing.
  const std::vector<Case> cases = {
      {true, 0x03, 0, f([](auto& s) { s.is_portal = 3; })},
      {true, 0x04, 0, f([](auto& s) { s.is_occluder = 1; })},
      {true, 0x08, 0, f([](auto& s) { s.is_sector = 1; })},
      {true, 0x10, 0, f([](auto& s) { s.should_relight = 1; })},
      {true, 0x20, 0, f([](auto& s) { s.is_outdoor = 1; })},
      {true, 0x40, 0, f([](auto& s) { s.is_ghost_occluder = 1; })},
      {true, 0x80, 0, f([](auto& s) { s.is_dynamically_lit = 1; })},
      {false, 0x02, 0, f([](auto& s) { s.is_portal = 2; })},
      {false, 0x10, 0, f([](auto& s) { s.is_lod = 1; })},
      {false, 0x20, 0, f([](auto& s) { s.is_outdoor = 1; })},
      {false, 0x40, 0, f([](auto& s) { s.is_ghost_occluder = 1; })},
      {false, 0x80, 0, f([](auto& s) { s.normal_axis = 1; })},
      {false, 0x00, 0x01, f([](auto& s) { s.normal_axis = 1; })},
      {false, 0x00, 0x02, f([](auto&) {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.second_edition << " " << int(c.byte0) << " " << int(c.byte1));
    MshPolygon p = polygon({{0, 0}, {1, 1}, {2, 2}}, c.byte0);
    p.flags1     = c.byte1;
    // The expected sets leave `sector_index` at its default and the comparison includes that
    // field, so the record has to carry a matching sector of 0.
    p.sector     = 0;
    MshBuilder b;
    b.marker(c.second_edition ? second : first).polygons({p}, c.second_edition).end();
    EXPECT_TRUE(load(b).geometry.at(0).flags == c.flags);
  }
}

// The flag tests compare whole sets, so they are only as strong as this operator. A field added to
// `PolygonFlagSet` needs a line in the list below.
TEST(Mesh, PolygonFlagSetEqualityComparesEveryField) {
  const std::vector<void (*)(PolygonFlagSet&)> changes = {
      [](PolygonFlagSet& s) { s.is_portal = 1; },
      [](PolygonFlagSet& s) { s.is_occluder = 1; },
      [](PolygonFlagSet& s) { s.is_sector = 1; },
      [](PolygonFlagSet& s) { s.should_relight = 1; },
      [](PolygonFlagSet& s) { s.is_outdoor = 1; },
      [](PolygonFlagSet& s) { s.is_ghost_occluder = 1; },
      [](PolygonFlagSet& s) { s.is_dynamically_lit = 1; },
      [](PolygonFlagSet& s) { s.sector_index = -1; },
      [](PolygonFlagSet& s) { s.is_lod = 1; },
      [](PolygonFlagSet& s) { s.normal_axis = 2; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    PolygonFlagSet a, b;
    // Changing only `b` must make the sets differ, which fails if the operator ignores the field.
    // Making the same change to `a` must then make them equal again.
    changes[i](b);
    EXPECT_FALSE(a == b) << i;
    changes[i](a);
    EXPECT_TRUE(a == b) << i;
  }
}

TEST(Mesh, PolygonsBeforeMarkerUseTheOlderLayout) {
  MshBuilder b;
  // The polygon chunk comes before the marker, so no version is known when it is read. Bit 0x10
  // reveals the layout used: `is_lod` in the older one, `should_relight` in the newer. The later
  // marker does not change polygons already read.
  b.polygons({polygon({{1, 2}, {3, 4}, {5, 6}}, 0x10)}, false).marker(second).end();
  skarda_kit::LogCapture log;
  const Mesh m = load(b);
  ASSERT_EQ(m.geometry.size(), 1u);
  EXPECT_EQ(m.polygon_vertex_indices, (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(m.geometry[0].flags.is_lod, 1);
  EXPECT_TRUE(log.entries().empty());
}

/// A version-265 mesh of the given polygons, loaded and triangulated with `list`.
Mesh triangulated(const std::vector<MshPolygon>& polys, const std::vector<std::uint32_t>& list) {
  MshBuilder b;
  b.marker(second).polygons(polys, true).end();
  mesh_test::Stream s(b.data());
  Mesh m;
  m.load(s.get(), list, false);
  return m;
}

// A polygon of n corners becomes n - 2 triangles that share its first corner: 10, 11, 12, 13 gives
// (10, 11, 12) and (10, 12, 13). Index arrays grow by three entries per triangle, while material,
// light map and flags are repeated once per triangle.
TEST(Mesh, TriangulateFansTheListedDrawablePolygons) {
  MshPolygon quad = polygon({{10, 20}, {11, 21}, {12, 22}, {13, 23}}, 0x04 /* occluder */);
  quad.material   = 3;
  quad.lightmap   = -2;
  quad.sector     = 9;
  const Mesh m    = triangulated({quad}, {0});
  EXPECT_EQ(m.polygons.vertex_indices, (std::vector<std::uint32_t>{10, 11, 12, 10, 12, 13}));
  EXPECT_EQ(m.polygons.feature_indices, (std::vector<std::uint32_t>{20, 21, 22, 20, 22, 23}));
  EXPECT_EQ(m.polygons.material_indices, (std::vector<std::uint32_t>{3, 3}));
  EXPECT_EQ(m.polygons.lightmap_indices, (std::vector<std::int32_t>{-2, -2}));
  ASSERT_EQ(m.polygons.flags.size(), 2u);
  EXPECT_TRUE(m.polygons.flags[1] == m.geometry[0].flags);
  EXPECT_EQ(m.polygons.flags[1].sector_index, 9);
}

// A polygon is left out if it has fewer than three corners, any nonzero portal value, or the
// outdoor or ghost occluder flag. Occluder and sector flags alone do not hide it.
TEST(Mesh, TriangulateSkipsWhatIsNotDrawn) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> tri = {{0, 0}, {1, 1}, {2, 2}};
  struct Case {
    const char* what;
    MshPolygon p;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"two corners", polygon({{0, 0}, {1, 1}}), false},
      {"portal 1", polygon(tri, 0x01), false},
      {"portal 2", polygon(tri, 0x02), false},
      {"portal 3", polygon(tri, 0x03), false},
      {"outdoor", polygon(tri, 0x20), false},
      {"ghost occluder", polygon(tri, 0x40), false},
      {"occluder", polygon(tri, 0x04), true},
      {"sector", polygon(tri, 0x08), true},
      {"plain", polygon(tri), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // There is one material entry per triangle, so a drawn three-cornered polygon adds exactly one
    // and a skipped polygon adds none.
    EXPECT_EQ(triangulated({c.p}, {0}).polygons.material_indices.size(), c.drawn ? 1u : 0u);
  }
  // The level-of-detail flag exists only in the older layout.
  MshBuilder b;
  b.marker(first).polygons({polygon(tri, 0x10)}, false).end();
  Mesh m = load(b);
  ASSERT_EQ(m.geometry.at(0).flags.is_lod, 1);
  // The mesh was loaded without a list, so these three indices come from this call alone and show
  // that the level-of-detail flag does not stop a polygon from being drawn.
  m.triangulate({0});
  EXPECT_EQ(m.polygons.vertex_indices.size(), 3u);
}

TEST(Mesh, TriangulateFollowsTheList) {
  std::vector<MshPolygon> polys;
  // Polygon i uses vertex index i at each corner, so the vertices of a triangle tell which polygon
  // it came from.
  for (std::uint32_t i = 0; i < 4; ++i) polys.push_back(polygon({{i, 0}, {i, 1}, {i, 2}}));
  struct Case {
    std::vector<std::uint32_t> list;
    std::vector<std::uint32_t> first_vertices;
  };
  // An empty list draws nothing. Repeats that follow each other count once, so {0, 2, 2, 2} draws
  // polygons 0 and 2. With four polygons the valid indices are 0 to 3, so 4, 100 and 0xFFFFFFFF
  // are passed over without an exception.
  for (const Case& c : {Case{{}, {}}, Case{{1, 3}, {1, 3}}, Case{{0, 2, 2, 2}, {0, 2}},
                        Case{{3, 4, 100, 0xFFFFFFFFu}, {3}}, Case{{0, 1, 2, 3}, {0, 1, 2, 3}}}) {
    SCOPED_TRACE(c.list.size());
    const Mesh m = triangulated(polys, c.list);
    EXPECT_EQ(m.geometry.size(), 4u);
    std::vector<std::uint32_t> got;
    for (std::size_t t = 0; t < m.polygons.vertex_indices.size(); t += 3)
      got.push_back(m.polygons.vertex_indices[t]);
    EXPECT_EQ(got, c.first_vertices);
    EXPECT_EQ(m.polygons.flags.size(), c.first_vertices.size());
  }
}

// Triangulating does not clear earlier output. Five corners give 3 triangles and 9 indices; doing
// it again for the same polygon doubles that to 18 indices and 6 materials.
TEST(Mesh, TriangulateAppends) {
  Mesh m = triangulated({polygon({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}})}, {0});
  EXPECT_EQ(m.polygons.vertex_indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  m.triangulate({0});
  EXPECT_EQ(m.polygons.vertex_indices.size(), 18u);
  EXPECT_EQ(m.polygons.material_indices.size(), 6u);
}

// In the first form each light map comes with its own texture, so two identical textures still
// give two image objects. In the second, light maps refer to a texture list by index, and indices
// 0, 1, 0 make the first and third share one image. The pointer comparisons check exactly this.
TEST(Mesh, LightMapsOwnOrShareTheirTextures) {
  const auto t0 = MshBuilder::tiny_texture(0x11);
  const auto t1 = MshBuilder::tiny_texture(0x22);
  {
    MshBuilder b;
    b.marker(second)
        .lightmaps({{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, 0}, {{4, 5, 6}, {1, 0, 0}, {0, 1, 0}, 0}}, {t0, t0})
        .end();
    const Mesh m = load(b);
    ASSERT_EQ(m.lightmaps.size(), 2u);
    EXPECT_EQ(m.lightmaps[0].origin, skarda::Vec3(1, 2, 3));
    EXPECT_EQ(m.lightmaps[0].normals[0], skarda::Vec3(0, 1, 0));
    EXPECT_EQ(m.lightmaps[0].normals[1], skarda::Vec3(0, 0, 1));
    ASSERT_NE(m.lightmaps[0].image, nullptr);
    ASSERT_NE(m.lightmaps[1].image, nullptr);
    EXPECT_NE(m.lightmaps[0].image, m.lightmaps[1].image);
  }
  {
    MshBuilder b;
    b.marker(second)
        .shared_lightmaps({t0, t1}, {{{1, 0, 0}, {}, {}, 0}, {{2, 0, 0}, {}, {}, 1}, {{3, 0, 0}, {}, {}, 0}})
        .end();
    skarda_kit::LogCapture log;
    const Mesh m = load(b);
    ASSERT_EQ(m.lightmaps.size(), 3u);
    EXPECT_EQ(m.lightmaps[0].image, m.lightmaps[2].image);
    EXPECT_NE(m.lightmaps[0].image, m.lightmaps[1].image);
    // 0x22 is the value `t1` was made with, so index 1 really picked the second texture.
    EXPECT_EQ(m.lightmaps[1].image->as_rgba8(0).front(), 0x22);
    EXPECT_EQ(m.lightmaps[2].origin, skarda::Vec3(3, 0, 0));
    EXPECT_TRUE(log.entries().empty());
  }
}

TEST(Mesh, SharedLightMapIndexBeyondTheTexturesLeavesNoImage) {
  // With one texture only index 0 is valid: 1 is the first index past the end and 0xFFFFFFFF the
  // largest possible.
  for (const std::uint32_t index : {1u, 2u, 0xFFFFFFFFu}) {
    MshBuilder b;
    b.marker(second)
        .shared_lightmaps({MshBuilder::tiny_texture(1)}, {{{}, {}, {}, 0}, {{}, {}, {}, index}})
        .end();
    skarda_kit::LogCapture log;
    const Mesh m = load(b);
    ASSERT_EQ(m.lightmaps.size(), 2u);
    EXPECT_NE(m.lightmaps[0].image, nullptr);
    EXPECT_EQ(m.lightmaps[1].image, nullptr);
    // A bad index is logged once as an error and costs that light map its image, but the load goes
    // on and the entry keeps its place.
    EXPECT_EQ(log.texts(skarda::LogLevel::ERROR, "Mesh").size(), 1u);
  }
  // No texture at all; the light-map count is still read.
  MshBuilder b;
  b.marker(second).shared_lightmaps({}, {{{5, 0, 0}, {}, {}, 0}}).end();
  const Mesh m = load(b);
  ASSERT_EQ(m.lightmaps.size(), 1u);
  EXPECT_EQ(m.lightmaps[0].origin, skarda::Vec3(5, 0, 0));
  EXPECT_EQ(m.lightmaps[0].image, nullptr);
}

// Skipping must leave the stream at the next chunk, or the vertices after the two unknown ones
// would be lost. Only the chunk with content causes a warning; the empty 0x1234 chunk has no bytes
// left over.
TEST(Mesh, UnknownChunksAreSkipped) {
  MshBuilder b;
  b.marker(second)
      .chunk(0xB0FF, {std::byte(1), std::byte(2), std::byte(3)})
      .chunk(0x1234)
      .vertices({{1, 1, 1}})
      .end();
  skarda_kit::LogCapture log;
  const Mesh m = load(b);
  EXPECT_EQ(m.vertices.size(), 1u);
  EXPECT_EQ(log.texts(skarda::LogLevel::WARNING, "Mesh"),
            std::vector<std::string>{"3 bytes remaining in section b0ff"});
}

TEST(Mesh, CountsTheStreamCannotHoldThrow) {
  struct Case {
    const char* field;
    std::function<void(MshBuilder&)> add;
  };
  // Each entry declares far more elements than its payload holds, for instance one vertex with a
  // count of 0x40000000. `field` is the wording expected in the error, followed by " count".
  const std::vector<Case> cases = {
      {"vertex",
       [](MshBuilder& b) {
         b.vertices({{1, 2, 3}}, 0x40000000u);
       }},
      {"feature", [](MshBuilder& b) { b.features(1, 0xFFFFFFFFu); }},
      {"polygon",
       [](MshBuilder& b) {
         b.polygons({polygon({{0, 0}})}, true, true, 1000);
       }},
      {"material",
       [](MshBuilder& b) {
         b.materials(ArchiveEncoding::BINARY,
                     {skarda_kit::material_object(skarda_kit::MaterialEntries{}, true)}, 0x7FFFFFFF);
       }},
      {"light map", [](MshBuilder& b) { b.chunk(0xB025, skarda_kit::ByteWriter().u32(0x10000000).take()); }},
      {"light-map texture",
       [](MshBuilder& b) { b.chunk(0xB026, skarda_kit::ByteWriter().u32(0x01000000).take()); }},
      {"light map",
       [](MshBuilder& b) { b.chunk(0xB026, skarda_kit::ByteWriter().u32(0).u32(0x01000000).take()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    MshBuilder b;
    b.marker(second);
    c.add(b);
    b.end();
    mesh_test::expect_parser_error([&] { load(b); }, "Mesh", std::string(c.field) + " count");
  }
}

TEST(Mesh, ShortReadsInsideTheDataGiveZeros) {
  // The polygon count is backed by a whole record head; the corners after it are cut.
  MshBuilder b;
  // No END chunk is added, so the corners are the last bytes and can be cut off by shortening the
  // buffer.
  b.marker(second).polygons({polygon({{7, 8}, {9, 10}, {11, 12}})}, true);
  auto bytes = b.data();
  // A corner takes 8 bytes here, 4 for each index. Of the 24 bytes, 12 remain: 7, 8 and 9. The
  // feature index 10 and the whole third corner are gone and read as zeros.
  bytes.resize(bytes.size() - 12);
  mesh_test::Stream s(bytes);
  Mesh m;
  m.load(s.get());
  ASSERT_EQ(m.geometry.size(), 1u);
  EXPECT_EQ(m.polygon_vertex_indices, (std::vector<std::uint32_t>{7, 9, 0}));
  EXPECT_EQ(m.polygon_feature_indices, (std::vector<std::uint32_t>{8, 0, 0}));
}
}  // namespace

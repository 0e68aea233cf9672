/*
 * Builds whole packages from small object and skinned meshes and checks sub-mesh ranges, wedge
 * splitting, position ids, bone influences and boxes. PackedMesh turns a source into padded
 * meshlet blocks, whereas pack_softskin_mesh lays wedges and triangles out flat without padding.
 * The two also treat weights differently: the first normalises them, the second keeps them as
 * stored. Both take at most four influences per position, and skinning is looked up by position
 * while normals and texture coordinates come from the wedge.
 */
#include "packagechecks.h"

#include <game/compatibility/cindrel/packedskeletalmesh.h>
#include <game_kit/logcapture.h>
#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using game_kit::meshes::SubMeshSpec;
using namespace packagechecks;

const std::vector<skarda::Vec3> kQuad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Two sub-meshes over one quad, the second empty, the third a triangle whose positions have two
// wedges each (different texture coordinates).
std::vector<SubMeshSpec> quadSubMeshes() {
  return {
      {{0, 1, 2, 3}, {{0, 1, 2}, {0, 2, 3}}, "Quad"},
      {{}, {}, "Empty"},
      {{0, 0, 1, 1, 2}, {{0, 2, 4}, {1, 3, 4}}, "Seams"},
  };
}

TEST(PackedMeshObject, OneSubMeshPerSourceSubMesh) {
  const auto mrm = game_kit::meshes::objectMesh(kQuad, quadSubMeshes());
  const PackedMesh pkg(mrm, PackedMesh::PK_Visual);
  ASSERT_EQ(pkg.subMeshes.size(), 3u);
  EXPECT_EQ(pkg.subMeshes[0].material.name, "Quad");
  EXPECT_EQ(pkg.subMeshes[0].iboOffset, 0u);
  // Two triangles use 6 indices, yet the range covers the whole padded block of 192, so the next
  // sub-mesh with triangles starts at a block boundary.
  EXPECT_EQ(pkg.subMeshes[0].iboLength, 192u);
  EXPECT_EQ(pkg.subMeshes[1].material.name, "Empty");
  EXPECT_EQ(pkg.subMeshes[1].iboOffset, 192u);
  EXPECT_EQ(pkg.subMeshes[1].iboLength, 0u) << "an empty sub-mesh keeps its entry";
  EXPECT_EQ(pkg.subMeshes[2].iboOffset, 192u);
  EXPECT_EQ(pkg.subMeshes[2].iboLength, 192u);
  checkedTriangles(pkg);
  // The empty sub-mesh emits no block, so "Seams" owns the second one, at byte 256. Its last byte
  // is the vertex count.
  EXPECT_EQ(pkg.indices8[256 + 255], 5) << "five wedges over three positions give five vertices";
  EXPECT_TRUE(pkg.meshletBounds.empty());
  EXPECT_TRUE(pkg.verticesId.empty());
  // These corners do not fit the unit quad, which shows that the box is copied from the source and
  // not computed from the vertices.
  EXPECT_EQ(pkg.bbox().first, Vantor::Vec3(-1, -2, -3)) << "the source's own box";
  EXPECT_EQ(pkg.bbox().second, Vantor::Vec3(4, 5, 6));

  const auto& v = pkg.vertices;
  std::set<std::pair<float, float>> uvs;
  // Vertices 64 to 68 are the five used slots of the second block; fillers follow.
  for (std::size_t i = 64; i < 69; ++i) uvs.insert({v[i].uv[0], v[i].uv[1]});
  EXPECT_EQ(uvs.size(), 5u) << "norm and uv come from the wedge";
}

// verticesId runs parallel to vertices and names the source position of each, with 0xFFFFFFFF for
// fillers. The id has to be tested for that value before it is used as an index into the
// positions.
TEST(PackedMeshObject, MorphPackagesNamePositions) {
  const auto mrm = game_kit::meshes::objectMesh(kQuad, quadSubMeshes());
  const PackedMesh pkg(mrm, PackedMesh::PK_VisualMorph);
  ASSERT_EQ(pkg.verticesId.size(), pkg.vertices.size());
  for (std::size_t i = 0; i < pkg.vertices.size(); ++i) {
    const auto id = pkg.verticesId[i];
    if (id == 0xFFFFFFFF) {
      EXPECT_EQ(pkg.vertices[i].color, 0u) << "fillers carry no position id";
      continue;
    }
    ASSERT_LT(id, kQuad.size());
    EXPECT_EQ(pkg.vertices[i].pos[0], kQuad[id].x);
    EXPECT_EQ(pkg.vertices[i].pos[1], kQuad[id].y);
  }
  // The quad's meshlet uses slots 0 to 3, so slot 4 is its first filler.
  EXPECT_EQ(pkg.verticesId[4], 0xFFFFFFFFu);
}

// Lists are cut to four entries first and then divided by the sum of what is kept: six weights of
// 1 become 1/4 each, not 1/6. A sum of 0 is left undivided, and the bone ids and local positions
// are kept even then.
TEST(PackedMeshSkinned, InfluencesAreNormalisedAndBounded) {
  using W                                   = skarda::SoftSkinWeightEntry;
  const std::vector<std::vector<W>> weights = {
      {{1.f, {1, 0, 0}, 3}, {3.f, {2, 0, 0}, 5}},                                // 0.25, 0.75
      {{0.f, {1, 1, 1}, 2}, {0.f, {0, 0, 0}, 4}},                                // a sum of 0 stays
      {{1, {}, 1}, {1, {}, 2}, {1, {}, 3}, {1, {}, 4}, {1, {}, 5}, {1, {}, 6}},  // six: four kept
  };                                                                             // position 3 has no list
  auto skin = game_kit::meshes::skinMesh(kQuad, {{{0, 1, 2, 3}, {{0, 1, 2}, {0, 2, 3}}}}, weights);
  const PackedMesh pkg(skin);
  EXPECT_TRUE(pkg.vertices.empty());
  ASSERT_EQ(pkg.verticesA.size(), 64u);
  checkedTriangles(pkg, true);

  // Find each position's vertex by its wedge texture coordinate (wedge w = position w here).
  auto vertexOf = [&](int pos) -> const Resources::VertexA& {
    // Only the first four slots hold vertices, in an order the test does not assume; the search
    // stops before the fillers.
    for (std::size_t i = 0; i < 4; ++i)
      if (pkg.verticesA[i].uv[0] == float(pos)) return pkg.verticesA[i];
    ADD_FAILURE() << "no vertex for position " << pos;
    // A reference has to be returned even after the failure is recorded, so a filler slot stands
    // in.
    return pkg.verticesA[63];
  };
  const auto& a = vertexOf(0);
  EXPECT_EQ((std::array<float, 4>{a.weights[0], a.weights[1], a.weights[2], a.weights[3]}),
            (std::array<float, 4>{0.25f, 0.75f, 0, 0}));
  EXPECT_EQ(a.boneId[1], 5);
  EXPECT_EQ(a.pos[1][0], 2.f);
  EXPECT_EQ(a.color, 0xFFFFFFFFu);
  const auto& b = vertexOf(1);
  EXPECT_EQ(b.weights[0], 0.f);
  EXPECT_EQ(b.boneId[1], 4);
  // The local position (1, 1, 1) survives although its weight is 0.
  EXPECT_EQ(b.pos[0][1], 1.f);
  const auto& c = vertexOf(2);
  EXPECT_EQ(c.weights[3], 0.25f) << "four of six kept";
  EXPECT_EQ(c.boneId[3], 4);
  const auto& d = vertexOf(3);
  EXPECT_EQ(d.weights[0] + d.weights[1] + d.weights[2] + d.weights[3], 0.f) << "no list, no influence";
}

// Bone ids must stay below 96. For position 0, bone 95 stays and 96 goes; for position 1 the only
// influence, 255, goes and nothing remains.
TEST(PackedMeshSkinned, BonesPastThePoseAreDropped) {
  game_kit::LogCapture log;
  auto skin = game_kit::meshes::skinMesh(kQuad, {{{0, 1, 2}, {{0, 1, 2}}}},
                                         {{{1.f, {}, 95}, {1.f, {9, 9, 9}, 96}}, {{2.f, {}, 255}}});
  const PackedMesh pkg(skin);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& v = pkg.verticesA[i];
    for (int j = 0; j < 4; ++j) EXPECT_LT(v.boneId[j], 96);
    // Wedge 0 has texture coordinate 0, which picks out the vertex of position 0.
    if (v.uv[0] == 0.f) {
      EXPECT_EQ(v.boneId[0], 95);
      // The drop comes before the division: 1 / 1 = 1, where dividing by the sum of both would
      // give 0.5.
      EXPECT_EQ(v.weights[0], 1.f) << "normalised over what is left";
      EXPECT_EQ(v.weights[1], 0.f);
      // The dropped influence leaves no trace of its (9, 9, 9) in the second place.
      EXPECT_EQ(v.pos[1][0], 0.f);
    }
  }
  std::size_t errors = 0;
  for (const auto& l : log.lines()) errors += l.mode == Vantor::Log::Error;
  // Two influences are out of range, 96 and 255, but the report is made once for the mesh.
  EXPECT_EQ(errors, 1u) << "one line per mesh";
}

// The total box is the mesh's own box grown by the oriented boxes, so it can only get larger.
// PackedMesh takes its box from the same result for a skinned source.
TEST(PackedMeshSkinned, BoxComesFromTheOrientedBoxes) {
  auto skin          = game_kit::meshes::skinMesh(kQuad, {}, {});
  skin.mesh.bbox.min = {-1, -1, -1};
  skin.mesh.bbox.max = {1, 1, 1};
  skarda::OrientedBoundingBox inside;
  inside.axes       = {skarda::Vec3{1, 0, 0}, skarda::Vec3{0, 1, 0}, skarda::Vec3{0, 0, 1}};
  inside.half_width = {0.5f, 0.5f, 0.5f};
  skin.bboxes       = {inside};
  auto own          = cindrel_compat::get_total_aabb(skin);
  EXPECT_EQ(own.min, skarda::Vec3(-1, -1, -1)) << "boxes inside give exactly the own box";
  EXPECT_EQ(own.max, skarda::Vec3(1, 1, 1));

  skarda::OrientedBoundingBox out = inside;
  out.center                      = {3, 0, 0};
  skin.bboxes.push_back(out);
  auto grown = cindrel_compat::get_total_aabb(skin);
  // The new box reaches 3 + 0.5 = 3.5 along x; on y and z it stays inside, so those limits remain
  // 1.
  EXPECT_EQ(grown.max, skarda::Vec3(3.5f, 1, 1));

  skin.mesh.bbox.min              = {-9, -9, -9};
  skin.mesh.bbox.max              = {-5, -5, -5};
  skin.bboxes                     = {};
  skarda::OrientedBoundingBox neg = inside;
  // Spans -6.5 to -5.5, inside the own box. A maximum that started from zero instead of the box
  // would come out as 0 here, not -5.
  neg.center                      = {-6, -6, -6};
  skin.bboxes.push_back(neg);
  auto negative = cindrel_compat::get_total_aabb(skin);
  EXPECT_EQ(negative.max, skarda::Vec3(-5, -5, -5)) << "no growth toward the origin";
  const PackedMesh pkg(skin);
  EXPECT_EQ(pkg.bbox().second, Vantor::Vec3(-5, -5, -5));
}

// Each wedge becomes one vertex, in sub-mesh order, so two wedges of one position stay two
// vertices. Triangle indices are shifted by the wedges that came before: "B" starts after the
// three of "A", and its (2, 1, 0) becomes (5, 4, 3).
TEST(SoftSkinPacker, FlattensWedgesAndTriangles) {
  using W                                   = skarda::SoftSkinWeightEntry;
  const std::vector<std::vector<W>> weights = {
      {{2.f, {1, 2, 3}, 7}},
      {},
      {{1, {}, 1}, {1, {}, 2}, {1, {}, 3}, {1, {}, 4}, {1, {}, 5}},
  };  // position 3 without a list
  auto skin = game_kit::meshes::skinMesh(
      kQuad, {{{0, 0, 1}, {{0, 2, 1}}, "A"}, {{}, {}, "Empty"}, {{2, 3, 0}, {{0, 1, 2}, {2, 1, 0}}, "B"}},
      weights);
  const auto packed = cindrel_compat::pack_softskin_mesh(skin);

  ASSERT_EQ(packed.vertices.size(), 6u);
  EXPECT_EQ(packed.indices, (std::vector<std::uint32_t>{0, 2, 1, 3, 4, 5, 5, 4, 3}));
  ASSERT_EQ(packed.subMeshes.size(), 3u);
  EXPECT_EQ(packed.subMeshes[0].material.name, "A");
  EXPECT_EQ(packed.subMeshes[0].indexOffset, 0u);
  EXPECT_EQ(packed.subMeshes[0].indexSize, 3u);
  // An empty sub-mesh keeps its entry, with the running offset and a size of 0, so entries still
  // match the source by index.
  EXPECT_EQ(packed.subMeshes[1].indexOffset, 3u);
  EXPECT_EQ(packed.subMeshes[1].indexSize, 0u);
  EXPECT_EQ(packed.subMeshes[2].indexOffset, 3u);
  EXPECT_EQ(packed.subMeshes[2].indexSize, 6u);

  const auto& v0 = packed.vertices[0];
  const auto& v1 = packed.vertices[1];
  // No normalising here: the single weight of 2 stays 2, where PackedMesh would make it 1.
  EXPECT_EQ(v0.Weights[0], 2.f) << "weights as stored";
  EXPECT_EQ(v0.BoneIndices[0], 7);
  EXPECT_EQ(v0.LocalPositions[0], skarda::Vec3(1, 2, 3));
  EXPECT_EQ(v1.Weights[0], 2.f) << "two wedges of one position share the skinning";
  EXPECT_FALSE(v0.Normal == v1.Normal) << "normal from the wedge";
  EXPECT_EQ(v0.Color, 0xFFFFFFFFu);
  EXPECT_EQ(packed.vertices[2].Weights[0], 0.f) << "an empty list gives four zero weights";
  // Vertex 3 belongs to position 2, which lists five influences; the fourth is bone 4 and the
  // fifth is cut off.
  EXPECT_EQ(packed.vertices[3].Weights[3], 1.f) << "at most four kept";
  EXPECT_EQ(packed.vertices[3].BoneIndices[3], 4);
  EXPECT_EQ(packed.vertices[4].Weights[0], 0.f) << "no list at all";
  EXPECT_EQ(packed.bbox.max, skarda::Vec3(4, 5, 6));

  const auto none = cindrel_compat::pack_softskin_mesh(game_kit::meshes::skinMesh(kQuad, {}, {}));
  EXPECT_TRUE(none.vertices.empty());
  EXPECT_TRUE(none.indices.empty());
  EXPECT_TRUE(none.subMeshes.empty());
  // The box does not depend on there being any vertices.
  EXPECT_EQ(none.bbox.min, skarda::Vec3(-1, -2, -3));
}

}  // namespace

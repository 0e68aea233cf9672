/*
 * Pins the exact text of two PackedMesh diagnostics: the OBJ dump written to a stream and the
 * usage line sent to the log.
 */
#include <game_kit/logcapture.h>
#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(PackedMeshDiagnostics, DebugDumpIsObjText) {
  const auto mesh = game_kit::meshes::worldMesh({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 1, 2}});
  const PackedMesh pkg(mesh, PackedMesh::PK_Visual, false);
  std::ostringstream out;
  pkg.debug(out);
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("v  1 2 3\nvn 0 1 0\nvt 1 3\n", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find("\no M0\n"), std::string::npos);
  // The second face is padding: unused indices hold base 0 + 1 triangle = 1, which the 1-based
  // text shows as 2.
  EXPECT_NE(text.find("\nf 1 2 3\nf 2 2 2\n"), std::string::npos) << "one line per index triple of the range";
}

TEST(PackedMeshDiagnostics, UtilisationLine) {
  PackedMesh::Meshlet a, b;
  a.indSz = 192, a.vertSz = 64;
  b.indSz = 96, b.vertSz = 16;
  game_kit::LogCapture log;
  // Shares are of full capacity: (192 + 96) / 384 = 75% and (64 + 16) / 128 = 62.5%.
  PackedMesh::dbgUtilization({a, b});
  EXPECT_TRUE(log.has(Vantor::Log::Info, "Meshlet usage: prim = 75.00%, vert = 62.50%, count = 2"));
}

}  // namespace

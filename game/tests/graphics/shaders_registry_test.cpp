/*
 * Holds the table of embedded shader programs against the list the build compiles. A helper parses
 * that list into the file names the table should contain. Two tests walk the result: one looks
 * each name up and inspects its SPIR-V header, the other counts programs by stage. The remaining
 * tests probe the lookup itself, with names it must find and names it must refuse by throwing.
 */
#include "morrak_shader.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Listed {
  std::string file;
  std::string stage;
  bool spv14 = false;
};

// The program list the build compiles, read as the build reads it.
std::vector<Listed> programList() {
  std::ifstream in(std::string(TestPaths::sourceDir()) + "/shader/programs.list");
  std::vector<Listed> out;
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string name, stage, source, extra;
    // Blank and comment-only lines have fewer than three fields and are skipped.
    if (!(fields >> name >> stage >> source)) continue;
    // Mesh programs count as SPIR-V 1.4 even without the tag; other stages need it.
    Listed l{name + "." + stage + ".sprv", stage, stage == "mesh"};
    while (fields >> extra)
      if (extra == "@spv1.4") l.spv14 = true;
    out.push_back(l);
  }
  return out;
}

uint32_t word(const MorrakShader& m, size_t i) {
  uint32_t w = 0;
  std::memcpy(&w, m.data + i * 4, 4);
  return w;
}

}  // namespace

TEST(ShadersRegistry, EveryListedProgramIsEmbeddedAsSpirvOfItsVersion) {
  const std::vector<Listed> list = programList();
  ASSERT_FALSE(list.empty());
  for (const Listed& l : list) {
    SCOPED_TRACE(l.file);
    const MorrakShader m = MorrakShader::get(l.file);
    ASSERT_NE(m.data, nullptr);
    // Five words make up the SPIR-V header, so the reads below stay in bounds.
    ASSERT_GE(m.len, 20u);
    EXPECT_EQ(m.len % 4, 0u);
    EXPECT_EQ(word(m, 0), 0x07230203u);
    // The version word holds the major number in bits 16 to 23 and the minor in bits 8 to 15.
    EXPECT_EQ(word(m, 1), l.spv14 ? 0x00010400u : 0x00010000u);
  }
}

// The renderer's whole program set, by stage: a program lost from the list (or listed twice under
// another stage) shows here before a pass finds its pipeline empty.
TEST(ShadersRegistry, HoldsTheRenderersProgramsByStage) {
  std::map<std::string, size_t> byStage;
  std::set<std::string> files;
  for (const Listed& l : programList()) {
    ++byStage[l.stage];
    EXPECT_TRUE(files.insert(l.file).second) << l.file << " listed twice";
  }
  const std::map<std::string, size_t> want = {{"vert", 63}, {"tesc", 2}, {"tese", 2},
                                              {"frag", 96}, {"comp", 82}, {"mesh", 49}};
  EXPECT_EQ(byStage, want);
  EXPECT_EQ(files.size(), 294u);
}

TEST(ShadersRegistry, RecordsAreNamedAfterTheFile) {
  const MorrakShader byName = MorrakShader::get("bink.frag.sprv");
  EXPECT_EQ(byName.data, MorrakShader::bink_frag_sprv.data);
  EXPECT_EQ(byName.len, MorrakShader::bink_frag_sprv.len);
  // Two programs from one source with other defines are two modules.
  EXPECT_NE(MorrakShader::get("triangle.vert.sprv").data, MorrakShader::triangle_uv_vert_sprv.data);
  EXPECT_NE(MorrakShader::triangle_vert_sprv.len, MorrakShader::triangle_uv_vert_sprv.len);
}

TEST(ShadersRegistry, OnlyTheWholeExactNameIsFound) {
  for (const char* name : {"bink.frag", "BINK.FRAG.SPRV", "bink.frag.sprv ", "", "ink.frag.sprv", "bink.frag.sprvx"}) {
    SCOPED_TRACE(name);
    try {
      MorrakShader::get(name);
      // Reached only if the lookup returned instead of throwing.
      ADD_FAILURE() << "found";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "shader not found: " + std::string(name));
    }
  }
}

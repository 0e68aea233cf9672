#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/spirv/meshconverter.h>

#include "meshconverterprobe.h"

#include <vantor_kit/shaderfixtures.h>
#include <vantor_kit/spirv_validator.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

using libspirv::Bytecode;
using libspirv::MutableBytecode;
using Vantor::Detail::MeshConverter;

using Probe = Vantor::Detail::MeshConverterProbe;

namespace {

// The names of the module's ids and their text, from OpName.
std::map<uint32_t, std::string> names(const MutableBytecode& m) {
  std::map<uint32_t, std::string> out;
  const Bytecode& view = m;
  for (auto it = view.begin(); it != view.end(); ++it)
    if (it->op() == spv::OpName)
      out[(*it)[1]] = reinterpret_cast<const char*>(reinterpret_cast<const uint32_t*>(&*it) + 2);
  return out;
}

uint32_t idNamed(const MutableBytecode& m, const std::string& name) {
  for (const auto& [id, n] : names(m))
    if (n == name) return id;
  return 0;
}

std::string disassemble(const MutableBytecode& m) {
  return vantor_kit::spirvDisassemble(m.opcodes(), m.size());
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Converted {
  Converted(const char* fixture, bool deferred = false, bool shared = true)
      : source(vantor_kit::shaderWords(fixture)), module(source.data(), source.size()), conv(module) {
    conv.options.deferredMeshShading = deferred;
    conv.options.varyingInSharedMem  = shared;
    conv.exec();
  }
  std::vector<uint32_t> source;
  MutableBytecode module;
  MeshConverter conv;
};

// Words of the instructions of one opcode.
std::vector<std::vector<uint32_t>> instructions(const MutableBytecode& m, spv::Op op) {
  std::vector<std::vector<uint32_t>> out;
  const Bytecode& view = m;
  for (auto it = view.begin(); it != view.end(); ++it) {
    if (it->op() != op) continue;
    const auto* w = reinterpret_cast<const uint32_t*>(&*it);
    out.emplace_back(w, w + it->length());
  }
  return out;
}

std::vector<uint32_t> entryInterface(const MutableBytecode& m) {
  const auto eps = instructions(m, spv::OpEntryPoint);
  if (eps.size() != 1 || eps[0].size() < 5) return {};
  return {eps[0].begin() + 5, eps[0].end()};
}

// The id decorated with a built-in, 0 when none.
uint32_t builtIn(const MutableBytecode& m, spv::BuiltIn b) {
  for (const auto& d : instructions(m, spv::OpDecorate))
    if (d.size() >= 4 && d[2] == spv::DecorationBuiltIn && d[3] == uint32_t(b)) return d[1];
  return 0;
}

uint32_t storageOf(const MutableBytecode& m, uint32_t variable) {
  for (const auto& v : instructions(m, spv::OpVariable))
    if (v[2] == variable) return v[3];
  return ~0u;
}

}  // namespace

TEST(MeshConverterSetup, DefaultsBeforeConversion) {
  auto words = vantor_kit::shaderWords("ext_quad.mesh");
  MutableBytecode m(words.data(), words.size());
  MeshConverter c(m);
  EXPECT_FALSE(c.options.deferredMeshShading);
  EXPECT_TRUE(c.options.varyingInSharedMem);
  const Probe::Varying v;
  EXPECT_EQ(v.type, 0u);
  EXPECT_EQ(v.writeOffset, 0u);
  EXPECT_EQ(v.vsVariable, 0u);
  EXPECT_EQ(v.location, 0xFFFFFFFFu);
  // Nothing is analysed before exec.
  Probe p(c);
  for (const auto& [name, id] : p.builtins()) EXPECT_EQ(id, 0u) << name;
}

TEST(MeshConverterAnalysis, BuiltinsOfTheSource) {
  auto words = vantor_kit::shaderWords("ext_payload.mesh");
  MutableBytecode m(words.data(), words.size());
  MeshConverter c(m);
  Probe p(c);
  p.prepare();
  const auto b = p.builtins();
  EXPECT_EQ(b.at("gl_WorkGroupID"), idNamed(m, "gl_WorkGroupID"));
  EXPECT_NE(b.at("gl_WorkGroupID"), 0u);
  EXPECT_EQ(b.at("usr_WorkGroupID"), b.at("gl_WorkGroupID"));
  EXPECT_EQ(b.at("gl_PrimitiveTriangleIndicesEXT"), idNamed(m, "gl_PrimitiveTriangleIndicesEXT"));
  EXPECT_EQ(b.at("gl_MeshPerVertexEXT"), idNamed(m, "gl_MeshPerVertexEXT"));
  EXPECT_EQ(b.at("main"), idNamed(m, "main"));
  EXPECT_EQ(b.at("taskPayload"), idNamed(m, "payload"));
  EXPECT_NE(b.at("taskPayloadType"), 0u);
  EXPECT_EQ(b.at("gl_LocalInvocationIndex"), 0u);
}

// Hand-built: one OpDecorate BuiltIn per row, and two entry points of which the last counts.
TEST(MeshConverterAnalysis, BuiltinTable) {
  struct Row {
    spv::BuiltIn builtIn;
    const char* field;
  };
  const Row rows[] = {
      {spv::BuiltInNumWorkgroups, "gl_NumWorkGroups"},
      {spv::BuiltInWorkgroupSize, "gl_WorkGroupSize"},
      {spv::BuiltInWorkgroupId, "gl_WorkGroupID"},
      {spv::BuiltInWorkgroupId, "usr_WorkGroupID"},
      {spv::BuiltInLocalInvocationId, "gl_LocalInvocationID"},
      {spv::BuiltInGlobalInvocationId, "gl_GlobalInvocationID"},
      {spv::BuiltInLocalInvocationIndex, "gl_LocalInvocationIndex"},
      {spv::BuiltInPrimitivePointIndicesEXT, "gl_PrimitiveTriangleIndicesEXT"},
      {spv::BuiltInPrimitiveLineIndicesEXT, "gl_PrimitiveTriangleIndicesEXT"},
      {spv::BuiltInPrimitiveTriangleIndicesEXT, "gl_PrimitiveTriangleIndicesEXT"},
  };
  for (const auto& r : rows) {
    std::vector<uint32_t> w = {spv::MagicNumber, 0x00010600, 0, 100, 0};
    const uint32_t ep[]     = {4u << 16 | spv::OpEntryPoint, spv::ExecutionModelMeshEXT, 7, 0};
    const uint32_t ep2[]    = {4u << 16 | spv::OpEntryPoint, spv::ExecutionModelMeshEXT, 9, 0};
    const uint32_t dec[]    = {4u << 16 | spv::OpDecorate, 42, spv::DecorationBuiltIn, uint32_t(r.builtIn)};
    const uint32_t mdec[] = {5u << 16 | spv::OpMemberDecorate, 43, 0, spv::DecorationBuiltIn, spv::BuiltInPosition};
    for (const auto* part : {ep, ep2}) w.insert(w.end(), part, part + 4);
    w.insert(w.end(), dec, dec + 4);
    w.insert(w.end(), mdec, mdec + 5);
    MutableBytecode m(w.data(), w.size());
    MeshConverter c(m);
    Probe p(c);
    p.prepare();
    for (const auto& [name, id] : p.builtins()) {
      uint32_t expected = name == r.field ? 42u : 0u;
      if (r.builtIn == spv::BuiltInWorkgroupId && (name == "gl_WorkGroupID" || name == "usr_WorkGroupID"))
        expected = 42;
      if (name == "main") expected = 9;
      if (name == "gl_MeshPerVertexEXT") expected = 43;
      EXPECT_EQ(id, expected) << name << " for built-in " << r.builtIn;
    }
  }
}

TEST(MeshConverterAnalysis, SlotsOfThePerVertexBlockAndAVarying) {
  auto words = vantor_kit::shaderWords("ext_block.mesh");
  MutableBytecode m(words.data(), words.size());
  MeshConverter c(m);
  Probe p(c);
  p.prepare();
  EXPECT_EQ(p.varCount(), 9u);
  const uint32_t block = idNamed(m, "gl_MeshVerticesEXT");
  const uint32_t tint  = idNamed(m, "tint");
  ASSERT_EQ(p.varying().size(), 2u);
  const auto& vb = p.varying().at(block);
  const auto& vt = p.varying().at(tint);
  // The map's order decides who goes first; the ranges follow each other without a gap.
  std::map<uint32_t, uint32_t> ranges;
  for (const auto& [id, v] : p.varying()) ranges[v.writeOffset] = id == block ? 5 : 4;
  uint32_t next = 0;
  for (const auto& [offset, length] : ranges) {
    EXPECT_EQ(offset, next);
    next += length;
  }
  EXPECT_EQ(next, 9u);
  EXPECT_EQ(vt.location, 2u);
  EXPECT_EQ(vb.location, 0xFFFFFFFFu);
  EXPECT_NE(vb.type, 0u);
}

TEST(MeshConverterAnalysis, ConstantsCoverPayloadAndSlots) {
  struct Row {
    const char* fixture;
    uint32_t last;
  };
  const Row rows[] = {
      {"task.task", 10},           // no payload: the limit of 10
      {"ext_payload20.task", 10},  // five words: still 10
      {"ext_payload40.task", 13},  // ten words: words + 3
      {"ext_quad.mesh", 10},       // 8 slots stay below the limit
  };
  for (const auto& r : rows) {
    auto words = vantor_kit::shaderWords(r.fixture);
    MutableBytecode m(words.data(), words.size());
    MeshConverter c(m);
    Probe p(c);
    p.prepare();
    MutableBytecode out;
    p.constantsInto(out);
    ASSERT_EQ(p.constants().size(), r.last + 1) << r.fixture;
    std::map<uint32_t, uint32_t> value;
    for (const auto& k : instructions(out, spv::OpConstant)) value[k[2]] = k[3];
    for (uint32_t k = 0; k <= r.last; ++k) EXPECT_EQ(value.at(p.constants()[k]), k) << r.fixture;
    const auto mem = p.members();
    EXPECT_EQ(mem.at("mGrow"), p.constants()[0]);
    EXPECT_EQ(mem.at("mTaskC"), p.constants()[0]);
    EXPECT_EQ(mem.at("mVar"), p.constants()[1]);
    EXPECT_EQ(mem.at("mMeshC"), p.constants()[1]);
    EXPECT_EQ(mem.at("mIter"), p.constants()[2]);
    EXPECT_EQ(mem.at("mDesc"), p.constants()[3]);
  }
}

// Every fixture in the supported shape, every option combination: both modules validate. The
// mesh-as-vertex shader of deferred mode is made only for mesh shaders without a task payload.
TEST(MeshConverterValidity, BothModulesValidateForVulkan13) {
  const char* fixtures[] = {"mesh.mesh",          "task.task",          "ext_quad.mesh",
                            "ext_block.mesh",     "ext_tag.mesh",       "ext_payload.mesh",
                            "ext_payload.task",   "ext_payload20.task", "ext_payload40.task",
                            "ext_deferred.mesh"};
  for (const char* f : fixtures)
    for (bool deferred : {false, true})
      for (bool shared : {true, false}) {
        if (deferred && std::strcmp(f, "ext_payload.mesh") == 0) continue;
        Converted c(f, deferred, shared);
        const auto& comp = c.conv.computeShader();
        const auto& vert = c.conv.vertexPassthrough();
        const auto vc    = vantor_kit::spirvValidate(comp.opcodes(), comp.size(), "vulkan1.3");
        EXPECT_TRUE(vc.passed) << f << " deferred " << deferred << " shared " << shared << " compute:\n"
                               << vc.log;
        const auto vv = vantor_kit::spirvValidate(vert.opcodes(), vert.size(), "vulkan1.3");
        EXPECT_TRUE(vv.passed) << f << " deferred " << deferred << " shared " << shared << " vertex:\n"
                               << vv.log;
      }
}

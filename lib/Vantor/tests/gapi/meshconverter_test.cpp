/*
 * Converts mesh and task shaders and checks the two modules that come out: a compute shader that
 * does the mesh work and a vertex shader for its results. The options must be set before exec; the
 * results can be fetched after it, and the source module keeps its content. The helpers turn a
 * module into lists of instruction words, so the tests address operands by their place in the
 * SPIR-V encoding. A probe opens the converter's inner state, also for tests that run only the
 * analysis. The last tests feed broken modules, where refusing and converting are both accepted.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/spirv/meshconverter.h>

#include "meshconverterprobe.h"

#include <vantor_kit/shaderfixtures.h>
#include <vantor_kit/spirv_builder.h>
#include <vantor_kit/spirv_validator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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
  // Word 1 of OpName is the named id. The text starts at word 2 and ends with a zero byte, so it
  // can be read in place as a C string. An id that is named twice keeps its later name.
  std::map<uint32_t, std::string> out;
  const Bytecode& view = m;
  for (auto it = view.begin(); it != view.end(); ++it)
    if (it->op() == spv::OpName)
      out[(*it)[1]] = reinterpret_cast<const char*>(reinterpret_cast<const uint32_t*>(&*it) + 2);
  return out;
}

uint32_t idNamed(const MutableBytecode& m, const std::string& name) {
  // The map is sorted by id, so of several ids with one name the lowest is returned. The result
  // for an unknown name is 0, which is never a valid SPIR-V id.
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

// The order of the members matters: conv is built on module and module on the words in source, and
// members are constructed in the order of their declaration.
struct Converted {
  Converted(const char* fixture, bool deferred = false, bool shared = true)
      : source(vantor_kit::shaderWords(fixture)), module(source.data(), source.size()), conv(module) {
    // exec reads the options, so they have to be set between construction and that call.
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
    // Copies the whole instruction, so index 0 is the word with length and opcode and index 1 the
    // first operand. The tests below count operands in this way.
    out.emplace_back(w, w + it->length());
  }
  return out;
}

std::vector<uint32_t> entryInterface(const MutableBytecode& m) {
  const auto eps = instructions(m, spv::OpEntryPoint);
  // OpEntryPoint holds its head, the model, the function id, the name and then the interface. The
  // name main takes two words with its zero byte, words 3 and 4, so the interface begins at word
  // 5. A name of less than four or more than seven characters would move it. A module without
  // exactly one entry point gives an empty list.
  if (eps.size() != 1 || eps[0].size() < 5) return {};
  return {eps[0].begin() + 5, eps[0].end()};
}

// The id decorated with a built-in, 0 when none.
uint32_t builtIn(const MutableBytecode& m, spv::BuiltIn b) {
  // Looks at OpDecorate only, so a built-in that sits on a struct member is not found here.
  for (const auto& d : instructions(m, spv::OpDecorate))
    if (d.size() >= 4 && d[2] == spv::DecorationBuiltIn && d[3] == uint32_t(b)) return d[1];
  return 0;
}

uint32_t storageOf(const MutableBytecode& m, uint32_t variable) {
  for (const auto& v : instructions(m, spv::OpVariable))
    if (v[2] == variable) return v[3];
  // No storage class has this value. 0 would not do as a sign of absence, since it is the class
  // UniformConstant.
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
  // All bits set stands for a varying without a Location, because 0 is a valid one.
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
  // Fills in the built-ins without a conversion, so the ids still are those of the source and can
  // be looked up by name there.
  p.prepare();
  const auto b = p.builtins();
  EXPECT_EQ(b.at("gl_WorkGroupID"), idNamed(m, "gl_WorkGroupID"));
  EXPECT_NE(b.at("gl_WorkGroupID"), 0u);
  // Two fields take the id of the same variable at this stage.
  EXPECT_EQ(b.at("usr_WorkGroupID"), b.at("gl_WorkGroupID"));
  EXPECT_EQ(b.at("gl_PrimitiveTriangleIndicesEXT"), idNamed(m, "gl_PrimitiveTriangleIndicesEXT"));
  EXPECT_EQ(b.at("gl_MeshPerVertexEXT"), idNamed(m, "gl_MeshPerVertexEXT"));
  EXPECT_EQ(b.at("main"), idNamed(m, "main"));
  EXPECT_EQ(b.at("taskPayload"), idNamed(m, "payload"));
  EXPECT_NE(b.at("taskPayloadType"), 0u);
  // A built-in that the source does not declare stays at 0.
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
    // The five words of the SPIR-V header: magic number, version 1.6, generator, id bound and
    // schema. The bound of 100 covers the ids 7, 9, 42 and 43 used below.
    std::vector<uint32_t> w = {spv::MagicNumber, 0x00010600, 0, 100, 0};
    // The upper half of word 0 is the length in words, the lower half the opcode. The last word is
    // an empty name, and there is no interface, so four words are the whole instruction.
    const uint32_t ep[]     = {4u << 16 | spv::OpEntryPoint, spv::ExecutionModelMeshEXT, 7, 0};
    const uint32_t ep2[]    = {4u << 16 | spv::OpEntryPoint, spv::ExecutionModelMeshEXT, 9, 0};
    const uint32_t dec[]    = {4u << 16 | spv::OpDecorate, 42, spv::DecorationBuiltIn, uint32_t(r.builtIn)};
    // Puts the position on member 0 of type 43. That is what marks 43 as the per-vertex block,
    // whichever built-in the row has on id 42.
    const uint32_t mdec[] = {5u << 16 | spv::OpMemberDecorate, 43, 0, spv::DecorationBuiltIn, spv::BuiltInPosition};
    for (const auto* part : {ep, ep2}) w.insert(w.end(), part, part + 4);
    w.insert(w.end(), dec, dec + 4);
    w.insert(w.end(), mdec, mdec + 5);
    MutableBytecode m(w.data(), w.size());
    MeshConverter c(m);
    Probe p(c);
    p.prepare();
    for (const auto& [name, id] : p.builtins()) {
      // All fields are checked for each row and not only the one it names, so a built-in that also
      // ends up in a wrong field is caught. The workgroup id is the exception that has to fill
      // two.
      uint32_t expected = name == r.field ? 42u : 0u;
      if (r.builtIn == spv::BuiltInWorkgroupId && (name == "gl_WorkGroupID" || name == "usr_WorkGroupID"))
        expected = 42;
      // From the second of the two entry points; the first one has 7.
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
  // Nine words for each vertex: five for the block, which are four of position and one of point
  // size, and four for tint.
  EXPECT_EQ(p.varCount(), 9u);
  const uint32_t block = idNamed(m, "gl_MeshVerticesEXT");
  const uint32_t tint  = idNamed(m, "tint");
  ASSERT_EQ(p.varying().size(), 2u);
  const auto& vb = p.varying().at(block);
  const auto& vt = p.varying().at(tint);
  // The map's order decides who goes first; the ranges follow each other without a gap.
  std::map<uint32_t, uint32_t> ranges;
  // Sorted by offset, so that the loop below meets the ranges from the lowest up. With the block
  // first they start at 0 and 5, with tint first at 0 and 4.
  for (const auto& [id, v] : p.varying()) ranges[v.writeOffset] = id == block ? 5 : 4;
  uint32_t next = 0;
  for (const auto& [offset, length] : ranges) {
    EXPECT_EQ(offset, next);
    next += length;
  }
  EXPECT_EQ(next, 9u);
  EXPECT_EQ(vt.location, 2u);
  // The block carries built-ins in place of a Location.
  EXPECT_EQ(vb.location, 0xFFFFFFFFu);
  EXPECT_NE(vb.type, 0u);
}

TEST(MeshConverterAnalysis, ConstantsCoverPayloadAndSlots) {
  struct Row {
    const char* fixture;
    // The highest value for which a constant is made; the row runs from 0 up to it.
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
    // 0 counts as well, so there is one more than last: 11 constants, or 14 for the payload of ten
    // words.
    ASSERT_EQ(p.constants().size(), r.last + 1) << r.fixture;
    std::map<uint32_t, uint32_t> value;
    // OpConstant holds the type in word 1, its own id in word 2 and the value in word 3.
    for (const auto& k : instructions(out, spv::OpConstant)) value[k[2]] = k[3];
    for (uint32_t k = 0; k <= r.last; ++k) EXPECT_EQ(value.at(p.constants()[k]), k) << r.fixture;
    const auto mem = p.members();
    // These members have no constants of their own but point into the row. Several may share one
    // id, as mGrow and mTaskC do for 0, so changing the row changes them all.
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
  const char* fixtures[] = {"mesh.mesh",         "task.task",          "ext_quad.mesh",
                            "ext_block.mesh",    "ext_tag.mesh",       "ext_payload.mesh",
                            "ext_payload.task",  "ext_payload20.task", "ext_payload40.task",
                            "ext_deferred.mesh", "ext_large.mesh",     "ext_distances.mesh"};
  for (const char* f : fixtures)
    for (bool deferred : {false, true})
      for (bool shared : {true, false}) {
        if (deferred && std::strcmp(f, "ext_payload.mesh") == 0) continue;
        Converted c(f, deferred, shared);
        const auto& comp = c.conv.computeShader();
        const auto& vert = c.conv.vertexPassthrough();
        // The target environment adds the rules of Vulkan 1.3 to those of plain SPIR-V.
        const auto vc    = vantor_kit::spirvValidate(comp.opcodes(), comp.size(), "vulkan1.3");
        EXPECT_TRUE(vc.passed) << f << " deferred " << deferred << " shared " << shared << " compute:\n"
                               << vc.log;
        const auto vv = vantor_kit::spirvValidate(vert.opcodes(), vert.size(), "vulkan1.3");
        EXPECT_TRUE(vv.passed) << f << " deferred " << deferred << " shared " << shared << " vertex:\n"
                               << vv.log;
      }
}

namespace {

// The instructions of the function `id`, OpFunction to OpFunctionEnd.
std::vector<std::vector<uint32_t>> functionBody(const MutableBytecode& m, uint32_t id) {
  std::vector<std::vector<uint32_t>> out;
  const Bytecode& view = m;
  bool inside          = false;
  for (auto it = view.begin(); it != view.end(); ++it) {
    const auto* w = reinterpret_cast<const uint32_t*>(&*it);
    // Word 2 of OpFunction is the id of the function. The flag is set anew at each OpFunction and
    // falls only after OpFunctionEnd has been copied, so the result includes both ends and nothing
    // from the functions around it.
    if (it->op() == spv::OpFunction) inside = it->length() >= 3 && w[2] == id;
    if (inside) out.emplace_back(w, w + it->length());
    if (it->op() == spv::OpFunctionEnd) inside = false;
  }
  return out;
}

std::vector<uint32_t> opcodes(const std::vector<std::vector<uint32_t>>& body) {
  std::vector<uint32_t> out;
  // The lower half of word 0 is the opcode; the length in the upper half is masked away.
  for (const auto& i : body) out.push_back(i[0] & 0xFFFFu);
  return out;
}

std::map<uint32_t, uint32_t> constantValues(const MutableBytecode& m) {
  std::map<uint32_t, uint32_t> out;
  // Keeps the first value word only, which is the whole value for constants of 32 bits. An id that
  // is not in the map is no OpConstant, and callers use that to tell known from unknown operands.
  for (const auto& c : instructions(m, spv::OpConstant)) out[c[2]] = c[3];
  return out;
}

// The ids that OpEntryPoint of the source lists, in order.
std::vector<uint32_t> sourceInterface(const Converted& c) { return entryInterface(c.module); }

uint32_t engineEntry(const MutableBytecode& m) {
  const auto eps = instructions(m, spv::OpEntryPoint);
  // Word 2 of OpEntryPoint is the function. 0 means that there is not exactly one entry point.
  return eps.size() == 1 ? eps[0][2] : 0;
}

}  // namespace

TEST(MeshConverterCompute, HeaderEntryPointAndModes) {
  for (const char* f : {"ext_quad.mesh", "ext_payload.task"}) {
    for (bool shared : {true, false}) {
      Converted c(f, false, shared);
      const auto& comp = c.conv.computeShader();
      const Bytecode& src = c.module;
      EXPECT_EQ(comp.spirvVersion(), src.spirvVersion()) << f;
      // New ids are handed out from the source's bound upwards, so the bound has to grow. Objects
      // taken over keep their ids, which is why an id looked up in the source can be used on the
      // result throughout these tests.
      EXPECT_GT(comp.bound(), src.bound()) << f;
      const auto caps = instructions(comp, spv::OpCapability);
      ASSERT_FALSE(caps.empty());
      for (const auto& cap : caps) EXPECT_NE(cap[1], uint32_t(spv::CapabilityMeshShadingEXT)) << f;
      EXPECT_EQ(caps[0][1], uint32_t(spv::CapabilityShader)) << f;
      const std::string text = disassemble(comp);
      EXPECT_FALSE(contains(text, "SPV_EXT_mesh_shader")) << f;
      EXPECT_FALSE(contains(text, "\"GL_EXT_mesh_shader\"")) << f;

      const auto eps = instructions(comp, spv::OpEntryPoint);
      ASSERT_EQ(eps.size(), 1u);
      EXPECT_EQ(eps[0][1], uint32_t(spv::ExecutionModelGLCompute));
      // The text of the name begins at word 3, behind the model and the function id.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&eps[0][3])), "main");
      // The entry is a new function. The source's main stays in the module under its old id and is
      // called from there, but gives up its name.
      const uint32_t entry = eps[0][2];
      const uint32_t srcMain = instructions(c.module, spv::OpEntryPoint)[0][2];
      EXPECT_NE(entry, srcMain);
      EXPECT_EQ(idNamed(comp, "main"), entry) << "the source's name of main moves to the engine entry";

      // The source's interface first, less the index array and, out of shared memory, the varyings.
      const uint32_t indices = builtIn(c.module, spv::BuiltInPrimitiveTriangleIndicesEXT);
      std::vector<uint32_t> expected;
      for (uint32_t id : sourceInterface(c)) {
        // Indices are written to an engine buffer in compute, so the built-in array has no place
        // in the interface.
        if (id == indices) continue;
        if (!shared && storageOf(c.module, id) == spv::StorageClassOutput) continue;
        expected.push_back(id);
      }
      const auto iface = entryInterface(comp);
      // The engine's seven variables follow the source's part directly. More ids may come after
      // them, such as the built-ins that are added, so this checks for at least that many.
      ASSERT_GE(iface.size(), expected.size() + 7);
      EXPECT_EQ(std::vector<uint32_t>(iface.begin(), iface.begin() + ptrdiff_t(expected.size())), expected) << f;
      const auto engine = Probe(c.conv).engineVariables();
      EXPECT_EQ(std::vector<uint32_t>(iface.begin() + ptrdiff_t(expected.size()),
                                      iface.begin() + ptrdiff_t(expected.size() + 7)),
                engine)
          << f;

      bool localSize = false;
      for (const auto& mode : instructions(comp, spv::OpExecutionMode)) {
        // Limits on vertices and primitives and the choice of triangles belong to mesh shading; a
        // compute entry point must not carry them.
        EXPECT_NE(mode[2], uint32_t(spv::ExecutionModeOutputVertices)) << f;
        EXPECT_NE(mode[2], uint32_t(spv::ExecutionModeOutputPrimitivesEXT)) << f;
        EXPECT_NE(mode[2], uint32_t(spv::ExecutionModeOutputTrianglesEXT)) << f;
        if (mode[2] == spv::ExecutionModeLocalSize) {
          localSize = true;
          // An execution mode must name an entry point. Left on the source's main, which is none
          // any more, LocalSize would make the module invalid.
          EXPECT_EQ(mode[1], entry);
          const uint32_t* wg = Probe(c.conv).workGroupSize();
          EXPECT_EQ(std::vector<uint32_t>(mode.begin() + 3, mode.end()),
                    (std::vector<uint32_t>{wg[0], wg[1], wg[2]}));
          // The invocations along x as the two fixtures declare them, 4 for the quad and 8 for the
          // task.
          EXPECT_EQ(wg[0], std::strcmp(f, "ext_quad.mesh") == 0 ? 4u : 8u);
        }
      }
      EXPECT_TRUE(localSize) << f;
    }
  }
}

TEST(MeshConverterCompute, NamesStorageAndDecorations) {
  Converted c("ext_quad.mesh");
  const auto& comp = c.conv.computeShader();
  const auto n     = names(comp);
  const uint32_t srcWg = idNamed(c.module, "gl_WorkGroupID");
  ASSERT_NE(srcWg, 0u);
  // The source's variable turns into a private one with a new name, which leaves the name
  // gl_WorkGroupID to the real built-in that is added below.
  EXPECT_EQ(n.at(srcWg), "gx_WorkGroupID");
  EXPECT_EQ(storageOf(comp, srcWg), uint32_t(spv::StorageClassPrivate));
  EXPECT_EQ(n.at(idNamed(c.module, "gl_LocalInvocationID")), "gl_LocalInvocationID");
  // The per-vertex outputs are not built-ins in compute, so they lose their gl_ names, members
  // included, while gl_LocalInvocationID stays one and keeps its own.
  EXPECT_EQ(n.at(idNamed(c.module, "gl_MeshVerticesEXT")), "g1_MeshVerticesEXT");
  const uint32_t block = idNamed(c.module, "gl_MeshPerVertexEXT");
  EXPECT_EQ(n.at(block), "g1_MeshPerVertexEXT");
  EXPECT_TRUE(contains(disassemble(comp), "OpMemberName %" + std::to_string(block) + " 0 \"g1_Position\""));

  // The built-ins the engine functions read, new: the workgroup id and the invocation index.
  const uint32_t wg = builtIn(comp, spv::BuiltInWorkgroupId);
  EXPECT_NE(wg, srcWg);
  EXPECT_EQ(n.at(wg), "gl_WorkGroupID");
  EXPECT_EQ(storageOf(comp, wg), uint32_t(spv::StorageClassInput));
  const uint32_t index = builtIn(comp, spv::BuiltInLocalInvocationIndex);
  ASSERT_NE(index, 0u);
  EXPECT_EQ(n.at(index), "gl_LocalInvocationIndex");
  EXPECT_EQ(storageOf(comp, index), uint32_t(spv::StorageClassInput));
  const auto iface = entryInterface(comp);
  // An entry point has to list the input variables it uses, so an added built-in that is not in
  // the interface would make the module invalid.
  EXPECT_NE(std::find(iface.begin(), iface.end(), index), iface.end());
  EXPECT_NE(std::find(iface.begin(), iface.end(), wg), iface.end());

  // The source's accesses to its own workgroup id now go through private pointers.
  for (const auto& ac : instructions(comp, spv::OpAccessChain)) {
    // An access chain has its result type in word 1 and its base in word 3. The storage class is
    // part of the pointer type, so changing the variable alone would leave the chains with a type
    // that does not match.
    if (ac[3] != srcWg) continue;
    for (const auto& p : instructions(comp, spv::OpTypePointer))
      if (p[1] == ac[1]) {
        EXPECT_EQ(p[2], uint32_t(spv::StorageClassPrivate));
      }
  }

  // Outputs and the task payload class do not exist in a compute shader, so no pointer type of
  // either may be left over, used or not.
  for (const auto& p : instructions(comp, spv::OpTypePointer)) {
    EXPECT_NE(p[2], uint32_t(spv::StorageClassOutput));
    EXPECT_NE(p[2], uint32_t(spv::StorageClassTaskPayloadWorkgroupEXT));
  }
  for (const auto& d : instructions(comp, spv::OpDecorate)) {
    // A Location only makes sense on the inputs and outputs of graphics stages, and the varyings
    // are neither here.
    EXPECT_NE(d[2], uint32_t(spv::DecorationLocation));
    if (d[2] == spv::DecorationBuiltIn) {
      EXPECT_NE(d[3], uint32_t(spv::BuiltInPrimitiveTriangleIndicesEXT));
      EXPECT_NE(d[1], srcWg);
    }
    // The per-vertex struct is ordinary data now and no interface block.
    EXPECT_FALSE(d[1] == idNamed(c.module, "gl_MeshPerVertexEXT") && d[2] == spv::DecorationBlock);
  }
  // Word 1 is the struct and word 2 the member, so the decoration is one word further on than in
  // OpDecorate.
  for (const auto& d : instructions(comp, spv::OpMemberDecorate)) EXPECT_NE(d[3], uint32_t(spv::DecorationBuiltIn));
  const uint32_t indices = idNamed(c.module, "gl_PrimitiveTriangleIndicesEXT");
  EXPECT_EQ(storageOf(comp, indices), ~0u) << "the index array is gone";
  EXPECT_EQ(n.count(indices), 0u);
  // With the shared option on, varyings move from Output to workgroup memory, where a later step
  // of the same workgroup can read them all.
  EXPECT_EQ(storageOf(comp, idNamed(c.module, "color")), uint32_t(spv::StorageClassWorkgroup));

  // Constants and engine buffers come before the first function.
  const std::string text = disassemble(comp);
  EXPECT_LT(text.find("%" + std::to_string(idNamed(comp, "iboPtr")) + " = OpVariable"), text.find("OpFunction"));
  // SPIR-V wants all types, constants and global variables ahead of the first function. That is
  // why the last constant is searched for, but the first function.
  EXPECT_LT(text.rfind("OpConstant"), text.find("OpFunction"));
}

TEST(MeshConverterCompute, VaryingsOutOfSharedMemoryLeaveTheModule) {
  // The last argument turns shared memory off, so the varyings must not be kept as variables at
  // all.
  Converted c("ext_block.mesh", false, false);
  const auto& comp = c.conv.computeShader();
  for (const char* v : {"gl_MeshVerticesEXT", "tint", "gl_PrimitiveTriangleIndicesEXT"}) {
    // A name, a decoration or an access chain that stayed behind would refer to an id that nothing
    // declares, so all of them have to go together with the variable.
    const uint32_t id = idNamed(c.module, v);
    EXPECT_EQ(storageOf(comp, id), ~0u) << v;
    EXPECT_EQ(names(comp).count(id), 0u) << v;
    for (const auto& d : instructions(comp, spv::OpDecorate)) EXPECT_NE(d[1], id) << v;
    for (const auto& ac : instructions(comp, spv::OpAccessChain)) EXPECT_NE(ac[3], id) << v;
  }
}

TEST(MeshConverterCompute, MeshInstructionsBecomeCalls) {
  struct Row {
    const char* fixture;
    const char* function;
    // The number of arguments: vertices and primitives for a mesh shader, the group counts in x, y
    // and z for a task shader.
    size_t counts;
  };
  for (const Row& r : {Row{"ext_quad.mesh", "OpSetMeshOutputs", 2}, Row{"ext_payload.task", "OpEmitMeshTasks", 3}}) {
    Converted c(r.fixture);
    const auto& comp = c.conv.computeShader();
    EXPECT_TRUE(instructions(comp, spv::OpSetMeshOutputsEXT).empty());
    EXPECT_TRUE(instructions(comp, spv::OpEmitMeshTasksEXT).empty());
    const uint32_t fn = idNamed(comp, r.function);
    ASSERT_NE(fn, 0u) << r.fixture;
    // The source's main keeps its id, so the id from the source's entry point finds the converted
    // body.
    const auto body = functionBody(comp, instructions(c.module, spv::OpEntryPoint)[0][2]);
    // The Function variables open the first block.
    std::set<uint32_t> vars;
    // Begins at 2 to pass over OpFunction and the label of the first block.
    for (size_t i = 2; i < body.size() && (body[i][0] & 0xFFFFu) == spv::OpVariable; ++i) vars.insert(body[i][2]);
    size_t calls = 0;
    for (size_t i = 0; i < body.size(); ++i) {
      // Word 3 of a call is the function and the arguments start at word 4, which also explains
      // the 4 in the expected length.
      if ((body[i][0] & 0xFFFFu) != spv::OpFunctionCall || body[i][3] != fn) continue;
      ++calls;
      ASSERT_EQ(body[i].size(), 4 + r.counts);
      for (size_t k = 0; k < r.counts; ++k) {
        // The arguments are pointers, so each count is first stored into a variable of the
        // function. The stores stand right before the call and in the order of the arguments: with
        // two counts they are at i - 2 and i - 1.
        EXPECT_EQ(vars.count(body[i][4 + k]), 1u);
        EXPECT_EQ(body[i - r.counts + k][0] & 0xFFFFu, uint32_t(spv::OpStore));
        EXPECT_EQ(body[i - r.counts + k][1], body[i][4 + k]);
      }
      if (r.counts == 3) {
        // OpEmitMeshTasksEXT ends its block, but a call does not, so a return has to follow it to
        // close the block.
        EXPECT_EQ(body[i + 1][0] & 0xFFFFu, uint32_t(spv::OpReturn));
      }
    }
    // Without this the test would pass on a body in which no call was found.
    EXPECT_GE(calls, 1u) << r.fixture;
  }
}

TEST(MeshConverterCompute, EngineBlocksByExecutionModel) {
  for (const char* f : {"ext_quad.mesh", "ext_payload.task"}) {
    const bool mesh = std::strcmp(f, "ext_quad.mesh") == 0;
    Converted c(f);
    const auto& comp       = c.conv.computeShader();
    const std::string text = disassemble(comp);
    for (const char* name : {"iboPtr", "vboPtr", "maxVertex", "wgHelper", "EngineInternal0", "EngineInternal1",
                             "EngineInternal2", "DrawIndexedIndirectCommand", "Descriptor"})
      EXPECT_NE(idNamed(comp, name), 0u) << name;
    const char* meshMembers[] = {"indexCountSrc", "indexCount", "instanceCount", "firstIndex", "firstInstance", "indSz"};
    const char* taskMembers[] = {"meshCountSrc", "dispatchX", "dispatchY", "dispatchZ", "taskCount", "dispatchSz"};
    for (int i = 0; i < 6; ++i) {
      // The quotes are part of the search, as indexCount alone would also be found inside
      // indexCountSrc. A member has to be there for its own kind of shader and absent for the
      // other.
      EXPECT_EQ(contains(text, std::string("\"") + meshMembers[i] + "\""), mesh) << meshMembers[i];
      EXPECT_EQ(contains(text, std::string("\"") + taskMembers[i] + "\""), !mesh) << taskMembers[i];
    }
    const auto id = [&](const char* name) { return "%" + std::to_string(idNamed(comp, name)); };
    std::map<std::string, std::vector<uint32_t>> offsets;
    // Collected by the name of the struct in the order of the decorations, so the lists below fix
    // the layout and the order in one go.
    for (const auto& d : instructions(comp, spv::OpMemberDecorate))
      if (d[3] == spv::DecorationOffset) offsets[names(comp)[d[1]]].push_back(d[4]);
    // Eight words without a gap, 32 bytes for one command in both kinds of shader. Code that reads
    // or writes this buffer elsewhere depends on these offsets.
    EXPECT_EQ(offsets["DrawIndexedIndirectCommand"], (std::vector<uint32_t>{0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(offsets["Descriptor"], (std::vector<uint32_t>{0, 4, 8}));
    EXPECT_EQ(offsets["EngineInternal0"], (std::vector<uint32_t>{0}));
    EXPECT_EQ(offsets["EngineInternal1"], (std::vector<uint32_t>{0, 4, 8, 12}));
    EXPECT_EQ(offsets["EngineInternal2"], (std::vector<uint32_t>{0, 4}));
    for (const char* b : {"EngineInternal0", "EngineInternal1", "EngineInternal2"})
      EXPECT_TRUE(contains(text, "OpDecorate " + id(b) + " Block")) << b;
    std::vector<uint32_t> strides;
    for (const auto& d : instructions(comp, spv::OpDecorate))
      if (d[2] == spv::DecorationArrayStride) strides.push_back(d[3]);
    // One array of single words and one of three-word elements, 12 bytes being the size of a
    // struct with the offsets 0, 4 and 8.
    EXPECT_EQ(strides, (std::vector<uint32_t>{4, 12}));
    // The order is fixed: 0 to 2 are the buffers, 3 to 5 private variables and 6 the one in
    // workgroup memory. The loops below rely on these positions.
    const auto engine = Probe(c.conv).engineVariables();
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> setBinding;
    for (const auto& d : instructions(comp, spv::OpDecorate)) {
      if (d[2] == spv::DecorationDescriptorSet) setBinding[d[1]].first = d[3];
      if (d[2] == spv::DecorationBinding) setBinding[d[1]].second = d[3];
    }
    // The buffers sit in descriptor set 1 with their position as the binding, which keeps them
    // apart from resources that the shader has in set 0.
    for (uint32_t b = 0; b < 3; ++b) EXPECT_EQ(setBinding[engine[b]], std::make_pair(1u, b));
    EXPECT_EQ(storageOf(comp, engine[6]), uint32_t(spv::StorageClassWorkgroup));
    for (int v = 3; v < 6; ++v) EXPECT_EQ(storageOf(comp, engine[v]), uint32_t(spv::StorageClassPrivate));
  }
}

// The entry: head, barrier pair, the source's main, barrier pair, tail; without shared memory or
// in deferred mode there is no tail, and a task has neither.
TEST(MeshConverterCompute, EngineEntryAndBarriers) {
  struct Row {
    const char* fixture;
    bool deferred, shared, head, tail;
  };
  const Row rows[] = {{"ext_quad.mesh", false, true, true, true},
                      {"ext_quad.mesh", true, true, true, false},
                      {"ext_quad.mesh", false, false, false, false},
                      {"ext_payload.task", false, true, false, false}};
  for (const auto& r : rows) {
    Converted c(r.fixture, r.deferred, r.shared);
    const auto& comp = c.conv.computeShader();
    const auto consts = constantValues(comp);
    // An engine function that is not needed is not emitted at all, so the lookup of its name gives
    // 0.
    const uint32_t head = idNamed(comp, "_PayloadLoad"), tail = idNamed(comp, "_FlushVaryings");
    EXPECT_EQ(head != 0, r.head) << r.fixture << r.deferred << r.shared;
    EXPECT_EQ(tail != 0, r.tail) << r.fixture << r.deferred << r.shared;
    // The list is put together in the order of the code and compared with the whole body, so an
    // extra instruction fails the test just as a missing one does.
    std::vector<uint32_t> expected = {spv::OpFunction, spv::OpLabel};
    // The control barrier lets all invocations of the workgroup finish the head before any of them
    // starts the source's main.
    if (r.head) expected.insert(expected.end(), {spv::OpFunctionCall, spv::OpMemoryBarrier, spv::OpControlBarrier});
    expected.push_back(spv::OpFunctionCall);
    // The same in the other direction: the tail reads varyings that other invocations wrote, so
    // all of them must be through main first.
    if (r.tail) expected.insert(expected.end(), {spv::OpMemoryBarrier, spv::OpControlBarrier, spv::OpFunctionCall});
    expected.insert(expected.end(), {spv::OpReturn, spv::OpFunctionEnd});
    const auto body = functionBody(comp, engineEntry(comp));
    EXPECT_EQ(opcodes(body), expected) << r.fixture << r.deferred << r.shared;
    for (const auto& b : instructions(comp, spv::OpMemoryBarrier)) {
      EXPECT_EQ(consts.at(b[1]), uint32_t(spv::ScopeDevice));
      // 264 is 8 + 256, the SPIR-V bits AcquireRelease and WorkgroupMemory, so the barrier orders
      // accesses to shared memory.
      EXPECT_EQ(consts.at(b[2]), 264u);
    }
    for (const auto& b : instructions(comp, spv::OpControlBarrier)) {
      if (consts.count(b[1]) == 0) continue;  // the source's own barrier() uses its constants too
      EXPECT_EQ(consts.at(b[1]), uint32_t(spv::ScopeWorkgroup));
      // Word 1 is the scope of execution and word 2 that of memory; both stop at the workgroup.
      EXPECT_EQ(consts.at(b[2]), uint32_t(spv::ScopeWorkgroup));
    }
    const auto atomics = instructions(comp, spv::OpAtomicIAdd);
    EXPECT_FALSE(atomics.empty());
    for (const auto& a : atomics) {
      // The counters are shared between workgroups, so the scope has to be wider than one of them.
      // Word 5 holds the memory semantics, and 0 means that the atomic orders no other access.
      EXPECT_EQ(consts.at(a[4]), uint32_t(spv::ScopeDevice));
      EXPECT_EQ(consts.at(a[5]), 0u);
    }
  }
}

TEST(MeshConverterCompute, FlushLoopIsStructured) {
  Converted c("ext_quad.mesh");
  const auto& comp = c.conv.computeShader();
  const auto body  = functionBody(comp, idNamed(comp, "_FlushVaryings"));
  const auto ops   = opcodes(body);
  // OpFunction, OpLabel, counter, loads, then store start, branch to the header.
  const std::vector<uint32_t> head = {spv::OpFunction, spv::OpLabel,  spv::OpVariable, spv::OpLoad,
                                      spv::OpLoad,     spv::OpStore,  spv::OpBranch,   spv::OpLabel,
                                      spv::OpLoopMerge, spv::OpBranch, spv::OpLabel,   spv::OpLoad,
                                      spv::OpULessThan, spv::OpBranchConditional, spv::OpLabel};
  ASSERT_GE(ops.size(), head.size());
  // Compares the start of the body only, since the number of stores in the loop depends on the
  // varyings of the shader. The end is compared on its own below.
  EXPECT_EQ(std::vector<uint32_t>(ops.begin(), ops.begin() + ptrdiff_t(head.size())), head);
  const std::vector<uint32_t> tail = {spv::OpBranch, spv::OpLabel, spv::OpLoad,   spv::OpIAdd, spv::OpStore,
                                      spv::OpBranch, spv::OpLabel, spv::OpReturn, spv::OpFunctionEnd};
  EXPECT_EQ(std::vector<uint32_t>(ops.end() - ptrdiff_t(tail.size()), ops.end()), tail);
  // Positions in the list above: 7 is the label of the loop header, 8 the loop merge, 13 the
  // conditional branch and 14 the label of the body.
  const auto& merge = body[8];
  const auto& check = body[13];
  // Word 2 of a conditional branch is the target when the condition holds and word 3 the other
  // one. Word 1 of a label is its id.
  EXPECT_EQ(check[2], body[14][1]) << "the check goes on into the body";
  EXPECT_EQ(check[3], merge[1]) << "or leaves through the merge label";
  // Counted from the end, 1 is OpFunctionEnd, 2 the return, 3 the merge label and 4 the branch
  // that closes the continue block.
  EXPECT_EQ(body[body.size() - 3][1], merge[1]);
  EXPECT_EQ(body[body.size() - 4][1], body[7][1]) << "the continue block branches back to the header";
}

namespace {

// The per-vertex members (and elements) that a function reaches through access chains on the
// block variable `block`, from the index at word `memberAt` on, as (member, element) pairs.
std::multiset<std::pair<uint32_t, uint32_t>> blockChains(const MutableBytecode& m,
                                                         const std::vector<std::vector<uint32_t>>& body,
                                                         uint32_t block, size_t memberAt) {
  // An index that is missing or no plain constant is noted as ~0u, so such a chain still turns up
  // in the result and fails an exact comparison. The multiset keeps repeats, so a member that is
  // reached twice is noticed too.
  const auto values = constantValues(m);
  std::multiset<std::pair<uint32_t, uint32_t>> out;
  for (const auto& i : body) {
    // Word 3 is the base and the indices start at word 4. Where the block is an array over the
    // vertices, word 4 is the vertex and the member comes at word 5.
    if ((i[0] & 0xFFFFu) != spv::OpAccessChain || i[3] != block || i.size() <= memberAt) continue;
    const uint32_t member = values.count(i[memberAt]) ? values.at(i[memberAt]) : ~0u;
    const uint32_t element =
        i.size() > memberAt + 1 && values.count(i[memberAt + 1]) ? values.at(i[memberAt + 1]) : ~0u;
    out.insert({member, element});
  }
  return out;
}

}  // namespace

// The block's members: 0 the position, 1 two clip distances the program writes, 2 one cull
// distance it never does. The flush reads only what was written and the mesh-as-vertex copy
// zeroes the cull distance before the mesh code runs, so no undefined value reaches the heap or
// the rasteriser.
TEST(MeshConverterCompute, DistancesNeverWrittenAreNotRead) {
  using Chains = std::multiset<std::pair<uint32_t, uint32_t>>;
  {
    Converted c("ext_distances.mesh");
    const auto& comp     = c.conv.computeShader();
    const uint32_t block = idNamed(c.module, "gl_MeshVerticesEXT");
    const auto flushed   = blockChains(comp, functionBody(comp, idNamed(comp, "_FlushVaryings")), block, 5);
    // Four components of the position and the two clip distances, each once. A pair that begins
    // with 2 would be a read of the cull distance.
    EXPECT_EQ(flushed, (Chains{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}));
  }
  {
    Converted c("ext_distances.mesh", true);
    const auto& vert     = c.conv.vertexPassthrough();
    const uint32_t block = idNamed(c.module, "gl_MeshVerticesEXT");
    const auto entry     = instructions(vert, spv::OpEntryPoint);
    ASSERT_EQ(entry.size(), 1u);
    const auto body   = functionBody(vert, entry[0][2]);
    const auto values = constantValues(vert);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> chainOf;
    // In the vertex shader the block has no array over the vertices, so the member is at word 4
    // and the element at word 5, one earlier than in compute. The map remembers by result id what
    // each chain points to.
    for (const auto& i : body)
      if ((i[0] & 0xFFFFu) == spv::OpAccessChain && i[3] == block && i.size() >= 6)
        chainOf[i[2]] = {values.count(i[4]) ? values.at(i[4]) : ~0u,
                         values.count(i[5]) ? values.at(i[5]) : ~0u};
    Chains zeroed;
    // A store counts as zeroing when its pointer comes from one of these chains and its value is a
    // constant with all bits clear, which is 0.0 for a float. The program's own stores to the clip
    // distances must not turn up here.
    for (const auto& i : body)
      if ((i[0] & 0xFFFFu) == spv::OpStore && chainOf.count(i[1]) && values.count(i[2]) &&
          values.at(i[2]) == 0)
        zeroed.insert(chainOf.at(i[1]));
    EXPECT_EQ(zeroed, (Chains{{2, 0}}));
  }
}

namespace {

// The pointee of a pointer type, 0 when `ptr` is none.
uint32_t pointeeOf(const MutableBytecode& m, uint32_t ptr, uint32_t* storage = nullptr) {
  for (const auto& p : instructions(m, spv::OpTypePointer))
    if (p[1] == ptr) {
      // Written only when the pointer type is found, so a caller should set its variable
      // beforehand.
      if (storage) *storage = p[2];
      return p[3];
    }
  return 0;
}

uint32_t typeOfVariable(const MutableBytecode& m, uint32_t variable) {
  // The type of a variable is the pointer to what it stores; pointeeOf takes it from there to the
  // stored type.
  for (const auto& v : instructions(m, spv::OpVariable))
    if (v[2] == variable) return v[1];
  return 0;
}

spv::Op declarationOf(const MutableBytecode& m, uint32_t id) {
  const Bytecode& view = m;
  for (auto it = view.begin(); it != view.end(); ++it)
    if (Bytecode::isTypeDecl(it->op()) && it->length() >= 2 && (*it)[1] == id) return it->op();
  // Stands for an id that no type declaration has, such as the 0 that the other lookups return
  // when they find nothing.
  return spv::OpNop;
}

}  // namespace

TEST(MeshConverterVertex, PassThroughModule) {
  Converted c("ext_block.mesh");
  const auto& vert       = c.conv.vertexPassthrough();
  const std::string text = disassemble(vert);
  const Bytecode& view   = vert;
  EXPECT_EQ(vert.spirvVersion(), Bytecode(c.source.data(), c.source.size()).spirvVersion());
  // The head in its order.
  std::vector<uint32_t> first;
  for (auto it = view.begin(); it != view.end() && first.size() < 5; ++it) first.push_back(it->op());
  EXPECT_EQ(first, (std::vector<uint32_t>{spv::OpCapability, spv::OpExtInstImport, spv::OpMemoryModel,
                                          spv::OpEntryPoint, spv::OpSource}));
  EXPECT_EQ(instructions(vert, spv::OpCapability)[0][1], uint32_t(spv::CapabilityShader));
  EXPECT_TRUE(contains(text, "OpExtInstImport \"GLSL.std.450\""));
  EXPECT_TRUE(contains(text, "OpSource GLSL 450"));
  const auto ep = instructions(vert, spv::OpEntryPoint);
  ASSERT_EQ(ep.size(), 1u);
  EXPECT_EQ(ep[0][1], uint32_t(spv::ExecutionModelVertex));
  const auto iface = entryInterface(vert);
  // The vertex index, the heap and one output each for the block and for tint.
  ASSERT_EQ(iface.size(), 4u);
  EXPECT_EQ(iface[0], idNamed(vert, "gl_VertexIndex"));
  EXPECT_EQ(builtIn(vert, spv::BuiltInVertexIndex), iface[0]);

  // The heap: set 1, binding 0, both members read-only.
  const uint32_t block = idNamed(vert, "EngineInternal2");
  ASSERT_NE(block, 0u);
  EXPECT_EQ(pointeeOf(vert, typeOfVariable(vert, iface[1])), block);
  std::map<uint32_t, uint32_t> heapDecorations;
  for (const auto& d : instructions(vert, spv::OpDecorate))
    if (d[1] == iface[1]) heapDecorations[d[2]] = d[3];
  EXPECT_EQ(heapDecorations, (std::map<uint32_t, uint32_t>{{spv::DecorationDescriptorSet, 1}, {spv::DecorationBinding, 0}}));
  // Vulkan lets a vertex shader use a storage buffer that it could write only with an extra device
  // feature. Marking each member as read-only avoids the need for it, so a member added without
  // the mark would bring it back.
  size_t nonWritable = 0;
  for (const auto& d : instructions(vert, spv::OpMemberDecorate))
    if (d[1] == block && d[3] == spv::DecorationNonWritable) ++nonWritable;
  EXPECT_EQ(nonWritable, 2u);

  // Every varying's output, without its per-vertex array level; Location where the source had one.
  Probe p(c.conv);
  const uint32_t srcBlock = idNamed(c.module, "gl_MeshVerticesEXT"), srcTint = idNamed(c.module, "tint");
  const auto& vary        = p.varying();
  // vsVariable is 0 until the conversion has made the output for a varying, so it has to be read
  // from a converter that has run.
  const uint32_t outBlock = vary.at(srcBlock).vsVariable, outTint = vary.at(srcTint).vsVariable;
  // Compared as sets, because the order of the two outputs follows the converter's map and not the
  // source.
  EXPECT_EQ(std::set<uint32_t>(iface.begin() + 2, iface.end()), (std::set<uint32_t>{outBlock, outTint}));
  uint32_t storage        = 0;
  const uint32_t perVertex = pointeeOf(vert, typeOfVariable(vert, outBlock), &storage);
  EXPECT_EQ(storage, uint32_t(spv::StorageClassOutput));
  EXPECT_EQ(declarationOf(vert, perVertex), spv::OpTypeStruct);
  // The source has an array over the vertices here. A vertex shader works on one vertex, so only
  // the vector is left.
  EXPECT_EQ(declarationOf(vert, pointeeOf(vert, typeOfVariable(vert, outTint))), spv::OpTypeVector);
  std::map<uint32_t, uint32_t> location;
  for (const auto& d : instructions(vert, spv::OpDecorate))
    if (d[2] == spv::DecorationLocation) location[d[1]] = d[3];
  // Only tint has one: the members of the block are matched by their built-ins. A changed number
  // would break the link to the fragment shader's input.
  EXPECT_EQ(location, (std::map<uint32_t, uint32_t>{{outTint, 2}}));

  // The copied block keeps Block, the built-ins of its members and their names.
  EXPECT_TRUE(contains(text, "OpDecorate %" + std::to_string(perVertex) + " Block"));
  std::map<uint32_t, uint32_t> memberBuiltIn;
  for (const auto& d : instructions(vert, spv::OpMemberDecorate))
    if (d[1] == perVertex && d[3] == spv::DecorationBuiltIn) memberBuiltIn[d[2]] = d[4];
  EXPECT_EQ(memberBuiltIn, (std::map<uint32_t, uint32_t>{{0, spv::BuiltInPosition}, {1, spv::BuiltInPointSize}}));
  EXPECT_TRUE(contains(text, "OpMemberName %" + std::to_string(perVertex) + " 0 \"gl_Position\""));
  EXPECT_TRUE(contains(text, "OpMemberName %" + std::to_string(perVertex) + " 1 \"gl_PointSize\""));

  // One heap load per slot, each store into the output through a pointer of the leaf's type.
  EXPECT_EQ(instructions(vert, spv::OpLoad).size(), 1u + 9u);
  // Four words of position, one of point size and four of tint, the same nine slots that the
  // analysis counts for this fixture.
  EXPECT_EQ(instructions(vert, spv::OpStore).size(), 9u);
}

TEST(MeshConverterVertex, MeshAsVertexCopy) {
  Converted c("ext_deferred.mesh", true);
  const auto& vert = c.conv.vertexPassthrough();
  const auto ep    = instructions(vert, spv::OpEntryPoint);
  ASSERT_EQ(ep.size(), 1u);
  EXPECT_EQ(ep[0][1], uint32_t(spv::ExecutionModelVertex));
  // Unlike the pass-through, which is written from scratch, this module runs the mesh code itself,
  // once for each vertex.
  EXPECT_EQ(ep[0][2], instructions(c.module, spv::OpEntryPoint)[0][2]) << "the source's own function";
  const uint32_t vertexIndex = idNamed(vert, "gl_VertexIndex");
  ASSERT_NE(vertexIndex, 0u);
  EXPECT_EQ(builtIn(vert, spv::BuiltInVertexIndex), vertexIndex);
  const auto iface = entryInterface(vert);
  // Added behind what is left of the source's interface.
  EXPECT_EQ(iface.back(), vertexIndex);
  const uint32_t indices = idNamed(c.module, "gl_PrimitiveTriangleIndicesEXT");
  EXPECT_EQ(std::count(iface.begin(), iface.end(), indices), 0);
  EXPECT_EQ(storageOf(vert, indices), ~0u);
  // Local size and output limits have no meaning for a vertex entry point, so no execution mode is
  // left.
  EXPECT_TRUE(instructions(vert, spv::OpExecutionMode).empty());
  // The converter still knows the size although the module no longer states it.
  EXPECT_EQ(Probe(c.conv).workGroupSize()[0], 32u);
  EXPECT_TRUE(instructions(vert, spv::OpSetMeshOutputsEXT).empty());
  EXPECT_EQ(instructions(vert, spv::OpCapability)[0][1], uint32_t(spv::CapabilityShader));

  // Input and Workgroup storage became Private; outputs lost their array level.
  for (const auto& p : instructions(vert, spv::OpTypePointer)) {
    EXPECT_NE(p[2], uint32_t(spv::StorageClassWorkgroup));
    if (p[2] == spv::StorageClassInput) {
      // The vertex index is the one input that remains, so a single pointer type is allowed here.
      EXPECT_EQ(p[1], typeOfVariable(vert, vertexIndex));
    }
    if (p[2] == spv::StorageClassOutput) {
      // The outputs of a mesh shader are arrays over the vertices, and an array type here would
      // mean that this level was left in place.
      EXPECT_NE(declarationOf(vert, p[3]), spv::OpTypeArray);
    }
  }
  for (const auto& d : instructions(vert, spv::OpDecorate))
    if (d[2] == spv::DecorationBuiltIn) {
      // The invocation built-ins have become private variables and must not be decorated as
      // built-ins any more. Those on the members of the block use OpMemberDecorate and are not
      // looked at here.
      EXPECT_EQ(d[3], uint32_t(spv::BuiltInVertexIndex));
    }

  // Access chains into varyings lose the vertex index; none reaches the index array. (The
  // converter's own chains, which zero the distances the source never writes, have no source twin.)
  const uint32_t who = idNamed(c.module, "who");
  std::map<uint32_t, size_t> srcLength;
  // A converted chain keeps its result id, so it can be compared with its source by length. Base,
  // vertex and member make six words in the source and five once the vertex is dropped.
  for (const auto& ac : instructions(c.module, spv::OpAccessChain)) srcLength[ac[2]] = ac.size();
  size_t seen = 0;
  for (const auto& ac : instructions(vert, spv::OpAccessChain)) {
    EXPECT_NE(ac[3], indices);
    if (ac[2] >= c.module.bound()) continue;
    if (ac[3] == who || ac[3] == idNamed(c.module, "gl_MeshVerticesEXT")) {
      EXPECT_EQ(ac.size() + 1, srcLength.at(ac[2]));
      ++seen;
    }
  }
  // Keeps the loop from passing just because it found no chain to check.
  EXPECT_GE(seen, 3u);

  const auto n = names(vert);
  // The usual GLSL name of this block in a vertex shader.
  EXPECT_EQ(n.at(idNamed(c.module, "gl_MeshPerVertexEXT")), "gl_PerVertex");
  EXPECT_EQ(n.at(idNamed(c.module, "gl_LocalInvocationIndex")), "g1_LocalInvocationIndex");
  const std::string text = disassemble(vert);
  // The members are renamed with the g1 prefix here, whereas the pass-through keeps gl_Position
  // and gl_PointSize.
  EXPECT_FALSE(contains(text, "\"gl_Position\""));
  EXPECT_TRUE(contains(text, "\"g1_PointSize\""));
}

namespace {

// exec either converts or refuses with InvalidShaderModule; true when it refused.
bool refused(const std::vector<uint32_t>& words, bool deferred, bool shared) {
  MutableBytecode m(words.data(), words.size());
  MeshConverter c(m);
  c.options.deferredMeshShading = deferred;
  c.options.varyingInSharedMem  = shared;
  // Only std::system_error is caught, so an exception of another type leaves the function and
  // fails the test.
  try {
    c.exec();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::error_code(Vantor::GraphicsErrc::InvalidShaderModule));
    return true;
  }
  EXPECT_EQ(m.size(), words.size()) << "the source stays as it was";
  return false;
}

// A mesh module with one Output variable of `varyingType` (declared by `types`), for caps.
std::vector<uint32_t> meshWith(const std::function<uint32_t(vantor_kit::SpirvBuilder&)>& types,
                               bool asPayload = false) {
  vantor_kit::SpirvBuilder b;
  // The ids are drawn before anything is written, because the entry point names main and the
  // variable ahead of their declarations.
  const uint32_t voidType = b.id(), fnType = b.id(), main = b.id(), label = b.id(), var = b.id();
  b.op(spv::OpCapability, {spv::CapabilityMeshShadingEXT});
  b.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
  b.opString(spv::OpEntryPoint, {spv::ExecutionModelMeshEXT, main}, "main", {var});
  b.op(spv::OpExecutionMode, {main, spv::ExecutionModeLocalSize, 4, 1, 1});
  b.op(spv::OpTypeVoid, {voidType});
  b.op(spv::OpTypeFunction, {fnType, voidType});
  // Called at this point because the types have to come after the function type's section has
  // begun and before the pointer that uses them. The callback returns the id of the type the
  // variable is to hold.
  const uint32_t pointee = types(b);
  const uint32_t ptr     = b.id();
  const uint32_t cls = asPayload ? uint32_t(spv::StorageClassTaskPayloadWorkgroupEXT) : uint32_t(spv::StorageClassOutput);
  b.op(spv::OpTypePointer, {ptr, cls, pointee});
  b.op(spv::OpVariable, {ptr, var, cls});
  b.op(spv::OpFunction, {voidType, main, 0, fnType});
  b.op(spv::OpLabel, {label});
  b.op(spv::OpReturn);
  b.op(spv::OpFunctionEnd);
  return b.words();
}

}  // namespace

// Input past the caps is refused; hostile shapes below them convert to something, never crash.
TEST(MeshConverterBadInput, CapsAndBrokenModules) {
  // 2^30 floats in the inner array and four of those make 2^32 words. In 32 bits that product
  // wraps to 0, so a count without an overflow check would find the varying empty and let it pass.
  const auto hugeArray = [](vantor_kit::SpirvBuilder& b) {
    const uint32_t f = b.id(), u = b.id(), n = b.id(), inner = b.id(), len = b.id(), outer = b.id();
    b.op(spv::OpTypeFloat, {f, 32});
    b.op(spv::OpTypeInt, {u, 32, 0});
    b.op(spv::OpConstant, {u, n, 0x40000000u});
    b.op(spv::OpTypeArray, {inner, f, n});
    b.op(spv::OpConstant, {u, len, 4});
    b.op(spv::OpTypeArray, {outer, inner, len});
    return outer;
  };
  // The struct has itself as a member, so a walk over the members would not end unless its depth
  // or its count is limited.
  const auto selfNested = [](vantor_kit::SpirvBuilder& b) {
    const uint32_t s = b.id(), u = b.id(), len = b.id(), arr = b.id();
    b.op(spv::OpTypeInt, {u, 32, 0});
    b.op(spv::OpTypeStruct, {s, u, s});
    b.op(spv::OpConstant, {u, len, 4});
    b.op(spv::OpTypeArray, {arr, s, len});
    return arr;
  };
  // A struct without members takes no words, so the array adds up to nothing however long it is
  // and stays below the cap. It has to convert, and in reasonable time, which a step for each of
  // its 0xFFFFFFFF elements would not allow.
  const auto emptyMillions = [](vantor_kit::SpirvBuilder& b) {
    const uint32_t s = b.id(), u = b.id(), n = b.id(), arr = b.id(), len = b.id(), outer = b.id();
    b.op(spv::OpTypeStruct, {s});
    b.op(spv::OpTypeInt, {u, 32, 0});
    b.op(spv::OpConstant, {u, n, 0xFFFFFFFFu});
    b.op(spv::OpTypeArray, {arr, s, n});
    b.op(spv::OpConstant, {u, len, 4});
    b.op(spv::OpTypeArray, {outer, arr, len});
    return outer;
  };
  // 5000 floats are 20000 bytes, more than the converter takes as a task payload.
  const auto bigPayload = [](vantor_kit::SpirvBuilder& b) {
    const uint32_t f = b.id(), u = b.id(), n = b.id(), arr = b.id();
    b.op(spv::OpTypeFloat, {f, 32});
    b.op(spv::OpTypeInt, {u, 32, 0});
    b.op(spv::OpConstant, {u, n, 5000});
    b.op(spv::OpTypeArray, {arr, f, n});
    return arr;
  };
  for (bool deferred : {false, true})
    for (bool shared : {true, false}) {
      EXPECT_TRUE(refused(meshWith(hugeArray), deferred, shared));
      EXPECT_TRUE(refused(meshWith(selfNested), deferred, shared));
      EXPECT_FALSE(refused(meshWith(emptyMillions), deferred, shared));
      EXPECT_TRUE(refused(meshWith(bigPayload, true), deferred, shared));

      auto full = vantor_kit::shaderWords("ext_quad.mesh");
      // Word 3 of the header is the id bound. From here at most 16 more ids fit into 32 bits, too
      // few for what the conversion adds.
      full[3]   = 0xFFFFFFF0u;  // no ids left to hand out
      EXPECT_TRUE(refused(full, deferred, shared));

      // An empty module and one that ends inside the five-word header hold no instruction, and
      // that is not treated as an error.
      EXPECT_FALSE(refused({}, deferred, shared));
      EXPECT_FALSE(refused({spv::MagicNumber, 0x00010500u, 0}, deferred, shared));
      // Every instruction cut to its first word: nothing can be read past an instruction.
      vantor_kit::SpirvBuilder b;
      for (spv::Op op : {spv::OpEntryPoint, spv::OpExecutionMode, spv::OpName, spv::OpMemberName, spv::OpDecorate,
                         spv::OpMemberDecorate, spv::OpTypePointer, spv::OpVariable, spv::OpFunction, spv::OpLabel,
                         spv::OpSetMeshOutputsEXT, spv::OpEmitMeshTasksEXT, spv::OpAccessChain, spv::OpStore})
        b.op(op);
      // Instructions that are too short for their operands are no reason to refuse the module
      // either.
      EXPECT_FALSE(refused(b.words(), deferred, shared));
    }
}

// Words of good programs, changed at random: the converter finishes every time.
TEST(MeshConverterBadInput, MutatedFixtures) {
  uint32_t seed = 12345;
  // A linear congruential generator whose arithmetic wraps at 32 bits. With the fixed seed each
  // run makes the same changes, so a failure can be repeated.
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const char* f : {"ext_quad.mesh", "ext_block.mesh", "ext_payload.mesh", "ext_payload.task", "ext_deferred.mesh"}) {
    const auto good = vantor_kit::shaderWords(f);
    for (int round = 0; round < 60; ++round) {
      auto words = good;
      for (int k = 0; k < 3; ++k) {
        // Starts behind the five header words, so the magic number, the version and the id bound
        // stay as they are and the changes hit the instructions.
        const size_t at = 5 + next() % (words.size() - 5);
        // Three kinds of damage: a random word, a single flipped bit, and a small number that may
        // well be an existing id and so get past the first checks.
        switch (next() % 3) {
          case 0: words[at] = next(); break;
          case 1: words[at] ^= 1u << (next() % 32); break;
          default: words[at] = next() % 64; break;
        }
      }
      // Both outcomes are accepted, so the result is dropped, but the checks inside refused still
      // count. Four rounds in a row go through all pairs of options: odd rounds are deferred, and
      // the first two of the four use shared memory.
      refused(words, round % 2 == 1, round % 4 < 2);
    }
  }
}

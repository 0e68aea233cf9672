/*
 * Checks the shader analyzer both on whole SPIR-V modules and one instruction at a time. Whole
 * modules come from fixtures or are built word by word; Analyzed runs analyze() and then
 * analyzeThreadMap() on them, and the tests read the public results. For single rules,
 * Declarations supplies a module of types, constants and variables without any function, and the
 * probe feeds made-up instructions to the analyzer and reads registers and variables back. State
 * builds up inside one analyzer, so the stores and loads of such a test depend on the lines before
 * them.
 */
#include <Vantor/gapi/spirv/shaderanalyzer.h>

#include <vantor_kit/shaderfixtures.h>
#include <vantor_kit/spirv_builder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using libspirv::Bytecode;
using libspirv::MutableBytecode;
using Vantor::Detail::ShaderAnalyzer;

namespace Vantor::Detail {

// Reaches the single steps of the analysis.
class ShaderAnalyzerProbe {
 public:
  using Bits  = ShaderAnalyzer::AccessBits;
  using Value = ShaderAnalyzer::Value;

  explicit ShaderAnalyzerProbe(ShaderAnalyzer& a) : a(a) {}

  static std::string text(Bits b) { return ShaderAnalyzer::toStr(b); }
  // Only the first word of the value is filled in; `known` decides whether toStr may show it.
  static std::string text(Bits b, bool known, uint32_t w) {
    Value v;
    v.access   = b;
    v.hasVal   = known;
    v.value[0] = w;
    return ShaderAnalyzer::toStr(v);
  }
  static Bits bits(spv::StorageClass c) { return ShaderAnalyzer::toAccessBits(c); }
  static bool vertexFriendly(spv::StorageClass c) { return ShaderAnalyzer::isVertexFriendly(c); }

  // Reads the words in place as one instruction, so the header must carry the right length.
  // Passing 0 as `fn` means outside any function, and `acExt` adds access bits from the
  // surroundings, such as AC_Cond for code under a condition.
  void instr(uint32_t fn, const std::vector<uint32_t>& words, Bits acExt = ShaderAnalyzer::AC_None) {
    a.analyzeInstr(fn, *reinterpret_cast<const Bytecode::OpCode*>(words.data()), acExt);
  }
  // Indexing creates a missing entry, so a test that wants to prove an id was never recorded has
  // to ask hasRegister, which only counts.
  const Value& value(uint32_t id) { return a.registers[id].v; }
  const Value& variable(uint32_t id) { return a.variables[id].v; }
  bool hasRegister(uint32_t id) const { return a.registers.count(id) != 0; }
  // The index expression is there for its side effect: it creates the entry under which reads,
  // writes and flags are recorded for an id that no OpFunction declares.
  void addFunction(uint32_t id) { a.func[id]; }
  void setCurrentThread(uint32_t t) { a.currentThread = t; }
  uint32_t table(MutableBytecode::Iterator& at, uint32_t type) { return a.mappingTable(at, type); }
  MutableBytecode& vert() { return a.vert; }

 private:
  // Only a reference, so the analyzer must outlive the probe, and whatever instr changes is
  // visible in the analyzer the test holds.
  ShaderAnalyzer& a;
};

}  // namespace Vantor::Detail

using Probe = Vantor::Detail::ShaderAnalyzerProbe;

namespace {

// A SPIR-V instruction starts with a word that has the word count in its upper half and the opcode
// in its lower half. The count includes that word itself: OpIAdd (128) with four operands gives 5
// << 16 | 128, or 0x00050080.
std::vector<uint32_t> instruction(spv::Op op, std::initializer_list<uint32_t> operands) {
  std::vector<uint32_t> w = {uint32_t(operands.size() + 1) << 16 | op};
  w.insert(w.end(), operands);
  return w;
}

// Runs both passes in the order they need: the declarations and functions first, then the
// simulation that fills the thread maps.
struct Analyzed {
  explicit Analyzed(const std::vector<uint32_t>& words) : module(words.data(), words.size()), a(module) {
    a.analyze();
    a.analyzeThreadMap();
  }
  explicit Analyzed(const char* fixture) : Analyzed(vantor_kit::shaderWords(fixture)) {}
  // Has to stay ahead of `a`, because members are initialized in the order of declaration and the
  // analyzer is built from the module.
  MutableBytecode module;
  ShaderAnalyzer a;
};

// The function whose debug name starts with `prefix` (glslc adds the parameter types).
uint32_t functionNamed(const Analyzed& s, const char* prefix) {
  const Bytecode& view = s.module;
  for (auto it = view.begin(); it != view.end(); ++it)
    if (it->op() == spv::OpFunction) {
      const auto& f = s.a.function((*it)[2]);
      // Compares only the length of the prefix, and the first match in module order wins, so a
      // prefix must not also fit an earlier function. A function without a debug name is passed
      // over.
      if (f.dbgName && std::strncmp(f.dbgName, prefix, std::strlen(prefix)) == 0) return (*it)[2];
    }
  // 0 is never a valid SPIR-V id, so it can stand for no match.
  return 0;
}

// The name an OpName gives.
const char* nameOf(const Bytecode::OpCode& op) {
  // The text follows two words, the header and the target id, and ends with a nul inside the
  // instruction.
  return reinterpret_cast<const char*>(reinterpret_cast<const uint32_t*>(&op) + 2);
}

// Collects word offsets in module order, the form in which canSkipFromVs takes a position.
std::vector<size_t> selectionMerges(const MutableBytecode& m) {
  std::vector<size_t> at;
  const Bytecode& view = m;
  for (auto it = view.begin(); it != view.end(); ++it)
    if (it->op() == spv::OpSelectionMerge) at.push_back(view.toOffset(*it));
  return at;
}

// AC_All prints as one name only on an exact match. With AC_Cond added the text falls back to the
// single bits, which also shows that AC_Cond is not a part of AC_All.
TEST(ShaderAnalyzerText, AccessBitsAndValues) {
  struct Case {
    uint16_t bits;
    std::string text;
  } cases[] = {
      {ShaderAnalyzer::AC_All, "AC_All"},
      {ShaderAnalyzer::AC_None, "AC_None"},
      {ShaderAnalyzer::AC_Const | ShaderAnalyzer::AC_Output, "AC_Const | AC_Output"},
      {ShaderAnalyzer::AC_All | ShaderAnalyzer::AC_Cond,
       "AC_Const | AC_Uniform | AC_Input | AC_Local | AC_Arg | AC_Global | AC_Shared | AC_Output | AC_UAV | "
       "AC_Cond"},
      {ShaderAnalyzer::AC_Cond, "AC_Cond"},
  };
  for (const auto& c : cases) EXPECT_EQ(Probe::text(Probe::Bits(c.bits)), c.text) << c.bits;
  // A number follows the bits only when the value is known, and it prints as unsigned.
  EXPECT_EQ(Probe::text(ShaderAnalyzer::AC_Const, true, 42), "AC_Const 42");
  EXPECT_EQ(Probe::text(ShaderAnalyzer::AC_Const, false, 42), "AC_Const");
  EXPECT_EQ(Probe::text(ShaderAnalyzer::AC_None, true, 4294967295u), "AC_None 4294967295");
}

// StorageBuffer counts as AC_Uniform, like Uniform and PushConstant. Classes without a mapping of
// their own, such as the unassigned 13, widen to AC_All, which includes AC_Global and AC_Shared;
// reading either of those already keeps a function from being pure uniform.
TEST(ShaderAnalyzerText, StorageClasses) {
  struct Case {
    spv::StorageClass cls;
    uint16_t bits;
    bool vertexFriendly;
  } cases[] = {
      {spv::StorageClassUniformConstant, ShaderAnalyzer::AC_Uniform, false},
      {spv::StorageClassInput, ShaderAnalyzer::AC_Input, true},
      {spv::StorageClassUniform, ShaderAnalyzer::AC_Uniform, false},
      {spv::StorageClassOutput, ShaderAnalyzer::AC_Output, true},
      {spv::StorageClassWorkgroup, ShaderAnalyzer::AC_Shared, true},
      {spv::StorageClassCrossWorkgroup, ShaderAnalyzer::AC_UAV, false},
      {spv::StorageClassPrivate, ShaderAnalyzer::AC_Global, false},
      {spv::StorageClassFunction, ShaderAnalyzer::AC_Local, false},
      {spv::StorageClassGeneric, ShaderAnalyzer::AC_All, false},
      {spv::StorageClassPushConstant, ShaderAnalyzer::AC_Uniform, false},
      {spv::StorageClassAtomicCounter, ShaderAnalyzer::AC_All, false},
      {spv::StorageClassImage, ShaderAnalyzer::AC_All, false},
      {spv::StorageClassStorageBuffer, ShaderAnalyzer::AC_Uniform, false},
      {spv::StorageClass(13), ShaderAnalyzer::AC_All, false},
      {spv::StorageClassTaskPayloadWorkgroupEXT, ShaderAnalyzer::AC_All, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Probe::bits(c.cls), c.bits) << c.cls;
    EXPECT_EQ(Probe::vertexFriendly(c.cls), c.vertexFriendly) << c.cls;
  }
}

TEST(ShaderAnalyzerAnalyze, DeclarationsOfANvMeshShader) {
  Analyzed s("nv_thread.mesh");
  const auto& a = s.a;
  EXPECT_NE(a.idVoid, 0u);
  EXPECT_NE(a.idLocalInvocationID, 0u);
  EXPECT_NE(a.idPrimitiveIndicesNV, 0u);
  EXPECT_NE(a.idPrimitiveCountNV, 0u);
  EXPECT_NE(a.idMeshPerVertexNV, 0u);
  // The point size is a member of the per-vertex block, so the id recorded is that of the block
  // and not one of its own.
  EXPECT_EQ(a.idPointSize, a.idMeshPerVertexNV);
  EXPECT_EQ(a.idPerVertex, 0u);
  EXPECT_EQ(a.localSizeX, 4u);
  EXPECT_EQ(a.outputPrimitivesNV, 2u);
  // Two primitives with three indices each.
  EXPECT_EQ(a.outputIndexes, 6u);
  EXPECT_FALSE(a.canGenerateVs());

  // Ids are chosen by the shader compiler, so the test finds the two variables by their debug
  // names.
  const Bytecode& view = s.module;
  uint32_t vertices = 0, color = 0;
  for (auto it = view.begin(); it != view.end(); ++it)
    if (it->op() == spv::OpName && std::strcmp(nameOf(*it), "gl_MeshVerticesNV") == 0)
      vertices = (*it)[1];
    else if (it->op() == spv::OpName && std::strcmp(nameOf(*it), "color") == 0)
      color = (*it)[1];
  ASSERT_EQ(a.varying.size(), 2u);
  // Guards the at() calls below, which throw on a missing key.
  ASSERT_TRUE(a.varying.count(vertices) && a.varying.count(color));
  // All ones is the location of a varying that has no Location decoration.
  EXPECT_EQ(a.varying.at(vertices).location, 0xFFFFFFFFu);
  EXPECT_EQ(a.varying.at(color).location, 2u);
  EXPECT_NE(a.varying.at(color).type, 0u);

  const auto& main = a.function(a.idMain);
  ASSERT_NE(main.dbgName, nullptr);
  EXPECT_STREQ(main.dbgName, "main");
  EXPECT_EQ(main.returnType, a.idVoid);
  // The offset leads to the OpFunction instruction itself, not to the first block of the body.
  auto at = view.fromOffset(main.codeOffset);
  EXPECT_EQ(at->op(), spv::OpFunction);
  EXPECT_EQ((*at)[2], a.idMain);
  EXPECT_TRUE(main.analyzed);
  EXPECT_FALSE(main.isPureUniform());  // it writes outputs
}

// The total is the number of primitives times the indices of one primitive, so nv_thread gets 2 *
// 3 = 6. Neither 4 nor 8 divides by three, so the other two fixtures cover output kinds other than
// triangles.
TEST(ShaderAnalyzerAnalyze, IndicesPerPrimitiveFollowTheOutputKind) {
  struct Case {
    const char* fixture;
    uint32_t indexes;
  } cases[] = {{"nv_thread.mesh", 6}, {"nv_branch.mesh", 4}, {"nv_unknown.mesh", 8}};
  for (const auto& c : cases) EXPECT_EQ(Analyzed(c.fixture).a.outputIndexes, c.indexes) << c.fixture;
}

TEST(ShaderAnalyzerAnalyze, LocationOfAnUnlistedTargetEntersWithoutType) {
  vantor_kit::SpirvBuilder b;
  const uint32_t target = b.id();
  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
  // The target is decorated but never declared as a variable, so the analysis has a location for
  // it and no type.
  b.op(spv::OpDecorate, {target, spv::DecorationLocation, 5});
  Analyzed s(b.words());
  ASSERT_EQ(s.a.varying.count(target), 1u);
  EXPECT_EQ(s.a.varying.at(target).type, 0u);
  EXPECT_EQ(s.a.varying.at(target).location, 5u);
  // Asking for an id that is no function is allowed and yields a record of defaults, not a
  // failure.
  const auto& none = s.a.function(target);
  EXPECT_EQ(none.codeOffset, 0u);
  EXPECT_EQ(none.dbgName, nullptr);
  EXPECT_FALSE(none.analyzed || none.hasIll || none.barrier);
}

TEST(ShaderAnalyzerThreadMap, EachInvocationOwnsItsElements) {
  Analyzed s("nv_thread.mesh");
  // Goes over the whole map and not just the written part, so that a stray mark fails too. Vertex
  // cells 0 to 3 belong to threads 0 to 3; in the index map cell 6 belongs to thread 3, while cell
  // 3 and everything from 8 on stay empty.
  for (uint32_t i = 0; i < ShaderAnalyzer::MaxIndex; ++i) {
    EXPECT_EQ(s.a.threadMapping[i], i < 4 ? i : uint32_t(ShaderAnalyzer::NoThread)) << i;
    // Invocation t writes index 2t, through a helper that returns its value.
    const uint32_t ibo = (i % 2 == 0 && i < 8) ? i / 2 : uint32_t(ShaderAnalyzer::NoThread);
    EXPECT_EQ(s.a.threadMappingIbo[i], ibo) << i;
  }
}

TEST(ShaderAnalyzerThreadMap, ComputedIndicesFollowTheirInvocation) {
  // Invocation t writes vertex t and the six indices from 6t on, through locals and arithmetic.
  Analyzed s("nv_wide.mesh");
  // 32 invocations with six indices each fill 32 * 6 = 192 cells. Index 13, for example, belongs
  // to thread 13 / 6 = 2.
  for (uint32_t i = 0; i < ShaderAnalyzer::MaxIndex; ++i) {
    EXPECT_EQ(s.a.threadMapping[i], i < 32 ? i : uint32_t(ShaderAnalyzer::NoThread)) << i;
    EXPECT_EQ(s.a.threadMappingIbo[i], i < 192 ? i / 6 : uint32_t(ShaderAnalyzer::NoThread)) << i;
  }
  // Twice the 192 cells written above: the figure follows from the declared output size, not from
  // the writes found.
  EXPECT_EQ(s.a.outputIndexes, 384u);
}

// Two special values must be kept apart here: NoThread is a cell that no write reached, MaxThreads
// a cell that was written but cannot be given to one thread.
TEST(ShaderAnalyzerThreadMap, ConditionalWritesBelongToNoSingleThread) {
  Analyzed s("nv_branch.mesh");
  for (uint32_t i = 0; i < ShaderAnalyzer::MaxIndex; ++i) {
    EXPECT_EQ(s.a.threadMapping[i],
              i < 4 ? uint32_t(ShaderAnalyzer::MaxThreads) : uint32_t(ShaderAnalyzer::NoThread))
        << i;
    EXPECT_EQ(s.a.threadMappingIbo[i], uint32_t(ShaderAnalyzer::NoThread)) << i;
  }
  EXPECT_TRUE(s.a.function(s.a.idMain).barrier);

  // The first selection tests the invocation id, the second the shared flag.
  const auto merges = selectionMerges(s.module);
  // The checks below index both entries, so a different count has to stop the test here.
  ASSERT_EQ(merges.size(), 2u);
  EXPECT_FALSE(s.a.canSkipFromVs(uint32_t(merges[0])));
  EXPECT_TRUE(s.a.canSkipFromVs(uint32_t(merges[1])));
  // Only the exact offset of a skippable merge is accepted; one word further on, or at 0, the
  // answer is no.
  EXPECT_FALSE(s.a.canSkipFromVs(uint32_t(merges[1] + 1)));
  EXPECT_FALSE(s.a.canSkipFromVs(0));
}

// A write whose index cannot be computed may land in any cell, so no cell may keep a single owner.
TEST(ShaderAnalyzerThreadMap, UnknownIndexMarksEveryCell) {
  Analyzed s("nv_unknown.mesh");
  for (uint32_t i = 0; i < ShaderAnalyzer::MaxIndex; ++i)
    ASSERT_EQ(s.a.threadMapping[i], uint32_t(ShaderAnalyzer::MaxThreads)) << i;
}

// Each edit takes away one thing the simulation needs: the local size, an entry point of the
// MeshNV model, or the name main. The module stays otherwise the same, so the empty maps come from
// that one change.
TEST(ShaderAnalyzerThreadMap, NothingToSimulateLeavesEveryCellEmpty) {
  struct Case {
    const char* what;
    void (*edit)(MutableBytecode::Iterator& it);
  } cases[] = {
      {"no LocalSize",
       [](MutableBytecode::Iterator& it) {
         // Word 1 of OpExecutionMode is the entry point and word 2 the mode.
         if (it->op() == spv::OpExecutionMode && (*it)[2] == spv::ExecutionModeLocalSize) it.setToNop();
       }},
      {"no MeshNV entry point",
       [](MutableBytecode::Iterator& it) {
         // Word 1 of OpEntryPoint holds the execution model.
         if (it->op() == spv::OpEntryPoint) it.set(1, uint32_t(spv::ExecutionModelGLCompute));
       }},
      {"entry point not named main",
       [](MutableBytecode::Iterator& it) {
         // Words 1 and 2 are the model and the function id, so the name starts at word 3. Its four
         // letters fill that word, and the closing nul in the next one stays in place.
         if (it->op() == spv::OpEntryPoint) it.set(3, 0x7473616Du);  // "mast"
       }},
  };
  for (const auto& c : cases) {
    auto words = vantor_kit::shaderWords("nv_thread.mesh");
    MutableBytecode m(words.data(), words.size());
    for (auto it = m.begin(); it != m.end(); ++it) c.edit(it);
    // Done after the walk, because taking words out during it would shift the instructions under
    // the iterator.
    m.removeNops();
    Analyzed s(std::vector<uint32_t>(m.opcodes(), m.opcodes() + m.size()));
    for (uint32_t i = 0; i < ShaderAnalyzer::MaxIndex; ++i) {
      ASSERT_EQ(s.a.threadMapping[i], uint32_t(ShaderAnalyzer::NoThread)) << c.what << " " << i;
      ASSERT_EQ(s.a.threadMappingIbo[i], uint32_t(ShaderAnalyzer::NoThread)) << c.what << " " << i;
    }
  }
}

// What a callee does has to show in its caller too; otherwise main could pass as pure uniform
// while a function it calls is not.
TEST(ShaderAnalyzerFunctions, CalleesPassTheirFindingsToTheCaller) {
  Analyzed s("nv_calls.mesh");
  const auto& withElse = s.a.function(functionNamed(s, "withElse"));
  const auto& withLoop = s.a.function(functionNamed(s, "withLoop"));
  const auto& pure     = s.a.function(functionNamed(s, "pure"));
  const auto& main     = s.a.function(s.a.idMain);
  EXPECT_TRUE(withElse.hasIll);  // its arms end in OpBranch
  EXPECT_TRUE(withLoop.hasIll);
  EXPECT_TRUE(withLoop.analyzed);
  EXPECT_FALSE(pure.hasIll);
  EXPECT_TRUE(pure.isPureUniform());
  // Also proves that the function was found: an empty record would pass the two checks above,
  // since a function that reads and writes nothing counts as pure.
  EXPECT_TRUE(pure.read & ShaderAnalyzer::AC_Uniform);
  EXPECT_TRUE(main.hasIll);
  EXPECT_TRUE(main.read & ShaderAnalyzer::AC_Uniform);
  EXPECT_TRUE(main.write & ShaderAnalyzer::AC_Output);
  EXPECT_FALSE(main.isPureUniform());
}

// The second row holds the widest mix that still passes; AC_Input is allowed there as a read but
// not as a write. Each later row sets a single bit outside that mix, so a failure points at one
// bit.
TEST(ShaderAnalyzerFunctions, PureUniformRule) {
  struct Case {
    uint16_t read, write;
    bool pure;
  } cases[] = {
      {ShaderAnalyzer::AC_None, ShaderAnalyzer::AC_None, true},
      {ShaderAnalyzer::AC_Const | ShaderAnalyzer::AC_Uniform | ShaderAnalyzer::AC_Input |
           ShaderAnalyzer::AC_Local | ShaderAnalyzer::AC_Arg,
       ShaderAnalyzer::AC_Const | ShaderAnalyzer::AC_Uniform | ShaderAnalyzer::AC_Local |
           ShaderAnalyzer::AC_Arg,
       true},
      {ShaderAnalyzer::AC_Global, ShaderAnalyzer::AC_None, false},
      {ShaderAnalyzer::AC_Shared, ShaderAnalyzer::AC_None, false},
      {ShaderAnalyzer::AC_None, ShaderAnalyzer::AC_Input, false},
      {ShaderAnalyzer::AC_None, ShaderAnalyzer::AC_Global, false},
      {ShaderAnalyzer::AC_None, ShaderAnalyzer::AC_Output, false},
  };
  for (const auto& c : cases) {
    ShaderAnalyzer::Function f;
    f.read  = ShaderAnalyzer::AccessBits(c.read);
    f.write = ShaderAnalyzer::AccessBits(c.write);
    EXPECT_EQ(f.isPureUniform(), c.pure) << c.read << " " << c.write;
  }
}

// A module of declarations only, for single transfer rules.
struct Declarations {
  // Must be the first member, because the initializers below take their ids from it.
  vantor_kit::SpirvBuilder b;
  uint32_t uintType = b.id(), floatType = b.id(), arrayType = b.id();
  uint32_t seven = b.id(), five = b.id(), minusOne = b.id(), one = b.id(), composite = b.id(), yes = b.id(),
           no  = b.id();
  uint32_t big = b.id(), boolType = b.id();
  uint32_t outPtr = b.id(), privPtr = b.id(), inPtr = b.id(), outVar = b.id(), privVar = b.id(),
           inVar   = b.id();
  // Keep it clear of the ids handed out above, and of 70 and the numbers from 100 up, which the
  // tests use for a function and for results.
  uint32_t unknown = 90;  // an id the module never declares

  MutableBytecode module() const {
    const auto words = b.words();
    return MutableBytecode(words.data(), words.size());
  }

  Declarations() {
    b.op(spv::OpTypeInt, {uintType, 32, 0});
    b.op(spv::OpTypeFloat, {floatType, 32});
    b.op(spv::OpConstant, {uintType, seven, 7});
    b.op(spv::OpConstant, {uintType, five, 5});
    b.op(spv::OpConstant, {uintType, minusOne, 0xFFFFFFFFu});
    b.op(spv::OpConstant, {floatType, one, 0x3F800000u});
    b.op(spv::OpTypeArray, {arrayType, uintType, seven});
    b.op(spv::OpConstantComposite, {arrayType, composite, seven, five, minusOne, one, seven, five});
    // A known index that lies past the last cell of the thread maps.
    b.op(spv::OpConstant, {uintType, big, ShaderAnalyzer::MaxIndex + 32});
    b.op(spv::OpTypeBool, {boolType});
    b.op(spv::OpConstantTrue, {boolType, yes});
    b.op(spv::OpConstantFalse, {boolType, no});
    b.op(spv::OpTypePointer, {outPtr, spv::StorageClassOutput, arrayType});
    b.op(spv::OpTypePointer, {privPtr, spv::StorageClassPrivate, uintType});
    b.op(spv::OpVariable, {outPtr, outVar, spv::StorageClassOutput});
    b.op(spv::OpVariable, {privPtr, privVar, spv::StorageClassPrivate});
    b.op(spv::OpTypePointer, {inPtr, spv::StorageClassInput, uintType});
    b.op(spv::OpVariable, {inPtr, inVar, spv::StorageClassInput});
  }
};

TEST(ShaderAnalyzerTransfer, ConstantsAreKnownValues) {
  Declarations d;
  MutableBytecode m = d.module();
  ShaderAnalyzer a(m);
  a.analyze();
  Probe p(a);
  const auto& c = p.value(d.composite);
  EXPECT_TRUE(c.hasVal);
  EXPECT_EQ(c.access, ShaderAnalyzer::AC_Const);
  EXPECT_EQ(c.value, (std::array<uint32_t, 4>{7, 5, 0xFFFFFFFFu, 0x3F800000u}));  // six given, four kept
  EXPECT_EQ(p.value(d.yes).value[0], 1u);
  // False is a known zero, so hasVal has to be checked along with the value to tell it from an
  // unknown one.
  EXPECT_TRUE(p.value(d.no).hasVal);
  EXPECT_EQ(p.value(d.no).value[0], 0u);
  EXPECT_FALSE(p.value(d.outVar).hasVal);
}

TEST(ShaderAnalyzerTransfer, ArithmeticOnKnownValues) {
  struct Case {
    spv::Op op;
    uint32_t lhs, rhs;  // ids of Declarations
    bool known;
    uint32_t value;
  };
  Declarations d;
  // Integer results wrap at 32 bits: 0xFFFFFFFF + 7 gives 6, and 5 - 7 gives 0xFFFFFFFE. The same
  // word is the largest unsigned number but -1 when signed, so the U and S comparisons of minusOne
  // with five disagree. The last five rows yield no value: an unknown operand, float arithmetic, a
  // division and a matrix product.
  const Case cases[] = {
      {spv::OpIAdd, d.seven, d.five, true, 12},
      {spv::OpIAdd, d.minusOne, d.seven, true, 6},
      {spv::OpISub, d.five, d.seven, true, 0xFFFFFFFEu},
      {spv::OpIMul, d.minusOne, d.five, true, 0xFFFFFFFBu},
      {spv::OpIEqual, d.five, d.five, true, 1},
      {spv::OpINotEqual, d.five, d.five, true, 0},
      {spv::OpUGreaterThan, d.minusOne, d.five, true, 1},
      {spv::OpSGreaterThan, d.minusOne, d.five, true, 0},
      {spv::OpUGreaterThanEqual, d.five, d.five, true, 1},
      {spv::OpSGreaterThanEqual, d.minusOne, d.five, true, 0},
      {spv::OpULessThan, d.minusOne, d.five, true, 0},
      {spv::OpSLessThan, d.minusOne, d.five, true, 1},
      {spv::OpULessThanEqual, d.seven, d.five, true, 0},
      {spv::OpSLessThanEqual, d.minusOne, d.minusOne, true, 1},
      {spv::OpIAdd, d.seven, d.unknown, false, 0},
      {spv::OpFAdd, d.one, d.one, false, 0},
      {spv::OpFMul, d.one, d.one, false, 0},
      {spv::OpUDiv, d.seven, d.five, false, 0},
      {spv::OpMatrixTimesVector, d.seven, d.five, false, 0},
  };
  for (const auto& c : cases) {
    // A new module and analyzer for each case, so register 100 cannot hold the result of the case
    // before.
    MutableBytecode m = d.module();
    ShaderAnalyzer a(m);
    a.analyze();
    Probe p(a);
    p.instr(0, instruction(c.op, {d.uintType, 100, c.lhs, c.rhs}));
    const auto& v = p.value(100);
    EXPECT_EQ(v.hasVal, c.known) << c.op;
    if (c.known) {
      EXPECT_EQ(v.value[0], c.value) << c.op;
    }
    // Holds for the rows without a known value too: the value is lost, the access bits of the
    // operands are not.
    EXPECT_EQ(v.access, ShaderAnalyzer::AC_Const) << c.op;
  }
}

TEST(ShaderAnalyzerTransfer, CopiesChainsAndStores) {
  Declarations d;
  MutableBytecode m = d.module();
  ShaderAnalyzer a(m);
  a.analyze();
  a.analyzeThreadMap();  // no entry point: only clears the maps
  Probe p(a);
  const uint32_t fn = 70;
  p.addFunction(fn);

  // Extract and bitcast copy the whole value, no component selected.
  p.instr(fn, instruction(spv::OpCompositeExtract, {d.uintType, 100, d.composite, 2}));
  EXPECT_EQ(p.value(100).value, p.value(d.composite).value);
  p.instr(fn, instruction(spv::OpBitcast, {d.floatType, 101, d.minusOne}));
  EXPECT_TRUE(p.value(101).hasVal);
  EXPECT_EQ(p.value(101).value[0], 0xFFFFFFFFu);
  p.instr(fn, instruction(spv::OpCompositeConstruct, {d.arrayType, 102, d.seven, d.inVar}));
  // One operand without a known value, here the input variable, makes the whole composite unknown.
  EXPECT_FALSE(p.value(102).hasVal);
  EXPECT_EQ(p.value(102).access, ShaderAnalyzer::AC_Const);

  // Known indices chain by value, unknown ones as 0xFFFFFFFF.
  p.instr(fn, instruction(spv::OpAccessChain, {d.outPtr, 103, d.outVar, d.seven, d.unknown, d.five}));
  EXPECT_EQ(p.value(103).pointer.chain, (std::vector<uint32_t>{d.outVar, 7, 0xFFFFFFFFu, 5}));
  // The chain counts as constant although its root is an output. The output bit turns up in the
  // function's write bits, once a store goes through such a pointer.
  EXPECT_EQ(p.value(103).access, ShaderAnalyzer::AC_Const);

  // An element store marks the output cell of the current thread and drops the known value.
  p.setCurrentThread(3);
  p.instr(fn, instruction(spv::OpAccessChain, {d.outPtr, 104, d.outVar, d.seven}));
  p.instr(fn, instruction(spv::OpStore, {104, d.five}));
  // The chain is the variable followed by 7, so cell 7 gets the current thread, 3.
  EXPECT_EQ(a.threadMapping[7], 3u);
  EXPECT_FALSE(p.variable(d.outVar).hasVal);
  EXPECT_EQ(a.function(fn).write, ShaderAnalyzer::AC_Output);
  // The same element from another thread belongs to none.
  p.setCurrentThread(4);
  p.instr(fn, instruction(spv::OpStore, {104, d.five}));
  EXPECT_EQ(a.threadMapping[7], uint32_t(ShaderAnalyzer::MaxThreads));

  // A condition makes the write nobody's; a known index past the map marks nothing.
  p.instr(fn, instruction(spv::OpAccessChain, {d.outPtr, 105, d.outVar, d.five}));
  p.instr(fn, instruction(spv::OpStore, {105, d.five}), ShaderAnalyzer::AC_Cond);
  EXPECT_EQ(a.threadMapping[5], uint32_t(ShaderAnalyzer::MaxThreads));
  const auto before = a.threadMapping;
  p.instr(fn, instruction(spv::OpAccessChain, {d.outPtr, 106, d.outVar, d.big}));
  p.instr(fn, instruction(spv::OpStore, {106, d.five}));
  EXPECT_EQ(a.threadMapping, before);

  // A whole-variable store keeps the value, and its load brings it back with the pointer's access.
  p.instr(fn, instruction(spv::OpStore, {d.privVar, d.seven}));
  EXPECT_TRUE(p.variable(d.privVar).hasVal);
  EXPECT_EQ(p.variable(d.privVar).value[0], 7u);
  // Write bits add up over the stores of a function: AC_Output from the element stores, now
  // AC_Global from the private variable.
  EXPECT_EQ(a.function(fn).write, ShaderAnalyzer::AC_Output | ShaderAnalyzer::AC_Global);
  p.instr(fn, instruction(spv::OpLoad, {d.uintType, 108, d.privVar}));
  EXPECT_TRUE(p.value(108).hasVal);
  EXPECT_EQ(p.value(108).value[0], 7u);
  EXPECT_TRUE(a.function(fn).read & ShaderAnalyzer::AC_Const);

  // Unsupported instructions mark the function, outside a function nothing.
  EXPECT_FALSE(a.function(fn).hasIll);
  p.instr(0, instruction(spv::OpDot, {d.floatType, 109, d.one, d.one}));
  EXPECT_FALSE(a.function(fn).hasIll);
  p.instr(fn, instruction(spv::OpDot, {d.floatType, 109, d.one, d.one}));
  EXPECT_TRUE(a.function(fn).hasIll);
}

TEST(ShaderAnalyzerTransfer, AccessesWithoutRootVariableAreSkipped) {
  Declarations d;
  MutableBytecode m = d.module();
  ShaderAnalyzer a(m);
  a.analyze();
  Probe p(a);
  const uint32_t fn = 70;
  p.addFunction(fn);
  // A pointer the analysis does not model (here: never declared, as from OpCopyObject) has an empty chain.
  p.instr(fn, instruction(spv::OpLoad, {d.uintType, 100, d.unknown}));
  EXPECT_FALSE(p.hasRegister(100));
  p.instr(fn, instruction(spv::OpStore, {d.unknown, d.seven}));
  EXPECT_EQ(a.function(fn).write, ShaderAnalyzer::AC_None);
  // Short instructions read nothing past their length.
  p.instr(fn, instruction(spv::OpStore, {d.privVar}));
  // The length in the header decides which operands exist. This add has four words where a full
  // one has five, so it must leave no result behind.
  p.instr(fn, instruction(spv::OpIAdd, {d.uintType, 101, d.seven}));
  p.instr(fn, instruction(spv::OpAccessChain, {d.outPtr}));
  EXPECT_FALSE(p.hasRegister(101));
  EXPECT_EQ(a.function(fn).write, ShaderAnalyzer::AC_None);
}

// The table has one element for each invocation, up to 256: a local size of 300 still gives 256.
TEST(ShaderAnalyzerTable, EmitsOneThreadPerInvocation) {
  struct Case {
    uint32_t localSize, elements;
  } cases[] = {{3, 3}, {256, 256}, {300, 256}};
  for (const auto& c : cases) {
    MutableBytecode empty;
    ShaderAnalyzer a(empty);
    Probe p(a);
    a.localSizeX = c.localSize;
    // Gives 0, 7, 3, 10, 6, 2 and so on, so neighbours differ and a shifted or reordered table is
    // noticed.
    for (uint32_t i = 0; i < ShaderAnalyzer::MaxIndex; ++i) a.threadMapping[i] = (i * 7) % 11;
    auto& vert          = p.vert();
    // The type and the table go in through the same iterator, which keeps the type ahead of the
    // instructions that refer to it.
    auto at             = vert.end();
    const uint32_t type = vert.OpTypeInt(at, 32, false);
    const uint32_t id   = p.table(at, type);
    EXPECT_EQ(&a.vertexPassthrough(), &vert);

    std::unordered_map<uint32_t, uint32_t> constants;
    const Bytecode& view          = vert;
    const Bytecode::OpCode* table = nullptr;
    uint32_t lengthOfArray        = 0;
    // One pass is enough because SPIR-V declares constants before their use; at() throws if one is
    // missing or comes too late.
    for (auto it = view.begin(); it != view.end(); ++it) {
      if (it->op() == spv::OpConstant) constants[(*it)[2]] = (*it)[3];
      // Word 3 of OpTypeArray is the id of a constant with the length, not the length itself.
      if (it->op() == spv::OpTypeArray) lengthOfArray = constants.at((*it)[3]);
      if (it->op() == spv::OpConstantComposite && (*it)[2] == id) table = &*it;
    }
    ASSERT_NE(table, nullptr) << c.localSize;
    EXPECT_EQ(lengthOfArray, c.elements);
    // Header, type and result id come before the elements, so three elements make six words.
    ASSERT_EQ(table->length(), 3u + c.elements);
    for (uint32_t i = 0; i < c.elements; ++i)
      ASSERT_EQ(constants.at((*table)[uint16_t(3 + i)]), (i * 7) % 11) << i;
    // The bound must be greater than every id in the module, the new table included.
    EXPECT_LT(id, vert.bound());
  }
}

TEST(ShaderAnalyzerBadInput, StorageClassPastTheEnumerationReadsAsAnyData) {
  vantor_kit::SpirvBuilder b;
  const uint32_t uintType = b.id(), ptr = b.id(), var = b.id();
  b.op(spv::OpTypeInt, {uintType, 32, 0});
  b.op(spv::OpTypePointer, {ptr, 0xFFFFFFFFu, uintType});
  b.op(spv::OpVariable, {ptr, var, 0xFFFFFFFFu});
  Analyzed s(b.words());
  Probe p(s.a);
  const uint32_t fn = 70;
  p.addFunction(fn);
  p.instr(fn, instruction(spv::OpLoad, {uintType, 100, var}));
  EXPECT_EQ(p.value(100).access, ShaderAnalyzer::AC_None);
  p.instr(fn, instruction(spv::OpStore, {var, 100}));
  // A store through a class without a mapping counts as a write to every kind of data, as in the
  // StorageClasses test.
  EXPECT_EQ(s.a.function(fn).write, ShaderAnalyzer::AC_All);
}

// Modules the analysis must walk without following them for ever.
TEST(ShaderAnalyzerBadInput, BrokenControlFlowEndsTheWalk) {
  // Each shape gives the walk a different reason to go on for ever or to look for a label in vain.
  // A walk that does not end shows as a test that hangs.
  enum Shape { SelfCall, LabelsBehind, MergeWithoutBranch, MissingLabels };
  for (Shape shape : {SelfCall, LabelsBehind, MergeWithoutBranch, MissingLabels}) {
    vantor_kit::SpirvBuilder b;
    const uint32_t voidType = b.id(), fnType = b.id(), boolType = b.id(), yes = b.id(), main = b.id();
    const uint32_t l0 = b.id(), l1 = b.id(), l2 = b.id(), l3 = b.id();
    b.op(spv::OpCapability, {spv::CapabilityMeshShadingNV});
    b.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
    // With this entry point and the local size below, the simulation has what it needs to run, so
    // the broken body is put before both passes.
    b.opString(spv::OpEntryPoint, {spv::ExecutionModelMeshNV, main}, "main");
    b.op(spv::OpExecutionMode, {main, spv::ExecutionModeLocalSize, 4, 1, 1});
    b.op(spv::OpTypeVoid, {voidType});
    b.op(spv::OpTypeFunction, {fnType, voidType});
    b.op(spv::OpTypeBool, {boolType});
    b.op(spv::OpConstantTrue, {boolType, yes});
    b.op(spv::OpFunction, {voidType, main, 0, fnType});
    switch (shape) {
      case SelfCall:
        // Following the call would enter main again without end.
        b.op(spv::OpLabel, {l0});
        b.op(spv::OpFunctionCall, {voidType, b.id(), main});
        b.op(spv::OpReturn);
        break;
      case LabelsBehind:
        // The merge block l1 comes before the selection, and the true branch leads back to its own
        // block l0, so neither label lies ahead of the branch.
        b.op(spv::OpLabel, {l1});
        b.op(spv::OpReturn);
        b.op(spv::OpLabel, {l0});
        b.op(spv::OpSelectionMerge, {l1, 0});
        b.op(spv::OpBranchConditional, {yes, l0, l1});
        break;
      case MergeWithoutBranch:
        // The merge is followed by OpSwitch instead of OpBranchConditional.
        b.op(spv::OpLabel, {l0});
        b.op(spv::OpSelectionMerge, {l2, 0});
        b.op(spv::OpSwitch, {yes, l2});
        b.op(spv::OpLabel, {l2});
        b.op(spv::OpReturn);
        break;
      case MissingLabels:
        // No OpLabel is ever written for l1, l2 or l3.
        b.op(spv::OpLabel, {l0});
        b.op(spv::OpSelectionMerge, {l3, 0});
        b.op(spv::OpBranchConditional, {yes, l1, l2});
        b.op(spv::OpReturn);
        break;
    }
    b.op(spv::OpFunctionEnd);
    Analyzed s(b.words());
    const auto& f = s.a.function(main);
    EXPECT_TRUE(f.analyzed) << shape;
    // Only the recursive call and the switch mark the function; labels that are behind or absent
    // end the walk without setting hasIll.
    EXPECT_EQ(f.hasIll, shape == SelfCall || shape == MergeWithoutBranch) << shape;
  }
}

}  // namespace

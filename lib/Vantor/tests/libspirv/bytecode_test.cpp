/*
 * Checks the SPIR-V reader: header fields, iteration, the lookup of sections and types, and the
 * walk through nested types. The input is either a shared sample module, whose recorded offsets
 * and ids serve as expected values, or a small module built word by word for one edge case.
 * Bytecode views words that it is given by pointer and count, so the tests keep the word vector
 * alive beside it. Malformed modules are expected to end a walk early, and the last test holds
 * MutableBytecode to that too.
 */
#include <Vantor/libspirv/bytecode.h>
#include <Vantor/libspirv/mutablebytecode.h>

#include <vantor_kit/spirv_builder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

using libspirv::Bytecode;
using libspirv::MutableBytecode;
using vantor_kit::SpirvBuilder;
using vantor_kit::spirvSample;
using vantor_kit::SpirvSampleOptions;

namespace {

// The end iterator has no instruction to take an offset from, so it is mapped to the module's size
// and can be compared like the other positions.
size_t offsetOf(const Bytecode& code, Bytecode::Iterator it) {
  return it == code.end() ? code.size() : code.toOffset(*it);
}

// One callback of a type walk in comparable form. The length counts the visited type itself, so
// there is one index fewer than the length.
struct Visit {
  uint32_t len;
  spv::Op leaf;
  std::vector<uint32_t> indices;  // the index of every entry above the visited type
  bool operator==(const Visit&) const = default;
};

// Collects the visits in callback order, which is what tells the two modes apart. The second float
// of a vector in a struct's first member is recorded as length 3, OpTypeFloat, indices {0, 1}.
std::vector<Visit> walk(const Bytecode& code, uint32_t type, Bytecode::TraverseMode mode) {
  std::vector<Visit> seen;
  code.traverseType(
      type,
      [&](const Bytecode::AccessChain* chain, uint32_t len) {
        Visit v{len, chain[len - 1].type->op(), {}};
        // The last entry is the visited type itself; its index leads nowhere yet and is left out.
        for (uint32_t i = 0; i + 1 < len; ++i) v.indices.push_back(chain[i].index);
        seen.push_back(v);
      },
      mode);
  return seen;
}

TEST(SpirvBytecode, HeaderAndEntryPoint) {
  const auto s = spirvSample();
  const Bytecode code(s.words.data(), s.words.size());
  EXPECT_EQ(Bytecode::HeaderSize, 5u);
  EXPECT_EQ(code.size(), s.words.size());
  EXPECT_EQ(code.bound(), s.words[3]);
  // SPIR-V 1.0: the major version is in the third byte, the minor one in the second.
  EXPECT_EQ(code.spirvVersion(), 0x00010000u);
  // The first instruction follows directly after the five header words.
  EXPECT_EQ(code.toOffset(*code.begin()), 5u);
  EXPECT_EQ(code.begin()->op(), spv::OpCapability);
  EXPECT_EQ(code.findExecutionModel(), spv::ExecutionModelGLCompute);

  // Without an entry point there is no execution model, and ExecutionModelMax is the answer.
  const auto noEntry = spirvSample({.function = false});
  EXPECT_EQ(Bytecode(noEntry.words.data(), noEntry.words.size()).findExecutionModel(),
            spv::ExecutionModelMax);

  // A model word outside the enumeration is no model.
  SpirvBuilder outOfRange;
  // The low bits alone would read as 5, GLCompute, so a reader that dropped the top bit would be
  // caught.
  outOfRange.opString(spv::OpEntryPoint, {0x80000005u, outOfRange.id()}, "main");
  const auto bad = outOfRange.words();
  EXPECT_EQ(Bytecode(bad.data(), bad.size()).findExecutionModel(), spv::ExecutionModelMax);

  const Bytecode empty(nullptr, 0);
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_EQ(empty.findExecutionModel(), spv::ExecutionModelMax);
  // Pins the value that means no model, so a changed SPIR-V header shows up here.
  EXPECT_EQ(uint32_t(spv::ExecutionModelMax), 0x7FFFFFFFu);

  // Fewer words than a header: no instructions and no header fields to read.
  const uint32_t shortModule[] = {spv::MagicNumber, 0x00010000u, 0u};
  const Bytecode truncated(shortModule, 3);
  EXPECT_TRUE(truncated.begin() == truncated.end());
  // The bound is word 3, which a module of three words lacks, while the version in word 1 is
  // present.
  EXPECT_EQ(truncated.bound(), 0u);
  EXPECT_EQ(truncated.spirvVersion(), 0x00010000u);
}

TEST(SpirvBytecode, IterationVisitsEveryInstructionOnce) {
  const auto s = spirvSample();
  const Bytecode code(s.words.data(), s.words.size());
  // Counts the header in from the start, so the running sum is the offset expected for the next
  // instruction.
  size_t words = Bytecode::HeaderSize, count = 0;
  for (auto it = code.begin(); it != code.end(); ++it) {
    EXPECT_EQ(code.toOffset(*it), words);
    words += it->length();
    ++count;
  }
  // The lengths add up to the whole module: nothing was skipped and nothing was left over.
  EXPECT_EQ(words, s.words.size());
  // Tied to the default sample: adding or removing an instruction there changes this count.
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(code.fromOffset(s.firstType)->op(), spv::OpTypeVoid);
  // An offset beyond the module gives the end rather than a position outside the words.
  EXPECT_TRUE(code.fromOffset(s.words.size() + 10) == code.end());
}

TEST(SpirvBytecode, SectionsStartWhereTheirFirstInstructionIs) {
  struct Case {
    const char* what;
    SpirvSampleOptions options;
    Bytecode::Section section;
    spv::Op op;  // OpNop: the end of the module
  };
  // A section that is absent resolves to the start of the next one present: without debug
  // instructions S_Debug finds OpDecorate, without annotations as well it finds OpTypeVoid. With
  // nothing later in the module the result is the end. Both function sections find the same
  // OpFunction, as the sample has no function without a body.
  const Case cases[] = {
      {"capability", {}, Bytecode::S_Capability, spv::OpCapability},
      {"none is the first instruction", {}, Bytecode::S_None, spv::OpCapability},
      {"extension", {}, Bytecode::S_Extension, spv::OpExtension},
      {"import", {}, Bytecode::S_ExtInstImport, spv::OpExtInstImport},
      {"memory model", {}, Bytecode::S_MemoryModel, spv::OpMemoryModel},
      {"entry point", {}, Bytecode::S_EntryPoint, spv::OpEntryPoint},
      {"execution mode", {}, Bytecode::S_ExecutionMode, spv::OpExecutionMode},
      {"debug", {}, Bytecode::S_Debug, spv::OpString},
      {"debug without debug is the first annotation", {.debug = false}, Bytecode::S_Debug, spv::OpDecorate},
      {"debug without debug or annotations is the first type",
       {.debug = false, .annotations = false},
       Bytecode::S_Debug,
       spv::OpTypeVoid},
      {"annotations", {}, Bytecode::S_Annotations, spv::OpDecorate},
      {"types", {}, Bytecode::S_Types, spv::OpTypeVoid},
      {"declarations", {}, Bytecode::S_FuncDeclarations, spv::OpFunction},
      {"definitions", {}, Bytecode::S_FuncDefinitions, spv::OpFunction},
      {"execution mode without entry point is the first debug",
       {.function = false},
       Bytecode::S_ExecutionMode,
       spv::OpString},
      {"declarations without functions", {.function = false}, Bytecode::S_FuncDeclarations, spv::OpNop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = spirvSample(c.options);
    const Bytecode code(s.words.data(), s.words.size());
    const auto it = code.findSection(c.section);
    if (c.op == spv::OpNop) {
      EXPECT_TRUE(it == code.end());
    } else {
      // Stops this test before the end iterator would be dereferenced.
      ASSERT_FALSE(it == code.end());
      EXPECT_EQ(it->op(), c.op);
    }
  }
}

TEST(SpirvBytecode, SectionEnds) {
  const auto s = spirvSample();
  const Bytecode code(s.words.data(), s.words.size());
  // A section ends where the next one starts, so the offsets recorded by the sample serve as the
  // expected ends.
  EXPECT_EQ(offsetOf(code, code.findSectionEnd(Bytecode::S_Debug)), s.firstAnnotation);
  EXPECT_EQ(offsetOf(code, code.findSectionEnd(Bytecode::S_Annotations)), s.firstType);
  EXPECT_EQ(offsetOf(code, code.findSectionEnd(Bytecode::S_Types)), s.firstFunction);
  // There are no bare declarations in the sample, so this section is empty and ends where the
  // first definition starts.
  EXPECT_EQ(offsetOf(code, code.findSectionEnd(Bytecode::S_FuncDeclarations)), s.firstFunction);
  EXPECT_TRUE(code.findSectionEnd(Bytecode::S_FuncDefinitions) == code.end());

  // A match at `from` is `from` itself; a search starts at `from`, not at the module start.
  const auto types = code.findSection(Bytecode::S_Types);
  EXPECT_TRUE(code.findSection(types, Bytecode::S_Types) == types);
  // Capabilities lie before the types. Searching from the types on, the first instruction not
  // before that section is the starting point itself.
  EXPECT_TRUE(code.findSection(types, Bytecode::S_Capability) == types);

  // With no function after them, the types run to the end of the module.
  const auto noFunctions = spirvSample({.function = false});
  const Bytecode flat(noFunctions.words.data(), noFunctions.words.size());
  EXPECT_TRUE(flat.findSectionEnd(Bytecode::S_Types) == flat.end());
}

TEST(SpirvBytecode, FindOpTypeSearchesOnlyTheTypesSection) {
  SpirvBuilder b;
  // Two of these ids are traps: tLate is declared inside a function body, and tNamed occurs only
  // as the target of an OpName.
  const uint32_t tVoid = b.id(), tFn = b.id(), fn = b.id(), label = b.id(), tLate = b.id(), tNamed = b.id();
  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.opString(spv::OpName, {tNamed}, "named");
  b.op(spv::OpTypeVoid, {tVoid});
  b.op(spv::OpTypeFunction, {tFn, tVoid});
  b.op(spv::OpFunction, {tVoid, fn, 0, tFn});
  b.op(spv::OpLabel, {label});
  b.op(spv::OpTypeInt, {tLate, 32, 0});  // not a place for types, so not found
  b.op(spv::OpFunctionEnd);
  const auto words = b.words();
  const Bytecode code(words.data(), words.size());

  // Asserted first because the next line dereferences the result.
  ASSERT_FALSE(code.findOpType(tFn) == code.end());
  EXPECT_EQ(code.findOpType(tFn)->op(), spv::OpTypeFunction);
  EXPECT_TRUE(code.findOpType(tLate) == code.end());
  // A function's id is no type, and neither is an id that occurs nowhere, such as 999 below.
  EXPECT_TRUE(code.findOpType(fn) == code.end());
  EXPECT_TRUE(code.findOpType(tNamed) == code.end());
  EXPECT_TRUE(code.findOpType(999) == code.end());

  const auto s = spirvSample();
  const Bytecode sample(s.words.data(), s.words.size());
  EXPECT_EQ(sample.findOpType(s.arrayType)->op(), spv::OpTypeArray);
  // Constants and global variables share the section with the types, so being found there is not
  // enough: the instruction must declare a type.
  EXPECT_TRUE(sample.findOpType(s.variable) == sample.end());
  EXPECT_TRUE(sample.findOpType(s.length3) == sample.end());
}

TEST(SpirvBytecode, TypeDeclarationRanges) {
  struct Case {
    uint32_t op;
    bool type, basic;
  };
  // Opcodes on both sides of each boundary: 18 and 40 lie just outside the range of types, 19 and
  // 39 are its ends. Basic types stop at 22, so 23 is a type but not a basic one.
  const Case cases[] = {{18, false, false}, {19, true, true},   {22, true, true},    {23, true, false},
                        {39, true, false},  {40, false, false}, {322, false, false}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    EXPECT_EQ(Bytecode::isTypeDecl(spv::Op(c.op)), c.type);
    EXPECT_EQ(Bytecode::isBasicTypeDecl(spv::Op(c.op)), c.basic);
  }
}

TEST(SpirvBytecode, TraverseStructPreAndPostOrder) {
  const auto s = spirvSample();
  const Bytecode code(s.words.data(), s.words.size());
  // The block is a struct of a four-component vector and an array of three floats: 1 + (1 + 4) +
  // (1 + 3) = 10 visits, each type before its components. Components are visited once per element,
  // not once per type.
  const std::vector<Visit> pre = {
      {1, spv::OpTypeStruct, {}},    {2, spv::OpTypeVector, {0}},   {3, spv::OpTypeFloat, {0, 0}},
      {3, spv::OpTypeFloat, {0, 1}}, {3, spv::OpTypeFloat, {0, 2}}, {3, spv::OpTypeFloat, {0, 3}},
      {2, spv::OpTypeArray, {1}},    {3, spv::OpTypeFloat, {1, 0}}, {3, spv::OpTypeFloat, {1, 1}},
      {3, spv::OpTypeFloat, {1, 2}},
  };
  EXPECT_EQ(walk(code, s.blockType, Bytecode::T_PreOrder), pre);

  // The same ten visits with each type after its components, so the struct comes last. The chains
  // themselves do not depend on the mode.
  const std::vector<Visit> post = {
      {3, spv::OpTypeFloat, {0, 0}}, {3, spv::OpTypeFloat, {0, 1}}, {3, spv::OpTypeFloat, {0, 2}},
      {3, spv::OpTypeFloat, {0, 3}}, {2, spv::OpTypeVector, {0}},   {3, spv::OpTypeFloat, {1, 0}},
      {3, spv::OpTypeFloat, {1, 1}}, {3, spv::OpTypeFloat, {1, 2}}, {2, spv::OpTypeArray, {1}},
      {1, spv::OpTypeStruct, {}},
  };
  EXPECT_EQ(walk(code, s.blockType, Bytecode::T_PostOrder), post);

  // Through the pointer to the block: one more level on top.
  const auto viaPointer = walk(code, s.pointerType, Bytecode::T_PreOrder);
  // Also guards the indexing below, which needs at least two visits.
  ASSERT_EQ(viaPointer.size(), pre.size() + 1);
  EXPECT_EQ(viaPointer[0].leaf, spv::OpTypePointer);
  EXPECT_EQ(viaPointer[1].leaf, spv::OpTypeStruct);

  // A root that is not a type, or is not declared at all, gives no visits and no error.
  EXPECT_TRUE(walk(code, s.variable, Bytecode::T_PreOrder).empty());
  EXPECT_TRUE(walk(code, 12345, Bytecode::T_PreOrder).empty());
  // The null pointer becomes an empty std::function, and calling that throws.
  EXPECT_THROW(code.traverseType(s.blockType, nullptr), std::bad_function_call);
}

// Array lengths come from their OpConstant; a loop through the walk stops at the chain's depth.
TEST(SpirvBytecode, TraverseArrayLengthsAndDepth) {
  // Each case adds its own types to a module that already has a 32-bit float and an unsigned int,
  // and states how many visits the walk from its root makes and how long the longest chain gets.
  struct Case {
    const char* what;
    std::function<uint32_t(SpirvBuilder&, uint32_t tFloat, uint32_t tUint)> declare;  // returns the root
    size_t visits;
    uint32_t deepest;
  };
  const Case cases[] = {
      {"length from its constant",
       [](SpirvBuilder& b, uint32_t f, uint32_t u) {
         // One visit for the array and five for its elements make 6.
         const uint32_t c = b.id(), a = b.id();
         b.op(spv::OpConstant, {u, c, 5}).op(spv::OpTypeArray, {a, f, c});
         return a;
       },
       6, 2},
      {"missing length constant counts as one",
       [](SpirvBuilder& b, uint32_t f, uint32_t) {
         // No instruction declares 777, so the length is unknown and one element is walked: 2
         // visits.
         const uint32_t a = b.id();
         b.op(spv::OpTypeArray, {a, f, 777});
         return a;
       },
       2, 2},
      {"length zero walks nothing below",
       [](SpirvBuilder& b, uint32_t f, uint32_t u) {
         // The array itself is still visited, although it has no elements.
         const uint32_t c = b.id(), a = b.id();
         b.op(spv::OpConstant, {u, c, 0}).op(spv::OpTypeArray, {a, f, c});
         return a;
       },
       1, 1},
      {"runtime array once",
       [](SpirvBuilder& b, uint32_t f, uint32_t) {
         // A runtime array has no length in the module, so one element represents them all.
         const uint32_t a = b.id();
         b.op(spv::OpTypeRuntimeArray, {a, f});
         return a;
       },
       2, 2},
      {"matrix of vectors",
       [](SpirvBuilder& b, uint32_t f, uint32_t) {
         // The matrix, its 2 columns and 3 floats in each: 1 + 2 + 6 = 9 visits, with chains of up
         // to 3 entries.
         const uint32_t v = b.id(), m = b.id();
         b.op(spv::OpTypeVector, {v, f, 3}).op(spv::OpTypeMatrix, {m, v, 2});
         return m;
       },
       9, 3},
      {"undeclared member is skipped",
       [](SpirvBuilder& b, uint32_t f, uint32_t) {
         // Nothing declares 4242, so the struct and its float member remain. The skipped member
         // must not end the walk before the float.
         const uint32_t st = b.id();
         b.op(spv::OpTypeStruct, {st, 4242, f});
         return st;
       },
       2, 2},
      {"struct holding itself stops at the chain's depth",
       [](SpirvBuilder& b, uint32_t, uint32_t) {
         // Each level has a single member, so there is one visit per level and the visits equal
         // the depth limit.
         const uint32_t st = b.id();
         b.op(spv::OpTypeStruct, {st, st});
         return st;
       },
       Bytecode::MaxTraverseDepth, Bytecode::MaxTraverseDepth},
      {"huge array of an undeclared type",
       [](SpirvBuilder& b, uint32_t, uint32_t u) {
         // Over four billion elements with nothing to visit in them. The walk must notice that the
         // element type is missing instead of counting through them.
         const uint32_t c = b.id(), a = b.id();
         b.op(spv::OpConstant, {u, c, 0xFFFFFFFFu}).op(spv::OpTypeArray, {a, 4242, c});
         return a;
       },
       1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpirvBuilder b;
    const uint32_t tFloat = b.id(), tUint = b.id();
    b.op(spv::OpCapability, {spv::CapabilityShader});
    b.op(spv::OpTypeFloat, {tFloat, 32}).op(spv::OpTypeInt, {tUint, 32, 0});
    const uint32_t root = c.declare(b, tFloat, tUint);
    const auto words    = b.words();
    const Bytecode code(words.data(), words.size());
    // The mode changes the order but not the set of visits, so one pair of expected numbers covers
    // both.
    for (auto mode : {Bytecode::T_PreOrder, Bytecode::T_PostOrder}) {
      const auto start = std::chrono::steady_clock::now();
      const auto seen  = walk(code, root, mode);
      // Bounds the time for the huge array, where the number of visits would be right even if the
      // walk looped over its elements.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
      EXPECT_EQ(seen.size(), c.visits);
      uint32_t deepest = 0;
      for (const auto& v : seen) deepest = std::max(deepest, v.len);
      EXPECT_EQ(deepest, c.deepest);
    }
  }
}

// An instruction of length 0 or one running past the end ends every walk, in both classes.
TEST(SpirvBytecode, BrokenLengthsEndTheWalk) {
  struct Case {
    const char* what;
    // A SPIR-V instruction starts with its length in the high 16 bits and its opcode in the low
    // 16.
    uint32_t brokenWord;
    size_t trailing;  // words after the broken one
  };
  // The opcode alone leaves the length at zero, which would keep an iterator on the spot for ever.
  // In the second case the broken word claims 3 words while only 2 are left, itself included.
  const Case cases[] = {
      {"length zero", uint32_t(spv::OpTypeVoid), 3},
      {"past the end by one", 3u << 16 | spv::OpTypeVoid, 1},
      {"far past the end", 0xFFFFu << 16 | spv::OpTypeInt, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpirvBuilder b;
    const uint32_t tVoid = b.id();
    b.op(spv::OpCapability, {spv::CapabilityShader});
    b.op(spv::OpTypeVoid, {tVoid});
    b.word(c.brokenWord);
    // Each trailing word is a complete instruction of length 1. A walk that resumed after the
    // broken word would find these functions, and the searches below would not give the end.
    for (size_t i = 0; i < c.trailing; ++i) b.word(1u << 16 | spv::OpFunction);
    const auto words = b.words();

    const Bytecode view(words.data(), words.size());
    MutableBytecode edit(words.data(), words.size());
    const auto countView = [&] {
      size_t n = 0;
      for (auto it = view.begin(); it != view.end(); ++it) ++n;
      return n;
    };
    const auto countEdit = [&] {
      size_t n = 0;
      for (auto it = edit.begin(); it != edit.end(); ++it) ++n;
      return n;
    };
    // The capability and the void type before the broken word are still visited, by the read-only
    // and the editing iterator alike.
    EXPECT_EQ(countView(), 2u);
    EXPECT_EQ(countEdit(), 2u);
    EXPECT_TRUE(view.findSection(Bytecode::S_FuncDeclarations) == view.end());
    EXPECT_TRUE(edit.findSection(Bytecode::S_FuncDeclarations) == edit.end());
    EXPECT_TRUE(edit.findFunction(0) == edit.end());
    // The offset of the broken word itself: with 3 trailing words the module has 13, and 13 - 3 -
    // 1 = 9 is where the header's 5 words and two instructions of 2 words end.
    EXPECT_TRUE(view.fromOffset(words.size() - c.trailing - 1) == view.end());
    // Walks over a module that ends early stay quiet instead of reading past it.
    EXPECT_EQ(view.findOpType(tVoid)->op(), spv::OpTypeVoid);
    // A void type has no components, so the walk visits just the root.
    EXPECT_EQ(walk(view, tVoid, Bytecode::T_PreOrder).size(), 1u);
  }
}

}  // namespace

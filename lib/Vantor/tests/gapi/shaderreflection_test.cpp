/*
 * Checks that Shader accepts or refuses SPIR-V modules and that ShaderReflection reads the right
 * stage, work group, bindings, push block, vertex inputs and source name from them. Words come
 * from compiled fixtures or from a module built by hand, reflect() turns them into a Shader, and
 * the tests read its public fields or look up records in its lay list. The layout tests pass such
 * lists, one per stage, to setupLayout or to merge followed by finalize, and compare the combined
 * result. Refusals are checked by error code, since a broken module must end in a
 * std::system_error holding InvalidShaderModule.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/shader.h>
#include <Vantor/gapi/shaderreflection.h>

#include <vantor_kit/shaderfixtures.h>
#include <vantor_kit/spirv_builder.h>

#include <spirv_cross/spirv_cross.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using R = ShaderReflection;

namespace {

// The constructor takes a size in bytes, so the word count is multiplied by four. Nothing is
// caught here: a module that is refused throws out of the helper and fails the test that called
// it.
Shader reflect(const std::vector<uint32_t>& words) {
  return Shader(words.data(), words.size() * sizeof(uint32_t));
}

Shader reflect(const char* fixture) {
  return reflect(vantor_kit::shaderWords(fixture));
}

// Gives false in two cases, when the module is accepted and when it is refused with some other
// code, so a true result proves the exact error. Exceptions that do not derive from
// std::system_error pass through to the caller.
bool failsAsInvalidModule(const std::vector<uint32_t>& words, size_t bytes) {
  try {
    Shader sh(words.data(), bytes);
  } catch (const std::system_error& e) {
    return e.code() == GraphicsErrc::InvalidShaderModule;
  }
  return false;
}

// Push blocks live in the same list and may carry the number of a real binding, as the hand-made
// records further down do with layout 0, so they are passed over. The pointer goes into sh.lay and
// is valid only while that Shader lives; null means the layout is not there, so callers assert
// before they read through it.
const R::Binding* binding(const Shader& sh, uint32_t layout) {
  for (auto& b : sh.lay)
    if (b.layout == layout && b.cls != R::Push) return &b;
  return nullptr;
}

// Finds the push block by its class, as its layout number says nothing. Null when the shader has
// none; the pointer shares the lifetime of sh.
const R::Binding* pushBlock(const Shader& sh) {
  for (auto& b : sh.lay)
    if (b.cls == R::Push) return &b;
  return nullptr;
}

// The module without the instructions `op` whose string operand (from word `first`) is `s`.
std::vector<uint32_t> without(std::vector<uint32_t> w, spv::Op op, uint16_t first, const char* s) {
  // The five header words are copied as they are; instructions begin at word 5.
  std::vector<uint32_t> out(w.begin(), w.begin() + 5);
  // The step is the length the instruction itself claims, so the input must be a well-formed
  // module: a length of 0 would never advance and one that is too long would read past the end.
  for (size_t at = 5; at < w.size();) {
    // The first word of an instruction has its word count in the upper 16 bits and its opcode in
    // the lower 16.
    const uint32_t len = w[at] >> 16;
    // The test len > first keeps w[at + first] inside the instruction. The comparison stops at the
    // operand's end or its terminating zero: "GL_EXT_nonuniform_qualifier" has 27 characters, 28
    // bytes with the zero, which fill 7 words, so with first = 1 the instruction is 8 words long
    // and (8 - 1) * 4 = 28 bytes are compared.
    const bool match   = (w[at] & 0xFFFF) == op && len > first &&
                       std::strncmp(reinterpret_cast<const char*>(&w[at + first]), s, (len - first) * 4) == 0;
    if (!match) out.insert(out.end(), w.begin() + ptrdiff_t(at), w.begin() + ptrdiff_t(at + len));
    at += len;
  }
  return out;
}

TEST(ShaderModule, ASizeOfNoWholeWordsFailsBeforeAnyParsing) {
  // Ten bytes of a real module: only the size can tell it apart.
  const auto words = vantor_kit::shaderWords("basic.vert");
  try {
    Shader sh(words.data(), 10);
    FAIL() << "accepted";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), GraphicsErrc::InvalidShaderModule);
    // A system_error built with extra text would put it in front of the message, so equality shows
    // that the error carries the plain text of its code.
    EXPECT_EQ(std::string(e.what()), e.code().message());
  }
}

// Each case is broken in one way that a different check has to notice. The loop at the end uses
// EXPECT, so one accepted module does not hide the results of the others.
TEST(ShaderModule, InvalidModulesAreRefusedBeforeTheReflectionLibrary) {
  const auto good = vantor_kit::shaderWords("groups.comp");
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // The SPIR-V header has five words, so four stop just short of it.
  cases.push_back({"header only in part", {good.begin(), good.begin() + 4}});
  auto magic = good;
  // The SPIR-V magic number is 0x07230203; these are its bytes in reverse, as in a module written
  // for the other byte order.
  magic[0]   = 0x03022307;
  cases.push_back({"byte-swapped magic", magic});
  auto zero = good;
  zero[5]   = 0;  // the first instruction claims no words
  cases.push_back({"length 0", zero});
  auto past   = good;
  // The opcode in the lower half is kept and just the length changes: the instruction claims two
  // words where one is left.
  past.back() = (2u << 16) | (past.back() & 0xFFFF);  // the last instruction runs past the end
  cases.push_back({"length past the end", past});
  auto bound = good;
  // Word 3 of the header is the id bound, which must be greater than every id in the module. A
  // reader that sizes its tables by it would ask for about two billion entries.
  bound[3]   = 0x7FFFFFFF;
  cases.push_back({"id bound", bound});
  // Found by fuzzing: OpFunctionEnd turned into an OpFunction of one word crashed the reflection
  // library, which reads the operands an instruction should have.
  auto shortOp   = good;
  shortOp.back() = (1u << 16) | spv::OpFunction;
  cases.push_back({"instruction shorter than its operands", shortOp});
  // A vector over a component type that was never declared.
  vantor_kit::SpirvBuilder b;
  // Taken from the builder, so the result id is a proper one and the operand 77 below is the sole
  // id without a declaration.
  const uint32_t vec = b.id();
  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
  // The operands are the result id, the component type and the component count, so 77 stands where
  // a declared scalar type is needed.
  b.op(spv::OpTypeVector, {vec, 77, 4});
  cases.push_back({"undeclared id", b.words()});
  cases.push_back({"no entry point", vantor_kit::spirvSample({.function = false}).words});
  for (auto& c : cases) EXPECT_TRUE(failsAsInvalidModule(c.words, c.words.size() * 4)) << c.what;
}

// A module once accepted is not validated again; a copy that differs from it in any word still is,
// whatever it shares with it (its size, its header, all its other words).
TEST(ShaderModule, AnAcceptedModuleDoesNotVouchForItsDamagedCopies) {
  const auto good = vantor_kit::shaderWords("groups.comp");
  const Shader first = reflect(good);
  // The same words a second time: whatever is remembered of the first load must not change what
  // the second one reports.
  const Shader again = reflect(good);
  EXPECT_EQ(again.stage, first.stage);
  EXPECT_EQ(again.comp.wgSize.x, first.comp.wgSize.x);
  EXPECT_EQ(again.lay.size(), first.lay.size());
  struct Case {
    const char* what;
    size_t word;
    uint32_t value;
  };
  // Each row overwrites a single word, at the front, at the first instruction or at the very end,
  // so a comparison that looked at just a part of the module would miss at least one of them.
  const Case cases[] = {
      {"id bound", 3, 0x7FFFFFFF},
      {"length 0", 5, 0},
      {"last instruction shorter than its operands", good.size() - 1, (1u << 16) | spv::OpFunction},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps the damage to one word; the changes must not add up.
    auto damaged    = good;
    damaged[c.word] = c.value;
    EXPECT_TRUE(failsAsInvalidModule(damaged, damaged.size() * 4)) << c.what;
  }
  // Accepted as often as it comes.
  EXPECT_EQ(reflect(good).lay.size(), first.lay.size());
}

// SPIR-V is made of 32-bit words, yet the constructor takes a plain byte pointer, so it has to
// cope with an address that is not a multiple of four.
TEST(ShaderModule, UnalignedBytesAreReadAsWell) {
  const auto words = vantor_kit::shaderWords("groups.comp");
  // One spare byte in front: the buffer itself starts at an aligned address, so data() + 1 cannot
  // be.
  std::vector<uint8_t> bytes(words.size() * 4 + 1);
  std::memcpy(bytes.data() + 1, words.data(), words.size() * 4);
  const Shader sh(bytes.data() + 1, words.size() * 4);
  EXPECT_EQ(sh.stage, R::Compute);
  EXPECT_EQ(sh.comp.wgSize, IVec3(64, 1, 1));
}

// Every thread that checked a module ends (the validator a thread kept crashed its exit on
// Windows), and threads checking at once each get their own answer.
TEST(ShaderModule, ThreadsCheckingModulesAtOnceGetTheirAnswersAndEnd) {
  const auto good = vantor_kit::shaderWords("groups.comp");
  auto bad        = good;
  // Half the words, not half the bytes: the size stays a multiple of four, so the size check alone
  // cannot refuse this module.
  bad.resize(bad.size() / 2);
  struct Case {
    const char* what;
    const std::vector<uint32_t>* words;
    bool refused;
  };
  const Case cases[] = {{"a whole module", &good, false}, {"half a module", &bad, true}};
  // New threads are started in every round, so there are 24 thread exits in all, and later rounds
  // run after earlier threads have gone.
  for (int round = 0; round < 3; ++round) {
    // Each thread writes just its own element, so no lock is needed; the results are read after
    // all threads have been joined.
    bool refused[8] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        // Even threads take the whole module and odd ones the half, so both answers are being
        // worked out at the same time and a mix-up between threads would show.
        const auto& w = *cases[t % 2].words;
        refused[t]    = failsAsInvalidModule(w, w.size() * 4);
      });
    // Must come before the checks and before the vector goes: a std::thread destroyed while
    // joinable ends the program.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t)
      EXPECT_EQ(refused[t], cases[t % 2].refused) << cases[t % 2].what << " round " << round;
  }
}

// Compute, task and mesh shaders declare a work group size and report it; for the remaining stages
// wgSize has to stay at its empty value.
TEST(ShaderModule, StageAndWorkGroupSizeOfEachFixture) {
  struct Case {
    const char* file;
    R::Stage stage;
    IVec3 wg;
  };
  for (auto c : {Case{"basic.vert", R::Vertex, IVec3(0, 0, 0)}, Case{"basic.frag", R::Fragment, IVec3()},
                 Case{"tess.tesc", R::Control, IVec3()}, Case{"tess.tese", R::Evaluate, IVec3()},
                 Case{"basic.geom", R::Geometry, IVec3()}, Case{"groups.comp", R::Compute, IVec3(64, 1, 1)},
                 Case{"resources.comp", R::Compute, IVec3(8, 4, 1)},
                 Case{"task.task", R::Task, IVec3(32, 1, 1)}, Case{"mesh.mesh", R::Mesh, IVec3(16, 1, 1)}}) {
    const Shader sh = reflect(c.file);
    EXPECT_EQ(sh.stage, c.stage) << c.file;
    EXPECT_EQ(sh.comp.wgSize, c.wg) << c.file;
  }
  // Two compute shaders with different answers show that the flag follows the shader's contents
  // and not merely its stage.
  EXPECT_TRUE(reflect("groups.comp").comp.has_NumworkGroups);
  EXPECT_FALSE(reflect("resources.comp").comp.has_NumworkGroups);
}

TEST(ShaderModule, SourceNameComesFromTheFirstSourceWithAFile) {
  const Shader vert      = reflect("basic.vert");  // compiled with -g
  // Just the end of the path is compared, because the directories before it depend on where the
  // fixture was compiled.
  const std::string tail = "/shaders/basic.vert";
  // An ASSERT, because with a shorter source the subtraction in the next line would wrap around
  // and substr would throw.
  ASSERT_GE(vert.dbg.source.size(), tail.size());
  EXPECT_EQ(vert.dbg.source.substr(vert.dbg.source.size() - tail.size()), tail);
  EXPECT_STREQ(vert.dbgShortName(), "basic.vert");
  EXPECT_EQ(reflect("basic.frag").dbg.source, "");

  EXPECT_EQ(reflect(vantor_kit::spirvSample().words).dbg.source, "shader/main.comp");
  EXPECT_EQ(reflect(vantor_kit::spirvSample({.debug = false}).words).dbg.source, "");
}

TEST(ShaderModule, TheFirstSourceWithAFileOperandNamesTheSource) {
  // A source without a file, then two naming files: the first of those counts.
  vantor_kit::SpirvBuilder b;
  // The two file ids are told apart by the order in which the OpSource instructions use them, not
  // by where their strings stand.
  const uint32_t tVoid = b.id(), tFn = b.id(), main = b.id(), label = b.id(), first = b.id(), second = b.id();
  // The instructions follow the section order that SPIR-V prescribes: capabilities, memory model,
  // entry point, execution modes, debug strings and sources, types, then functions. Moving one to
  // another section makes the module invalid.
  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
  b.opString(spv::OpEntryPoint, {spv::ExecutionModelGLCompute, main}, "main");
  b.op(spv::OpExecutionMode, {main, spv::ExecutionModeLocalSize, 1, 1, 1});
  // The string of the second source is emitted first, so code that simply took the first OpString
  // would report "late/second.comp".
  b.opString(spv::OpString, {second}, "late/second.comp");
  b.opString(spv::OpString, {first}, "early/first.comp");
  // Language and version but no file operand: this one must be skipped rather than end the search
  // with an empty name.
  b.op(spv::OpSource, {spv::SourceLanguageGLSL, 450});
  b.op(spv::OpSource, {spv::SourceLanguageGLSL, 450, first});
  b.op(spv::OpSource, {spv::SourceLanguageGLSL, 450, second});
  b.op(spv::OpTypeVoid, {tVoid});
  b.op(spv::OpTypeFunction, {tFn, tVoid});
  // Result type, result id, function control and function type; an empty body of label and return
  // is enough for a valid entry point.
  b.op(spv::OpFunction, {tVoid, main, 0, tFn});
  b.op(spv::OpLabel, {label});
  b.op(spv::OpReturn);
  b.op(spv::OpFunctionEnd);
  const Shader sh = reflect(b.words());
  EXPECT_EQ(sh.dbg.source, "early/first.comp");
  EXPECT_STREQ(sh.dbgShortName(), "first.comp");
}

// Only '/' separates: a name with a backslash is kept whole, a name without any slash is its own
// short name, and "dir/" leaves an empty one.
TEST(ShaderModule, ShortNameIsWhatFollowsTheLastForwardSlash) {
  struct Case {
    const char* source;
    const char* shortName;
  };
  // One Shader serves all rows, since the short name is worked out from dbg.source at the call and
  // so follows each assignment.
  Shader sh = reflect("basic.frag");
  for (auto c :
       {Case{"shader/main.vert", "main.vert"}, Case{"a/b/c.frag", "c.frag"}, Case{"main.vert", "main.vert"},
        Case{"shader\\main.vert", "shader\\main.vert"}, Case{"", ""}, Case{"dir/", ""}}) {
    sh.dbg.source = c.source;
    EXPECT_STREQ(sh.dbgShortName(), c.shortName) << c.source;
  }
}

// Looks up the ten bindings by number, then checks the order in which the groups were recorded.
TEST(ShaderReflectionBindings, EachResourceGroupGivesItsClassAndSizes) {
  const Shader sh = reflect("resources.comp");
  struct Case {
    uint32_t layout;
    R::Class cls;
    uint32_t arraySize, byteSize, varByteSize;
    bool is3D;
  };
  // The columns are layout, class, arraySize, byteSize, varByteSize and is3D. Binding 0 holds a
  // vec4 and a vec2, 16 + 8 = 24 bytes without padding at the end. Binding 2 has no fixed part,
  // just a run-time array with a stride of 4, and binding 7 is an array of four, which is sized
  // and therefore not runtimeSized.
  for (auto c : {Case{0, R::Ubo, 1, 24, 0, false}, Case{1, R::SsboR, 1, 64, 0, false},
                 Case{2, R::SsboRW, 1, 0, 4, false}, Case{3, R::ImgRW, 1, 0, 0, false},
                 Case{4, R::Texture, 1, 0, 0, true}, Case{5, R::Image, 1, 0, 0, false},
                 Case{6, R::Sampler, 1, 0, 0, false}, Case{7, R::Texture, 4, 0, 0, false},
                 Case{8, R::Tlas, 1, 0, 0, false}, Case{9, R::Image, 1, 0, 0, true}}) {
    const R::Binding* b = binding(sh, c.layout);
    // Ends the test here, as the lines below read through the pointer.
    ASSERT_NE(b, nullptr) << c.layout;
    EXPECT_EQ(b->cls, c.cls) << c.layout;
    EXPECT_EQ(b->stage, R::Compute) << c.layout;
    EXPECT_EQ(b->arraySize, c.arraySize) << c.layout;
    EXPECT_FALSE(b->runtimeSized) << c.layout;
    EXPECT_EQ(b->byteSize, c.byteSize) << c.layout;
    EXPECT_EQ(b->varByteSize, c.varByteSize) << c.layout;
    EXPECT_EQ(b->is3DImage, c.is3D) << c.layout;
    // 0 is never a valid SPIR-V id, so a record that was not filled in would be caught.
    EXPECT_NE(b->spvId, 0u) << c.layout;
    EXPECT_EQ(b->mslBinding, 0xFFFFFFFFu);
    EXPECT_EQ(b->mslBinding2, 0xFFFFFFFFu);
  }
  // Together with the ten rows found above, this leaves no room for a duplicate or a push block in
  // the list.
  ASSERT_EQ(sh.lay.size(), 10u);
  // Group by group: combined samplers, images, samplers, uniform and storage buffers, storage
  // images, acceleration structures.
  const R::Class order[] = {R::Texture, R::Image, R::Sampler, R::Ubo, R::SsboR, R::ImgRW, R::Tlas};
  // Read-only and writable storage buffers belong to one group, so SsboRW is ranked as SsboR.
  // Without this it would not be found in order and would rank behind everything.
  auto rank              = [&](R::Class c) {
    if (c == R::SsboRW) c = R::SsboR;
    return std::find(std::begin(order), std::end(order), c) - std::begin(order);
  };
  // Neighbours may have equal ranks, so the order inside a group is left open.
  for (size_t i = 1; i < sh.lay.size(); ++i) EXPECT_LE(rank(sh.lay[i - 1].cls), rank(sh.lay[i].cls)) << i;
}

TEST(ShaderReflectionBindings, BufferWithARuntimeArrayHasAFixedPartAndAStride) {
  const Shader sh     = reflect("groups.comp");
  const R::Binding* b = binding(sh, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->cls, R::SsboRW);
  EXPECT_EQ(b->byteSize, 16u);
  EXPECT_EQ(b->varByteSize, 16u);
  // The fixed part plus ten elements: 16 + 10 * 16 = 176.
  EXPECT_EQ(R::sizeofBuffer(*b, 10), 176u);

  R::PushBlock pb;
  R::LayoutDesc lay;
  R::SyncDesc sync;
  const std::vector<R::Binding>* stages[] = {&sh.lay};
  R::setupLayout(pb, lay, sync, stages, 1);
  // The merged layout must agree with the single record, so setupLayout has to carry over both the
  // fixed size and the stride.
  EXPECT_EQ(lay.sizeofBuffer(0, 10), 176u);

  // A copy, since the record in sh is const. NoFixedSize must count as no bytes at all rather than
  // be added as a number, which leaves 10 * 16 = 160.
  R::Binding open = *b;
  open.byteSize   = R::NoFixedSize;
  EXPECT_EQ(R::sizeofBuffer(open, 10), 160u);
}

TEST(ShaderReflectionBindings, PushBlocksAndTheHandBuiltUniformBlock) {
  struct Case {
    const char* file;
    uint32_t size;
  };
  for (auto c : {Case{"basic.vert", 64}, Case{"basic.frag", 80}}) {
    const Shader sh     = reflect(c.file);
    const R::Binding* p = pushBlock(sh);
    ASSERT_NE(p, nullptr) << c.file;
    EXPECT_EQ(p->byteSize, c.size) << c.file;
    EXPECT_FALSE(p->runtimeSized);
  }
  // struct { vec4 a; float b[3]; } with an array stride of 16: 16 + 48.
  const Shader sample = reflect(vantor_kit::spirvSample().words);
  ASSERT_NE(binding(sample, 0), nullptr);
  EXPECT_EQ(binding(sample, 0)->cls, R::Ubo);
  EXPECT_EQ(binding(sample, 0)->byteSize, 64u);
}

// The refusal has to carry the same error code as a broken module, so callers need no second path
// for it.
TEST(ShaderReflectionBindings, ABindingIndexPastTheLayoutIsRefused) {
  const auto words = vantor_kit::shaderWords("highbinding.frag");
  EXPECT_TRUE(failsAsInvalidModule(words, words.size() * 4));
}

TEST(ShaderReflectionBindings, UnboundedArraysNeedDescriptorIndexing) {
  // SPIR-V 1.0 declares the extension; from 1.5 descriptor indexing is core and only the source
  // extension tells of it.
  const auto spv10   = vantor_kit::shaderWords("bindless.frag");
  const auto spv15   = vantor_kit::shaderWords("bindless15.frag");
  // Only the source extension is dropped; the OpExtension of the same module stays and must be
  // enough by itself.
  const auto extOnly = without(spv10, spv::OpSourceExtension, 1, "GL_EXT_nonuniform_qualifier");
  const auto none    = without(spv15, spv::OpSourceExtension, 1, "GL_EXT_nonuniform_qualifier");
  // Proves that without() did remove something. Otherwise the stripped rows would quietly test
  // unchanged modules.
  ASSERT_LT(extOnly.size(), spv10.size());
  ASSERT_LT(none.size(), spv15.size());
  struct Case {
    const char* what;
    const std::vector<uint32_t>* words;
    bool runtime;
  };
  for (auto c : {Case{"extension and source extension", &spv10, true}, Case{"extension only", &extOnly, true},
                 Case{"source extension only", &spv15, true}, Case{"neither", &none, false}}) {
    const Shader sh = reflect(*c.words);
    ASSERT_EQ(sh.lay.size(), 3u) << c.what;
    for (uint32_t unbounded : {0u, 1u}) {  // textures[] and single[1]
      ASSERT_NE(binding(sh, unbounded), nullptr);
      EXPECT_EQ(binding(sh, unbounded)->runtimeSized, c.runtime) << c.what << " " << unbounded;
      // An unbounded array is recorded with 0 elements when its size is left to run time, and as a
      // single element otherwise.
      EXPECT_EQ(binding(sh, unbounded)->arraySize, c.runtime ? 0u : 1u) << c.what << " " << unbounded;
    }
    ASSERT_NE(binding(sh, 2), nullptr);
    EXPECT_FALSE(binding(sh, 2)->runtimeSized) << c.what;
    EXPECT_EQ(binding(sh, 2)->arraySize, 4u) << c.what;
    // Holds for "neither" as well, where no record is runtimeSized: the sized array of four at
    // binding 2 is enough for a yes.
    EXPECT_TRUE(R::hasRuntimeArrays(sh.lay)) << c.what;
  }

  R::PushBlock pb;
  R::LayoutDesc lay;
  R::SyncDesc sync;
  const Shader sh                         = reflect(spv10);
  const std::vector<R::Binding>* stages[] = {&sh.lay};
  R::setupLayout(pb, lay, sync, stages, 1);
  // One bit per binding: 0 and 1 are unbounded, while the array mask below also has bit 2 for the
  // array of four.
  EXPECT_EQ(lay.runtime, 0b011u);
  EXPECT_EQ(lay.array, 0b111u);
  EXPECT_EQ(lay.count[0], 0u);
  EXPECT_TRUE(lay.isUpdateAfterBind());
}

TEST(ShaderReflectionVertexInputs, EachLocationGetsItsComponentType) {
  using D = std::vector<Decl::ComponentType>;
  // The position in the vector is the location. In basic.vert the float0 in the middle keeps the
  // place of location 1, so float2 stays at index 2.
  EXPECT_EQ(reflect("basic.vert").vert.decl, (D{Decl::float3, Decl::float0, Decl::float2}));
  EXPECT_EQ(reflect("ints.vert").vert.decl, (D{Decl::int3, Decl::uint2, Decl::float4}));
  // Pins the numeric values, so a type inserted ahead of these in the enum is noticed here.
  EXPECT_EQ(Decl::int3, 7);
  EXPECT_EQ(Decl::uint2, 10);
  EXPECT_TRUE(reflect("basic.frag").vert.decl.empty());
  // A double input has no component type to map to, so the whole module is refused rather than the
  // input left out.
  const auto dbl = vantor_kit::shaderWords("double.vert");
  EXPECT_TRUE(failsAsInvalidModule(dbl, dbl.size() * 4));
}

// The NV and EXT forms of the task and mesh models are separate SPIR-V values but lead to the same
// stage.
TEST(ShaderReflectionStages, ExecutionModelsMapToStages) {
  struct Case {
    spv::ExecutionModel model;
    R::Stage stage;
  };
  for (auto c :
       {Case{spv::ExecutionModelVertex, R::Vertex}, Case{spv::ExecutionModelTessellationControl, R::Control},
        Case{spv::ExecutionModelTessellationEvaluation, R::Evaluate},
        Case{spv::ExecutionModelGeometry, R::Geometry}, Case{spv::ExecutionModelFragment, R::Fragment},
        Case{spv::ExecutionModelGLCompute, R::Compute}, Case{spv::ExecutionModelTaskNV, R::Task},
        Case{spv::ExecutionModelTaskEXT, R::Task}, Case{spv::ExecutionModelMeshNV, R::Mesh},
        Case{spv::ExecutionModelMeshEXT, R::Mesh}})
    EXPECT_EQ(R::getExecutionModel(c.model), c.stage) << int(c.model);
  // Models without a stage must throw and not fall back to a default. ADD_FAILURE does not return,
  // so the remaining models are still tried.
  for (auto m : {spv::ExecutionModelKernel, spv::ExecutionModelRayGenerationKHR, spv::ExecutionModelMax}) {
    try {
      R::getExecutionModel(m);
      ADD_FAILURE() << int(m);
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), GraphicsErrc::InvalidShaderModule);
    }
  }
}

// Builds a record without a shader, for combinations the fixtures do not offer. Fields not set
// here keep the defaults of Binding.
R::Binding rec(uint32_t layout, R::Class cls, R::Stage stage, uint32_t arraySize = 1, uint32_t byteSize = 0,
               bool runtime = false) {
  R::Binding b;
  b.layout       = layout;
  b.cls          = cls;
  b.stage        = stage;
  b.arraySize    = arraySize;
  b.byteSize     = byteSize;
  b.runtimeSized = runtime;
  return b;
}

TEST(ShaderReflectionLayout, StagesMergeIntoOneLayout) {
  const Shader vert = reflect("basic.vert");
  const Shader frag = reflect("basic.frag");
  R::PushBlock pb;
  R::LayoutDesc lay;
  R::SyncDesc sync;
  // A null entry stands for a stage the pipeline lacks and is skipped.
  const std::vector<R::Binding>* stages[] = {&vert.lay, nullptr, &frag.lay};
  R::setupLayout(pb, lay, sync, stages, 3);
  EXPECT_EQ(lay.stage[0], R::Vertex | R::Fragment);
  EXPECT_EQ(lay.bindings[0], R::Ubo);
  EXPECT_EQ(lay.bufferSz[0], 64u);
  EXPECT_EQ(lay.stage[1], R::Fragment);
  EXPECT_EQ(lay.bindings[1], R::Texture);
  // Count marks a slot that no stage uses, so it must not be taken for a class.
  for (uint32_t i = 2; i < MaxBindings; ++i) EXPECT_EQ(lay.bindings[i], R::Count) << i;
  EXPECT_EQ(lay.active, 0b11u);
  EXPECT_EQ(sync.read, 0b11u);
  EXPECT_EQ(sync.write, 0u);
  // Push blocks of 64 and 80 bytes share one range: the larger size counts, visible to both
  // stages.
  EXPECT_EQ(pb.size, 80u);
  EXPECT_EQ(pb.stage, R::Vertex | R::Fragment);
  EXPECT_FALSE(lay.isUpdateAfterBind());

  // Written and read bindings of a compute program; the array of four is an array, not unbounded.
  const Shader comp                        = reflect("resources.comp");
  const std::vector<R::Binding>* compute[] = {&comp.lay};
  R::PushBlock cpb;
  R::LayoutDesc clay;
  R::SyncDesc csync;
  R::setupLayout(cpb, clay, csync, compute, 1);
  // Bits 0 to 9: every one of the ten bindings is read, the writable ones included.
  EXPECT_EQ(csync.read, 0x3FFu);
  // Binding 2 is the writable storage buffer and binding 3 the storage image.
  EXPECT_EQ(csync.write, (1u << 2) | (1u << 3));
  EXPECT_EQ(clay.array, 1u << 7);
  EXPECT_EQ(clay.runtime, 0u);
  EXPECT_EQ(clay.count[7], 4u);
  // A sized array already asks for update-after-bind, although the runtime mask is empty.
  EXPECT_TRUE(clay.isUpdateAfterBind());
  EXPECT_EQ(cpb.size, 0u);
}

// Two hand-made stages that disagree about the same bindings show which rule settles each field.
TEST(ShaderReflectionLayout, LaterStagesDecideTheClassAndSizesTakeTheLargest) {
  const std::vector<R::Binding> a = {rec(0, R::Ubo, R::Vertex, 1, 32),
                                     rec(3, R::Texture, R::Vertex, 0, 0, true),
                                     rec(0, R::Push, R::Vertex, 1, 64)};
  const std::vector<R::Binding> b = {rec(0, R::SsboR, R::Fragment, 1, 16), rec(3, R::Texture, R::Fragment, 2),
                                     rec(0, R::Push, R::Fragment, 1, 80)};
  const std::vector<R::Binding>* stages[] = {&a, &b};
  R::PushBlock pb;
  R::LayoutDesc lay;
  R::SyncDesc sync;
  R::setupLayout(pb, lay, sync, stages, 2);
  // The second stage overrides Ubo with SsboR, while the size stays at 32, the larger of 32 and
  // 16.
  EXPECT_EQ(lay.bindings[0], R::SsboR);
  EXPECT_EQ(lay.bufferSz[0], 32u);
  // One stage leaves binding 3 unbounded with count 0, the other gives 2: the count becomes 2, yet
  // the runtime bit stays because one stage asked for it.
  EXPECT_EQ(lay.count[3], 2u);
  EXPECT_EQ(lay.runtime, 1u << 3);
  EXPECT_EQ(lay.array, 1u << 3);
  EXPECT_EQ(pb.size, 80u);
  EXPECT_TRUE(lay.isUpdateAfterBind());

  // Records made by hand cannot write past the layout either.
  const std::vector<R::Binding> far    = {rec(32, R::Ubo, R::Vertex)};
  const std::vector<R::Binding>* bad[] = {&far};
  EXPECT_THROW(R::setupLayout(pb, lay, sync, bad, 1), std::system_error);
}

// Unlike setupLayout, merge with finalize yields a plain list where the position equals the layout
// number, and the class of the first stage wins. Push records go to pb and do not appear in the
// list.
TEST(ShaderReflectionLayout, DenseMergeSortsAndFillsMissingIndices) {
  const std::vector<R::Binding> a = {rec(3, R::Ubo, R::Vertex, 1, 16), rec(0, R::Push, R::Vertex, 1, 64)};
  const std::vector<R::Binding> b = {rec(3, R::SsboR, R::Fragment, 4, 32, true),
                                     rec(1, R::Texture, R::Fragment), rec(0, R::Push, R::Fragment, 1, 80)};
  const std::vector<R::Binding>* stages[] = {&a, nullptr, &b};
  std::vector<R::Binding> out;
  R::PushBlock pb;
  R::merge(out, pb, stages, 3);
  // The list can be indexed by layout number only after this call. The inputs name just layouts 1
  // and 3, so 0 and 2 have to be added.
  R::finalize(out);
  ASSERT_EQ(out.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(out[i].layout, i);
  // A hole is recognised by its stage None and its 0 elements; cls is merely the zero value and
  // cannot tell a hole from a real binding.
  for (uint32_t hole : {0u, 2u}) {
    EXPECT_EQ(out[hole].stage, R::None);
    EXPECT_EQ(out[hole].cls, R::Class(0));
    EXPECT_EQ(out[hole].arraySize, 0u);
    EXPECT_EQ(out[hole].mslBinding, 0xFFFFFFFFu);
  }
  EXPECT_EQ(out[1].cls, R::Texture);
  EXPECT_EQ(out[3].cls, R::Ubo);  // the first stage's class stays
  EXPECT_EQ(out[3].stage, R::Vertex | R::Fragment);
  // Sizes and counts take the larger value, 32 over 16 and 4 over 1, and runtimeSized stays set
  // once one stage has it.
  EXPECT_EQ(out[3].byteSize, 32u);
  EXPECT_EQ(out[3].arraySize, 4u);
  EXPECT_TRUE(out[3].runtimeSized);
  EXPECT_EQ(pb.size, 80u);
  EXPECT_EQ(pb.stage, R::Vertex | R::Fragment);
}

TEST(ShaderReflectionLayout, MetalBlockSizeRoundsToTheLargestMember) {
  // Params { vec4 a; vec2 b; }: 24 bytes declared, 32 by the larger alignment.
  const auto words = vantor_kit::shaderWords("resources.comp");
  // This constructor takes the number of words, not bytes as Shader does.
  spirv_cross::Compiler comp(words.data(), words.size());
  const auto res = comp.get_shader_resources();
  ASSERT_FALSE(res.uniform_buffers.empty());
  // The largest member is aligned to 16, so 24 is rounded up to the next multiple of 16, which is
  // 32. base_type_id names the struct itself, without the pointer or array around it.
  EXPECT_EQ(R::mslSizeOf(comp.get_type(res.uniform_buffers[0].base_type_id), comp), 32u);
}

}  // namespace

/*
 * Edits SPIR-V modules held as a flat array of 32-bit words and checks the outcome by size, word
 * offset and content. Many tests load the words of spirvSample(), get an iterator from a section,
 * entry point or function lookup, edit through it, and then run the result through the validator.
 * An edit shifts the words behind it and changes the module's generation, so the tests carry plain
 * word offsets across edits and turn them back into iterators with fromOffset. Instruction lengths
 * count the leading opcode word, which is why the expected sizes are one more than the number of
 * operands.
 */
#include <Vantor/libspirv/mutablebytecode.h>

#include <vantor_kit/spirv_builder.h>
#include <vantor_kit/spirv_validator.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using libspirv::Bytecode;
using libspirv::MutableBytecode;
using vantor_kit::SpirvBuilder;
using vantor_kit::spirvSample;
using vantor_kit::spirvValidate;

namespace {

// Copies the whole module, the five header words included, so a comparison also catches a changed
// bound or version.
std::vector<uint32_t> wordsOf(const MutableBytecode& m) {
  return {m.opcodes(), m.opcodes() + m.size()};
}

// A failure prints the validator's log and lets the test go on, since it is an EXPECT and not an
// ASSERT.
void expectValid(const MutableBytecode& m) {
  const auto result = spirvValidate(m.opcodes(), m.size());
  EXPECT_TRUE(result.passed) << result.log;
}

// The string literal of an instruction from word `first` on, as the bytes say.
std::string literalAt(const Bytecode::OpCode& op, uint16_t first) {
  std::string s;
  for (uint16_t i = first; i < op.length(); ++i)
    for (int b = 0; b < 4; ++b) {
      // The first character sits in the low byte. The shift binds tighter than the mask, so b = 1
      // on 0x64636261 gives 0x62, which is 'b'.
      const char c = char(op[i] >> (8 * b) & 0xFF);
      if (c == '\0') return s;
      s += c;
    }
  // Reached when the instruction ends without a zero byte; the characters collected so far are
  // returned.
  return s;
}

TEST(SpirvMutableBytecode, DefaultModuleIsAHeader) {
  MutableBytecode m;
  // The header holds magic, version 1.0, generator, bound and schema. The bound starts at 1
  // because id 0 is not valid in SPIR-V.
  EXPECT_EQ(wordsOf(m), (std::vector<uint32_t>{0x07230203u, 0x00010000u, 0x00080001u, 1u, 0u}));
  EXPECT_TRUE(m.begin() == m.end());
  EXPECT_EQ(m.fetchAddBound(), 1u);
  EXPECT_EQ(m.fetchAddBound(), 2u);
  // fetchAddBound returns the old bound and then raises it. The two calls before left it at 3, so
  // reserving five ids returns 3, hands out 3 to 7 and leaves 8.
  EXPECT_EQ(m.fetchAddBound(5), 3u);
  EXPECT_EQ(m.bound(), 8u);
  m.setSpirvVersion(0x00010300u);
  EXPECT_EQ(m.spirvVersion(), 0x00010300u);
}

TEST(SpirvMutableBytecode, SmallModulesGrowWithoutMoving) {
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  const uint32_t* before = m.opcodes();
  // insert moves the iterator past the new word, so it stays at the end and can be used again in
  // the loop without another lookup.
  auto it                = m.end();
  while (m.size() < 1024) it.insert(Bytecode::OpCode{spv::OpNop, 1});
  // The same address at 1024 words shows that growth up to this size did not reallocate the
  // storage.
  EXPECT_EQ(m.opcodes(), before);
  EXPECT_EQ(m.size(), 1024u);
}

TEST(SpirvMutableBytecode, CopiesOwnTheirWords) {
  const auto s = spirvSample();
  MutableBytecode original(s.words.data(), s.words.size());
  MutableBytecode copy(original);
  auto it = original.findSectionEnd(Bytecode::S_Types);
  // The edit goes to the original after the copy was made; shared storage would show up in the
  // copy as an extra OpTypeBool.
  original.OpTypeBool(it);
  EXPECT_EQ(wordsOf(copy), s.words);
  EXPECT_TRUE(copy.begin() != copy.end());
  // The lookup must work on the copy's own words as well: the instruction after its types is still
  // the first function.
  EXPECT_EQ(copy.findSectionEnd(Bytecode::S_Types)->op(), spv::OpFunction);
  // From here on only the moved-to module is read; the copy has given up its contents.
  MutableBytecode moved(std::move(copy));
  EXPECT_EQ(wordsOf(moved), s.words);
  EXPECT_EQ(moved.findExecutionModel(), spv::ExecutionModelGLCompute);
}

// Both the model and the full name have to match. The table tries a prefix, a longer name, an
// empty name and the right name under another model, and each of these must yield end().
TEST(SpirvMutableBytecode, FindOpEntryPointMatchesModelAndExactName) {
  struct Case {
    spv::ExecutionModel model;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {spv::ExecutionModelGLCompute, "main", true},   {spv::ExecutionModelGLCompute, "mai", false},
      {spv::ExecutionModelGLCompute, "main2", false}, {spv::ExecutionModelGLCompute, "", false},
      {spv::ExecutionModelVertex, "main", false},
  };
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto it = m.findOpEntryPoint(c.model, c.name);
    EXPECT_EQ(it != m.end(), c.found);
    if (c.found) {
      EXPECT_EQ(it->op(), spv::OpEntryPoint);
    }
  }
}

// The body position skips the function's label, its parameters and its leading variables, because
// new code may not come before any of them. The module is built by hand so that the builder's word
// offset, taken just before the first remaining instruction, gives the expected answer.
TEST(SpirvMutableBytecode, FindFunctionPointsAtTheFirstExecutableInstruction) {
  SpirvBuilder b;
  const uint32_t tVoid = b.id(), tFloat = b.id(), tPtr = b.id(), tFn = b.id(), tFn1 = b.id();
  const uint32_t plain = b.id(), withParam = b.id(), label = b.id(), label2 = b.id(), v0 = b.id(),
                 v1    = b.id();
  const uint32_t param = b.id();
  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.op(spv::OpTypeVoid, {tVoid}).op(spv::OpTypeFloat, {tFloat, 32});
  b.op(spv::OpTypePointer, {tPtr, spv::StorageClassFunction, tFloat});
  b.op(spv::OpTypeFunction, {tFn, tVoid}).op(spv::OpTypeFunction, {tFn1, tVoid, tFloat});
  b.op(spv::OpFunction, {tVoid, plain, 0, tFn}).op(spv::OpLabel, {label});
  const size_t plainBody = b.offset();
  b.op(spv::OpReturn).op(spv::OpFunctionEnd);
  // This function has a parameter ahead of its label and two variables after it, so the search has
  // to step over four instructions; the plain one has just a label.
  b.op(spv::OpFunction, {tVoid, withParam, 0, tFn1}).op(spv::OpFunctionParameter, {tFloat, param});
  b.op(spv::OpLabel, {label2});
  b.op(spv::OpVariable, {tPtr, v0, spv::StorageClassFunction});
  b.op(spv::OpVariable, {tPtr, v1, spv::StorageClassFunction});
  const size_t paramBody = b.offset();
  b.op(spv::OpStore, {v0, param}).op(spv::OpReturn).op(spv::OpFunctionEnd);
  const auto words = b.words();
  MutableBytecode m(words.data(), words.size());

  EXPECT_EQ(m.findFunction(plain).toOffset(), plainBody);
  EXPECT_EQ(m.findFunction(withParam).toOffset(), paramBody);
  // An id that exists but belongs to a label or a type is not a function, so the result is end().
  EXPECT_TRUE(m.findFunction(label) == m.end());
  EXPECT_TRUE(m.findFunction(tVoid) == m.end());
}

// Types with one identity are looked up and reused, while runtime arrays, structs and constants
// get a new id on each call. SPIR-V allows repeated aggregate types, which may differ in their
// decorations, but not repeated scalar, vector or pointer declarations.
TEST(SpirvMutableBytecode, DeclarationsReuseAsTheirKindAllows) {
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  auto it           = m.findSectionEnd(Bytecode::S_Types);
  // Taken before the lookups below, so that any hidden insertion among them shows as growth.
  const size_t size = m.size();

  // Already in the module: the existing id, nothing inserted.
  EXPECT_EQ(m.OpTypeVoid(it), s.voidType);
  EXPECT_EQ(m.OpTypeFloat(it, 32), s.floatType);
  EXPECT_EQ(m.OpTypeInt(it, 32, false), s.uintType);
  EXPECT_EQ(m.OpTypeVector(it, s.floatType, 4), s.vec4Type);
  EXPECT_EQ(m.OpTypeArray(it, s.floatType, s.length3), s.arrayType);
  EXPECT_EQ(m.OpTypePointer(it, spv::StorageClassUniform, s.blockType), s.pointerType);
  EXPECT_EQ(m.OpTypeFunction(it, s.voidType), s.functionType);
  EXPECT_EQ(m.size(), size);

  // New declarations: inserted once, found again afterwards.
  struct Case {
    const char* what;
    // The lambdas capture the iterator by reference. An insertion moves it past the new
    // declaration, which puts that declaration in reach of the second call's search.
    std::function<uint32_t()> declare;
    size_t words;
    bool reused;
  };
  const uint32_t f   = s.floatType;
  const Case cases[] = {
      {"signed int", [&] { return m.OpTypeInt(it, 32, true); }, 4, true},
      {"bool", [&] { return m.OpTypeBool(it); }, 2, true},
      {"vec3", [&] { return m.OpTypeVector(it, f, 3); }, 4, true},
      {"mat2", [&] { return m.OpTypeMatrix(it, s.vec4Type, 2); }, 4, true},
      {"private pointer", [&] { return m.OpTypePointer(it, spv::StorageClassPrivate, f); }, 4, true},
      {"function of one float", [&] { return m.OpTypeFunction(it, s.voidType, {f}); }, 4, true},
      {"function of two floats",
       [&] {
         return m.OpTypeFunction(it, s.voidType, {f, f});
       },
       5, true},
      {"runtime array", [&] { return m.OpTypeRuntimeArray(it, f); }, 3, false},
      {"struct",
       [&] {
         return m.OpTypeStruct(it, {f, f});
       },
       4, false},
      {"constant", [&] { return m.OpConstant(it, s.uintType, 7u); }, 4, false},
      {"signed constant", [&] { return m.OpConstant(it, s.uintType, int32_t(-1)); }, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t was   = m.size();
    const uint32_t one = c.declare();
    EXPECT_EQ(m.size(), was + c.words);
    // A new declaration takes the old bound as its id and raises the bound by one, so the newest
    // id is always bound - 1 here.
    EXPECT_EQ(one + 1, m.bound());
    const uint32_t two = c.declare();
    EXPECT_EQ(two == one, c.reused);
    // A reused kind grows the module once, the others twice: vec3 ends at was + 4, the struct at
    // was + 8.
    EXPECT_EQ(m.size(), was + c.words * (c.reused ? 1 : 2));
  }
  expectValid(m);

  std::initializer_list<uint32_t> tooMany = {f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f,
                                             f, f, f, f, f, f, f, f, f, f, f, f, f, f, f};
  // The parameter list has an upper limit, and a list beyond it is refused with an exception
  // instead of being cut short.
  EXPECT_THROW(m.OpTypeFunction(it, s.voidType, tooMany), std::invalid_argument);
}

// An id has to be declared before it is used, so a match behind the insertion point is of no use
// to code placed there. The search therefore ends at the iterator, and a second float is declared
// although the sample has one. The three added words are opcode, id and width. The module now
// holds a duplicate type, so it is not validated.
TEST(SpirvMutableBytecode, ReuseLooksOnlyBeforeTheIterator) {
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  auto it           = m.findSection(Bytecode::S_Types);  // before the float declaration
  const uint32_t id = m.OpTypeFloat(it, 32);
  EXPECT_NE(id, s.floatType);
  EXPECT_EQ(m.size(), s.words.size() + 3);
}

// The iterator used for an edit is brought up to date with the module, while others taken earlier
// keep their old generation. Here OpTypeBool adds two words, so the iterator moves on by two and
// still points at the first function.
TEST(SpirvMutableBytecode, IteratorsAfterAnEdit) {
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  const auto before = m.begin();
  auto it           = m.findSectionEnd(Bytecode::S_Types);
  const size_t at   = it.toOffset();
  m.OpTypeBool(it);
  EXPECT_NE(before.gen, it.gen);
  EXPECT_EQ(it.toOffset(), at + 2);
  EXPECT_EQ(it->op(), spv::OpFunction);
  EXPECT_EQ(m.fromOffset(at)->op(), spv::OpTypeBool);
  EXPECT_EQ(m.begin().gen, it.gen);

  // Inserts through one iterator keep their call order.
  auto names      = m.findSectionEnd(Bytecode::S_Debug);
  const size_t n0 = names.toOffset();
  names.insert(spv::OpName, s.variable, "first");
  names.insert(spv::OpName, s.functionType, "second");
  EXPECT_EQ(literalAt(*m.fromOffset(n0), 2), "first");
  // "first" and its nul fill two words, which with the opcode and id makes four, so the second
  // name starts at n0 + 4.
  EXPECT_EQ(literalAt(*m.fromOffset(n0 + 4), 2), "second");
  EXPECT_EQ(names->op(), spv::OpDecorate);

  // Moves the iterator to the given word offset and gives it the module's current generation, so
  // it can be used again.
  names.invalidateIterator(n0);
  EXPECT_EQ(names.toOffset(), n0);
  EXPECT_EQ(names.gen, m.begin().gen);
  expectValid(m);
}

// Appending an operand normally shifts the words behind the instruction, but a Nop right after it
// can give up its space instead. The test walks through both ways and then removes the operand
// again.
TEST(SpirvMutableBytecode, AppendFillsANopInPlace) {
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());

  // The entry point takes an Input variable; its execution mode is nopped out to make the room.
  auto types            = m.findSectionEnd(Bytecode::S_Types);
  const uint32_t tUint  = m.OpTypeInt(types, 32, false);
  const uint32_t tInput = m.OpTypePointer(types, spv::StorageClassInput, tUint);
  const uint32_t index  = m.OpVariable(types, tInput, spv::StorageClassInput);
  // The new declarations already shifted the module, so each section end is looked up only after
  // the previous edit.
  auto names            = m.findSectionEnd(Bytecode::S_Debug);
  names.insert(spv::OpName, index, "index");
  auto deco = m.findSectionEnd(Bytecode::S_Annotations);
  deco.insert(spv::OpDecorate, {index, spv::DecorationBuiltIn, spv::BuiltInLocalInvocationIndex});

  auto entry       = m.findOpEntryPoint(spv::ExecutionModelGLCompute, "main");
  const size_t at  = entry.toOffset();
  const size_t len = entry->length();
  auto mode        = m.fromOffset(at + len);
  // The in-place append needs the Nop directly behind the entry point; if another instruction
  // stood here, the sizes below would mean nothing.
  ASSERT_EQ(mode->op(), spv::OpExecutionMode);
  mode.setToNop();
  const size_t size = m.size();
  // The entry point is fetched again by offset after the neighbouring instruction was changed.
  entry             = m.fromOffset(at);
  entry.append(index);
  EXPECT_EQ(m.size(), size);
  EXPECT_EQ(entry->length(), len + 1);
  EXPECT_EQ((*entry)[uint16_t(len)], index);
  EXPECT_EQ(entry.toOffset(), at);

  m.removeNops();
  // The execution mode had six words. The append used one, so five words of Nop are left to drop.
  EXPECT_EQ(m.size(), size - 5);
  for (auto i = m.begin(); i != m.end(); ++i) EXPECT_NE(i->op(), spv::OpNop);
  auto after = m.fromOffset(at);
  ++after;
  // The mode that gave up its space goes back in behind the entry point, since a compute entry
  // point needs its local size. This adds six words.
  after.insert(spv::OpExecutionMode, {s.main, spv::ExecutionModeLocalSize, 8, 4, 1});
  expectValid(m);

  // Without a Nop after it the instruction grows the module; evict takes the word out again.
  entry = m.fromOffset(at);
  entry.append(index);
  EXPECT_EQ(m.size(), size - 5 + 6 + 1);
  EXPECT_EQ(entry->length(), len + 2);
  // Word len + 1 is the second copy of the variable's id. Taking it out moves the following words
  // back and lowers the length by one.
  entry.evict(uint16_t(len + 1));
  EXPECT_EQ(entry->length(), len + 1);
  EXPECT_EQ(m.size(), size - 5 + 6);
  expectValid(m);

  // Word 0 holds the opcode and length and cannot be evicted. After the eviction the last valid
  // index is len, so len + 1 is refused by evict and set alike, and end() has no instruction to
  // append to.
  EXPECT_THROW(entry.evict(0), std::out_of_range);
  EXPECT_THROW(entry.evict(uint16_t(len + 1)), std::out_of_range);
  EXPECT_THROW(entry.set(uint16_t(len + 1), 0u), std::out_of_range);
  EXPECT_THROW(m.end().append(1), std::out_of_range);
}

// The append takes the first of the Nop's three words, which held its opcode and length. The two
// left over need a new leading word: they are zero, and a zero word would read as an instruction
// of length 0, on which a walk could not advance.
TEST(SpirvMutableBytecode, AppendIntoALongerNopKeepsTheRestWalkable) {
  const uint32_t words[] = {spv::MagicNumber,
                            0x00010000u,
                            0,
                            10,
                            0,
                            2u << 16 | spv::OpTypeVoid,
                            1,
                            3u << 16 | spv::OpNop,
                            0,
                            0,
                            2u << 16 | spv::OpTypeBool,
                            2};
  MutableBytecode m(words, std::size(words));
  auto it = m.begin();
  it.append(99);
  EXPECT_EQ(m.size(), std::size(words));
  std::vector<spv::Op> ops;
  for (auto i = m.begin(); i != m.end(); ++i) ops.push_back(i->op());
  // The lengths are now 3, 2 and 2 words, which together with the header still make 12.
  EXPECT_EQ(ops, (std::vector<spv::Op>{spv::OpTypeVoid, spv::OpNop, spv::OpTypeBool}));
  EXPECT_EQ(m.begin()->length(), 3);
}

TEST(SpirvMutableBytecode, SetOverwritesWords) {
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  auto mode = m.findSection(Bytecode::S_ExecutionMode);
  mode.set(3, 64u);
  // Word 0 is replaced by an opcode with its length. The length has to stay 6, or the walk would
  // lose the start of the next instruction.
  mode.set(0, Bytecode::OpCode{spv::OpExecutionMode, 6});
  EXPECT_EQ((*mode)[3], 64u);
  EXPECT_EQ(m.opcodes()[mode.toOffset() + 3], 64u);
  expectValid(m);
}

// Literals are closed by a nul, padded with zeros to a full word and cut when too long. In both
// long cases the instruction stops at 33 words: with one id, 31 remain for 120 characters and a
// zero word, with two ids 30 remain for 116.
TEST(SpirvMutableBytecode, StringLiterals) {
  struct Case {
    const char* what;
    std::string text;
    bool twoIds;
    std::string stored;
    uint16_t length;
  };
  const std::string long130(130, 'x');
  const Case cases[] = {
      {"empty", "", false, "", 3},
      {"three", "abc", false, "abc", 3},
      {"four needs a word for the nul", "abcd", false, "abcd", 4},
      {"130 with one id", long130, false, long130.substr(0, 120), 2 + 31},
      {"130 with two ids", long130, true, long130.substr(0, 116), 3 + 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = spirvSample();
    MutableBytecode m(s.words.data(), s.words.size());
    auto it          = m.findSectionEnd(Bytecode::S_Debug);
    const size_t at  = it.toOffset();
    const size_t was = m.size();
    if (c.twoIds)
      it.insert(spv::OpMemberName, s.blockType, 0, c.text.c_str());
    else
      it.insert(spv::OpName, s.variable, c.text.c_str());
    // Read back through the offset, since the iterator has moved past the inserted instruction.
    const auto& op = *m.fromOffset(at);
    EXPECT_EQ(op.length(), c.length);
    EXPECT_EQ(m.size(), was + c.length);
    EXPECT_EQ(literalAt(op, c.twoIds ? 3 : 2), c.stored);
    EXPECT_EQ(op[op.length() - 1] >> 24, 0u);  // zero-filled to the last byte
    expectValid(m);
  }
  // Four characters to a word, little-endian.
  MutableBytecode m;
  // In an empty module the end is word 5, so the instruction has its opcode there, the id at 6 and
  // the text at 7 and 8.
  auto it = m.end();
  it.insert(spv::OpName, 1, "abcdef");
  EXPECT_EQ(m.opcodes()[6], 1u);
  EXPECT_EQ(m.opcodes()[7], 0x64636261u);
  EXPECT_EQ(m.opcodes()[8], 0x00006665u);
}

TEST(SpirvMutableBytecode, InsertAnotherModuleWithoutItsHeader) {
  SpirvBuilder b;
  b.opString(spv::OpSourceExtension, {}, "GL_EXT_something");
  b.opString(spv::OpSourceExtension, {}, "GL_EXT_other");
  const auto extra = b.words();
  const Bytecode other(extra.data(), extra.size());

  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  auto it         = m.findSection(Bytecode::S_Debug);
  const size_t at = it.toOffset();
  it.insert(other);
  // Only the instructions are taken over; a second header in the middle would not be readable as
  // an instruction.
  EXPECT_EQ(m.size(), s.words.size() + extra.size() - Bytecode::HeaderSize);
  EXPECT_EQ(it.toOffset(), at + extra.size() - Bytecode::HeaderSize);
  EXPECT_TRUE(std::equal(extra.begin() + 5, extra.end(), m.opcodes() + at));
  expectValid(m);

  // Into itself: the words are taken before they move.
  MutableBytecode twice(extra.data(), extra.size());
  auto end = twice.end();
  end.insert(twice);
  EXPECT_EQ(twice.size(), 2 * extra.size() - Bytecode::HeaderSize);
  // The second copy starts at the old end, which is extra.size().
  EXPECT_TRUE(std::equal(extra.begin() + 5, extra.end(), twice.opcodes() + extra.size()));
}

TEST(SpirvMutableBytecode, RemoveNopsDropsEveryNop) {
  const auto s = spirvSample();
  MutableBytecode m(s.words.data(), s.words.size());
  size_t removed = 0;
  for (auto it = m.findSection(Bytecode::S_Debug); it != m.findSection(Bytecode::S_Annotations); ++it) {
    if (it->op() == spv::OpMemberName) {
      // The length is added up before setToNop rewrites the instruction.
      removed += it->length();
      it.setToNop();
    }
  }
  auto tail = m.end();
  // A Nop as the very last instruction covers the end of the walk. It is not counted in removed,
  // because the size below is compared with the untouched sample.
  tail.insert(Bytecode::OpCode{spv::OpNop, 1});
  const uint32_t genBefore = m.begin().gen;
  m.removeNops();
  EXPECT_NE(m.begin().gen, genBefore);
  EXPECT_EQ(m.size(), s.words.size() - removed);
  for (auto it = m.begin(); it != m.end(); ++it) EXPECT_NE(it->op(), spv::OpNop);
  EXPECT_EQ(std::vector<uint32_t>(m.opcodes(), m.opcodes() + 5),
            std::vector<uint32_t>(s.words.begin(), s.words.begin() + 5));
  expectValid(m);
}

TEST(SpirvMutableBytecode, InsertRefusesInstructionsLongerThanAWordCount) {
  MutableBytecode m;
  auto it = m.end();
  // With the opcode this makes 0x10000 words, one more than the 16-bit length field can hold. The
  // exception has to come before any word is written, so the module is still a bare header.
  std::vector<uint32_t> args(0xFFFF, 0);
  EXPECT_THROW(it.insert(spv::OpNop, args.data(), args.size()), std::length_error);
  EXPECT_EQ(m.size(), Bytecode::HeaderSize);
}

}  // namespace

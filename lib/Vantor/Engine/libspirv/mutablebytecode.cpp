/*
 * Edits a SPIR-V module held as one vector of words, in place or by inserting and erasing words in
 * the middle. An edit through an iterator turns its pointer into a word offset, changes the vector
 * and, where words were added or removed, refreshes the base-class view and re-points the iterator
 * from that offset, because the vector may have reallocated. The module also hands out ids from
 * its header and builds type, constant and variable declarations, which reach the vector through
 * the same insert path. Offsets are computed against the current storage, so an iterator made
 * before the words moved must not be used for editing.
 */
#include "mutablebytecode.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace libspirv {

namespace {

constexpr uint32_t NopWord   = 0x00010000u;  // OpNop, one word
constexpr uint32_t MaxLength = 0xFFFFu;      // the most words an instruction can have
// Modules smaller than this get room to grow before the words move for the first time.
constexpr size_t MinCapacity = 1024;

// Packs the word count above the opcode: opcode 19 with 2 words gives 0x00020013. A count over
// 65535 would lose its high bits in the shift, so the length has to be bounded before this is
// called.
uint32_t opWord(spv::Op op, size_t words) {
  return uint32_t(words) << 16 | (uint32_t(op) & 0xFFFFu);
}

void checkLength(size_t words) {
  if (words > MaxLength) throw std::length_error("SPIR-V instruction longer than 65535 words");
}

// Whether the string literal starting at word `first` of `op` is exactly `name`.
bool literalEquals(const Bytecode::OpCode& op, uint16_t first, std::string_view name) {
  size_t at = 0;
  for (uint16_t i = first; i < op.length(); ++i) {
    const uint32_t w = op[i];
    // Characters are packed lowest byte first, so "main" is stored as 0x6E69616D followed by a
    // zero word.
    for (int b = 0; b < 4; ++b) {
      const char c = char((w >> (8 * b)) & 0xFFu);
      if (c == '\0') return at == name.size();
      // The size test comes first so that name is not indexed past its end; a literal that merely
      // starts with name fails here.
      if (at == name.size() || name[at] != c) return false;
      ++at;
    }
  }
  // The instruction ended without a nul, so the characters read so far must make up the whole
  // name.
  return at == name.size();
}

}  // namespace

// Iterator

MutableBytecode::Iterator::Iterator(MutableBytecode* owner, const Bytecode::Iterator& at)
    : Bytecode::Iterator(at), owner(owner) {}

// Measured from the owner's current words, so the result is meaningful only while this iterator
// still points into them.
size_t MutableBytecode::Iterator::toOffset() const {
  return size_t(reinterpret_cast<const uint32_t*>(code) - owner->spirv);
}

// Recovery step after the vector has changed. The view is refreshed first because the clamp, the
// new pointer and the new stop all read it. An offset past the last word becomes the end position.
void MutableBytecode::Iterator::invalidateIterator(size_t offset) {
  owner->invalidateSpvPointers();
  offset = std::min(offset, owner->codeLen);
  code   = reinterpret_cast<const OpCode*>(owner->spirv + offset);
  stop   = owner->endWord();
  gen    = owner->iteratorGen;
}

// Guards the editing methods: reads the word count from the vector itself and throws at the end of
// the module, for a count of 0, or for one that runs past the last word. The subtraction form of
// the test cannot overflow.
size_t MutableBytecode::Iterator::currentLength() const {
  const size_t at = toOffset();
  if (at >= owner->code.size()) throw std::out_of_range("SPIR-V iterator is at the end of the module");
  const size_t len = owner->code[at] >> 16;
  if (len == 0 || len > owner->code.size() - at)
    throw std::out_of_range("SPIR-V instruction at the iterator runs past the end of the module");
  return len;
}

// A 4-word instruction becomes four separate one-word OpNops. No word moves, so offsets and other
// iterators keep their places, and the iterator now stands on the first OpNop.
void MutableBytecode::Iterator::setToNop() {
  const size_t at  = toOffset();
  const size_t len = currentLength();
  std::fill_n(owner->code.begin() + ptrdiff_t(at), len, NopWord);
}

// Index 0 is allowed and replaces the opcode and word count, which changes where the walk finds
// the next instruction. The storage does not move, so no new generation is started.
void MutableBytecode::Iterator::set(uint16_t i, uint32_t w) {
  if (i >= currentLength()) throw std::out_of_range("SPIR-V word index past the instruction");
  owner->code[toOffset() + i] = w;
}

void MutableBytecode::Iterator::set(uint16_t i, OpCode c) {
  set(i, uint32_t(c.len) << 16 | c.code);
}

// Grows the instruction by one word. A directly following OpNop gives up its first word, which
// leaves later offsets unchanged; otherwise the word is inserted and everything behind it shifts
// by one.
void MutableBytecode::Iterator::append(uint32_t w) {
  const size_t at  = toOffset();
  const size_t len = currentLength();
  checkLength(len + 1);
  auto& words       = owner->code;
  const size_t next = at + len;
  if (next < words.size() && (words[next] & 0xFFFFu) == spv::OpNop) {
    // Take the first word of the OpNop; a longer OpNop keeps the rest of its words.
    const size_t nopLen = words[next] >> 16;
    // nopLen was read before this line because the OpNop's word count is overwritten here. A
    // 3-word OpNop (0x00030000) leaves 0x00020000 in the next word, a valid 2-word OpNop.
    words[next]         = w;
    if (nopLen > 1 && next + 1 < words.size()) words[next + 1] = uint32_t(nopLen - 1) << 16;
  } else {
    words.insert(words.begin() + ptrdiff_t(next), w);
  }
  // The count sits in the high half, so this adds one word to it. The earlier length check keeps
  // the addition from overflowing the 16-bit count.
  words[at] += 1u << 16;
  invalidateIterator(at);
}

// Word 0 is refused because it holds the opcode and the count. Later words move down by one, so
// the count must drop by one as well to keep the walk in step.
void MutableBytecode::Iterator::evict(uint16_t i) {
  const size_t at = toOffset();
  if (i == 0 || i >= currentLength()) throw std::out_of_range("SPIR-V word index past the instruction");
  auto& words = owner->code;
  words.erase(words.begin() + ptrdiff_t(at + i));
  words[at] -= 1u << 16;
  invalidateIterator(at);
}

// Common end of the insert overloads. The iterator lands on the instruction it stood on before,
// now behind the new words, so successive inserts appear in call order. The source must not lie in
// the owner's vector, which may reallocate while inserting.
void MutableBytecode::Iterator::insertWords(const uint32_t* words, size_t n) {
  const size_t at = std::min(toOffset(), owner->code.size());
  owner->code.insert(owner->code.begin() + ptrdiff_t(at), words, words + n);
  invalidateIterator(at + n);
}

// Exactly one word goes in, even if c.len is larger; in that case the words behind it are read as
// its operands.
void MutableBytecode::Iterator::insert(OpCode c) {
  const uint32_t w = uint32_t(c.len) << 16 | c.code;
  insertWords(&w, 1);
}

// The count includes the opcode word, hence n + 1. The arguments are copied to a separate buffer
// first, so args may point into this module.
void MutableBytecode::Iterator::insert(spv::Op op, const uint32_t* args, size_t n) {
  checkLength(n + 1);
  std::vector<uint32_t> words(n + 1);
  words[0] = opWord(op, n + 1);
  if (n != 0) std::copy_n(args, n, words.begin() + 1);
  insertWords(words.data(), words.size());
}

void MutableBytecode::Iterator::insert(spv::Op op, std::initializer_list<uint32_t> args) {
  insert(op, args.begin(), args.size());
}

// Lays out the opcode word, the ids, then the literal. A null s gives an empty literal, which
// still takes one zero word. With the limits passed below, an instruction has at most 33 words,
// for example 1 + 1 + 31 for 120 characters.
void MutableBytecode::Iterator::insertString(spv::Op op, const uint32_t* ids, size_t idCount, const char* s,
                                             size_t maxChars) {
  const size_t chars       = s != nullptr ? strnlen(s, maxChars) : 0;
  // Three characters need one word; four need two, the second holding only the nul.
  const size_t stringWords = chars / 4 + 1;  // the terminating nul always fits
  std::vector<uint32_t> words(1 + idCount + stringWords, 0);
  words[0] = opWord(op, words.size());
  std::copy_n(ids, idCount, words.begin() + 1);
  // The buffer starts as zeros, so or-ing the bytes in also leaves the nul and the padding in
  // place. The unsigned cast stops bytes from 0x80 up from sign-extending over their neighbours.
  for (size_t i = 0; i < chars; ++i)
    words[1 + idCount + i / 4] |= uint32_t(static_cast<unsigned char>(s[i])) << (8 * (i % 4));
  insertWords(words.data(), words.size());
}

void MutableBytecode::Iterator::insert(spv::Op op, uint32_t id, const char* s) {
  insertString(op, &id, 1, s, 120);
}

void MutableBytecode::Iterator::insert(spv::Op op, uint32_t id0, uint32_t id1, const char* s) {
  const uint32_t ids[] = {id0, id1};
  insertString(op, ids, 2, s, 116);
}

void MutableBytecode::Iterator::insert(const Bytecode& other) {
  // The walkable instructions only, copied first: `other` may be this very module.
  const auto first = other.begin();
  // Ends one past the last walkable instruction; with no instructions it stays equal to first and
  // nothing is copied.
  auto past        = first;
  for (auto it = first; it != other.end(); ++it) past = it, ++past;
  const auto* from = reinterpret_cast<const uint32_t*>(first.code);
  const auto* to   = reinterpret_cast<const uint32_t*>(past.code);
  const std::vector<uint32_t> words(from, to);
  insertWords(words.data(), words.size());
}

// MutableBytecode

MutableBytecode::MutableBytecode() {
  // Reserving comes before the assignment so the small header does not decide the capacity. The
  // view is set last, once the words have their final address.
  code.reserve(MinCapacity);
  code = {spv::MagicNumber, 0x00010000u, 0x00080001u, 1u, 0u};
  setView(code.data(), code.size());
}

MutableBytecode::MutableBytecode(const uint32_t* spirv, size_t words) {
  code.reserve(std::max(words, MinCapacity));
  // A null pointer gives a module without any words, not even a header, whatever the count says.
  if (spirv != nullptr) code.assign(spirv, spirv + words);
  setView(code.data(), code.size());
}

// The base is default-constructed rather than copied, since a copied view would point at the other
// module's words.
MutableBytecode::MutableBytecode(const MutableBytecode& other) : Bytecode() {
  code.reserve(std::max(other.code.size(), MinCapacity));
  code = other.code;
  setView(code.data(), code.size());
}

// The vector takes over the words, so the view must be set on both sides; the source also starts a
// new generation.
MutableBytecode::MutableBytecode(MutableBytecode&& other) noexcept : Bytecode(), code(std::move(other.code)) {
  setView(code.data(), code.size());
  other.invalidateSpvPointers();
}

// The generation is raised, not copied, so it keeps counting for this object's own iterators.
MutableBytecode& MutableBytecode::operator=(const MutableBytecode& other) {
  if (this != &other) {
    code = other.code;
    invalidateSpvPointers();
  }
  return *this;
}

MutableBytecode& MutableBytecode::operator=(MutableBytecode&& other) noexcept {
  if (this != &other) {
    code = std::move(other.code);
    invalidateSpvPointers();
    other.invalidateSpvPointers();
  }
  return *this;
}

// Must follow every operation that can move or resize the vector, or the base class keeps walking
// the old storage.
void MutableBytecode::invalidateSpvPointers() {
  setView(code.data(), code.size());
  ++iteratorGen;
}

// These overloads hide the base versions and attach this module as owner, which the editing
// methods need.
MutableBytecode::Iterator MutableBytecode::begin() {
  return wrap(Bytecode::begin());
}

MutableBytecode::Iterator MutableBytecode::end() {
  return wrap(Bytecode::end());
}

MutableBytecode::Iterator MutableBytecode::fromOffset(size_t words) {
  return wrap(Bytecode::fromOffset(words));
}

MutableBytecode::Iterator MutableBytecode::findSection(Section s) {
  return wrap(Bytecode::findSection(s));
}

MutableBytecode::Iterator MutableBytecode::findSection(Iterator from, Section s) {
  return wrap(Bytecode::findSection(from, s));
}

MutableBytecode::Iterator MutableBytecode::findSectionEnd(Section s) {
  return wrap(Bytecode::findSectionEnd(s));
}

MutableBytecode::Iterator MutableBytecode::findOpEntryPoint(spv::ExecutionModel model,
                                                            std::string_view name) {
  for (auto it = begin(); it != end(); ++it) {
    // The length test covers words 1 and 2; the name starts at word 3, and literalEquals checks
    // the length itself from there.
    if (it->op() == spv::OpEntryPoint && it->length() >= 3 && (*it)[1] == uint32_t(model) &&
        literalEquals(*it, 3, name))
      return it;
  }
  return end();
}

// Word 2 of an OpFunction is its result id. A function without a body has no OpLabel, so the
// result is then the instruction after its parameters, not a place for code.
MutableBytecode::Iterator MutableBytecode::findFunction(uint32_t id) {
  for (auto it = begin(); it != end(); ++it) {
    if (it->op() != spv::OpFunction || it->length() < 3 || (*it)[2] != id) continue;
    ++it;
    while (it != end() && it->op() == spv::OpFunctionParameter) ++it;
    if (it != end() && it->op() == spv::OpLabel) ++it;
    while (it != end() && it->op() == spv::OpVariable) ++it;
    return it;
  }
  return end();
}

// The reference points into the vector and is valid only until the words move. The index must be
// below HeaderSize.
uint32_t& MutableBytecode::headerWord(size_t i) {
  if (code.size() < HeaderSize) throw std::out_of_range("SPIR-V module without a header");
  return code[i];
}

uint32_t MutableBytecode::fetchAddBound() {
  return fetchAddBound(1);
}

// The bound is one above the highest id in use. With a bound of 7, asking for 3 ids returns 7,
// reserves 7 to 9 and leaves 10. The overflow test runs before the change, so a throw leaves the
// header untouched.
uint32_t MutableBytecode::fetchAddBound(uint32_t n) {
  uint32_t& bound = headerWord(3);
  if (bound > UINT32_MAX - n) throw std::overflow_error("SPIR-V id bound exhausted");
  const uint32_t id = bound;
  bound += n;
  return id;
}

void MutableBytecode::setSpirvVersion(uint32_t v) {
  headerWord(1) = v;
}

// Compacts into a second vector, because the walk reads the old words until it finishes. The
// header is copied separately, being no instruction. Saved offsets behind a removed OpNop no
// longer fit, and earlier iterators are stale.
void MutableBytecode::removeNops() {
  std::vector<uint32_t> kept;
  kept.reserve(std::max(code.size(), MinCapacity));
  kept.insert(kept.end(), code.begin(), code.begin() + ptrdiff_t(std::min(code.size(), HeaderSize)));
  size_t walked = kept.size();
  for (auto it = Bytecode::begin(); it != Bytecode::end(); ++it) {
    const size_t at = Bytecode::toOffset(*it);
    if (it->op() != spv::OpNop)
      kept.insert(kept.end(), code.begin() + ptrdiff_t(at), code.begin() + ptrdiff_t(at + it->length()));
    walked = at + it->length();
  }
  // Words the walk cannot reach stay as they are.
  kept.insert(kept.end(), code.begin() + ptrdiff_t(walked), code.end());
  code = std::move(kept);
  invalidateSpvPointers();
}

// An equal declaration has the same opcode, the same length and the same operands from word 2 on;
// word 1 is its own id and is not compared. On a match the iterator stays put; otherwise it moves
// past the new declaration.
uint32_t MutableBytecode::declareType(Iterator& it, spv::Op op, const uint32_t* operands, size_t n,
                                      bool reuse) {
  if (reuse) {
    // A match at or behind the insertion point is ignored, because a type must be declared before
    // it is used.
    const size_t upTo = it.toOffset();
    for (auto i = Bytecode::begin(); i != Bytecode::end() && Bytecode::toOffset(*i) < upTo; ++i) {
      if (i->op() != op || i->length() != n + 2) continue;
      bool same = true;
      for (size_t k = 0; k < n && same; ++k) same = (*i)[uint16_t(k + 2)] == operands[k];
      if (same) return (*i)[1];
    }
  }
  // Checked before an id is taken, so an oversized declaration does not raise the bound.
  checkLength(n + 2);
  std::vector<uint32_t> args(n + 1);
  args[0] = fetchAddBound();
  std::copy_n(operands, n, args.begin() + 1);
  it.insert(op, args.data(), args.size());
  return args[0];
}

// Here the type comes first and the new id second, the reverse of a type declaration, where the id
// is word 1.
uint32_t MutableBytecode::declareValue(Iterator& it, spv::Op op, uint32_t type, const uint32_t* operands,
                                       size_t n) {
  std::vector<uint32_t> args(n + 2);
  args[0] = type;
  args[1] = fetchAddBound();
  std::copy_n(operands, n, args.begin() + 2);
  it.insert(op, args.data(), args.size());
  return args[1];
}

uint32_t MutableBytecode::OpTypeVoid(Iterator& it) {
  return declareType(it, spv::OpTypeVoid, nullptr, 0, true);
}

uint32_t MutableBytecode::OpTypeBool(Iterator& it) {
  return declareType(it, spv::OpTypeBool, nullptr, 0, true);
}

uint32_t MutableBytecode::OpTypeInt(Iterator& it, uint16_t width, bool isSigned) {
  const uint32_t ops[] = {width, isSigned ? 1u : 0u};
  return declareType(it, spv::OpTypeInt, ops, 2, true);
}

uint32_t MutableBytecode::OpTypeFloat(Iterator& it, uint16_t width) {
  const uint32_t ops[] = {width};
  return declareType(it, spv::OpTypeFloat, ops, 1, true);
}

uint32_t MutableBytecode::OpTypeVector(Iterator& it, uint32_t elem, uint32_t n) {
  const uint32_t ops[] = {elem, n};
  return declareType(it, spv::OpTypeVector, ops, 2, true);
}

uint32_t MutableBytecode::OpTypeMatrix(Iterator& it, uint32_t column, uint32_t n) {
  const uint32_t ops[] = {column, n};
  return declareType(it, spv::OpTypeMatrix, ops, 2, true);
}

uint32_t MutableBytecode::OpTypeArray(Iterator& it, uint32_t elem, uint32_t lengthId) {
  const uint32_t ops[] = {elem, lengthId};
  return declareType(it, spv::OpTypeArray, ops, 2, true);
}

uint32_t MutableBytecode::OpTypeRuntimeArray(Iterator& it, uint32_t elem) {
  return declareType(it, spv::OpTypeRuntimeArray, &elem, 1, false);
}

// Member offsets are decorations on the struct's id, so two structs with equal members may still
// need different ids.
uint32_t MutableBytecode::OpTypeStruct(Iterator& it, const uint32_t* members, size_t count) {
  return declareType(it, spv::OpTypeStruct, members, count, false);
}

uint32_t MutableBytecode::OpTypeStruct(Iterator& it, std::initializer_list<uint32_t> members) {
  return OpTypeStruct(it, members.begin(), members.size());
}

uint32_t MutableBytecode::OpTypePointer(Iterator& it, spv::StorageClass cls, uint32_t type) {
  const uint32_t ops[] = {uint32_t(cls), type};
  return declareType(it, spv::OpTypePointer, ops, 2, true);
}

uint32_t MutableBytecode::OpTypeFunction(Iterator& it, uint32_t ret) {
  return declareType(it, spv::OpTypeFunction, &ret, 1, true);
}

uint32_t MutableBytecode::OpTypeFunction(Iterator& it, uint32_t ret, std::initializer_list<uint32_t> params) {
  // The check has to precede the copy, since ops is a fixed array of 31 words.
  if (params.size() > MaxFunctionParams)
    throw std::invalid_argument("OpTypeFunction takes at most 30 parameters");
  uint32_t ops[1 + MaxFunctionParams];
  ops[0] = ret;
  std::copy(params.begin(), params.end(), ops + 1);
  return declareType(it, spv::OpTypeFunction, ops, 1 + params.size(), true);
}

uint32_t MutableBytecode::OpConstant(Iterator& it, uint32_t type, uint32_t value) {
  return declareValue(it, spv::OpConstant, type, &value, 1);
}

// The bit pattern is kept, so -1 is stored as 0xFFFFFFFF.
uint32_t MutableBytecode::OpConstant(Iterator& it, uint32_t type, int32_t value) {
  const auto bits = uint32_t(value);
  return declareValue(it, spv::OpConstant, type, &bits, 1);
}

// SPIR-V expects the type to be a pointer type with the same storage class; that is left to the
// caller. No initializer is written.
uint32_t MutableBytecode::OpVariable(Iterator& it, uint32_t type, spv::StorageClass cls) {
  const auto storage = uint32_t(cls);
  return declareValue(it, spv::OpVariable, type, &storage, 1);
}

uint32_t MutableBytecode::OpFunctionParameter(Iterator& it, uint32_t type) {
  return declareValue(it, spv::OpFunctionParameter, type, nullptr, 0);
}

}  // namespace libspirv

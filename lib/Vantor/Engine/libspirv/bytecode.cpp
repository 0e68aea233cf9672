/*
 * Walks a SPIR-V module in place as 32-bit words. Iterators step by each instruction's own length
 * and turn into the end when one does not fit, so searches over damaged input stop there. Sections
 * are found by the first instruction that can start the wanted one or a later one, which relies on
 * the module keeping its section order. Type traversal builds on this: it looks up declarations
 * between the first type and the first function and calls back with the chain from the root type
 * down.
 */
#include "bytecode.h"

#include <array>
#include <cstring>

namespace libspirv {

namespace {

// The last section an instruction can start; S_None when it starts none (constants, variables,
// everything inside functions).
Bytecode::Section lastSectionStartedBy(uint16_t op) {
  switch (op) {
    case spv::OpCapability:
      return Bytecode::S_Capability;
    case spv::OpExtension:
      return Bytecode::S_Extension;
    case spv::OpExtInstImport:
      return Bytecode::S_ExtInstImport;
    case spv::OpMemoryModel:
      return Bytecode::S_MemoryModel;
    case spv::OpEntryPoint:
      return Bytecode::S_EntryPoint;
    case spv::OpExecutionMode:
    case spv::OpExecutionModeId:
      return Bytecode::S_ExecutionMode;
    case spv::OpNoLine:
    case spv::OpModuleProcessed:
      return Bytecode::S_Debug;
    case spv::OpDecorateId:
    case spv::OpDecorateString:
    case spv::OpMemberDecorateString:
      return Bytecode::S_Annotations;
    case spv::OpTypePipeStorage:
    case spv::OpTypeNamedBarrier:
    case 6086:
    case 6090:
      return Bytecode::S_Types;
    case spv::OpFunction:
      return Bytecode::S_FuncDefinitions;
    default:
      break;
  }
  // These opcodes have adjoining numbers, so ranges cover them; the ones numbered elsewhere are
  // cases above.
  if (op >= spv::OpSourceContinued && op <= spv::OpLine) return Bytecode::S_Debug;
  if (op >= spv::OpDecorate && op <= spv::OpGroupMemberDecorate) return Bytecode::S_Annotations;
  if (op >= spv::OpTypeVoid && op <= spv::OpTypeForwardPointer) return Bytecode::S_Types;
  return Bytecode::S_None;
}

bool startsSectionFrom(uint16_t op, Bytecode::Section s) {
  const Bytecode::Section last = lastSectionStartedBy(op);
  // Relies on the Section enumerators following module order. Later sections count too, so a
  // search for an absent section stops where the next one present begins.
  return last != Bytecode::S_None && s <= last;
}

}  // namespace

uint32_t Bytecode::OpCode::word(uint16_t i) const {
  uint32_t w;
  // Operands follow the first word in the module's own memory, so i must be below length().
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(this) + size_t(i) * sizeof(uint32_t), sizeof(w));
  return w;
}

Bytecode::Iterator::Iterator(const OpCode* at, const OpCode* stop, uint32_t gen) : gen(gen), stop(stop) {
  settle(at);
}

void Bytecode::Iterator::settle(const OpCode* at) {
  code = stop;
  if (at == nullptr || at >= stop) return;
  const uint16_t len = at->length();
  // A length of 0 would keep ++ on the same instruction forever. With 3 words left, an instruction
  // claiming 4 leaves the iterator equal to end().
  if (len == 0 || size_t(stop - at) < len) return;
  code = at;
}

Bytecode::Iterator& Bytecode::Iterator::operator++() {
  if (code != stop) settle(code + code->length());
  return *this;
}

// A null module counts as empty, whatever words says.
Bytecode::Bytecode(const uint32_t* spirv, size_t words) : spirv(spirv), codeLen(spirv ? words : 0) {}

const Bytecode::OpCode* Bytecode::endWord() const {
  return reinterpret_cast<const OpCode*>(spirv + codeLen);
}

Bytecode::Iterator Bytecode::iteratorAt(const uint32_t* at) const {
  return Iterator(reinterpret_cast<const OpCode*>(at), endWord(), iteratorGen);
}

Bytecode::Iterator Bytecode::begin() const {
  // A module shorter than its header gives begin() equal to end().
  return iteratorAt(spirv + (codeLen < HeaderSize ? codeLen : HeaderSize));
}

Bytecode::Iterator Bytecode::end() const {
  return iteratorAt(spirv + codeLen);
}

uint32_t Bytecode::bound() const {
  return codeLen > 3 ? spirv[3] : 0;
}

uint32_t Bytecode::spirvVersion() const {
  return codeLen > 1 ? spirv[1] : 0;
}

spv::ExecutionModel Bytecode::findExecutionModel() const {
  for (auto it = begin(); it != end(); ++it) {
    if (it->op() != spv::OpEntryPoint || it->length() < 2) continue;
    // A word above the enumeration's range is no model at all, and must not become one.
    const uint32_t model = (*it)[1];
    return model < uint32_t(spv::ExecutionModelMax) ? spv::ExecutionModel(model) : spv::ExecutionModelMax;
  }
  return spv::ExecutionModelMax;
}

Bytecode::Iterator Bytecode::fromOffset(size_t words) const {
  return iteratorAt(spirv + (words < codeLen ? words : codeLen));
}

// The inverse of fromOffset; op must lie inside this module, not in a copy.
size_t Bytecode::toOffset(const OpCode& op) const {
  return size_t(reinterpret_cast<const uint32_t*>(&op) - spirv);
}

Bytecode::Iterator Bytecode::findSection(Section s) const {
  return findSection(begin(), s);
}

Bytecode::Iterator Bytecode::findSection(Iterator from, Section s) const {
  for (auto it = from; it != end(); ++it) {
    if (startsSectionFrom(uint16_t(it->op()), s)) return it;
  }
  return end();
}

Bytecode::Iterator Bytecode::findSectionEnd(Section s) const {
  // When s is absent, both searches stop at the same instruction and the range is empty.
  return findSection(findSection(s), Section(s + 1));
}

Bytecode::Iterator Bytecode::findOpType(uint32_t id) const {
  // The range also holds the constants, which are declared among the types. OpFunction reports
  // S_FuncDefinitions, so asking for S_FuncDeclarations stops at the first function.
  const TraverseContext ctx{findSection(S_Types), findSection(findSection(S_Types), S_FuncDeclarations)};
  const OpCode* decl = findTypeDecl(ctx, id);
  if (decl == nullptr) return end();
  return iteratorAt(reinterpret_cast<const uint32_t*>(decl));
}

bool Bytecode::isTypeDecl(spv::Op op) {
  return op >= spv::OpTypeVoid && op <= spv::OpTypeForwardPointer;
}

bool Bytecode::isBasicTypeDecl(spv::Op op) {
  return op >= spv::OpTypeVoid && op <= spv::OpTypeFloat;
}

const Bytecode::OpCode* Bytecode::findTypeDecl(const TraverseContext& ctx, uint32_t id) {
  for (auto it = ctx.typesB; it != ctx.typesE; ++it) {
    if (isTypeDecl(it->op()) && it->length() >= 2 && (*it)[1] == id) return it.code;
  }
  return nullptr;
}

const Bytecode::OpCode* Bytecode::findConstant(const TraverseContext& ctx, uint32_t id) {
  for (auto it = ctx.typesB; it != ctx.typesE; ++it) {
    // Word 2 is the constant's id and word 3 its value; requiring 4 words lets traverseType read
    // the value unchecked.
    if (it->op() == spv::OpConstant && it->length() >= 4 && (*it)[2] == id) return it.code;
  }
  return nullptr;
}

void Bytecode::traverseType(uint32_t typeId, TraverseFn fn, TraverseMode mode) const {
  const Iterator typesB = findSection(S_Types);
  const TraverseContext ctx{typesB, findSection(typesB, S_FuncDeclarations), mode};
  const OpCode* root = findTypeDecl(ctx, typeId);
  if (root == nullptr) return;
  // One slot per nesting level, reused by the whole walk, so a callback must copy whatever it
  // wants to keep.
  std::array<AccessChain, MaxTraverseDepth> chain{};
  traverseType(ctx, chain.data(), 0, root, fn);
}

void Bytecode::traverseType(const TraverseContext& ctx, AccessChain* chain, uint32_t depth,
                            const OpCode* decl, const TraverseFn& fn) const {
  chain[depth] = AccessChain{decl, 0};
  if (ctx.mode == T_PreOrder) fn(chain, depth + 1);

  // The child's declaration is looked up once, not per element: an array of an undeclared type
  // then costs nothing however long it claims to be.
  const auto walk = [&](uint32_t childId, uint32_t count) {
    // The depth limit keeps chain within its array and ends the walk of a type that contains
    // itself.
    if (depth + 1 >= MaxTraverseDepth || count == 0) return;
    const OpCode* child = findTypeDecl(ctx, childId);
    if (child == nullptr) return;
    for (uint32_t j = 0; j < count; ++j) {
      chain[depth].index = j;
      traverseType(ctx, chain, depth + 1, child, fn);
    }
  };

  const OpCode& op     = *decl;
  const uint16_t words = op.length();
  switch (op.op()) {
    case spv::OpTypeVector:
    case spv::OpTypeMatrix:
      // Word 2 is the element type and word 3 a literal count. A matrix of 2 columns of 3 floats
      // gives 1 + 2 * (1 + 3) = 9 callbacks.
      if (words >= 4) walk(op[2], op[3]);
      break;
    case spv::OpTypeArray:
      if (words >= 4) {
        const OpCode* length = findConstant(ctx, op[3]);
        // An array's length is the id of a constant, not a number. When no OpConstant has that id,
        // as with a specialization constant, one element stands for them all.
        walk(op[2], length != nullptr ? (*length)[3] : 1);
      }
      break;
    case spv::OpTypeRuntimeArray:
      // The length is known only at run time, so a single element is visited.
      if (words >= 3) walk(op[2], 1);
      break;
    case spv::OpTypeStruct:
      for (uint16_t j = 2; j < words; ++j) {
        if (depth + 1 >= MaxTraverseDepth) break;
        const OpCode* member = findTypeDecl(ctx, op[j]);
        if (member == nullptr) continue;
        // Member types start at word 2, so word 4 is member 2. Members skipped above still use up
        // their index.
        chain[depth].index = j - 2u;
        traverseType(ctx, chain, depth + 1, member, fn);
      }
      break;
    case spv::OpTypePointer:
      if (words >= 4) walk(op[3], 1);
      break;
    default:
      break;
  }
  // The children left their last position here; a post-order callback must see 0 at its own level,
  // as a pre-order one does.
  chain[depth].index = 0;
  if (ctx.mode == T_PostOrder) fn(chain, depth + 1);
}

}  // namespace libspirv

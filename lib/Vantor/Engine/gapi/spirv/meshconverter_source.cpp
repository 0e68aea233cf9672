// The converter's view of the source's types: leaves, slot counts and the caps on them.
#include "meshconverter.h"
#include "spirvwords.h"

#include <algorithm>
#include <set>

namespace Vantor::Detail {

using libspirv::Bytecode;
using namespace SpirvWords;

// Has to run before the lookups here, which answer from these maps. srcTypes keeps addresses of
// instructions inside code, so code must not be edited while they are in use. slotMemo is dropped
// because ids mean something else in another module.
void MeshConverter::indexSource() {
  srcTypes.clear();
  srcConstants.clear();
  slotMemo.clear();
  const Bytecode& src = code;
  for (auto it = src.begin(); it != src.end(); ++it) {
    const OpCode& op = *it;
    if (Bytecode::isTypeDecl(op.op()) && op.length() >= 2) srcTypes.emplace(op[1], &op);
    // Only the first value word is kept. Specialization constants are not indexed and so count as
    // unknown.
    if (op.op() == spv::OpConstant && op.length() >= 4) srcConstants.emplace(op[2], op[3]);
  }
}

const MeshConverter::OpCode* MeshConverter::sourceType(uint32_t id) const {
  const auto t = srcTypes.find(id);
  return t != srcTypes.end() ? t->second : nullptr;
}

// Leaves value untouched when the id is no plain constant, so a default set by the caller
// survives.
bool MeshConverter::sourceConstant(uint32_t id, uint32_t& value) const {
  const auto c = srcConstants.find(id);
  if (c == srcConstants.end()) return false;
  value = c->second;
  return true;
}

uint32_t MeshConverter::pointee(uint32_t ptr) const {
  const OpCode* t = sourceType(ptr);
  if (t == nullptr || t->op() != spv::OpTypePointer || t->length() < 4) return 0;
  return (*t)[3];
}

// Mesh outputs are arrays with one entry per vertex. Exactly one array layer is stripped: a
// pointer to vec4[64] gives vec4, and so does a pointer to a plain vec4.
uint32_t MeshConverter::vertexElement(uint32_t ptr) const {
  const uint32_t p = pointee(ptr);
  const OpCode* t  = sourceType(p);
  if (t != nullptr && (t->op() == spv::OpTypeArray || t->op() == spv::OpTypeRuntimeArray) && t->length() >= 3)
    return (*t)[2];
  return p;
}

bool MeshConverter::isFloat(uint32_t type) const {
  const OpCode* t = sourceType(type);
  return t != nullptr && t->op() == spv::OpTypeFloat;
}

// The factor slotCount() applies to an element's slots. An array whose length is no known constant
// counts as one element. Scalars and structs give 0, which slotsBefore() reads as not indexable
// this way.
uint32_t MeshConverter::elementCount(const OpCode& t) const {
  switch (t.op()) {
    case spv::OpTypeVector:
    case spv::OpTypeMatrix:
      return word(t, 3);
    case spv::OpTypeArray: {
      uint32_t n = 1;
      if (t.length() >= 4 && !sourceConstant(t[3], n)) n = 1;
      return n;
    }
    case spv::OpTypeRuntimeArray:
    case spv::OpTypePointer:
      return 1;
    default:
      return 0;
  }
}

uint32_t MeshConverter::slotCount(uint32_t type) const {
  return slotCount(type, 0);
}

// A struct of a vec4 and a float[2] gives 4 + 2 = 6; unknown and opaque types give 0. The sum is
// 64 bits wide, so a clamped child count times a 32-bit element count cannot wrap.
uint32_t MeshConverter::slotCount(uint32_t type, uint32_t depth) const {
  // The memo is filled only after the children are done, so it cannot stop a type that contains
  // itself; the depth cap does.
  if (depth > MaxTypeDepth) invalidModule();
  const auto memo = slotMemo.find(type);
  if (memo != slotMemo.end()) return memo->second;
  const OpCode* t = sourceType(type);
  uint64_t n      = 0;
  if (t != nullptr) {
    switch (t->op()) {
      case spv::OpTypeBool:
      case spv::OpTypeInt:
      case spv::OpTypeFloat:
        n = 1;
        break;
      case spv::OpTypeVector:
      case spv::OpTypeMatrix:
      case spv::OpTypeArray:
      case spv::OpTypeRuntimeArray:
        if (t->length() >= 3) n = uint64_t(slotCount((*t)[2], depth + 1)) * elementCount(*t);
        break;
      case spv::OpTypePointer:
        if (t->length() >= 4) n = slotCount((*t)[3], depth + 1);
        break;
      case spv::OpTypeStruct:
        for (uint16_t i = 2; i < t->length() && n <= MaxSlots; ++i) n += slotCount((*t)[i], depth + 1);
        break;
      default:
        break;
    }
  }
  // Larger counts are stored as MaxSlots + 1, which is enough for leavesOf() to reject them.
  const uint32_t slots = uint32_t(std::min<uint64_t>(n, MaxSlots + 1u));
  slotMemo[type]       = slots;
  return slots;
}

// Visits scalars in the order slotCount() counts them, so a leaf's position in out is its slot. A
// struct of a vec2 and a float gives the paths {0,0}, {0,1} and {1}.
void MeshConverter::collectLeaves(uint32_t type, std::vector<uint32_t>& path, std::vector<Leaf>& out) const {
  const OpCode* t = sourceType(type);
  // Leaving on zero slots avoids looping over a huge array of empty elements, and ensures that the
  // element word read below exists.
  if (t == nullptr || slotCount(type) == 0) return;
  switch (t->op()) {
    case spv::OpTypeBool:
    case spv::OpTypeInt:
    case spv::OpTypeFloat:
      out.push_back(Leaf{type, path});
      return;
    case spv::OpTypePointer:
      collectLeaves((*t)[3], path, out);
      return;
    case spv::OpTypeStruct:
      for (uint16_t i = 2; i < t->length(); ++i) {
        path.push_back(i - 2u);
        collectLeaves((*t)[i], path, out);
        path.pop_back();
      }
      return;
    default: {
      // Vectors, matrices and arrays: slotCount() bounded the element count already.
      const uint32_t n = elementCount(*t);
      for (uint32_t j = 0; j < n; ++j) {
        path.push_back(j);
        collectLeaves((*t)[2], path, out);
        path.pop_back();
      }
      return;
    }
  }
}

std::vector<MeshConverter::Leaf> MeshConverter::leavesOf(uint32_t type) const {
  // Checked before expanding, because collectLeaves() makes one entry with its own path per slot.
  if (slotCount(type) > MaxSlots) invalidModule();
  std::vector<Leaf> out;
  std::vector<uint32_t> path;
  collectLeaves(type, path, out);
  return out;
}

// Adds up the slots ahead of an access chain's target. In a struct of a vec4 and a float[2], the
// indices 1, 1 give 4 + 1 * 1 = 5. The walk ends at the first index it cannot follow and returns
// the sum so far.
uint32_t MeshConverter::slotsBefore(uint32_t type, const OpCode& chain, uint16_t firstIndex) const {
  uint32_t slots = 0;
  for (uint16_t i = firstIndex; i < chain.length(); ++i) {
    const OpCode* t = sourceType(type);
    if (t == nullptr) break;
    uint32_t index = 0;
    const bool known = sourceConstant(chain[i], index);
    if (t->op() == spv::OpTypeStruct) {
      if (!known || index + 2u >= t->length()) break;
      for (uint32_t m = 0; m < index; ++m) slots += slotCount((*t)[uint16_t(m + 2)]);
      type = (*t)[uint16_t(index + 2)];
    } else if (t->length() >= 3 && elementCount(*t) != 0 && t->op() != spv::OpTypePointer) {
      // An index that is no constant adds nothing: where it lands is known only at run time.
      if (known) slots += index * slotCount((*t)[2]);
      type = (*t)[2];
    } else {
      break;
    }
    if (slots > MaxSlots) invalidModule();
  }
  return slots;
}

// Lists the clip and cull distance slots the mesh code leaves alone, so that emitMVert() can store
// zeros to them. Each varying's writeOffset must be set by then.
void MeshConverter::findUnwrittenDistances() {
  unwritten.clear();
  if (gl_MeshPerVertexEXT == 0 || model != spv::ExecutionModelMeshEXT) return;
  const Bytecode& src = code;
  std::set<uint32_t> distances;
  for (auto it = src.begin(); it != src.end(); ++it) {
    const OpCode& op = *it;
    if (op.op() == spv::OpMemberDecorate && op.length() >= 5 && op[1] == gl_MeshPerVertexEXT &&
        op[3] == spv::DecorationBuiltIn &&
        (op[4] == spv::BuiltInClipDistance || op[4] == spv::BuiltInCullDistance))
      distances.insert(op[2]);
  }
  if (distances.empty()) return;

  for (const auto& [id, v] : varying) {
    if (vertexElement(v.type) != gl_MeshPerVertexEXT) continue;
    // A member counts as written once any access chain names it; the element or the variable
    // reached any other way (whole copies, calls, chains with a computed member) counts as all.
    std::set<uint32_t> written;
    bool all        = false;
    // Decorations, names and the entry point also mention the variable, so matching starts at the
    // first function.
    bool inFunction = false;
    for (auto it = src.begin(); it != src.end() && !all; ++it) {
      const OpCode& op = *it;
      if (op.op() == spv::OpFunction) inFunction = true;
      if (!inFunction) continue;
      const bool chain = op.op() == spv::OpAccessChain || op.op() == spv::OpInBoundsAccessChain;
      // Word 4 is the vertex index and word 5 the block member, so a chain shorter than six words
      // stops at the element.
      if (chain && op.length() >= 4 && op[3] == id) {
        uint32_t member = 0;
        if (op.length() < 6 || !sourceConstant(op[5], member))
          all = true;
        else
          written.insert(member);
        continue;
      }
      for (uint16_t i = 1; i < op.length(); ++i)
        if (op[i] == id) all = true;
    }
    if (all) continue;
    const auto leaves = leavesOf(gl_MeshPerVertexEXT);
    for (size_t j = 0; j < leaves.size(); ++j) {
      const uint32_t member = leaves[j].path.empty() ? ~0u : leaves[j].path[0];
      if (distances.count(member) != 0 && written.count(member) == 0)
        unwritten.push_back({id, uint32_t(v.writeOffset + j), leaves[j]});
    }
  }
}

bool MeshConverter::isUnwritten(uint32_t slot) const {
  return std::any_of(unwritten.begin(), unwritten.end(),
                     [slot](const VaryingLeaf& l) { return l.slot == slot; });
}

}  // namespace Vantor::Detail

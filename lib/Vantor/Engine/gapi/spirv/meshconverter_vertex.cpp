// The vertex shaders that draw the emulated meshlets.
#include "functionbody.h"
#include "meshconverter.h"
#include "spirvwords.h"

#include <map>
#include <tuple>

namespace Vantor::Detail {

using libspirv::Bytecode;
using libspirv::MutableBytecode;
using namespace SpirvWords;

namespace {

// SPIR-V packs strings lowest byte first. The four letters fill one word, so the terminating zero
// needs a second.
constexpr uint32_t MainName[] = {0x6E69616Du, 0u};  // "main"

// Words of one module section, filled in any order and joined at the end.
struct Section {
  std::vector<uint32_t> words;
  // The first word of an instruction holds its length in the upper 16 bits, itself included:
  // OpTypeInt with three operands gets length 4.
  void op(spv::Op op, const std::vector<uint32_t>& ops) {
    words.push_back(uint32_t(ops.size() + 1) << 16 | uint32_t(op));
    words.insert(words.end(), ops.begin(), ops.end());
  }
  // The string goes after the plain operands; ops is taken by value so that it can be extended
  // here.
  void op(spv::Op op, std::vector<uint32_t> ops, const char* s) {
    const auto str = stringWords(s);
    ops.insert(ops.end(), str.begin(), str.end());
    this->op(op, ops);
  }
};

}  // namespace

// Builds a new vertex shader that fetches each varying's scalars from the heap buffer and stores
// them to matching outputs. The instructions are collected per section, because types, decorations
// and variables are discovered together but must appear in a fixed order. Needs indexSource() and
// the varyings' writeOffset beforehand, and leaves the new variable id in each varying's
// vsVariable.
void MeshConverter::emitVert(MutableBytecode& out) {
  out  = MutableBytecode();
  // The caches hold ids of the module built before; kept, they would name things that do not exist
  // in this one.
  typeCache[1].clear();
  c264 = 0;
  constants.clear();
  out.setSpirvVersion(code.spirvVersion());
  // Ids come from the bound of out, even though out is still empty. The header copied further down
  // carries that bound along, so ids made later do not collide with these.
  const auto fresh     = [&] { return out.fetchAddBound(); };
  const uint32_t ext   = fresh(), fnMain = fresh(), label = fresh(), vi = fresh(), vertexIndex = fresh(),
                 heap  = fresh();
  const uint32_t tVoid = fresh(), tBool = fresh(), tU = fresh(), tI = fresh(), tF = fresh(), tFn = fresh(),
                 tRt = fresh(), inI = fresh(), outU = fresh(), outF = fresh(), sbU = fresh(), block = fresh(),
                 sbBlock = fresh();

  Section head, entry, debug, memberNames, annotations, types, variables;
  head.op(spv::OpCapability, {spv::CapabilityShader});
  head.op(spv::OpExtInstImport, {ext}, "GLSL.std.450");
  head.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
  debug.op(spv::OpSource, {spv::SourceLanguageGLSL, 450});
  debug.op(spv::OpName, {vertexIndex}, "gl_VertexIndex");
  debug.op(spv::OpName, {block}, "EngineInternal2");
  debug.op(spv::OpMemberName, {block, 0}, "grow");
  debug.op(spv::OpMemberName, {block, 1}, "heap");
  annotations.op(spv::OpDecorate, {vertexIndex, spv::DecorationBuiltIn, spv::BuiltInVertexIndex});
  annotations.op(spv::OpDecorate, {tRt, spv::DecorationArrayStride, 4});
  annotations.op(spv::OpDecorate, {heap, spv::DecorationDescriptorSet, 1});
  annotations.op(spv::OpDecorate, {heap, spv::DecorationBinding, 0});
  annotations.op(spv::OpDecorate, {block, spv::DecorationBlock});
  // The buffer is one uint followed by an array of uints with a stride of 4, so heap[i] lies at
  // byte 4 + 4 * i; heap[3] starts at byte 16.
  annotations.op(spv::OpMemberDecorate, {block, 0, spv::DecorationOffset, 0});
  annotations.op(spv::OpMemberDecorate, {block, 1, spv::DecorationOffset, 4});
  annotations.op(spv::OpMemberDecorate, {block, 0, spv::DecorationNonWritable});
  annotations.op(spv::OpMemberDecorate, {block, 1, spv::DecorationNonWritable});
  types.op(spv::OpTypeVoid, {tVoid});
  types.op(spv::OpTypeBool, {tBool});
  types.op(spv::OpTypeInt, {tU, 32, 0});
  types.op(spv::OpTypeInt, {tI, 32, 1});
  types.op(spv::OpTypeFloat, {tF, 32});
  types.op(spv::OpTypeFunction, {tFn, tVoid});
  types.op(spv::OpTypeRuntimeArray, {tRt, tU});
  types.op(spv::OpTypePointer, {inI, spv::StorageClassInput, tI});
  types.op(spv::OpTypePointer, {outU, spv::StorageClassOutput, tU});
  types.op(spv::OpTypePointer, {outF, spv::StorageClassOutput, tF});
  types.op(spv::OpTypePointer, {sbU, spv::StorageClassStorageBuffer, tU});

  // The varyings' types, each source type once, children first. Scalars, vectors, matrices and
  // pointers that already exist are not declared twice.
  std::unordered_map<uint32_t, uint32_t> mapped;
  // Keyed by opcode and two operands, and seeded with the types declared above. SPIR-V forbids
  // declaring the same non-aggregate type twice, so a varying made of floats has to find tF here.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> declared = {
      {{spv::OpTypeInt, 32, 0}, tU},          {{spv::OpTypeInt, 32, 1}, tI},
      {{spv::OpTypeFloat, 32, 0}, tF},        {{spv::OpTypePointer, spv::StorageClassOutput, tU}, outU},
      {{spv::OpTypePointer, spv::StorageClassOutput, tF}, outF}};
  std::unordered_map<uint32_t, uint32_t> arrayElement;  // new array type -> its element
  // Returns the id already declared for this key or declares a new one. Arrays and structs do not
  // come through here, since SPIR-V lets aggregate types repeat.
  const auto reuse = [&](spv::Op op, uint32_t a, uint32_t b, const std::vector<uint32_t>& rest) {
    const auto key = std::make_tuple(uint32_t(op), a, b);
    const auto old = declared.find(key);
    if (old != declared.end()) return old->second;
    const uint32_t id = fresh();
    std::vector<uint32_t> ops = {id};
    ops.insert(ops.end(), rest.begin(), rest.end());
    types.op(op, ops);
    declared.emplace(key, id);
    return id;
  };
  // Maps a source type id to its id in the new module, and gives 0 for an id that is no known
  // type. Children are emitted by the recursive calls before the parent's own instruction, because
  // an id must be declared before it is used in a type.
  std::function<uint32_t(uint32_t, uint32_t)> copyType = [&](uint32_t src, uint32_t depth) -> uint32_t {
    if (depth > MaxTypeDepth) invalidModule();
    const auto known = mapped.find(src);
    if (known != mapped.end()) return known->second;
    const OpCode* t = sourceType(src);
    if (t == nullptr) return 0;
    uint32_t id = 0;
    switch (t->op()) {
      case spv::OpTypeBool:
        id = tBool;
        break;
      case spv::OpTypeInt:
        // Signedness is part of the key, which keeps int and uint apart.
        id = reuse(spv::OpTypeInt, word(*t, 2), word(*t, 3), {word(*t, 2), word(*t, 3)});
        break;
      case spv::OpTypeFloat:
        id = reuse(spv::OpTypeFloat, word(*t, 2), 0, {word(*t, 2)});
        break;
      case spv::OpTypeVector:
      case spv::OpTypeMatrix: {
        const uint32_t c = copyType(word(*t, 2), depth + 1);
        id               = reuse(t->op(), c, word(*t, 3), {c, word(*t, 3)});
        break;
      }
      case spv::OpTypeArray: {
        const uint32_t e = copyType(word(*t, 2), depth + 1);
        uint32_t n       = 1;
        if (!sourceConstant(word(*t, 3), n)) n = 1;
        // The length constant is written into the types section just ahead of the array that uses
        // it. An unknown length becomes 1, as in elementCount(), so the declared type and the list
        // of leaves agree.
        const uint32_t len = fresh();
        types.op(spv::OpConstant, {tU, len, n});
        id = fresh();
        types.op(spv::OpTypeArray, {id, e, len});
        arrayElement[id] = e;
        break;
      }
      case spv::OpTypeRuntimeArray: {
        const uint32_t e = copyType(word(*t, 2), depth + 1);
        id               = fresh();
        types.op(spv::OpTypeRuntimeArray, {id, e});
        break;
      }
      case spv::OpTypeStruct: {
        std::vector<uint32_t> ops;
        for (uint16_t i = 2; i < t->length(); ++i) ops.push_back(copyType((*t)[i], depth + 1));
        id = fresh();
        // The struct's own id goes in front once the members are known.
        ops.insert(ops.begin(), id);
        types.op(spv::OpTypeStruct, ops);
        break;
      }
      case spv::OpTypePointer: {
        // A mesh output points to an array over vertices, while a vertex shader writes one vertex.
        // The outer array layer is dropped, as in vertexElement(), and the storage class becomes
        // Output whatever it was.
        uint32_t p       = copyType(word(*t, 3), depth + 1);
        const auto array = arrayElement.find(p);
        if (array != arrayElement.end()) p = array->second;
        id = reuse(spv::OpTypePointer, spv::StorageClassOutput, p, {spv::StorageClassOutput, p});
        break;
      }
      default:
        break;
    }
    mapped[src] = id;
    return id;
  };

  // One scalar to copy: the types needed to reach and store it, its slot within the vertex and its
  // index path inside the output. The output id stays 0 until the variables are declared.
  struct Slot {
    uint32_t output, leafType, ptr, slot;
    std::vector<uint32_t> path;
  };
  std::vector<Slot> slots;
  // Pointers into varying stay valid here because nothing is added to it or removed from it
  // meanwhile.
  std::vector<std::pair<Varying*, uint32_t>> outputs;  // varying, its mapped pointer type
  for (auto& [id, v] : varying) {
    const uint32_t ptr = copyType(v.type, 0);
    outputs.emplace_back(&v, ptr);
    // Leaf j of a varying lives at writeOffset + j. With a writeOffset of 4, the third leaf is
    // slot 6.
    const auto leaves = leavesOf(vertexElement(v.type));
    for (size_t j = 0; j < leaves.size(); ++j) {
      const uint32_t leaf = copyType(leaves[j].type, 0);
      const uint32_t lptr = reuse(spv::OpTypePointer, spv::StorageClassOutput, leaf, {spv::StorageClassOutput, leaf});
      slots.push_back(Slot{0, leaf, lptr, uint32_t(v.writeOffset + j), leaves[j].path});
    }
  }
  types.op(spv::OpTypeStruct, {block, tU, tRt});
  types.op(spv::OpTypePointer, {sbBlock, spv::StorageClassStorageBuffer, block});

  std::vector<uint32_t> interface = {uint32_t(spv::ExecutionModelVertex), fnMain, MainName[0], MainName[1],
                                     vertexIndex, heap};
  variables.op(spv::OpVariable, {inI, vertexIndex, spv::StorageClassInput});
  variables.op(spv::OpVariable, {sbBlock, heap, spv::StorageClassStorageBuffer});
  {
    // slots was filled in the same order as outputs, with slotCount() entries per varying. One
    // running index therefore hands each varying its own consecutive stretch.
    size_t s = 0;
    for (auto& [v, ptr] : outputs) {
      v->vsVariable = fresh();
      variables.op(spv::OpVariable, {ptr, v->vsVariable, spv::StorageClassOutput});
      interface.push_back(v->vsVariable);
      // All ones means that the varying has no location, as is the case for built-ins.
      if (v->location != 0xFFFFFFFFu)
        annotations.op(spv::OpDecorate, {v->vsVariable, spv::DecorationLocation, v->location});
      for (const size_t n = s + slotCount(vertexElement(v->type)); s < n && s < slots.size(); ++s)
        slots[s].output = v->vsVariable;
    }
  }
  entry.op(spv::OpEntryPoint, interface);

  // The per-vertex block is in mapped only if some varying's type led to it, and its copy has a
  // new id. Its built-in decorations and member names must be moved to that id, or the outputs
  // would lose their meaning.
  const auto copied = mapped.find(gl_MeshPerVertexEXT);
  if (gl_MeshPerVertexEXT != 0 && copied != mapped.end() && copied->second != 0) {
    annotations.op(spv::OpDecorate, {copied->second, spv::DecorationBlock});
    const Bytecode& src = code;
    for (auto it = src.begin(); it != src.end(); ++it) {
      const OpCode& op = *it;
      if (op.op() == spv::OpMemberDecorate && op.length() >= 5 && op[1] == gl_MeshPerVertexEXT &&
          op[3] == spv::DecorationBuiltIn)
        annotations.op(spv::OpMemberDecorate, {copied->second, op[2], spv::DecorationBuiltIn, op[4]});
      if (op.op() == spv::OpMemberName && op.length() >= 4 && op[1] == gl_MeshPerVertexEXT) {
        auto ops = operands(op);
        ops[0]   = copied->second;
        memberNames.op(spv::OpMemberName, ops);
      }
    }
  }

  // Starting from the header of out keeps its version and the bound raised by fresh().
  std::vector<uint32_t> words(out.opcodes(), out.opcodes() + Bytecode::HeaderSize);
  // This is the order SPIR-V demands: capabilities, imports and memory model, entry point, debug
  // names, decorations, then types and variables.
  for (const Section* s : {&head, &entry, &debug, &memberNames, &annotations, &types, &variables})
    words.insert(words.end(), s->words.begin(), s->words.end());
  out = MutableBytecode(words.data(), words.size());

  emitConstants(out);
  FunctionBody f(out);
  f.op(spv::OpFunction, {tVoid, fnMain, spv::FunctionControlMaskNone, tFn});
  f.label(label);
  f.op(spv::OpLoad, {tI, vi, vertexIndex});
  const uint32_t c1 = constU(out, 1);
  // gl_VertexIndex is used as the word position of the vertex in the heap, not as a running vertex
  // count. With an index of 100, slot 6 is read from heap[106].
  for (const auto& s : slots) {
    const uint32_t address = f.value(spv::OpIAdd, tU, {vi, constU(out, s.slot)});
    // Constant 1 picks member 1 of the block, the heap array, and address picks the word in it.
    const uint32_t w       = f.value(spv::OpLoad, tU, {f.value(spv::OpAccessChain, sbU, {heap, c1, address})});
    std::vector<uint32_t> chain = {s.output};
    for (uint32_t i : s.path) chain.push_back(constU(out, i));
    // A scalar varying has an empty path, so its variable is itself the store target.
    const uint32_t target = chain.size() > 1 ? f.value(spv::OpAccessChain, s.ptr, chain) : s.output;
    // The heap holds raw uint words. A bitcast keeps the bits of a float or int, where a
    // conversion would change them.
    f.op(spv::OpStore, {target, s.leafType == tU ? w : f.value(spv::OpBitcast, s.leafType, {w})});
  }
  f.op(spv::OpReturn, {});
  f.op(spv::OpFunctionEnd, {});
  f.flush();
}

// Copies the mesh shader and turns it into a vertex shader in which each run computes one vertex.
// Mesh-only instructions are dropped and per-vertex arrays shrink to a single element. A prologue
// in main derives the invocation and workgroup from the vertex index. Also records workGroupSize
// and the access chains into indices and varyings.
void MeshConverter::emitMVert(MutableBytecode& out) {
  iboAccess.clear();
  vboAccess.clear();
  out  = MutableBytecode();
  typeCache[1].clear();
  c264 = 0;
  constants.clear();
  out.setSpirvVersion(code.spirvVersion());
  // Copied instructions keep their ids, so the bound is raised to the source's first. With a
  // source bound of 200, new ids start at 200 and cannot clash.
  if (code.bound() > out.bound()) out.fetchAddBound(code.bound() - out.bound());
  const uint32_t vertexIndex = out.fetchAddBound();

  bool beforeFunctions = true;
  const Bytecode& src  = code;
  for (auto it = src.begin(); it != src.end(); ++it) {
    const OpCode& op   = *it;
    const uint16_t len = op.length();
    // A case that ends in continue has dropped or rewritten the instruction; one that ends in
    // break lets the unchanged copy after the switch happen.
    switch (op.op()) {
      case spv::OpCapability:
        if (word(op, 1) == spv::CapabilityMeshShadingEXT) {
          append(out, spv::OpCapability, {uint32_t(spv::CapabilityShader)});
          continue;
        }
        break;
      case spv::OpExtension:
        if (literal(op, 1) == "SPV_EXT_mesh_shader") continue;
        break;
      case spv::OpSourceExtension:
        if (literal(op, 1) == "GL_EXT_mesh_shader") continue;
        break;
      case spv::OpExecutionMode: {
        const uint32_t mode = word(op, 2);
        // The size is remembered for the division in the prologue, then dropped, since a vertex
        // shader has no workgroup.
        if (mode == spv::ExecutionModeLocalSize) {
          if (len >= 6) {
            workGroupSize[0] = op[3];
            workGroupSize[1] = op[4];
            workGroupSize[2] = op[5];
          }
          continue;
        }
        if (mode == spv::ExecutionModeOutputVertices || mode == spv::ExecutionModeOutputPrimitivesEXT ||
            mode == spv::ExecutionModeOutputTrianglesEXT)
          continue;
        break;
      }
      case spv::OpEntryPoint: {
        std::vector<uint32_t> ops = {uint32_t(spv::ExecutionModelVertex), word(op, 2), MainName[0], MainName[1]};
        // Interface ids start at word 5 because the name "main" takes words 3 and 4. The index
        // array is left out, as its variable is removed below.
        for (uint16_t i = 5; i < len; ++i)
          if (op[i] != gl_PrimitiveTriangleIndicesEXT) ops.push_back(op[i]);
        append(out, spv::OpEntryPoint, ops);
        continue;
      }
      case spv::OpDecorate:
        // The variables behind these built-ins become ordinary private ones or vanish, and a
        // built-in decoration may not stay on them.
        if (len >= 4 && op[2] == spv::DecorationBuiltIn) {
          switch (op[3]) {
            case spv::BuiltInPrimitivePointIndicesEXT:
            case spv::BuiltInPrimitiveLineIndicesEXT:
            case spv::BuiltInPrimitiveTriangleIndicesEXT:
            case spv::BuiltInWorkgroupSize:
            case spv::BuiltInWorkgroupId:
            case spv::BuiltInLocalInvocationId:
            case spv::BuiltInGlobalInvocationId:
            case spv::BuiltInLocalInvocationIndex:
              continue;
            default:
              break;
          }
        }
        break;
      case spv::OpTypePointer: {
        if (len < 4) break;
        auto ops = operands(op);
        // Private storage is writable, which lets the prologue fill in the invocation ids, and it
        // replaces workgroup memory that the vertex stage lacks.
        if (ops[1] == spv::StorageClassInput || ops[1] == spv::StorageClassWorkgroup) {
          ops[1] = spv::StorageClassPrivate;
        } else if (ops[1] == spv::StorageClassOutput) {
          // The pointee can be looked up in the source because type ids are the same in both
          // modules. An array output becomes its element, so the vertex index must leave the
          // access chains too.
          const OpCode* p = sourceType(ops[2]);
          if (p != nullptr && p->op() == spv::OpTypeArray && p->length() >= 3) ops[2] = (*p)[2];
        }
        append(out, spv::OpTypePointer, ops);
        continue;
      }
      case spv::OpVariable: {
        if (len < 4) break;
        auto ops = operands(op);
        // A variable's class has to match that of its pointer type, changed above.
        if (ops[2] == spv::StorageClassInput || ops[2] == spv::StorageClassWorkgroup) ops[2] = spv::StorageClassPrivate;
        append(out, spv::OpVariable, ops);
        continue;
      }
      case spv::OpFunction:
        // Constants are module-level declarations and must come ahead of the first function, once.
        if (beforeFunctions) {
          beforeFunctions = false;
          emitConstants(out);
        }
        break;
      case spv::OpSetMeshOutputsEXT:
        continue;
      case spv::OpAccessChain:
        // Chains into the index array are dropped. Their result ids are kept so that the stores
        // through them can be dropped as well, and the recorded offsets refer to the source
        // module.
        if (len >= 4 && op[3] != 0 && op[3] == gl_PrimitiveTriangleIndicesEXT) {
          iboAccess[op[2]] = src.toOffset(op);
          continue;
        }
        if (len >= 5 && varying.count(op[3]) != 0) {
          vboAccess[op[2]] = src.toOffset(op);
          auto ops = operands(op);
          ops.erase(ops.begin() + 3);  // the vertex index: one vertex is all there is
          append(out, spv::OpAccessChain, ops);
          continue;
        }
        break;
      case spv::OpStore:
        if (len >= 3 && iboAccess.count(op[1]) != 0) continue;
        break;
      case spv::OpName: {
        if (len < 3) break;
        if (literal(op, 2) == "gl_MeshPerVertexEXT") {
          auto at = out.end();
          at.insert(spv::OpName, op[1], "gl_PerVertex");
          continue;
        }
        auto ops = operands(op);
        renameBuiltinName(ops, 1, '1');
        append(out, spv::OpName, ops);
        continue;
      }
      case spv::OpMemberName: {
        // Every other member name is copied after renaming.
        if (len >= 4 && literal(op, 3) == "gl_Position") continue;
        auto ops = operands(op);
        renameBuiltinName(ops, 2, '1');
        append(out, spv::OpMemberName, ops);
        continue;
      }
      default:
        break;
    }
    appendCopy(out, op);
  }
  // A module without functions has not had its constants written yet.
  if (beforeFunctions) emitConstants(out);

  // With the chains and stores gone, the name and the variable of the index array can go too. The
  // target id is word 1 of an OpName but word 2 of an OpVariable.
  for (auto it = out.begin(); it != out.end(); ++it) {
    const uint32_t target = it->op() == spv::OpName ? word(*it, 1) : it->op() == spv::OpVariable ? word(*it, 2) : 0;
    if (target != 0 && target == gl_PrimitiveTriangleIndicesEXT) it.setToNop();
  }
  out.removeNops();

  const uint32_t u     = tUint(out);
  const uint32_t i32   = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeInt(at, 32, true); });
  const uint32_t inI   = tPtr(out, spv::StorageClassInput, i32);
  const uint32_t privU = tPtr(out, spv::StorageClassPrivate, u);
  addDebugName(out, vertexIndex, "gl_VertexIndex");
  annotate(out, {vertexIndex, spv::DecorationBuiltIn, spv::BuiltInVertexIndex});
  appendInterface(out, spv::ExecutionModelVertex, vertexIndex);
  // Global variables share a section with types and constants, so the same insertion point serves.
  // The returned 0 is not used.
  typeAtEnd(out, [&](Iterator& at) {
    at.insert(spv::OpVariable, {inI, vertexIndex, uint32_t(spv::StorageClassInput)});
    return 0u;
  });
  const uint32_t group = constU(out, workGroupSize[0] * workGroupSize[1] * workGroupSize[2]);
  const uint32_t c0    = constU(out, 0);

  // Which vertex this is tells the mesh code which invocation of which workgroup it runs as.
  FunctionBody f(out);
  const uint32_t v     = f.value(spv::OpLoad, i32, {vertexIndex});
  // The division and remainder are unsigned, so the signed index is reinterpreted first.
  const uint32_t index = f.value(spv::OpBitcast, u, {v});
  // With a group size of 32, vertex 70 runs as invocation 70 % 32 = 6 of workgroup 70 / 32 = 2.
  // Variables the source does not have are skipped.
  if (gl_LocalInvocationIndex != 0)
    f.op(spv::OpStore, {gl_LocalInvocationIndex, f.value(spv::OpUMod, u, {index, group})});
  if (gl_LocalInvocationID != 0)
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, privU, {gl_LocalInvocationID, c0}),
                        f.value(spv::OpUMod, u, {index, group})});
  if (usr_WorkGroupID != 0)
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, privU, {usr_WorkGroupID, c0}),
                        f.value(spv::OpUDiv, u, {index, group})});
  // The distances the mesh code never writes would reach the rasteriser undefined.
  std::map<uint32_t, uint32_t> zeroOf;
  for (const auto& l : unwritten) {
    const uint32_t ptr = tPtr(out, spv::StorageClassOutput, l.leaf.type);
    // One zero constant per leaf type is enough; an entry of 0 means that it has not been made
    // yet.
    uint32_t& zero     = zeroOf[l.leaf.type];
    if (zero == 0)
      zero = typeAtEnd(out, [&](Iterator& at) { return out.OpConstant(at, l.leaf.type, uint32_t(0)); });
    // No vertex index goes into the chain, because the outputs lost their per-vertex array layer
    // above.
    std::vector<uint32_t> chain = {l.variable};
    for (uint32_t i : l.leaf.path) chain.push_back(constU(out, i));
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, ptr, chain), zero});
  }
  // Without main there is no place for the prologue and it is not written.
  auto at = out.findFunction(main);
  if (at != out.end()) f.flush(at);
}

}  // namespace Vantor::Detail

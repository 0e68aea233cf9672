/*
 * Turns a mesh or task shader into a compute module and then has the matching vertex module
 * emitted. exec() scans the source for builtin ids and output variables first, because emitComp
 * decides by those ids while it copies the source instruction by instruction and rewrites what
 * compute does not allow. The source's main stays an ordinary function, called by a generated
 * entry point between optional helper functions. Types and constants may be inserted while a body
 * is being copied, so labelEnd, the place for its local variables, has to move along.
 */
#include "meshconverter.h"

#include "functionbody.h"
#include "spirvwords.h"

#include <algorithm>
#include <stdexcept>

namespace Vantor::Detail {

using libspirv::Bytecode;
using libspirv::MutableBytecode;
using namespace SpirvWords;

namespace {

// Four characters fill the first word, so the terminating zero needs a second one.
constexpr uint32_t MainName[] = {0x6E69616Du, 0u};  // "main"

// Points, lines and triangles are treated alike, so gl_PrimitiveTriangleIndicesEXT may hold the id
// of any of the three index builtins.
bool isPrimitiveIndices(uint32_t builtIn) {
  return builtIn == spv::BuiltInPrimitivePointIndicesEXT || builtIn == spv::BuiltInPrimitiveLineIndicesEXT ||
         builtIn == spv::BuiltInPrimitiveTriangleIndicesEXT;
}

// Decorations that mean something only on a stage's inputs or outputs; they have to go once a
// varying is a workgroup variable.
bool isInterfaceOnly(uint32_t decoration) {
  switch (decoration) {
    case spv::DecorationFlat:
    case spv::DecorationNoPerspective:
    case spv::DecorationCentroid:
    case spv::DecorationSample:
    case spv::DecorationComponent:
    case spv::DecorationInvariant:
    case spv::DecorationPerPrimitiveEXT:
      return true;
    default:
      return false;
  }
}

// Compute has neither outputs nor a task payload. Pointer types and variables must both go through
// this test, or a variable's storage class would no longer match that of its pointer type.
bool becomesWorkgroup(uint32_t cls) {
  return cls == spv::StorageClassOutput || cls == spv::StorageClassTaskPayloadWorkgroupEXT;
}

}  // namespace

MeshConverter::MeshConverter(MutableBytecode& code) : code(code) {}

// The order matters: traveseVaryings skips the index builtin that analyzeBuiltins found, and
// emitComp relies on the varyings and on the slot count.
void MeshConverter::exec() {
  try {
    indexSource();
    analyzeBuiltins();
    traveseVaryings();
    findUnwrittenDistances();
    emitComp(comp);
    // A task source has no vertices to recompute: its vertex module is the plain one.
    if (options.deferredMeshShading && model == spv::ExecutionModelMeshEXT)
      emitMVert(vert);
    else
      emitVert(vert);
  } catch (const std::length_error&) {
    // Helpers report malformed or oversized input by standard exceptions, as FunctionBody does
    // with length_error for an instruction that is too long; these four kinds all end in
    // invalidModule.
    invalidModule();
  } catch (const std::out_of_range&) {
    invalidModule();
  } catch (const std::overflow_error&) {
    invalidModule();
  } catch (const std::invalid_argument&) {
    invalidModule();
  }
}

// Analysis of the source

void MeshConverter::analyzeBuiltins() {
  const Bytecode& src = code;
  for (auto it = src.begin(); it != src.end(); ++it) {
    const OpCode& op = *it;
    switch (op.op()) {
      case spv::OpDecorate:
        // A BuiltIn decoration has four words: opcode, target, decoration and builtin. Shorter
        // ones are skipped before op[3] is read.
        if (op.length() < 4 || op[2] != spv::DecorationBuiltIn) break;
        switch (op[3]) {
          case spv::BuiltInNumWorkgroups:
            gl_NumWorkGroups = op[1];
            break;
          case spv::BuiltInWorkgroupSize:
            gl_WorkGroupSize = op[1];
            break;
          case spv::BuiltInWorkgroupId:
            gl_WorkGroupID  = op[1];
            // Two copies are kept because a mesh shader later gets a new input in gl_WorkGroupID,
            // while usr_WorkGroupID goes on naming the source's variable.
            usr_WorkGroupID = op[1];
            break;
          case spv::BuiltInLocalInvocationId:
            gl_LocalInvocationID = op[1];
            break;
          case spv::BuiltInGlobalInvocationId:
            gl_GlobalInvocationID = op[1];
            break;
          case spv::BuiltInLocalInvocationIndex:
            gl_LocalInvocationIndex = op[1];
            break;
          default:
            if (isPrimitiveIndices(op[3])) gl_PrimitiveTriangleIndicesEXT = op[1];
            break;
        }
        break;
      case spv::OpMemberDecorate:
        // The target of a member decoration is a struct type, so this records the type id of the
        // per-vertex block, not the id of a variable.
        if (op.length() >= 5 && op[3] == spv::DecorationBuiltIn && op[4] == spv::BuiltInPosition)
          gl_MeshPerVertexEXT = op[1];
        break;
      case spv::OpEntryPoint:
        if (op.length() < 3) break;
        // Values outside the enum collapse to ExecutionModelMax, which matches neither the mesh
        // nor the task checks.
        model = op[1] < uint32_t(spv::ExecutionModelMax) ? spv::ExecutionModel(op[1]) : spv::ExecutionModelMax;
        main  = op[2];
        break;
      case spv::OpVariable:
        if (op.length() >= 4 && op[3] == spv::StorageClassTaskPayloadWorkgroupEXT) {
          taskPayload     = op[2];
          taskPayloadType = op[1];
        }
        break;
      default:
        break;
    }
  }
}

// Works in three passes: collect the output variables, give each its slots, then attach locations.
// Locations need their own pass because decorations precede the variables in a SPIR-V module, when
// the map would still be empty.
void MeshConverter::traveseVaryings() {
  const Bytecode& src = code;
  for (auto it = src.begin(); it != src.end(); ++it) {
    const OpCode& op = *it;
    if (op.op() != spv::OpVariable || op.length() < 4 || op[3] != spv::StorageClassOutput) continue;
    if (op[2] == gl_PrimitiveTriangleIndicesEXT) continue;
    Varying v;
    v.type = op[1];
    varying.emplace(op[2], v);
  }
  varCount = 0;
  for (auto& [id, v] : varying) {
    // Offsets are a running sum in 32-bit slots: varyings of 4 and 3 slots get offsets 0 and 4 and
    // leave varCount at 7.
    v.writeOffset = varCount;
    varCount += slotCount(vertexElement(v.type));
    if (varCount > MaxSlots) invalidModule();
  }
  for (auto it = src.begin(); it != src.end(); ++it) {
    const OpCode& op = *it;
    if (op.op() != spv::OpDecorate || op.length() < 4 || op[2] != spv::DecorationLocation) continue;
    const auto v = varying.find(op[1]);
    if (v != varying.end()) v->second.location = op[3];
  }
}

// Size in bytes at four per slot; type 0, meaning no such type, gives 0. The limit is checked
// before multiplying.
uint32_t MeshConverter::typeSizeOf(uint32_t type) const {
  if (type == 0) return 0;
  const uint32_t slots = slotCount(type);
  if (slots > MaxSlots) invalidModule();
  return slots * 4u;
}

// Emitting helpers

uint32_t MeshConverter::typeAtEnd(MutableBytecode& out, const std::function<uint32_t(Iterator&)>& declare) {
  auto at             = out.findSectionEnd(Bytecode::S_Types);
  const size_t before = out.size();
  const uint32_t id   = declare(at);
  // The types section lies before the function whose variables are still to come.
  if (&out == &comp && labelEnd != 0) labelEnd += out.size() - before;
  return id;
}

// Declarations are never removed once found or added, so what a search found once stays valid
// for the module; remembering it spares walking the module for every heap access emitted.
uint32_t MeshConverter::tUint(MutableBytecode& out) {
  // Slot 0 of the cache is for the compute module and slot 1 for the other one, as ids are valid
  // only in their own module. SPIR-V has no id 0, so 0 can mean "not looked up yet".
  auto& known = typeCache[&out == &comp ? 0 : 1][{uint32_t(spv::OpTypeInt), 32, 0}];
  if (known == 0) known = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeInt(at, 32, false); });
  return known;
}

uint32_t MeshConverter::tPtr(MutableBytecode& out, spv::StorageClass cls, uint32_t type) {
  auto& known = typeCache[&out == &comp ? 0 : 1][{uint32_t(spv::OpTypePointer), uint32_t(cls), type}];
  if (known == 0) known = typeAtEnd(out, [&](Iterator& at) { return out.OpTypePointer(at, cls, type); });
  return known;
}

uint32_t MeshConverter::constU(MutableBytecode& out, uint32_t value) {
  // The table holds the id of constant k at index k, for the module emitConstants last ran on. It
  // must not be consulted for a different module.
  if (value < constants.size()) return constants[value];
  const uint32_t u = tUint(out);
  return typeAtEnd(out, [&](Iterator& at) { return out.OpConstant(at, u, value); });
}

uint32_t MeshConverter::semantics264(MutableBytecode& out) {
  // AcquireRelease is 8 and WorkgroupMemory is 256, which together make 264. The cached id belongs
  // to one module, so emitComp resets it.
  if (c264 == 0) c264 = constU(out, spv::MemorySemanticsAcquireReleaseMask | spv::MemorySemanticsWorkgroupMemoryMask);
  return c264;
}

// Pointer to one word of the scratch buffer's runtime array. `address` is the id of an index in
// words, not bytes: index 5 lies at byte 4 + 5 * 4 = 24. Needs emitConstants and emitEngSsbo to
// have run, for mVar and vScratch.
uint32_t MeshConverter::heapWord(MutableBytecode& out, FunctionBody& f, uint32_t address) {
  const uint32_t p = tPtr(out, spv::StorageClassStorageBuffer, tUint(out));
  return f.value(spv::OpAccessChain, p, {vScratch, mVar, address});
}

// The control barrier makes the whole workgroup wait, so what its invocations wrote to workgroup
// memory before it can be read by any of them afterwards.
void MeshConverter::barrierPair(MutableBytecode& out, FunctionBody& f) {
  const uint32_t sem = semantics264(out);
  f.op(spv::OpMemoryBarrier, {constU(out, spv::ScopeDevice), sem});
  f.op(spv::OpControlBarrier, {constU(out, spv::ScopeWorkgroup), constU(out, spv::ScopeWorkgroup), sem});
}

// From SPIR-V 1.4 on an entry point lists the global variables it uses, not just inputs and
// outputs, so buffers and private variables are added here too. Without an entry point named
// "main" nothing happens.
void MeshConverter::appendInterface(MutableBytecode& out, spv::ExecutionModel em, uint32_t id) {
  auto ep = out.findOpEntryPoint(em, "main");
  if (ep != out.end()) ep.append(id);
}

// Inserts in front of the functions without adjusting labelEnd, as typeAtEnd does, so it must not
// run while labelEnd marks a place in a body.
void MeshConverter::addDebugName(MutableBytecode& out, uint32_t id, const char* name) {
  auto at = out.findSectionEnd(Bytecode::S_Debug);
  at.insert(spv::OpName, id, name);
}

// The entry point has to exist already, or the new variable would be missing from its interface.
uint32_t MeshConverter::addBuiltinInput(MutableBytecode& out, spv::ExecutionModel em, uint32_t type,
                                        spv::BuiltIn builtIn, const char* name) {
  const uint32_t ptr = tPtr(out, spv::StorageClassInput, type);
  const uint32_t id  = typeAtEnd(out, [&](Iterator& at) { return out.OpVariable(at, ptr, spv::StorageClassInput); });
  addDebugName(out, id, name);
  annotate(out, {id, spv::DecorationBuiltIn, uint32_t(builtIn)});
  appendInterface(out, em, id);
  return id;
}

void MeshConverter::emitConstants(MutableBytecode& out) {
  const uint32_t u = tUint(out);
  constants.clear();
  const uint32_t w     = typeSizeOf(taskPayloadType) / 4;
  // At least 0 to 10 are declared, and more for a large payload or many varyings: a payload of 12
  // words gives 15, and with varCount 20 the table runs from 0 to 20.
  const uint32_t limit = w < 7 ? 10 : w + 3;
  const uint32_t last  = std::max(varCount, limit);
  typeAtEnd(out, [&](Iterator& at) {
    // Pushed in ascending order, so that a constant's index in the table equals its value.
    for (uint32_t k = 0; k <= last; ++k) constants.push_back(out.OpConstant(at, u, k));
    return 0u;
  });
  // Member indices of the buffers emitEngSsbo declares; equal indices share a constant. In the
  // scratch block 0 is `grow` and 1 is `var`, in the descriptor block 0 to 3 are the two counters,
  // the iterator and the descriptor array.
  mGrow = mTaskC = constants[0];
  mVar = mMeshC = constants[1];
  mIter         = constants[2];
  mDesc         = constants[3];
}

// The compute module

void MeshConverter::emitComp(MutableBytecode& out) {
  // Set for mesh shaders only: their workgroup id becomes a private variable that is computed,
  // while a task shader goes on reading the real input.
  remapWg         = model == spv::ExecutionModelMeshEXT;
  const bool mesh = remapWg;
  const bool task = model == spv::ExecutionModelTaskEXT;
  const bool sharedVaryings = options.varyingInSharedMem;
  out                       = MutableBytecode();
  // The ids cached for an earlier compute module mean nothing in the fresh one.
  typeCache[0].clear();
  c264                      = 0;
  labelEnd                  = 0;
  constants.clear();
  out.setSpirvVersion(code.spirvVersion());
  // Reserves the source's whole id range, so copied instructions keep their ids and fresh ones
  // cannot collide: with a source bound of 120, new ids start no lower than 120.
  if (code.bound() > out.bound()) out.fetchAddBound(code.bound() - out.bound());

  // Function ids are taken now so that calls can name them before the bodies are emitted at the
  // end. An id left at 0 means the helper is not needed.
  const uint32_t idEntry = out.fetchAddBound();
  uint32_t idHead = 0, idTail = 0, idTask = 0, idSetMesh = 0;
  if (sharedVaryings && mesh) {
    idHead = out.fetchAddBound();
    // Deferred shading allocates no vertex records, so there is nowhere to flush the varyings to.
    if (!options.deferredMeshShading) idTail = out.fetchAddBound();
  }
  if (task) idTask = out.fetchAddBound();
  if (mesh) idSetMesh = out.fetchAddBound();

  iboAccess.clear();
  vboAccess.clear();
  // Without shared varyings the output variables vanish and the stores through them are replaced;
  // otherwise they stay as workgroup variables.
  const auto isDroppedVarying = [&](uint32_t id) { return !sharedVaryings && varying.count(id) != 0; };

  bool beforeFunctions = true;
  bool wantLabel       = false;
  // Runs once, ahead of the first function. By then the source's own declarations have been
  // copied, so the type helpers can find them instead of declaring the same type twice.
  const auto engineDeclarations = [&]() {
    beforeFunctions = false;
    emitConstants(out);
    emitEngSsbo(out, model);
  };

  const Bytecode& src = code;
  for (auto it = src.begin(); it != src.end(); ++it) {
    const OpCode& op   = *it;
    const uint16_t len = op.length();
    // In this switch `continue` means the instruction was replaced or dropped, while `break` leads
    // to the verbatim copy after it.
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
      case spv::OpEntryPoint: {
        std::vector<uint32_t> ops = {uint32_t(spv::ExecutionModelGLCompute), idEntry, MainName[0], MainName[1]};
        // Word 5 is the first interface id when the name takes words 3 and 4, as "main" does.
        // Variables that will not exist must not be listed.
        for (uint16_t i = 5; i < len; ++i) {
          if (op[i] == gl_PrimitiveTriangleIndicesEXT || isDroppedVarying(op[i])) continue;
          ops.push_back(op[i]);
        }
        append(out, spv::OpEntryPoint, ops);
        continue;
      }
      case spv::OpExecutionMode: {
        // The output limits and the triangle topology have no meaning in compute. The remaining
        // modes move to the generated entry point.
        const uint32_t mode = word(op, 2);
        if (mode == spv::ExecutionModeOutputVertices || mode == spv::ExecutionModeOutputPrimitivesEXT ||
            mode == spv::ExecutionModeOutputTrianglesEXT)
          continue;
        auto ops = operands(op);
        if (!ops.empty() && ops[0] == main) ops[0] = idEntry;
        if (mode == spv::ExecutionModeLocalSize && len >= 6) {
          workGroupSize[0] = op[3];
          workGroupSize[1] = op[4];
          workGroupSize[2] = op[5];
        }
        append(out, spv::OpExecutionMode, ops);
        continue;
      }
      case spv::OpName: {
        if (len < 3) break;
        auto ops            = operands(op);
        const uint32_t name = ops[0];
        // Index 1 because the operands start with the target id and the text follows it.
        if (startsWithGl(ops, 1)) {
          const bool keep = name == gl_NumWorkGroups || name == gl_WorkGroupSize || name == gl_LocalInvocationID ||
                            name == gl_GlobalInvocationID;
          if (name == gl_WorkGroupID) {
            // The name has to be free, as the replacement input added after the copy is called
            // gl_WorkGroupID.
            if (remapWg) renameBuiltinName(ops, 1, 'x');
          } else if (!keep) {
            renameBuiltinName(ops, 1, '1');
          }
        } else if (name == main) {
          // The generated entry point takes over the name; the source's function keeps only its
          // id.
          ops[0] = idEntry;
        }
        append(out, spv::OpName, ops);
        continue;
      }
      case spv::OpMemberName: {
        auto ops = operands(op);
        renameBuiltinName(ops, 2, '1');
        append(out, spv::OpMemberName, ops);
        continue;
      }
      case spv::OpDecorate:
        if (len >= 4 && op[2] == spv::DecorationBuiltIn) {
          if (isPrimitiveIndices(op[3])) continue;
          // The variable with this id turns private below, and a private variable cannot carry a
          // builtin.
          if (mesh && op[1] == gl_WorkGroupID) continue;
        }
        // Locations apply to stage interfaces, and compute has none.
        if (len >= 3 && op[2] == spv::DecorationLocation) continue;
        // Interpolation belongs to stage outputs, which the varyings no longer are.
        if (len >= 3 && varying.count(op[1]) != 0 && isInterfaceOnly(op[2])) continue;
        break;
      case spv::OpMemberDecorate:
        // Position and the other builtin members of the per-vertex block turn into ordinary struct
        // members.
        if (len >= 4 && op[3] == spv::DecorationBuiltIn) continue;
        break;
      case spv::OpTypePointer: {
        if (len < 4) break;
        auto ops = operands(op);
        if (becomesWorkgroup(ops[1])) ops[1] = spv::StorageClassWorkgroup;
        append(out, spv::OpTypePointer, ops);
        continue;
      }
      case spv::OpVariable: {
        if (len < 4) break;
        // Left out here and declared again after the copy under the same id, with private storage.
        if (remapWg && op[2] == gl_WorkGroupID) continue;
        auto ops = operands(op);
        if (becomesWorkgroup(ops[2])) ops[2] = spv::StorageClassWorkgroup;
        append(out, spv::OpVariable, ops);
        continue;
      }
      case spv::OpFunction:
        if (beforeFunctions) engineDeclarations();
        appendCopy(out, op);
        // Only the first label after this sets labelEnd, since SPIR-V wants function-local
        // variables at the start of the first block.
        labelEnd  = 0;
        wantLabel = true;
        continue;
      case spv::OpLabel:
        appendCopy(out, op);
        if (wantLabel) labelEnd = out.size();
        wantLabel = false;
        continue;
      case spv::OpFunctionEnd:
        appendCopy(out, op);
        labelEnd = 0;
        continue;
      // Both become a call of a generated function: each count is stored in a local variable and
      // the call passes the variables, two for a mesh shader and three for a task shader.
      case spv::OpSetMeshOutputsEXT:
      case spv::OpEmitMeshTasksEXT: {
        const bool setMesh = op.op() == spv::OpSetMeshOutputsEXT;
        const uint32_t fn  = setMesh ? idSetMesh : idTask;
        const uint16_t n   = setMesh ? 2 : 3;
        // With no helper for this model, no open function body or too few operands, the
        // instruction is dropped.
        if (fn == 0 || labelEnd == 0 || len < n + 1) continue;
        const uint32_t u    = tUint(out);
        const uint32_t ptr  = tPtr(out, spv::StorageClassFunction, u);
        // All types are requested before fromOffset, because adding one moves labelEnd and would
        // leave an iterator taken earlier at the wrong place.
        const uint32_t tVoid = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVoid(at); });
        std::vector<uint32_t> vars;
        auto at = out.fromOffset(labelEnd);
        // labelEnd stays right behind the label, so the variables of a later call go in front of
        // these, still at the top of the block.
        for (uint16_t i = 0; i < n; ++i) vars.push_back(out.OpVariable(at, ptr, spv::StorageClassFunction));
        FunctionBody f(out);
        for (uint16_t i = 0; i < n; ++i) f.op(spv::OpStore, {vars[i], op[uint16_t(i + 1)]});
        std::vector<uint32_t> call = {fn};
        call.insert(call.end(), vars.begin(), vars.end());
        f.value(spv::OpFunctionCall, tVoid, call);
        // OpEmitMeshTasksEXT ends its block but a call does not, so a return has to close it.
        // OpSetMeshOutputsEXT is no terminator and the block simply goes on.
        if (!setMesh) f.op(spv::OpReturn, {});
        f.flush();
        continue;
      }
      case spv::OpAccessChain:
        if (len >= 4 && op[3] != 0 && op[3] == gl_PrimitiveTriangleIndicesEXT) {
          // The chain is not copied, as its base variable goes away. Its offset in the source is
          // kept under the result id, so a store through that pointer can look up the indices.
          iboAccess[op[2]] = src.toOffset(op);
          continue;
        }
        if (len >= 4 && isDroppedVarying(op[3])) {
          vboAccess[op[2]] = src.toOffset(op);
          continue;
        }
        break;
      case spv::OpStore:
        if (len >= 3) {
          // op[1] is the pointer being written. If it came from a recorded chain, generated code
          // takes the store's place; other stores are copied.
          const auto ibo = iboAccess.find(op[1]);
          if (ibo != iboAccess.end()) {
            FunctionBody f(out);
            emitIboStore(out, f, op, ibo->second);
            f.flush();
            continue;
          }
          const auto vbo = vboAccess.find(op[1]);
          if (vbo != vboAccess.end()) {
            FunctionBody f(out);
            emitVboStore(out, f, op, vbo->second);
            f.flush();
            continue;
          }
        }
        break;
      default:
        break;
    }
    appendCopy(out, op);
  }
  // From here on there is no open body, so typeAtEnd must not shift anything.
  labelEnd = 0;
  // Covers a module without functions, which never triggered the declarations during the copy.
  if (beforeFunctions) engineDeclarations();

  // The mesh workgroup's id is recomputed from the task's lookup table, so the source's own
  // variable turns into a plain private one that keeps its id.
  const uint32_t u = tUint(out);
  const uint32_t v3 = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVector(at, u, 3); });
  uint32_t privU = 0, privV3 = 0, inU = 0, inV3 = 0;
  if (remapWg && usr_WorkGroupID != 0) {
    privU  = tPtr(out, spv::StorageClassPrivate, u);
    privV3 = tPtr(out, spv::StorageClassPrivate, v3);
    inU    = tPtr(out, spv::StorageClassInput, u);
    inV3   = tPtr(out, spv::StorageClassInput, v3);
    typeAtEnd(out, [&](Iterator& at) {
      // Inserted by hand rather than through OpVariable, since the result id must be the source's
      // own for its loads to stay valid.
      at.insert(spv::OpVariable, {privV3, usr_WorkGroupID, uint32_t(spv::StorageClassPrivate)});
      return 0u;
    });
  }

  // Second pass over the finished copy: it removes what still refers to dropped variables and
  // corrects pointer types. Instructions only become nops here and are taken out together after
  // the loop.
  for (auto it = out.begin(); it != out.end(); ++it) {
    const OpCode& op = *it;
    switch (op.op()) {
      case spv::OpDecorate: {
        const uint32_t target = word(op, 1);
        // The per-vertex struct is no longer an interface block, so it loses Block. The tests for
        // 0 keep an id that was never found from matching.
        if ((target != 0 && target == gl_MeshPerVertexEXT && word(op, 2) == spv::DecorationBlock) ||
            (target != 0 && target == gl_PrimitiveTriangleIndicesEXT) || isDroppedVarying(target))
          it.setToNop();
        break;
      }
      case spv::OpName: {
        const uint32_t target = word(op, 1);
        if ((target != 0 && target == gl_PrimitiveTriangleIndicesEXT) || isDroppedVarying(target)) it.setToNop();
        break;
      }
      case spv::OpVariable: {
        const uint32_t target = word(op, 2);
        if ((target != 0 && target == gl_PrimitiveTriangleIndicesEXT) || isDroppedVarying(target)) it.setToNop();
        break;
      }
      case spv::OpAccessChain:
        // An access chain's result type must have the storage class of its base, so pointers into
        // the now private workgroup id change from Input to Private. Plain loads yield values and
        // need no change.
        if (privU != 0 && op.length() >= 4 && op[3] == usr_WorkGroupID) {
          if (op[1] == inU) it.set(1, privU);
          else if (op[1] == inV3) it.set(1, privV3);
        }
        break;
      default:
        break;
    }
  }
  out.removeNops();

  localIndexInput = gl_LocalInvocationIndex;
  // An input the source already declares is reused; one is added only where it is missing.
  if (gl_LocalInvocationIndex == 0)
    localIndexInput = addBuiltinInput(out, spv::ExecutionModelGLCompute, u, spv::BuiltInLocalInvocationIndex,
                                      "gl_LocalInvocationIndex");
  // A mesh shader needs a new input even if the source had one, because that variable is private
  // now.
  if (gl_WorkGroupID == 0 || remapWg)
    gl_WorkGroupID = addBuiltinInput(out, spv::ExecutionModelGLCompute, v3, spv::BuiltInWorkgroupId, "gl_WorkGroupID");
  workGroupIdInput = gl_WorkGroupID;

  // The bodies for the ids reserved at the start. They come after removeNops, once the module's
  // inputs are settled.
  if (idTask != 0) emitEmitMeshTasks(out, idTask, localIndexInput);
  if (idSetMesh != 0) emitSetMeshOutputs(out, idSetMesh, localIndexInput, workGroupIdInput);
  if (idHead != 0) emitPayoadLoad(out, idHead);
  if (idTail != 0) emitTailStore(out, idTail, localIndexInput);
  emitEngMain(out, idEntry, idHead, idTail);
}

void MeshConverter::emitEngSsbo(MutableBytecode& out, spv::ExecutionModel em) {
  const uint32_t i32   = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeInt(at, 32, true); });
  const uint32_t u     = tUint(out);
  // Obtained before the lambda below, since inside it this helper would insert at the same place
  // through a second iterator.
  const uint32_t privU = tPtr(out, spv::StorageClassPrivate, u);
  uint32_t rtU = 0, cmd = 0, desc = 0, rtDesc = 0, b0 = 0, b1 = 0, b2 = 0;
  typeAtEnd(out, [&](Iterator& at) {
    rtU             = out.OpTypeRuntimeArray(at, u);
    // Eight 32-bit members, 32 bytes in all; the sixth is signed.
    cmd             = out.OpTypeStruct(at, {u, u, u, u, u, i32, u, u});
    desc            = out.OpTypeStruct(at, {u, u, u});
    rtDesc          = out.OpTypeRuntimeArray(at, desc);
    b0              = out.OpTypeStruct(at, {cmd});
    b1              = out.OpTypeStruct(at, {u, u, u, rtDesc});
    b2              = out.OpTypeStruct(at, {u, rtU});
    const uint32_t p0 = out.OpTypePointer(at, spv::StorageClassStorageBuffer, b0);
    const uint32_t p1 = out.OpTypePointer(at, spv::StorageClassStorageBuffer, b1);
    const uint32_t p2 = out.OpTypePointer(at, spv::StorageClassStorageBuffer, b2);
    const uint32_t wgU = out.OpTypePointer(at, spv::StorageClassWorkgroup, u);
    vIndirectCmd       = out.OpVariable(at, p0, spv::StorageClassStorageBuffer);
    vDecriptors        = out.OpVariable(at, p1, spv::StorageClassStorageBuffer);
    vScratch           = out.OpVariable(at, p2, spv::StorageClassStorageBuffer);
    // The next three are private, so each invocation has its own, while vTmp lies in workgroup
    // memory and is shared.
    vIboPtr            = out.OpVariable(at, privU, spv::StorageClassPrivate);
    vVboPtr            = out.OpVariable(at, privU, spv::StorageClassPrivate);
    vVertCount         = out.OpVariable(at, privU, spv::StorageClassPrivate);
    vTmp               = out.OpVariable(at, wgU, spv::StorageClassWorkgroup);
    return 0u;
  });

  annotate(out, {rtU, spv::DecorationArrayStride, 4});
  // A descriptor is three words. The array begins at byte 12, after three counters, so its second
  // element lies at 12 + 12 = 24.
  annotate(out, {rtDesc, spv::DecorationArrayStride, 12});
  for (uint32_t m = 0; m < 8; ++m) annotateMember(out, {cmd, m, spv::DecorationOffset, 4 * m});
  for (uint32_t m = 0; m < 3; ++m) annotateMember(out, {desc, m, spv::DecorationOffset, 4 * m});
  annotateMember(out, {b0, 0, spv::DecorationOffset, 0});
  for (uint32_t m = 0; m < 4; ++m) annotateMember(out, {b1, m, spv::DecorationOffset, 4 * m});
  annotateMember(out, {b2, 0, spv::DecorationOffset, 0});
  annotateMember(out, {b2, 1, spv::DecorationOffset, 4});
  const uint32_t buffers[] = {vIndirectCmd, vDecriptors, vScratch};
  for (uint32_t b = 0; b < 3; ++b) {
    annotate(out, {buffers[b], spv::DecorationDescriptorSet, 1});
    // A buffer's position in the list is its binding number, so reordering the list changes the
    // resource layout.
    annotate(out, {buffers[b], spv::DecorationBinding, b});
  }
  for (uint32_t b : {b0, b1, b2}) annotate(out, {b, spv::DecorationBlock});

  const bool mesh = em == spv::ExecutionModelMeshEXT;
  // Both models use the same eight words under different names; the order must follow the members
  // of `cmd`.
  static const char* const meshNames[] = {"drawId",     "indexCountSrc", "indexCount", "instanceCount",
                                          "firstIndex", "vertexOffset",  "firstInstance", "lutPtr"};
  static const char* const taskNames[] = {"drawId",    "meshCountSrc", "dispatchX", "dispatchY",
                                          "dispatchZ", "vertexOffset", "taskCount", "lutPtr"};
  addDebugName(out, cmd, "DrawIndexedIndirectCommand");
  for (uint32_t m = 0; m < 8; ++m) memberName(out, cmd, m, mesh ? meshNames[m] : taskNames[m]);
  addDebugName(out, desc, "Descriptor");
  memberName(out, desc, 0, "drawId");
  memberName(out, desc, 1, "ptr");
  memberName(out, desc, 2, mesh ? "indSz" : "dispatchSz");
  addDebugName(out, b0, "EngineInternal0");
  memberName(out, b0, 0, "indirect");
  addDebugName(out, b1, "EngineInternal1");
  memberName(out, b1, 0, "taskletCnt");
  memberName(out, b1, 1, "meshletCnt");
  memberName(out, b1, 2, "iterator");
  memberName(out, b1, 3, "desc");
  addDebugName(out, b2, "EngineInternal2");
  memberName(out, b2, 0, "grow");
  memberName(out, b2, 1, "var");
  addDebugName(out, vIboPtr, "iboPtr");
  addDebugName(out, vVboPtr, "vboPtr");
  addDebugName(out, vVertCount, "maxVertex");
  addDebugName(out, vTmp, "wgHelper");

  for (uint32_t v : {vIndirectCmd, vDecriptors, vScratch, vIboPtr, vVboPtr, vVertCount, vTmp})
    appendInterface(out, spv::ExecutionModelGLCompute, v);
}

// Emits the real entry point: the head helper if there is one, the source's main, then the tail
// helper if there is one. The entry's declaration already names idMainFunc, so the function must
// be defined under that id.
void MeshConverter::emitEngMain(MutableBytecode& out, uint32_t idMainFunc, uint32_t idHead, uint32_t idTail) {
  tUint(out);
  const uint32_t tVoid = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVoid(at); });
  const uint32_t tFn   = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeFunction(at, tVoid); });
  semantics264(out);
  FunctionBody f(out);
  f.op(spv::OpFunction, {tVoid, idMainFunc, spv::FunctionControlMaskNone, tFn});
  f.label(f.freshId());
  if (idHead != 0) {
    // A call needs a result id even when it returns void, hence value() with the id ignored.
    f.value(spv::OpFunctionCall, tVoid, {idHead});
    // All invocations must be done with the head helper before the source's main reads the
    // workgroup memory.
    barrierPair(out, f);
  }
  f.value(spv::OpFunctionCall, tVoid, {main});
  if (idTail != 0) {
    // The tail may read varyings written by other invocations, so the whole workgroup has to leave
    // main first.
    barrierPair(out, f);
    f.value(spv::OpFunctionCall, tVoid, {idTail});
  }
  f.op(spv::OpReturn, {});
  f.op(spv::OpFunctionEnd, {});
  f.flush();
}

}  // namespace Vantor::Detail

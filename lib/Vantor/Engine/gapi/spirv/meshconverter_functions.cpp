// The functions and stores the compute module runs in place of the mesh-shader instructions.
#include "functionbody.h"
#include "meshconverter.h"
#include "spirvwords.h"

namespace Vantor::Detail {

using libspirv::Bytecode;
using libspirv::MutableBytecode;
using namespace SpirvWords;

namespace {

// A structured `if (cond) { body }`.
template <class Body>
void emitIf(FunctionBody& f, uint32_t cond, Body body) {
  const uint32_t then  = f.freshId();
  const uint32_t merge = f.freshId();
  // OpSelectionMerge has to stand directly before the conditional branch. The body must leave its
  // last block open, because the branch to `merge` is appended after it. Ids made inside the body
  // do not dominate the code after `merge`, so a result has to leave through memory, as the heap
  // base does through vTmp.
  f.op(spv::OpSelectionMerge, {merge, spv::SelectionControlMaskNone});
  f.op(spv::OpBranchConditional, {cond, then, merge});
  f.label(then);
  body();
  f.op(spv::OpBranch, {merge});
  f.label(merge);
}

// Ends the emitted function early when `cond` holds. The `then` block closes with OpReturn instead
// of a branch, so what the caller emits next runs only when `cond` is false. OpReturn carries no
// value, which limits this to void functions.
void emitReturnIf(FunctionBody& f, uint32_t cond) {
  const uint32_t then  = f.freshId();
  const uint32_t merge = f.freshId();
  f.op(spv::OpSelectionMerge, {merge, spv::SelectionControlMaskNone});
  f.op(spv::OpBranchConditional, {cond, then, merge});
  f.label(then);
  f.op(spv::OpReturn, {});
  f.label(merge);
}

}  // namespace

// `counter` is the id of a uint variable the caller has already declared; `begin`, `end` and
// `step` are value ids. The unsigned test comes before the body, so nothing runs when begin >=
// end, and `step` must not be zero. With begin 3, end 70 and step 32 the body sees 3, 35 and 67,
// and the loop leaves at 99.
void MeshConverter::emitLoop(FunctionBody& f, uint32_t counter, uint32_t begin, uint32_t end, uint32_t step,
                             const std::function<void(FunctionBody&)>& body) {
  MutableBytecode& out = f.target();
  const uint32_t u     = tUint(out);
  const uint32_t tBool = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeBool(at); });
  const uint32_t header = f.freshId(), check = f.freshId(), inner = f.freshId(), next = f.freshId(),
                 merge  = f.freshId();
  f.op(spv::OpStore, {counter, begin});
  f.op(spv::OpBranch, {header});
  f.label(header);
  // The header holds just the merge instruction and a branch; the test gets a block of its own.
  // `next` is the continue target and the one block that branches back to the header, as
  // structured control flow demands.
  f.op(spv::OpLoopMerge, {merge, next, spv::LoopControlMaskNone});
  f.op(spv::OpBranch, {check});
  f.label(check);
  const uint32_t i    = f.value(spv::OpLoad, u, {counter});
  const uint32_t more = f.value(spv::OpULessThan, tBool, {i, end});
  f.op(spv::OpBranchConditional, {more, inner, merge});
  f.label(inner);
  // The body may open further blocks, but the one it ends in must still lack a terminator, since
  // the branch to `next` follows.
  body(f);
  f.op(spv::OpBranch, {next});
  f.label(next);
  const uint32_t was = f.value(spv::OpLoad, u, {counter});
  f.op(spv::OpStore, {counter, f.value(spv::OpIAdd, u, {was, step})});
  f.op(spv::OpBranch, {header});
  f.label(merge);
}

// Emits the function that reserves a meshlet's heap space and publishes it. Invocation 0
// allocates, a barrier shares the base, each invocation derives its pointers from it, and
// invocation 0 then appends the descriptor. The index and vertex stores depend on vIboPtr and
// vVboPtr, so this has to run before them.
void MeshConverter::emitSetMeshOutputs(MutableBytecode& out, uint32_t idFunc, uint32_t idLocalIndex,
                                       uint32_t idWorkGroupId) {
  const uint32_t u     = tUint(out);
  const uint32_t tBool = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeBool(at); });
  const uint32_t tVoid = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVoid(at); });
  const uint32_t fnU   = tPtr(out, spv::StorageClassFunction, u);
  const uint32_t sbU   = tPtr(out, spv::StorageClassStorageBuffer, u);
  const uint32_t inU   = tPtr(out, spv::StorageClassInput, u);
  const uint32_t tFn   = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeFunction(at, tVoid, {fnU, fnU}); });
  const uint32_t c0 = constU(out, 0), c1 = constU(out, 1), c2 = constU(out, 2), c3 = constU(out, 3);
  const uint32_t cVar   = constU(out, varCount);
  const uint32_t cGroup = constU(out, workGroupSize[0] * workGroupSize[1] * workGroupSize[2]);
  const bool deferred   = options.deferredMeshShading;

  // Stores of the program go straight to the heap: the distances it never writes are zeroed there
  // (with shared varyings the flush writes them).
  const bool zeroDistances = !deferred && !options.varyingInSharedMem && !unwritten.empty();
  std::vector<uint32_t> zeroSlots;
  if (zeroDistances)
    for (const auto& l : unwritten) zeroSlots.push_back(constU(out, l.slot));

  FunctionBody f(out);
  f.op(spv::OpFunction, {tVoid, idFunc, spv::FunctionControlMaskNone, tFn});
  const uint32_t pV = f.value(spv::OpFunctionParameter, fnU, {});
  const uint32_t pP = f.value(spv::OpFunctionParameter, fnU, {});
  f.label(f.freshId());
  // SPIR-V wants Function variables at the start of the entry block, so the loop counter is
  // declared before the first load even though the loop comes much later.
  const uint32_t counter    = zeroDistances ? f.value(spv::OpVariable, fnU, {spv::StorageClassFunction}) : 0;
  const uint32_t v          = f.value(spv::OpLoad, u, {pV});
  const uint32_t p          = f.value(spv::OpLoad, u, {pP});
  const uint32_t indexWords = f.value(spv::OpIMul, u, {p, c3});
  // The index block comes first and the vertex records follow it. With 4 vertices, 2 primitives
  // and varCount 6 this is 4 * 6 + 2 * 3 = 30 words. Deferred shading stores no records and
  // reserves the 6 index words alone.
  const uint32_t size =
      deferred ? indexWords : f.value(spv::OpIAdd, u, {f.value(spv::OpIMul, u, {v, cVar}), indexWords});
  const uint32_t t      = f.value(spv::OpLoad, u, {idLocalIndex});
  const uint32_t drawId = f.value(spv::OpLoad, u, {f.value(spv::OpAccessChain, sbU, {vIndirectCmd, c0, c0})});

  // A single invocation allocates; if each did, the workgroup would reserve the block once per
  // invocation and disagree on where it starts.
  emitIf(f, f.value(spv::OpIEqual, tBool, {t, c0}), [&] {
    const uint32_t grow = f.value(spv::OpAccessChain, sbU, {vScratch, mGrow});
    // The atomic returns the counter's value before the addition, which is the first word of the
    // reserved range. In the operands c1 is the Device scope, as other workgroups allocate from
    // the same counter, and c0 means no memory ordering.
    const uint32_t base = f.value(spv::OpAtomicIAdd, u, {grow, c1, c0, size});
    f.op(spv::OpStore, {vTmp, base});
  });
  // The other invocations may read vTmp only after invocation 0 has stored the base. The whole
  // workgroup therefore has to reach this call.
  barrierPair(out, f);

  const uint32_t base = f.value(spv::OpLoad, u, {vTmp});
  f.op(spv::OpStore, {vIboPtr, base});
  if (!deferred) {
    // Records start right behind the indices: base 100 with 6 index words puts vertex 0 at word
    // 106.
    f.op(spv::OpStore, {vVboPtr, f.value(spv::OpIAdd, u, {base, indexWords})});
  } else {
    // Without records, vVboPtr becomes the number of the group's first vertex. With a group size
    // of 32, workgroup 5 starts at 160, so index 7 is written as 167, from which division and
    // remainder by 32 give back 5 and 7. This holds for vertex indices below the group size.
    const uint32_t x = f.value(spv::OpLoad, u, {f.value(spv::OpAccessChain, inU, {idWorkGroupId, c0})});
    f.op(spv::OpStore, {vVboPtr, f.value(spv::OpIMul, u, {x, cGroup})});
  }
  // Kept for emitTailStore, whose loop over the vertices ends at this count.
  f.op(spv::OpStore, {vVertCount, f.value(spv::OpLoad, u, {pV})});
  if (zeroDistances) {
    // The invocations share out the vertices: each starts at its local index and steps by the
    // group size, so no vertex is handled twice and none is left out.
    emitLoop(f, counter, t, v, cGroup, [&](FunctionBody& body) {
      const uint32_t i      = body.value(spv::OpLoad, u, {counter});
      const uint32_t vbo    = body.value(spv::OpLoad, u, {vVboPtr});
      const uint32_t record = body.value(spv::OpIAdd, u, {vbo, body.value(spv::OpIMul, u, {cVar, i})});
      for (const uint32_t slot : zeroSlots)
        body.op(spv::OpStore, {heapWord(out, body, body.value(spv::OpIAdd, u, {record, slot})), c0});
    });
  }

  // Publishing is again left to invocation 0, so the index total grows once per meshlet and one
  // descriptor is written. The atomic on mMeshC returns the descriptor's slot `m`, which keeps
  // concurrent workgroups apart. A call with zero primitives still appends a descriptor, with
  // length 0.
  emitIf(f, f.value(spv::OpIEqual, tBool, {t, c0}), [&] {
    const uint32_t at = f.value(spv::OpLoad, u, {vTmp});
    f.value(spv::OpAtomicIAdd, u, {f.value(spv::OpAccessChain, sbU, {vIndirectCmd, c0, c1}), c1, c0, indexWords});
    const uint32_t m = f.value(spv::OpAtomicIAdd, u, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mMeshC}), c1, c0, c1});
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mDesc, m, c0}), drawId});
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mDesc, m, c1}), at});
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mDesc, m, c2}), indexWords});
  });
  f.op(spv::OpReturn, {});
  f.op(spv::OpFunctionEnd, {});
  f.flush();
  addDebugName(out, idFunc, "OpSetMeshOutputs");
}

// Emits the function that writes one task record to the heap: the three group counts, then the
// payload as one word per scalar leaf. emitPayoadLoad reads the same layout back, so the offsets
// in both must change together.
void MeshConverter::emitEmitMeshTasks(MutableBytecode& out, uint32_t idFunc, uint32_t idLocalIndex) {
  const uint32_t u     = tUint(out);
  const uint32_t tBool = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeBool(at); });
  const uint32_t tVoid = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVoid(at); });
  const uint32_t fnU   = tPtr(out, spv::StorageClassFunction, u);
  const uint32_t sbU   = tPtr(out, spv::StorageClassStorageBuffer, u);
  const uint32_t tFn = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeFunction(at, tVoid, {fnU, fnU, fnU}); });
  const auto leaves  = leavesOf(taskPayloadType);
  std::vector<uint32_t> leafPtr;
  for (const auto& leaf : leaves) leafPtr.push_back(tPtr(out, spv::StorageClassWorkgroup, leaf.type));
  // The leaves are written one word apiece from word 3 on, so the payload size in words must not
  // be below the leaf count, or the next record would overlap this one. A payload of 5 words makes
  // a record of 8.
  const uint32_t recordWords = constU(out, 3 + typeSizeOf(taskPayloadType) / 4);
  const uint32_t c0 = constU(out, 0), c1 = constU(out, 1), c2 = constU(out, 2);

  FunctionBody f(out);
  f.op(spv::OpFunction, {tVoid, idFunc, spv::FunctionControlMaskNone, tFn});
  const uint32_t pX = f.value(spv::OpFunctionParameter, fnU, {});
  const uint32_t pY = f.value(spv::OpFunctionParameter, fnU, {});
  const uint32_t pZ = f.value(spv::OpFunctionParameter, fnU, {});
  f.label(f.freshId());
  // Invocation 0 alone copies the payload, so it first has to see what the other invocations wrote
  // to shared memory.
  barrierPair(out, f);
  const uint32_t t = f.value(spv::OpLoad, u, {idLocalIndex});
  emitReturnIf(f, f.value(spv::OpINotEqual, tBool, {t, c0}));
  const uint32_t x     = f.value(spv::OpLoad, u, {pX});
  const uint32_t y     = f.value(spv::OpLoad, u, {pY});
  const uint32_t z     = f.value(spv::OpLoad, u, {pZ});
  const uint32_t noX   = f.value(spv::OpIEqual, tBool, {x, c0});
  const uint32_t noY   = f.value(spv::OpIEqual, tBool, {y, c0});
  const uint32_t noZ   = f.value(spv::OpIEqual, tBool, {z, c0});
  const uint32_t noXY  = f.value(spv::OpLogicalOr, tBool, {noX, noY});
  // An empty dispatch leaves before anything is reserved or counted. It also means that no record
  // holds a zero count, which emitPayoadLoad relies on when it divides by them.
  emitReturnIf(f, f.value(spv::OpLogicalOr, tBool, {noXY, noZ}));

  const uint32_t rec = f.value(spv::OpAtomicIAdd, u, {f.value(spv::OpAccessChain, sbU, {vScratch, mGrow}), c1, c0, recordWords});
  f.op(spv::OpStore, {vTmp, rec});
  const uint32_t counts[] = {x, y, z};
  for (uint32_t k = 0; k < 3; ++k)
    f.op(spv::OpStore, {heapWord(out, f, f.value(spv::OpIAdd, u, {rec, constU(out, k)})), counts[k]});
  const uint32_t n = f.value(spv::OpIMul, u, {f.value(spv::OpIMul, u, {x, y}), z});

  for (size_t l = 0; l < leaves.size(); ++l) {
    std::vector<uint32_t> chain = {taskPayload};
    for (uint32_t i : leaves[l].path) chain.push_back(constU(out, i));
    // A payload that is itself a scalar has an empty path, and the variable is then already the
    // pointer to load from.
    const uint32_t ptr = chain.size() > 1 ? f.value(spv::OpAccessChain, leafPtr[l], chain) : taskPayload;
    uint32_t value     = f.value(spv::OpLoad, leaves[l].type, {ptr});
    // The heap is addressed as uint words, so other types are reinterpreted bit for bit, not
    // converted: float 1.0 is stored as 0x3F800000.
    if (leaves[l].type != u) value = f.value(spv::OpBitcast, u, {value});
    const uint32_t address = f.value(spv::OpIAdd, u, {rec, constU(out, uint32_t(3 + l))});
    f.op(spv::OpStore, {heapWord(out, f, address), value});
  }

  const uint32_t drawId = f.value(spv::OpLoad, u, {f.value(spv::OpAccessChain, sbU, {vIndirectCmd, c0, c0})});
  // The command's total grows by the number of mesh workgroups, not of records: counts of 2, 3 and
  // 4 add 24. The record itself takes one descriptor, holding its address and that number.
  f.value(spv::OpAtomicIAdd, u, {f.value(spv::OpAccessChain, sbU, {vIndirectCmd, c0, c1}), c1, c0, n});
  const uint32_t i = f.value(spv::OpAtomicIAdd, u, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mTaskC}), c1, c0, c1});
  f.op(spv::OpStore, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mDesc, i, c0}), drawId});
  f.op(spv::OpStore, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mDesc, i, c1}), rec});
  f.op(spv::OpStore, {f.value(spv::OpAccessChain, sbU, {vDecriptors, mDesc, i, c2}), n});
  f.op(spv::OpReturn, {});
  f.op(spv::OpFunctionEnd, {});
  f.flush();
  addDebugName(out, idFunc, "OpEmitMeshTasks");
}

// Emits the function that finds the task record a mesh workgroup belongs to, rebuilds the
// workgroup id the program expects and copies the payload from the heap into shared memory.
void MeshConverter::emitPayoadLoad(MutableBytecode& out, uint32_t idFunc) {
  const uint32_t u     = tUint(out);
  const uint32_t tBool = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeBool(at); });
  const uint32_t tVoid = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVoid(at); });
  const uint32_t v3    = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVector(at, u, 3); });
  const uint32_t sbU   = tPtr(out, spv::StorageClassStorageBuffer, u);
  const uint32_t inU   = tPtr(out, spv::StorageClassInput, u);
  const uint32_t privU = tPtr(out, spv::StorageClassPrivate, u);
  const uint32_t tFn   = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeFunction(at, tVoid); });
  const auto leaves    = leavesOf(taskPayloadType);
  std::vector<uint32_t> leafPtr;
  for (const auto& leaf : leaves) leafPtr.push_back(tPtr(out, spv::StorageClassWorkgroup, leaf.type));
  const uint32_t c20   = constU(out, 20);
  const uint32_t cMask = constU(out, 0xFFFFFu);
  const uint32_t c0 = constU(out, 0), c1 = constU(out, 1), c2 = constU(out, 2), c7 = constU(out, 7);

  FunctionBody f(out);
  f.op(spv::OpFunction, {tVoid, idFunc, spv::FunctionControlMaskNone, tFn});
  f.label(f.freshId());
  // The real id is stored first, so it stays in force when the function returns early below.
  if (usr_WorkGroupID != 0) f.op(spv::OpStore, {usr_WorkGroupID, f.value(spv::OpLoad, v3, {workGroupIdInput})});
  const uint32_t lut = f.value(spv::OpLoad, u, {f.value(spv::OpAccessChain, sbU, {vIndirectCmd, c0, c7})});
  // A zero table address means there is no lookup table to consult; the payload is then left
  // untouched.
  emitReturnIf(f, f.value(spv::OpIEqual, tBool, {lut, c0}));
  const uint32_t wx    = f.value(spv::OpLoad, u, {f.value(spv::OpAccessChain, inU, {workGroupIdInput, c0})});
  // The table is indexed by the x of the real workgroup id alone, so the mesh workgroups have to
  // be dispatched in a line along x.
  const uint32_t entry = f.value(spv::OpLoad, u, {heapWord(out, f, f.value(spv::OpIAdd, u, {lut, wx}))});
  // An entry packs two numbers: the low 20 bits are the record's heap address, the upper 12 the
  // workgroup's position within its task. Addresses must therefore stay below 1048576 and
  // positions below 4096.
  const uint32_t rec   = f.value(spv::OpBitwiseAnd, u, {entry, cMask});
  if (usr_WorkGroupID != 0) {
    const uint32_t idx = f.value(spv::OpShiftRightLogical, u, {entry, c20});
    uint32_t size[3];
    for (uint32_t k = 0; k < 3; ++k)
      size[k] = f.value(spv::OpLoad, u, {heapWord(out, f, f.value(spv::OpIAdd, u, {rec, constU(out, k)}))});
    // Unfolds the position with x running fastest. For counts 2, 3, 4 and position 5: x = 5 % 2 =
    // 1, row = 5 / 2 = 2, y = 2 % 3 = 2, z = 2 / 3 = 0.
    const uint32_t row = f.value(spv::OpUDiv, u, {idx, size[0]});
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, privU, {usr_WorkGroupID, c0}), f.value(spv::OpUMod, u, {idx, size[0]})});
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, privU, {usr_WorkGroupID, c1}), f.value(spv::OpUMod, u, {row, size[1]})});
    f.op(spv::OpStore, {f.value(spv::OpAccessChain, privU, {usr_WorkGroupID, c2}), f.value(spv::OpUDiv, u, {row, size[1]})});
  }
  for (size_t l = 0; l < leaves.size(); ++l) {
    const uint32_t address = f.value(spv::OpIAdd, u, {rec, constU(out, uint32_t(3 + l))});
    uint32_t value         = f.value(spv::OpLoad, u, {heapWord(out, f, address)});
    if (leaves[l].type != u) value = f.value(spv::OpBitcast, leaves[l].type, {value});
    std::vector<uint32_t> chain = {taskPayload};
    for (uint32_t i : leaves[l].path) chain.push_back(constU(out, i));
    const uint32_t ptr = chain.size() > 1 ? f.value(spv::OpAccessChain, leafPtr[l], chain) : taskPayload;
    f.op(spv::OpStore, {ptr, value});
  }
  f.op(spv::OpReturn, {});
  f.op(spv::OpFunctionEnd, {});
  f.flush();
  addDebugName(out, idFunc, "_PayloadLoad");
}

// Emits the function that copies the varyings from shared memory to the vertex records. It reads
// vVertCount and vVboPtr, so it must run after the emitted OpSetMeshOutputs function and after the
// program's last varying store.
void MeshConverter::emitTailStore(MutableBytecode& out, uint32_t idFunc, uint32_t idLocalIndex) {
  const uint32_t u     = tUint(out);
  const uint32_t tVoid = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeVoid(at); });
  typeAtEnd(out, [&](Iterator& at) { return out.OpTypeFloat(at, 32); });
  const uint32_t fnU  = tPtr(out, spv::StorageClassFunction, u);
  const uint32_t tFn  = typeAtEnd(out, [&](Iterator& at) { return out.OpTypeFunction(at, tVoid); });
  const uint32_t step = constU(out, workGroupSize[0] * workGroupSize[1] * workGroupSize[2]);
  const uint32_t cVar = constU(out, varCount);

  // Every leaf goes through a pointer to its own type, so that integer varyings of either
  // signedness load what they hold.
  struct Slot {
    uint32_t variable, type, ptr, slot;
    std::vector<uint32_t> path;
  };
  std::vector<Slot> slots;
  // The map has no fixed order, which does no harm here: each slot carries its own offset in the
  // record.
  for (const auto& [id, v] : varying) {
    const auto leaves = leavesOf(vertexElement(v.type));
    for (size_t j = 0; j < leaves.size(); ++j) {
      Slot s{id, leaves[j].type, tPtr(out, spv::StorageClassWorkgroup, leaves[j].type), uint32_t(v.writeOffset + j), {}};
      for (uint32_t i : leaves[j].path) s.path.push_back(constU(out, i));
      slots.push_back(std::move(s));
    }
  }
  for (const auto& s : slots) constU(out, s.slot);

  FunctionBody f(out);
  f.op(spv::OpFunction, {tVoid, idFunc, spv::FunctionControlMaskNone, tFn});
  f.label(f.freshId());
  const uint32_t counter = f.value(spv::OpVariable, fnU, {spv::StorageClassFunction});
  const uint32_t maxV    = f.value(spv::OpLoad, u, {vVertCount});
  const uint32_t t       = f.value(spv::OpLoad, u, {idLocalIndex});
  // Invocation t flushes vertices t, t + step and so on below the vertex count, so the group
  // covers them all even when there are more vertices than invocations. The inner loop over
  // `slots` runs at conversion time and unrolls into one store per slot.
  emitLoop(f, counter, t, maxV, step, [&](FunctionBody& body) {
    const uint32_t i    = body.value(spv::OpLoad, u, {counter});
    const uint32_t vbo  = body.value(spv::OpLoad, u, {vVboPtr});
    const uint32_t base = body.value(spv::OpIAdd, u, {vbo, body.value(spv::OpIMul, u, {cVar, i})});
    for (const auto& s : slots) {
      // A distance the program never writes holds nothing defined in shared memory.
      uint32_t value = constU(out, 0);
      if (!isUnwritten(s.slot)) {
        // The vertex index comes first, as a varying is an array over the vertices; the leaf's
        // path then leads into the element.
        std::vector<uint32_t> chain = {s.variable, i};
        chain.insert(chain.end(), s.path.begin(), s.path.end());
        value = body.value(spv::OpLoad, s.type, {body.value(spv::OpAccessChain, s.ptr, chain)});
        if (s.type != u) value = body.value(spv::OpBitcast, u, {value});
      }
      const uint32_t address = body.value(spv::OpIAdd, u, {base, constU(out, s.slot)});
      body.op(spv::OpStore, {heapWord(out, body, address), value});
    }
  });
  f.op(spv::OpReturn, {});
  f.op(spv::OpFunctionEnd, {});
  f.flush();
  addDebugName(out, idFunc, "_FlushVaryings");
}

// Emits the heap stores for one write of a triangle's three indices. `store` supplies the index
// vector and the access chain at `chainOffset` the primitive. Their ids are used unchanged, so the
// module being built must keep the source's numbering.
void MeshConverter::emitIboStore(MutableBytecode& out, FunctionBody& f, const OpCode& store, uint64_t chainOffset) {
  const Bytecode& src = code;
  const auto chain    = src.fromOffset(chainOffset);
  // Word 4 of an access chain is its first index and word 2 of a store the value written. Shorter
  // instructions lack them, and nothing is emitted.
  if (chain == src.end() || chain->length() < 5 || store.length() < 3) return;
  const uint32_t prim = (*chain)[4];
  const uint32_t u    = tUint(out);
  const uint32_t c3   = constU(out, 3);
  const uint32_t cVar = constU(out, varCount);
  uint32_t cc[3];
  for (uint32_t c = 0; c < 3; ++c) cc[c] = constU(out, c);

  const uint32_t b     = f.value(spv::OpLoad, u, {vIboPtr});
  const uint32_t block = f.value(spv::OpIAdd, u, {b, f.value(spv::OpIMul, u, {prim, c3})});
  for (uint32_t c = 0; c < 3; ++c) {
    const uint32_t index  = f.value(spv::OpCompositeExtract, u, {store[2], c});
    const uint32_t vbo    = f.value(spv::OpLoad, u, {vVboPtr});
    // What is stored is not the meshlet's local index but the heap address of the vertex record:
    // with records from word 106 and varCount 6, index 3 becomes 106 + 18 = 124. Deferred shading
    // has no records and adds the plain index to the group's first vertex number.
    const uint32_t offset = options.deferredMeshShading ? index : f.value(spv::OpIMul, u, {index, cVar});
    const uint32_t value  = f.value(spv::OpIAdd, u, {vbo, offset});
    f.op(spv::OpStore, {heapWord(out, f, f.value(spv::OpIAdd, u, {block, cc[c]})), value});
  }
}

void MeshConverter::emitVboStore(MutableBytecode& out, FunctionBody& f, const OpCode& store, uint64_t chainOffset) {
  // Deferred shading recomputes the vertex in the vertex shader: nothing is stored.
  if (options.deferredMeshShading) return;
  const Bytecode& src = code;
  const auto chain    = src.fromOffset(chainOffset);
  if (chain == src.end() || chain->length() < 5 || store.length() < 3) return;
  // Word 3 is the chain's base; a store to a variable that is no varying emits nothing here.
  const auto var = varying.find((*chain)[3]);
  if (var == varying.end()) return;
  const uint32_t vtx   = (*chain)[4];
  // Word 4 selects the vertex, so the indices within the element begin at word 5. Writing
  // component 1 of a vec4 varying at offset 8 gives slot 9; for vertex 2 with varCount 12 and
  // records from word 106 the address is 106 + 24 + 9 = 139.
  const uint32_t first = var->second.writeOffset + slotsBefore(vertexElement(var->second.type), *chain, 5);
  // The leaves come from the type the chain points to, not from the whole varying, so a partial
  // write touches just the slots it covers.
  const auto leaves    = leavesOf(pointee((*chain)[1]));
  const uint32_t u     = tUint(out);
  const uint32_t cVar  = constU(out, varCount);
  std::vector<uint32_t> slotIds;
  for (size_t j = 0; j < leaves.size(); ++j) slotIds.push_back(constU(out, uint32_t(first + j)));

  const uint32_t vbo  = f.value(spv::OpLoad, u, {vVboPtr});
  const uint32_t base = f.value(spv::OpIAdd, u, {vbo, f.value(spv::OpIMul, u, {cVar, vtx})});
  for (size_t j = 0; j < leaves.size(); ++j) {
    uint32_t value = store[2];
    // A scalar has an empty path and is stored as it is. OpCompositeExtract takes literal indices,
    // so the path goes in directly, without the constant ids an access chain needs.
    if (!leaves[j].path.empty()) {
      std::vector<uint32_t> extract = {store[2]};
      extract.insert(extract.end(), leaves[j].path.begin(), leaves[j].path.end());
      value = f.value(spv::OpCompositeExtract, leaves[j].type, extract);
    }
    if (leaves[j].type != u) value = f.value(spv::OpBitcast, u, {value});
    f.op(spv::OpStore, {heapWord(out, f, f.value(spv::OpIAdd, u, {base, slotIds[j]})), value});
  }
}

}  // namespace Vantor::Detail

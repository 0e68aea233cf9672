#pragma once

#include <Vantor/libspirv/mutablebytecode.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Vantor::Detail {

class FunctionBody;

// Rewrites a task or mesh shader of the EXT extension for devices without mesh shading: a compute
// module runs the program once per workgroup and writes meshlets (index blocks and vertex records)
// or task records into three engine storage buffers at descriptor set 1, and a vertex module
// draws the meshlets, either reading the vertex records back or re-running the mesh code per
// vertex. The source module is only read; it must outlive exec().
//
// The host side (buffers, counters, lookup table, dispatch and draw) is the caller's. Input
// outside the supported shape gives modules that fail validation; input past the converter's caps
// (slot counts, payload size, type depth) makes exec() throw GraphicsErrc::InvalidShaderModule.
class VANTOR_API MeshConverter final {
 public:
  struct Options {
    bool deferredMeshShading = false;
    bool varyingInSharedMem  = true;
  };

  explicit MeshConverter(libspirv::MutableBytecode& code);

  void exec();

  libspirv::MutableBytecode& computeShader() { return comp; }
  libspirv::MutableBytecode& vertexPassthrough() { return vert; }

  Options options;

  // The most 32-bit slots a vertex record, a task payload or any one type may have.
  static constexpr uint32_t MaxSlots = 4096;
  // How deep a type may nest below a variable's pointer.
  static constexpr uint32_t MaxTypeDepth = 32;

 private:
  friend class MeshConverterProbe;  // the tests reach the single steps through it
  using OpCode   = libspirv::Bytecode::OpCode;
  using Iterator = libspirv::MutableBytecode::Iterator;

  struct Varying {
    uint32_t type        = 0;
    uint32_t writeOffset = 0;
    uint32_t vsVariable  = 0;
    uint32_t location    = 0xFFFFFFFFu;
  };

  // A scalar reached from a type: its type id and the member or element indices leading to it.
  struct Leaf {
    uint32_t type = 0;
    std::vector<uint32_t> path;
  };

  // A scalar of a varying's per-vertex element, at slot `slot` of the vertex record.
  struct VaryingLeaf {
    uint32_t variable = 0;
    uint32_t slot     = 0;
    Leaf leaf;
  };

  void analyzeBuiltins();
  void traveseVaryings();
  // The clip and cull distances of the per-vertex block that no instruction of the source can
  // write: they are given zero (clip nothing, cull nothing) rather than whatever memory held.
  void findUnwrittenDistances();
  bool isUnwritten(uint32_t slot) const;
  uint32_t typeSizeOf(uint32_t type) const;
  void emitConstants(libspirv::MutableBytecode& out);
  void emitComp(libspirv::MutableBytecode& out);
  void emitEngSsbo(libspirv::MutableBytecode& out, spv::ExecutionModel model);
  void emitEngMain(libspirv::MutableBytecode& out, uint32_t idMainFunc, uint32_t idHead, uint32_t idTail);

  void emitSetMeshOutputs(libspirv::MutableBytecode& out, uint32_t idFunc, uint32_t idLocalIndex,
                          uint32_t idWorkGroupId);
  void emitEmitMeshTasks(libspirv::MutableBytecode& out, uint32_t idFunc, uint32_t idLocalIndex);
  void emitPayoadLoad(libspirv::MutableBytecode& out, uint32_t idFunc);
  void emitTailStore(libspirv::MutableBytecode& out, uint32_t idFunc, uint32_t idLocalIndex);
  // A counting loop from `begin` while below `end`; the body is emitted by `body` into `f`, which
  // goes on after the loop's merge label.
  void emitLoop(FunctionBody& f, uint32_t counter, uint32_t begin, uint32_t end, uint32_t step,
                const std::function<void(FunctionBody&)>& body);
  void emitIboStore(libspirv::MutableBytecode& out, FunctionBody& f, const OpCode& store, uint64_t chainOffset);
  void emitVboStore(libspirv::MutableBytecode& out, FunctionBody& f, const OpCode& store, uint64_t chainOffset);

  void emitVert(libspirv::MutableBytecode& out);
  void emitMVert(libspirv::MutableBytecode& out);

  // Reading the source.
  void indexSource();
  const OpCode* sourceType(uint32_t id) const;
  bool sourceConstant(uint32_t id, uint32_t& value) const;
  // The type a pointer type points to, 0 when `ptr` is no pointer type.
  uint32_t pointee(uint32_t ptr) const;
  // The element of a varying's per-vertex array (the pointee itself when it is no array).
  uint32_t vertexElement(uint32_t ptr) const;
  // Scalar leaves of a type in pre-order, every array element included; throws past MaxSlots.
  std::vector<Leaf> leavesOf(uint32_t type) const;
  // Scalar leaves of a type (all array elements), saturating at MaxSlots + 1.
  uint32_t slotCount(uint32_t type) const;
  uint32_t slotCount(uint32_t type, uint32_t depth) const;
  uint32_t elementCount(const OpCode& type) const;
  void collectLeaves(uint32_t type, std::vector<uint32_t>& path, std::vector<Leaf>& out) const;
  // Slots before the part of `type` that the indices of `chain` from word `firstIndex` on select.
  uint32_t slotsBefore(uint32_t type, const OpCode& chain, uint16_t firstIndex) const;
  bool isFloat(uint32_t type) const;

  // Emitting.
  uint32_t constU(libspirv::MutableBytecode& out, uint32_t value);
  uint32_t constIn(libspirv::MutableBytecode& out, uint32_t value);
  uint32_t typeAtEnd(libspirv::MutableBytecode& out, const std::function<uint32_t(Iterator&)>& declare);
  uint32_t tUint(libspirv::MutableBytecode& out);
  uint32_t tPtr(libspirv::MutableBytecode& out, spv::StorageClass cls, uint32_t type);
  // A pointer to heap word `address` of the compute module.
  uint32_t heapWord(libspirv::MutableBytecode& out, FunctionBody& f, uint32_t address);
  void barrierPair(libspirv::MutableBytecode& out, FunctionBody& f);
  uint32_t semantics264(libspirv::MutableBytecode& out);
  uint32_t addBuiltinInput(libspirv::MutableBytecode& out, spv::ExecutionModel model, uint32_t type,
                           spv::BuiltIn builtIn, const char* name);
  void appendInterface(libspirv::MutableBytecode& out, spv::ExecutionModel model, uint32_t id);
  void addDebugName(libspirv::MutableBytecode& out, uint32_t id, const char* name);

  libspirv::MutableBytecode& code;
  libspirv::MutableBytecode comp;
  libspirv::MutableBytecode vert;
  uint32_t workGroupSize[3] = {1, 1, 1};

  uint32_t gl_NumWorkGroups               = 0;
  uint32_t gl_WorkGroupSize               = 0;
  uint32_t gl_WorkGroupID                 = 0;
  uint32_t gl_LocalInvocationID           = 0;
  uint32_t gl_LocalInvocationIndex        = 0;
  uint32_t gl_GlobalInvocationID          = 0;
  uint32_t gl_MeshPerVertexEXT            = 0;
  uint32_t gl_PrimitiveTriangleIndicesEXT = 0;
  uint32_t main                           = 0;
  uint32_t taskPayload                    = 0;
  uint32_t taskPayloadType                = 0;
  uint32_t usr_WorkGroupID                = 0;

  uint32_t vIndirectCmd = 0;
  uint32_t vDecriptors  = 0;
  uint32_t vScratch     = 0;
  uint32_t vIboPtr      = 0;
  uint32_t vVboPtr      = 0;
  uint32_t vVertCount   = 0;
  uint32_t vTmp         = 0;

  uint32_t varCount = 0;
  std::unordered_map<uint32_t, uint64_t> iboAccess;
  std::unordered_map<uint32_t, uint64_t> vboAccess;
  std::unordered_map<uint32_t, Varying> varying;
  std::vector<VaryingLeaf> unwritten;
  std::vector<uint32_t> constants;
  uint32_t mGrow  = 0;
  uint32_t mTaskC = 0;
  uint32_t mMeshC = 0;
  uint32_t mIter  = 0;
  uint32_t mDesc  = 0;
  uint32_t mVar   = 0;
  bool remapWg    = false;

  // Working state of exec().
  spv::ExecutionModel model = spv::ExecutionModelMax;
  std::unordered_map<uint32_t, const OpCode*> srcTypes;
  std::unordered_map<uint32_t, uint32_t> srcConstants;
  mutable std::unordered_map<uint32_t, uint32_t> slotMemo;
  // Types found or added, by (opcode, operands), for the compute module [0] and the vertex one [1].
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> typeCache[2];
  uint32_t workGroupIdInput = 0;  // the WorkgroupId built-in variable of the compute module
  uint32_t localIndexInput  = 0;  // the LocalInvocationIndex built-in variable of the compute module
  uint32_t c264             = 0;  // AcquireRelease | WorkgroupMemory, in the module being built
  size_t labelEnd           = 0;  // where the copied function's Function variables go, 0 outside one
};

}  // namespace Vantor::Detail

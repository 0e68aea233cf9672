#pragma once

#include <Vantor/libspirv/mutablebytecode.h>
#include <Vantor/utility/export.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Vantor::Detail {

// An abstract interpreter for mesh shaders of the NV extension: it tells which classes of data
// every value depends on, which selections branch on data shared between invocations and which
// single invocation writes each vertex output element and each primitive index. The module is
// only read; it must outlive the analyzer.
class VANTOR_API ShaderAnalyzer final {
 public:
  enum : uint32_t {
    MaxIndex   = 768,
    MaxThreads = 256,
    NoThread   = 257,
  };

  enum AccessBits : uint16_t {
    AC_None    = 0,
    AC_Const   = 1,
    AC_Uniform = 2,
    AC_Input   = 4,
    AC_Local   = 8,
    AC_Arg     = 16,
    AC_Global  = 32,
    AC_Shared  = 64,
    AC_Output  = 128,
    AC_UAV     = 256,
    AC_Cond    = 512,
    AC_All     = 511,
  };

  struct Varying {
    uint32_t type     = 0;
    uint32_t location = 0xFFFFFFFFu;
  };

  struct Function {
    uint32_t codeOffset = 0;
    bool analyzed       = false;
    AccessBits read     = AC_None;
    AccessBits write    = AC_None;
    bool hasIll         = false;
    bool barrier        = false;
    const char* dbgName = nullptr;
    uint32_t returnType = 0;

    bool isPureUniform() const;
  };

  explicit ShaderAnalyzer(libspirv::MutableBytecode& code);

  void analyze();
  void analyzeThreadMap();

  bool canGenerateVs() const { return false; }
  bool canSkipFromVs(uint32_t offset) const;
  const Function& function(uint32_t id) const;
  libspirv::MutableBytecode& vertexPassthrough() { return vert; }

  uint32_t idVoid               = 0;
  uint32_t idLocalInvocationID  = 0;
  uint32_t idGlobalInvocationID = 0;
  uint32_t idWorkGroupID        = 0;
  uint32_t idPrimitiveIndicesNV = 0;
  uint32_t idPrimitiveCountNV   = 0;
  uint32_t idMeshPerVertexNV    = 0;
  uint32_t idPerVertex          = 0;
  uint32_t idPointSize          = 0;
  uint32_t idMain               = 0;

  uint32_t localSizeX         = 0;
  uint32_t outputPrimitivesNV = 0;
  uint32_t outputIndexes      = 0;

  std::array<uint32_t, MaxIndex> threadMapping    = {};
  std::array<uint32_t, MaxIndex> threadMappingIbo = {};
  std::unordered_map<uint32_t, Varying> varying;

 private:
  friend class ShaderAnalyzerProbe;  // the tests reach the single steps through it
  using Iterator = libspirv::Bytecode::Iterator;
  using OpCode   = libspirv::Bytecode::OpCode;

  struct AccessChain {
    std::vector<uint32_t> chain;
  };

  struct Value {
    AccessBits access = AC_None;
    AccessChain pointer;
    std::array<uint32_t, 4> value = {};
    bool hasVal                   = false;
  };

  struct Reg {
    spv::StorageClass cls = spv::StorageClass(0);
    Value v;
  };

  struct Var {
    spv::StorageClass cls = spv::StorageClass(0);
    Value v;
    const char* dbgName = nullptr;
  };

  struct Type {
    spv::Op what          = spv::OpNop;
    spv::StorageClass cls = spv::StorageClass(0);
    AccessBits access     = AC_None;
  };

  struct CFG {
    bool skipFromVs = false;
  };

  // How deep calls and nested selections go before the walk gives up on a function.
  static constexpr uint32_t MaxNesting = 64;
  // How much work one run of the thread simulation does at most (instructions walked, cells
  // marked, variables reset), so that a module calling the same functions over and over cannot
  // keep it busy for ever.
  static constexpr uint64_t MaxSteps = uint64_t(1) << 22;
  // Only the root and the element index of a chain are ever read; longer chains are cut here.
  static constexpr size_t MaxChain = 256;

  uint32_t mappingTable(libspirv::MutableBytecode::Iterator& at, uint32_t eltType);

  static AccessBits toAccessBits(spv::StorageClass cls);
  static bool isVertexFriendly(spv::StorageClass cls);
  static std::string toStr(AccessBits bits);
  static std::string toStr(const Value& v);

  void analyzeFunc(uint32_t functionId, const OpCode& call);
  void analyzeBlock(uint32_t functionId, const OpCode& call, Iterator& it, AccessBits acExt,
                    uint32_t blockLabel, uint32_t mergeLbl);
  void analyzeInstr(uint32_t functionId, const OpCode& op, AccessBits acExt);
  void makeReadAccess(uint32_t functionId, AccessBits bits);
  void makeWriteAccess(uint32_t functionId, AccessBits bits);
  void markOutputsAsThreadRelated(uint32_t elt, AccessBits bits);
  void markIndexAsThreadRelated(uint32_t elt);
  static uint32_t dereferenceAccessChain(const AccessChain& chain);

  void analyzeStore(uint32_t functionId, const OpCode& op, AccessBits acExt);
  void markCell(std::array<uint32_t, MaxIndex>& map, uint32_t elt, uint32_t thread);
  const Reg& regOf(uint32_t id) const;
  Iterator findLabel(Iterator from, uint32_t label);
  // Counts work against MaxSteps; true once the budget is spent.
  bool spend(size_t work);
  void simulateThread(uint32_t entry, const OpCode& entryPoint);

  libspirv::MutableBytecode& code;
  libspirv::MutableBytecode vert;
  std::unordered_map<uint32_t, Reg> registers;
  std::unordered_map<uint32_t, Type> pointerTypes;
  std::unordered_map<uint32_t, Var> variables;
  std::unordered_map<uint32_t, Function> func;
  std::unordered_map<uint32_t, CFG> control;
  uint32_t currentThread = 0;

  std::unordered_set<uint32_t> shared;  // the Workgroup variables, which barriers touch
  std::unordered_set<uint32_t> callStack;
  uint32_t nesting = 0;
  uint64_t steps   = 0;
};

constexpr ShaderAnalyzer::AccessBits operator|(ShaderAnalyzer::AccessBits a, ShaderAnalyzer::AccessBits b) {
  return ShaderAnalyzer::AccessBits(uint16_t(a) | uint16_t(b));
}
constexpr ShaderAnalyzer::AccessBits& operator|=(ShaderAnalyzer::AccessBits& a,
                                                 ShaderAnalyzer::AccessBits b) {
  return a = a | b;
}

}  // namespace Vantor::Detail

/*
 * Simulates a mesh shader's main once per invocation to learn which kinds of data its functions
 * touch and which invocation writes each output vertex and index. analyze() must come first: it
 * gathers types, constants, variables, names and modes from the whole module. analyzeThreadMap()
 * then drives analyzeFunc(), analyzeBlock() and analyzeInstr(), which pass known numbers and
 * access bits along through registers and variables. Stores to outputs end in the thread maps, and
 * mappingTable() writes one of them out as a constant array. Every walk draws on one shared step
 * budget, so large or broken modules still end.
 */
#include "shaderanalyzer.h"

#include <cstring>

namespace Vantor::Detail {

using libspirv::Bytecode;

namespace {

// Word i of an instruction, 0 when the instruction is shorter: operands are never read past the
// instruction's own length.
uint32_t arg(const Bytecode::OpCode& op, uint16_t i) {
  // Since 0 is no valid id in SPIR-V, looking up a missing operand normally finds nothing.
  return i < op.length() ? op[i] : 0;
}

// The string literal from word `first` on, or null when it is not terminated inside the
// instruction.
const char* literal(const Bytecode::OpCode& op, uint16_t first) {
  if (first >= op.length()) return nullptr;
  // The result points into the module's own words and is valid only while they stay in place.
  const char* s       = reinterpret_cast<const char*>(reinterpret_cast<const uint32_t*>(&op) + first);
  // The search is limited to the words left in the instruction: length 5 with first 3 leaves 8
  // bytes.
  const size_t nBytes = size_t(op.length() - first) * 4;
  return std::memchr(s, 0, nBytes) ? s : nullptr;
}

// A storage-class word as the enumeration; words past its range (a broken module) stand for the
// last value, which like every class the analysis does not know reads as "any data".
spv::StorageClass storageClass(uint32_t w) {
  return w > uint32_t(spv::StorageClassMax) ? spv::StorageClassMax : spv::StorageClass(w);
}

bool literalIs(const Bytecode::OpCode& op, uint16_t first, const char* name) {
  const char* s = literal(op, first);
  return s && std::strcmp(s, name) == 0;
}

}  // namespace

// Relies on the order of the bits: read < AC_Global means that neither AC_Global nor a higher bit
// is set. Reading inputs is still allowed, writing them is not.
bool ShaderAnalyzer::Function::isPureUniform() const {
  constexpr uint16_t pureWrite = AC_Const | AC_Uniform | AC_Local | AC_Arg;
  return (write & ~pureWrite) == 0 && read < AC_Global;
}

ShaderAnalyzer::ShaderAnalyzer(libspirv::MutableBytecode& code) : code(code) {}

// Gives the bits that a value picks up from where it is stored. Storage buffers count as uniform
// data, just like uniform blocks.
ShaderAnalyzer::AccessBits ShaderAnalyzer::toAccessBits(spv::StorageClass cls) {
  switch (cls) {
    case spv::StorageClassUniformConstant:
      return AC_Uniform;
    case spv::StorageClassInput:
      return AC_Input;
    case spv::StorageClassUniform:
      return AC_Uniform;
    case spv::StorageClassOutput:
      return AC_Output;
    case spv::StorageClassWorkgroup:
      return AC_Shared;
    case spv::StorageClassCrossWorkgroup:
      return AC_UAV;
    case spv::StorageClassPrivate:
      return AC_Global;
    case spv::StorageClassFunction:
      return AC_Local;
    case spv::StorageClassPushConstant:
      return AC_Uniform;
    case spv::StorageClassStorageBuffer:
      return AC_Uniform;
    default:
      return AC_All;  // Generic, AtomicCounter, Image and every later class
  }
}

bool ShaderAnalyzer::isVertexFriendly(spv::StorageClass cls) {
  return cls == spv::StorageClassInput || cls == spv::StorageClassOutput || cls == spv::StorageClassWorkgroup;
}

std::string ShaderAnalyzer::toStr(AccessBits bits) {
  // Tested first so that the full mask prints as one name instead of a list.
  if (bits == AC_All) return "AC_All";
  static const char* const names[] = {"AC_Const",  "AC_Uniform", "AC_Input",  "AC_Local", "AC_Arg",
                                      "AC_Global", "AC_Shared",  "AC_Output", "AC_UAV",   "AC_Cond"};
  std::string s;
  // names[i] stands for bit i, so the table must keep the order of the enumeration. The value 0x42
  // has bits 1 and 6 and prints "AC_Uniform | AC_Shared".
  for (size_t i = 0; i < std::size(names); ++i)
    if (bits & (1u << i)) {
      if (!s.empty()) s += " | ";
      s += names[i];
    }
  return s.empty() ? "AC_None" : s;
}

std::string ShaderAnalyzer::toStr(const Value& v) {
  if (!v.hasVal) return toStr(v.access);
  return toStr(v.access) + " " + std::to_string(v.value[0]);
}

// The offset is that of the OpSelectionMerge, as stored by analyzeBlock(). A selection the
// simulation did not reach has no entry and gives false.
bool ShaderAnalyzer::canSkipFromVs(uint32_t offset) const {
  auto it = control.find(offset);
  return it != control.end() && it->second.skipFromVs;
}

const ShaderAnalyzer::Function& ShaderAnalyzer::function(uint32_t id) const {
  // A shared empty entry lets a const lookup return a reference without inserting; an unknown
  // function thus reads as touching nothing.
  static const Function none;
  auto it = func.find(id);
  return it == func.end() ? none : it->second;
}

const ShaderAnalyzer::Reg& ShaderAnalyzer::regOf(uint32_t id) const {
  static const Reg none;
  auto it = registers.find(id);
  return it == registers.end() ? none : it->second;
}

uint32_t ShaderAnalyzer::dereferenceAccessChain(const AccessChain& chain) {
  // Element 0 of a chain is the id of the variable it starts from, and 0 means that there is none.
  return chain.chain.empty() ? 0 : chain.chain[0];
}

// The passes depend on each other. Names are attached to functions and variables found by the
// first pass, and the varyings can be told from the primitive count and indices only after the
// second has read the decorations.
void ShaderAnalyzer::analyze() {
  const Bytecode& view = code;

  // Declarations.
  for (auto it = view.begin(); it != view.end(); ++it) {
    const OpCode& op = *it;
    switch (op.op()) {
      case spv::OpTypeVoid:
        idVoid = arg(op, 1);
        break;
      case spv::OpTypePointer: {
        const auto cls           = storageClass(arg(op, 2));
        // Kept so that an access chain can find its storage class from its result type.
        pointerTypes[arg(op, 1)] = {spv::OpTypePointer, cls, toAccessBits(cls)};
        break;
      }
      case spv::OpConstantTrue:
      case spv::OpConstantFalse:
      case spv::OpConstant:
      case spv::OpConstantComposite: {
        if (op.length() < 3) break;
        Reg r;
        r.v.access = AC_Const;
        r.v.hasVal = true;
        if (op.op() == spv::OpConstantTrue) r.v.value[0] = 1;
        if (op.op() == spv::OpConstant) r.v.value[0] = arg(op, 3);
        // The components are constants declared earlier, so their registers exist by now. Up to
        // four are taken: uvec3(8, 1, 1) fills value[0] to value[2].
        if (op.op() == spv::OpConstantComposite)
          for (uint16_t k = 0; k < 4 && 3 + k < op.length(); ++k) r.v.value[k] = regOf(op[3 + k]).v.value[0];
        registers[op[2]] = r;
        break;
      }
      case spv::OpFunction: {
        if (op.length() < 3) break;
        auto& f      = func[op[2]];
        // analyzeFunc() resumes from this offset on each call.
        f.codeOffset = uint32_t(view.toOffset(op));
        f.returnType = op[1];
        break;
      }
      case spv::OpFunctionParameter: {
        if (op.length() < 3) break;
        Reg r;
        r.cls            = spv::StorageClassPrivate;
        // Stands until a simulated call replaces it with the access of the actual argument.
        r.v.access       = AC_Arg;
        registers[op[2]] = r;
        break;
      }
      case spv::OpVariable:
        // Function 0 means module level, so no function is charged. The pass covers function
        // bodies as well, which registers local variables too.
        analyzeInstr(0, op, AC_None);
        break;
      default:
        break;
    }
  }

  // Names and modes.
  localSizeX                   = 0;
  // Triangles are assumed unless an execution mode says otherwise.
  uint32_t indicesPerPrimitive = 3;
  for (auto it = view.begin(); it != view.end(); ++it) {
    const OpCode& op = *it;
    switch (op.op()) {
      case spv::OpName: {
        const char* name = literal(op, 2);
        if (auto f = func.find(arg(op, 1)); f != func.end()) f->second.dbgName = name;
        if (auto v = variables.find(arg(op, 1)); v != variables.end()) v->second.dbgName = name;
        break;
      }
      case spv::OpEntryPoint:
        if (literalIs(op, 3, "main")) idMain = arg(op, 2);
        break;
      case spv::OpDecorate:
        if (op.length() >= 4 && op[2] == spv::DecorationBuiltIn) {
          switch (op[3]) {
            case spv::BuiltInLocalInvocationId:
              idLocalInvocationID = op[1];
              break;
            case spv::BuiltInGlobalInvocationId:
              idGlobalInvocationID = op[1];
              break;
            case spv::BuiltInWorkgroupId:
              idWorkGroupID = op[1];
              break;
            case spv::BuiltInPrimitiveIndicesNV:
              idPrimitiveIndicesNV = op[1];
              break;
            case spv::BuiltInPrimitiveCountNV:
              idPrimitiveCountNV = op[1];
              break;
            default:
              break;
          }
        }
        break;
      case spv::OpMemberDecorate:
        if (op.length() >= 5 && op[3] == spv::DecorationBuiltIn) {
          if (op[4] == spv::BuiltInPosition) idMeshPerVertexNV = op[1];
          if (op[4] == spv::BuiltInPointSize) idPointSize = op[1];
        }
        break;
      case spv::OpExecutionMode:
        switch (arg(op, 2)) {
          case spv::ExecutionModeLocalSize:
            // Only x is kept; the simulation counts invocations along that axis.
            localSizeX = arg(op, 3);
            break;
          case spv::ExecutionModeOutputPrimitivesNV:
            outputPrimitivesNV = arg(op, 3);
            break;
          case spv::ExecutionModeOutputTrianglesNV:
            indicesPerPrimitive = 3;
            break;
          case spv::ExecutionModeOutputLinesNV:
            indicesPerPrimitive = 2;
            break;
          case spv::ExecutionModeOutputPoints:
            indicesPerPrimitive = 1;
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  // 126 triangles, for example, give 3 * 126 = 378 index cells.
  outputIndexes = indicesPerPrimitive * outputPrimitivesNV;

  // Varyings: every output but the primitive count and indices.
  for (auto it = view.begin(); it != view.end(); ++it) {
    const OpCode& op = *it;
    if (op.op() != spv::OpVariable || op.length() < 4 || op[3] != spv::StorageClassOutput) continue;
    const uint32_t id = op[2];
    if (id == idPrimitiveCountNV || id == idPrimitiveIndicesNV || varying.count(id)) continue;
    // All ones marks a varying without a location; the next pass fills in those that have one.
    varying[id] = Varying{op[1], 0xFFFFFFFFu};
  }

  // Their locations.
  for (auto it = view.begin(); it != view.end(); ++it) {
    const OpCode& op = *it;
    if (op.op() == spv::OpDecorate && op.length() >= 4 && op[2] == spv::DecorationLocation) {
      auto v             = varying.try_emplace(op[1], Varying{0, 0xFFFFFFFFu}).first;
      v->second.location = op[3];
    }
  }
}

// Runs main once per invocation with the invocation id set to a known number, so that index
// arithmetic yields real cells. Needs the results of analyze(). Without a mesh entry point named
// main, or with no local size, both maps stay at NoThread.
void ShaderAnalyzer::analyzeThreadMap() {
  threadMapping.fill(NoThread);
  threadMappingIbo.fill(NoThread);

  const Bytecode& view     = code;
  const OpCode* entryPoint = nullptr;
  for (auto it = view.begin(); it != view.end(); ++it)
    if (it->op() == spv::OpEntryPoint && arg(*it, 1) == spv::ExecutionModelMeshNV &&
        literalIs(*it, 3, "main")) {
      entryPoint = &*it;
      break;
    }
  if (entryPoint == nullptr || localSizeX == 0) return;

  // The budget covers all threads together, not each one.
  steps = 0;
  // The thread table holds no more invocations than that.
  const uint32_t threads = localSizeX < MaxThreads ? localSizeX : uint32_t(MaxThreads);
  for (uint32_t t = 0; t < threads; ++t) {
    currentThread = t;
    if (auto lid = variables.find(idLocalInvocationID); lid != variables.end()) {
      // Loads of the invocation id now give the number t, and integer arithmetic on it can be
      // folded.
      lid->second.v.value[0] = t;
      lid->second.v.hasVal   = true;
    }
    // Resetting the variables and copying the registers costs work too, so it is charged before it
    // is done.
    if (spend(variables.size() + registers.size())) break;
    // Access bits gathered by the previous thread must not leak into this one. Outputs start with
    // none, because only what is stored to them should decide how they are marked.
    for (auto& [id, var] : variables)
      var.v.access = var.cls == spv::StorageClassOutput ? AC_None : toAccessBits(var.cls);
    // Results computed for one thread are thrown away afterwards, so each thread starts from the
    // constants and variables that analyze() recorded.
    const auto saved = registers;
    analyzeFunc(arg(*entryPoint, 2), *entryPoint);
    registers = saved;
  }
}

// Simulates one function. The call argument is either the OpFunctionCall that supplies arguments
// and takes the result, or the OpEntryPoint, which does neither.
void ShaderAnalyzer::analyzeFunc(uint32_t functionId, const OpCode& call) {
  auto f = func.find(functionId);
  if (f == func.end()) return;
  // callStack holds the functions being simulated right now, not those seen earlier, so a second
  // call made after the first has returned is followed again.
  if (callStack.count(functionId) || callStack.size() >= MaxNesting) {
    // A function that calls itself (or a call chain too deep to follow) is not simulated.
    f->second.hasIll = true;
    return;
  }
  callStack.insert(functionId);

  const Bytecode& view = code;
  auto it              = view.fromOffset(f->second.codeOffset);
  uint16_t param       = 0;
  if (it != view.end()) ++it;  // past the OpFunction
  for (; it != view.end(); ++it) {
    const OpCode& op = *it;
    if (op.op() == spv::OpFunctionParameter) {
      // The arguments of OpFunctionCall start at word 4, so parameter 0 takes word 4 and parameter
      // 1 word 5.
      const uint16_t argWord = uint16_t(4 + param++);
      if (call.op() == spv::OpFunctionCall && argWord < call.length() && op.length() >= 3) {
        const Reg& from    = regOf(call[argWord]);
        // Only the value part is passed on, including its pointer chain, so a store through a
        // pointer parameter reaches the caller's variable.
        registers[op[2]].v = from.v;
      }
      continue;
    }
    if (op.op() == spv::OpLabel) {
      ++it;
      // The walk starts after the first label and handles the rest of the body. A merge label of 0
      // matches no valid label, so it runs to the end of the function.
      analyzeBlock(functionId, call, it, AC_None, arg(op, 1), 0);
      break;
    }
    if (op.op() == spv::OpFunctionEnd) break;
  }

  callStack.erase(functionId);
  func[functionId].analyzed = true;
}

// Searches forward only and within the same function. Running out of budget gives the same result
// as a missing label.
Bytecode::Iterator ShaderAnalyzer::findLabel(Iterator from, uint32_t label) {
  const Bytecode& view = code;
  for (auto it = from; it != view.end() && !spend(1); ++it) {
    if (it->op() == spv::OpFunctionEnd) break;
    if (it->op() == spv::OpLabel && arg(*it, 1) == label) return it;
  }
  return view.end();
}

// Walks instructions in module order and calls itself for the arms of a selection. acExt carries
// the access bits of all enclosing conditions, and mergeLbl is the label that ends this stretch.
// The iterator is the caller's and is left where the walk stopped.
void ShaderAnalyzer::analyzeBlock(uint32_t functionId, const OpCode& call, Iterator& it, AccessBits acExt,
                                  uint32_t blockLabel, uint32_t mergeLbl) {
  (void)blockLabel;
  const Bytecode& view = code;
  while (it != view.end()) {
    // Moving the iterator to the end stops this walk, and hasIll records that the function's
    // result is incomplete.
    if (spend(1)) {
      func[functionId].hasIll = true;
      it                      = view.end();
      return;
    }
    const OpCode& op = *it;
    switch (op.op()) {
      case spv::OpFunctionEnd:
        return;
      case spv::OpLabel:
        if (arg(op, 1) == mergeLbl) return;
        break;
      case spv::OpFunctionCall: {
        const uint32_t callee = arg(op, 3);
        analyzeFunc(callee, op);
        const Function called = function(callee);
        auto& f               = func[functionId];
        // What a callee touches counts for its caller too, so the bits of main cover everything it
        // calls.
        f.read |= called.read;
        f.write |= called.write;
        f.hasIll  = f.hasIll || called.hasIll;
        f.barrier = f.barrier || called.barrier;
        break;
      }
      case spv::OpControlBarrier:
      case spv::OpMemoryBarrier:
        func[functionId].barrier = true;
        spend(shared.size());
        // A store replaces a shared variable's access with that of the stored value. Past a
        // barrier another invocation may have written it, so it is plain shared data again.
        for (uint32_t id : shared) variables[id].v.access = AC_Shared;
        break;
      case spv::OpLoopMerge:
        // Loops are not iterated; the flag tells users of the summary.
        func[functionId].hasIll = true;
        break;
      case spv::OpSelectionMerge: {
        const uint32_t mergeOffset = uint32_t(view.toOffset(op));
        const uint32_t merge       = arg(op, 1);
        auto branch                = it;
        ++branch;
        if (branch == view.end()) {
          it = branch;
          return;
        }
        // Anything but a two-way branch, such as a switch, is not simulated as a selection.
        if (branch->op() != spv::OpBranchConditional) {
          func[functionId].hasIll = true;
          it                      = branch;
          ++it;  // the instruction after the unexpected one, usually the construct's first label
          if (it == view.end()) return;
          break;
        }
        const OpCode& cond = *branch;
        const AccessBits x = acExt | regOf(arg(cond, 1)).v.access;
        // A condition built on shared, output or UAV data sets the flag. try_emplace leaves an
        // entry from an earlier thread alone, so a flag once set stays set.
        if (x & (AC_Shared | AC_Output | AC_UAV))
          control[mergeOffset].skipFromVs = true;
        else
          control.try_emplace(mergeOffset);
        // Stores inside an arm carry AC_Cond, and markOutputsAsThreadRelated() then stops treating
        // their vertex as belonging to one thread.
        const AccessBits inner = x | AC_Cond;
        const uint32_t trueLbl = arg(cond, 2), falseLbl = arg(cond, 3);
        // Each nested selection is a recursive call, so the depth is limited to protect the stack.
        if (nesting >= MaxNesting) {
          func[functionId].hasIll = true;
          it                      = view.end();
          return;
        }
        ++nesting;
        auto arm = findLabel(branch, trueLbl);
        if (arm != view.end()) {
          ++arm;
          // With an else arm the true arm ends where the false label begins. Without one the false
          // label is the merge label, so the same argument serves. If both labels are equal, the
          // single arm runs to the merge.
          analyzeBlock(functionId, call, arm, inner, trueLbl, trueLbl != falseLbl ? falseLbl : merge);
          // A false label equal to the merge label means that there is no else arm to walk.
          if (trueLbl != falseLbl && falseLbl != merge) {
            arm = findLabel(branch, falseLbl);
            if (arm != view.end()) {
              ++arm;
              analyzeBlock(functionId, call, arm, inner, falseLbl, merge);
            }
          }
        }
        --nesting;
        // Labels that lie behind the selection end the walk.
        it = findLabel(branch, merge);
        if (it == view.end()) return;
        break;  // the merge label itself is passed over below
      }
      case spv::OpReturn:
        // Further blocks may follow a return in module order, so the walk goes on.
        break;
      case spv::OpReturnValue:
        // The returned value becomes the call's result. With several returns the last one walked
        // wins, and for the entry point there is no result to set.
        if (call.op() == spv::OpFunctionCall && call.length() >= 3)
          registers[call[2]].v = regOf(arg(op, 1)).v;
        break;
      default:
        analyzeInstr(functionId, op, acExt);
        break;
    }
    ++it;
  }
}

// Tracks two things per result id: the kinds of data it depends on and, where possible, its
// number. Only constants, the seeded invocation id and the integer operations below yield numbers;
// most other supported operations just merge access bits.
void ShaderAnalyzer::analyzeInstr(uint32_t functionId, const OpCode& op, AccessBits acExt) {
  const auto operandAccess = [&](uint16_t i) { return regOf(arg(op, i)).v.access; };
  switch (op.op()) {
    case spv::OpVariable: {
      if (op.length() < 4) return;
      const auto cls = storageClass(op[3]);
      Reg r;
      r.cls                = cls;
      // A variable's chain begins with its own id, and access chains add their indices after it.
      r.v.pointer.chain    = {op[2]};
      registers[op[2]]     = r;
      variables[op[2]].cls = cls;
      // Remembered so that a barrier can reset all shared variables.
      if (cls == spv::StorageClassWorkgroup) shared.insert(op[2]);
      return;
    }
    case spv::OpLoad: {
      if (op.length() < 4) return;
      const Reg ptr       = regOf(op[3]);
      const uint32_t root = dereferenceAccessChain(ptr.v.pointer);
      auto var            = variables.find(root);
      if (ptr.v.pointer.chain.empty() || var == variables.end()) return;  // no root variable to read
      Value v = var->second.v;
      // The pointer's bits include those of its indices, so data picked by a shared index counts
      // as shared as well.
      v.access |= ptr.v.access;
      registers[op[2]].v = v;
      makeReadAccess(functionId, v.access);
      return;
    }
    case spv::OpStore:
      analyzeStore(functionId, op, acExt);
      return;
    case spv::OpAccessChain: {
      if (op.length() < 4) return;
      const Reg base = regOf(op[3]);
      Reg r;
      auto type         = pointerTypes.find(op[1]);
      r.cls             = type == pointerTypes.end() ? spv::StorageClass(0) : type->second.cls;
      r.v.access        = base.v.access;
      r.v.pointer.chain = base.v.pointer.chain;
      // Chains are copied whole, so long ones are charged by their length.
      spend(r.v.pointer.chain.size() + op.length());
      for (uint16_t i = 4; i < op.length() && r.v.pointer.chain.size() < MaxChain; ++i) {
        const Reg& index = regOf(op[i]);
        r.v.access |= index.v.access;
        // Extends the base chain by one element per index: member 0 of vertex 2 of variable v
        // becomes {v, 2, 0}. All ones means an unknown index, which markCell() takes as every
        // cell.
        r.v.pointer.chain.push_back(index.v.hasVal ? index.v.value[0] : 0xFFFFFFFFu);
      }
      registers[op[2]] = r;
      return;
    }
    case spv::OpVectorShuffle:
    case spv::OpFAdd:
    case spv::OpFSub:
    case spv::OpFMul:
    case spv::OpUDiv:
    case spv::OpSDiv:
    case spv::OpFDiv:
    case spv::OpUMod:
    case spv::OpSMod:
    case spv::OpFMod:
    case spv::OpVectorTimesScalar:
    case spv::OpMatrixTimesScalar:
    case spv::OpVectorTimesMatrix:
    case spv::OpMatrixTimesVector:
    case spv::OpMatrixTimesMatrix: {
      if (op.length() < 3) return;
      // No number is worked out for these, so an index that comes from OpUDiv or OpUMod is unknown
      // to an access chain.
      const AccessBits a        = operandAccess(3) | operandAccess(4);
      registers[op[2]].v.access = a;
      return;
    }
    case spv::OpCompositeConstruct: {
      if (op.length() < 3) return;
      AccessBits a = AC_None;
      for (uint16_t i = 3; i < op.length(); ++i) a |= operandAccess(i);
      registers[op[2]].v.access = a;
      return;
    }
    case spv::OpCompositeExtract:
    case spv::OpBitcast: {
      if (op.length() < 4) return;
      const Value v      = regOf(op[3]).v;
      registers[op[2]].v = v;
      return;
    }
    case spv::OpIAdd:
    case spv::OpISub:
    case spv::OpIMul:
    case spv::OpIEqual:
    case spv::OpINotEqual:
    case spv::OpUGreaterThan:
    case spv::OpSGreaterThan:
    case spv::OpUGreaterThanEqual:
    case spv::OpSGreaterThanEqual:
    case spv::OpULessThan:
    case spv::OpSLessThan:
    case spv::OpULessThanEqual:
    case spv::OpSLessThanEqual: {
      if (op.length() < 5) return;
      const Value a = regOf(op[3]).v, b = regOf(op[4]).v;
      Value r;
      r.access = a.access | b.access;
      // The result is known only if both operands are. For thread 5, id * 3 + 1 gives 15 and then
      // 16, and arithmetic wraps at 32 bits as in SPIR-V.
      if (a.hasVal && b.hasVal) {
        const uint32_t x = a.value[0], y = b.value[0];
        // The signed comparisons read the same bits as signed: 0xFFFFFFFF is greater than 0
        // unsigned, but as -1 it is not.
        const int32_t sx = int32_t(x), sy = int32_t(y);
        uint32_t out = 0;
        switch (op.op()) {
          case spv::OpIAdd:
            out = x + y;
            break;
          case spv::OpISub:
            out = x - y;
            break;
          case spv::OpIMul:
            out = x * y;
            break;
          case spv::OpIEqual:
            out = x == y;
            break;
          case spv::OpINotEqual:
            out = x != y;
            break;
          case spv::OpUGreaterThan:
            out = x > y;
            break;
          case spv::OpSGreaterThan:
            out = sx > sy;
            break;
          case spv::OpUGreaterThanEqual:
            out = x >= y;
            break;
          case spv::OpSGreaterThanEqual:
            out = sx >= sy;
            break;
          case spv::OpULessThan:
            out = x < y;
            break;
          case spv::OpSLessThan:
            out = sx < sy;
            break;
          case spv::OpULessThanEqual:
            out = x <= y;
            break;
          // The only opcode left here is OpSLessThanEqual.
          default:
            out = sx <= sy;
            break;
        }
        r.hasVal   = true;
        r.value[0] = out;
      }
      registers[op[2]].v = r;
      return;
    }
    default:
      // An instruction that is not modelled makes the function's result unreliable. Module level,
      // function 0, has no entry to mark.
      if (functionId != 0) func[functionId].hasIll = true;
      return;
  }
}

// Updates the variable behind the pointer and, for outputs, notes which thread wrote which cell.
void ShaderAnalyzer::analyzeStore(uint32_t functionId, const OpCode& op, AccessBits acExt) {
  if (op.length() < 3) return;
  const Reg ptr = regOf(op[1]);
  const Value o = regOf(op[2]).v;
  auto var      = variables.find(dereferenceAccessChain(ptr.v.pointer));
  if (ptr.v.pointer.chain.empty() || var == variables.end()) return;  // no root variable to write
  Var& v                = var->second;
  const AccessBits bits = ptr.v.access | acExt;
  const auto& chain     = ptr.v.pointer.chain;
  // A store to the whole variable replaces its value, so a known number survives. A store to a
  // part leaves the variable's number unknown and only adds access bits.
  if (chain.size() == 1) {
    v.v = o;
    v.v.access |= bits;
  } else {
    v.v.hasVal = false;
    v.v.access |= bits | o.access;
    if (v.cls == spv::StorageClassOutput) {
      // chain[1] is the first index after the variable: the position in the index list, or the
      // vertex number for the other outputs. The access passed on is the one gathered so far, so
      // after a conditional store, later partial stores by this thread count as conditional too.
      if (var->first == idPrimitiveIndicesNV)
        markIndexAsThreadRelated(chain[1]);
      else if (var->first != idPrimitiveCountNV)
        markOutputsAsThreadRelated(chain[1], v.v.access);
    }
  }
  makeWriteAccess(functionId, v.cls == spv::StorageClassOutput ? AC_Output : toAccessBits(v.cls));
}

void ShaderAnalyzer::makeReadAccess(uint32_t functionId, AccessBits bits) {
  // find() is used so that an unknown function id does not create an entry.
  if (auto f = func.find(functionId); f != func.end()) f->second.read |= bits;
}

void ShaderAnalyzer::makeWriteAccess(uint32_t functionId, AccessBits bits) {
  if (auto f = func.find(functionId); f != func.end()) f->second.write |= bits;
}

bool ShaderAnalyzer::spend(size_t work) {
  // Work is added before the test, so a caller may ignore the result and merely charge for what it
  // does. Once over the limit, each further call returns true until steps is reset.
  steps += work;
  return steps > MaxSteps;
}

// A cell goes from NoThread to its writer and then to MaxThreads, which means no single owner. A
// cell written by thread 3 and then by thread 5 ends at MaxThreads and stays there. Passing
// MaxThreads as the thread forces that state at once.
void ShaderAnalyzer::markCell(std::array<uint32_t, MaxIndex>& map, uint32_t elt, uint32_t thread) {
  const auto mark = [thread](uint32_t& cell) {
    cell = (cell == NoThread || cell == thread) ? thread : MaxThreads;
  };
  // An unknown index could hit any cell, so all of them count as written by this thread.
  if (elt == 0xFFFFFFFFu) {
    spend(MaxIndex);
    for (auto& cell : map) mark(cell);
  } else if (elt < MaxIndex) {
    mark(map[elt]);  // known indices past the map have no cell
  }
}

void ShaderAnalyzer::markOutputsAsThreadRelated(uint32_t elt, AccessBits bits) {
  // In the bit order of toStr(), the mask leaves out constant, uniform, input, local and global
  // data. An argument, shared, output, UAV or conditional bit makes the vertex one without a
  // single owner.
  const bool sharedOrConditional = (uint16_t(bits) & 0xFFD0u) != 0;
  markCell(threadMapping, elt, sharedOrConditional ? uint32_t(MaxThreads) : currentThread);
}

void ShaderAnalyzer::markIndexAsThreadRelated(uint32_t elt) {
  // Unlike vertices, index cells record the thread whatever the access bits are.
  markCell(threadMappingIbo, elt, currentThread);
}

// Writes the vertex map as a constant array into vert, one element per simulated thread, and
// returns its id. Each instruction is inserted at the same advancing position, so the types and
// elements precede the composite that uses them. Cells are written as they are, including NoThread
// and MaxThreads.
uint32_t ShaderAnalyzer::mappingTable(libspirv::MutableBytecode::Iterator& at, uint32_t eltType) {
  const uint32_t result       = vert.fetchAddBound();
  const uint32_t count        = localSizeX < MaxThreads ? localSizeX : uint32_t(MaxThreads);
  // The array length needs an integer type of its own, whatever the element type is.
  const uint32_t uintType     = vert.OpTypeInt(at, 32, false);
  const uint32_t length       = vert.OpConstant(at, uintType, count);
  const uint32_t array        = vert.OpTypeArray(at, eltType, length);
  std::vector<uint32_t> words = {array, result};
  for (uint32_t i = 0; i < count; ++i) words.push_back(vert.OpConstant(at, eltType, threadMapping[i]));
  at.insert(spv::OpConstantComposite, words.data(), words.size());
  return result;
}

}  // namespace Vantor::Detail

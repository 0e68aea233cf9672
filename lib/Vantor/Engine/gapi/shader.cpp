#include "shader.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/libspirv/bytecode.h>

#include <spirv-tools/libspirv.hpp>
#include <spirv_cross/spirv_cross.hpp>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Vantor::Detail {

namespace {

[[noreturn]] void invalidModule() {
  throw std::system_error(GraphicsErrc::InvalidShaderModule);
}

// The modules the validator accepted in this process, by their bytes. The same module is made
// anew whenever pipelines are (a renderer's programs rebuilt, every fixture of a test program), and
// validating it again costs about what the driver takes to compile it. A process that makes
// modules without end (a fuzzer) stops being remembered at a bound well above any program's set.
class AcceptedModules {
 public:
  bool contains(const std::string& bytes) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return modules.count(bytes) != 0;
  }
  void add(std::string bytes) {
    const std::lock_guard<std::mutex> lock(mutex);
    const size_t size = bytes.size();
    if (held + size > kMostBytes) return;
    if (modules.insert(std::move(bytes)).second) held += size;
  }

 private:
  static constexpr size_t kMostBytes = size_t(64) << 20;
  mutable std::mutex mutex;
  std::unordered_set<std::string> modules;
  size_t held = 0;
};

AcceptedModules& acceptedModules() {
  static AcceptedModules accepted;
  return accepted;
}

// Validators are lent out one to a thread at a time and kept for the next module. They are not
// thread_local: MinGW runs a thread_local's destructor at thread exit after its storage is gone,
// and the validator's context then called a freed function (a crash of every thread that had
// checked a module, such as the engine's shader compilation thread, on its way out).
class Validators {
 public:
  bool validate(const uint32_t* spirv, size_t words) {
    std::unique_ptr<spvtools::SpirvTools> tool = take();
    const bool ok                              = tool->Validate(spirv, words);
    std::lock_guard<std::mutex> guard(sync);
    idle.push_back(std::move(tool));
    return ok;
  }

 private:
  std::unique_ptr<spvtools::SpirvTools> take() {
    {
      std::lock_guard<std::mutex> guard(sync);
      if (!idle.empty()) {
        auto tool = std::move(idle.back());
        idle.pop_back();
        return tool;
      }
    }
    return std::make_unique<spvtools::SpirvTools>(SPV_ENV_UNIVERSAL_1_6);
  }

  std::mutex sync;
  std::vector<std::unique_ptr<spvtools::SpirvTools>> idle;
};

}  // namespace

Shader::Shader(const void* source, size_t size) {
  if (size % sizeof(uint32_t) != 0) invalidModule();
  const size_t words = size / sizeof(uint32_t);
  // Bytes read from a file need not sit on a word boundary.
  if (reinterpret_cast<uintptr_t>(source) % alignof(uint32_t) != 0) {
    std::unique_ptr<uint32_t[]> copy(new uint32_t[words]);
    std::memcpy(copy.get(), source, size);
    fetchBindings(copy.get(), words);
    return;
  }
  fetchBindings(static_cast<const uint32_t*>(source), words);
}

void Shader::checkModule(const uint32_t* spirv, size_t words) {
  // The reflection library trusts its input: an instruction shorter than its operands or an id of
  // the wrong kind crashes it. Only modules the validator accepts reach it.
  static Validators validators;
  if (words < libspirv::Bytecode::HeaderSize || spirv[0] != spv::MagicNumber) invalidModule();
  std::string bytes(reinterpret_cast<const char*>(spirv), words * sizeof(uint32_t));
  if (acceptedModules().contains(bytes)) return;
  if (!validators.validate(spirv, words)) invalidModule();
  acceptedModules().add(std::move(bytes));
}

void Shader::fetchBindings(const uint32_t* spirv, size_t words) {
  checkModule(spirv, words);
  spirv_cross::Compiler cross(spirv, words);
  ShaderReflection::getVertexDecl(vert.decl, cross);
  ShaderReflection::getBindings(lay, cross, spirv, words);

  const libspirv::Bytecode code(spirv, words);
  stage = ShaderReflection::getExecutionModel(code);
  for (auto& op : code) {
    if (op.op() == spv::OpExecutionMode && op.length() >= 6 && op[2] == spv::ExecutionModeLocalSize) {
      comp.wgSize = IVec3(int(op[3]), int(op[4]), int(op[5]));
    } else if (op.op() == spv::OpDecorate && op.length() >= 4 && op[2] == spv::DecorationBuiltIn) {
      if (op[3] == spv::BuiltInNumWorkgroups) comp.has_NumworkGroups = true;
      if (op[3] == spv::BuiltInInstanceIndex || op[3] == spv::BuiltInBaseVertex)
        vert.has_baseVertex_baseInstance = true;
    }
  }

  for (auto it = code.begin(); it != code.end(); ++it) {
    if (it->op() != spv::OpSource || it->length() <= 3 || (*it)[3] == 0) continue;
    const uint32_t file = (*it)[3];
    for (auto& op : code) {
      if (op.op() != spv::OpString || op.length() < 3 || op[1] != file) continue;
      const char* s    = reinterpret_cast<const char*>(&op) + 2 * sizeof(uint32_t);
      const size_t max = size_t(op.length() - 2) * sizeof(uint32_t);
      dbg.source.assign(s, strnlen(s, max));
      break;
    }
    break;
  }
}

const char* Shader::dbgShortName() const {
  const size_t slash = dbg.source.rfind('/');
  return slash == std::string::npos ? dbg.source.c_str() : dbg.source.c_str() + slash + 1;
}

}  // namespace Vantor::Detail

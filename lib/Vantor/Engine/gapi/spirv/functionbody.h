#pragma once

#include <Vantor/libspirv/mutablebytecode.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Vantor::Detail {

// Instructions of a function being generated, gathered apart from the module so that types and
// constants can be added to the module meanwhile without disturbing the body; flush() appends
// them at the end of the module. Result ids come from the module's bound.
class FunctionBody final {
 public:
  explicit FunctionBody(libspirv::MutableBytecode& module) : module(module) {}
  ~FunctionBody() = default;
  FunctionBody(const FunctionBody&)            = delete;
  FunctionBody& operator=(const FunctionBody&) = delete;

  void op(spv::Op op, std::initializer_list<uint32_t> operands);
  void op(spv::Op op, const std::vector<uint32_t>& operands);
  // An instruction with a result type and a fresh result id, which it returns.
  uint32_t value(spv::Op op, uint32_t type, std::initializer_list<uint32_t> operands);
  uint32_t value(spv::Op op, uint32_t type, const std::vector<uint32_t>& operands);
  void label(uint32_t id) { op(spv::OpLabel, {id}); }
  uint32_t freshId() { return module.fetchAddBound(); }

  libspirv::MutableBytecode& target() { return module; }

  // Appends everything gathered so far at the end of the module.
  void flush();
  // Inserts everything gathered so far at `at`, which ends up after it.
  void flush(libspirv::MutableBytecode::Iterator& at);

 private:
  libspirv::MutableBytecode& module;
  std::vector<uint32_t> words = std::vector<uint32_t>(libspirv::Bytecode::HeaderSize, 0u);
};

}  // namespace Vantor::Detail

#pragma once

#include <spirv/unified1/spirv.hpp>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vantor_kit {

// Writes SPIR-V modules word by word, for fixtures that need exact control over every word.
class SpirvBuilder {
 public:
  // A fresh result id.
  uint32_t id() { return nextId++; }

  // An instruction with its word count computed from the operands.
  SpirvBuilder& op(spv::Op op, std::initializer_list<uint32_t> operands = {});
  SpirvBuilder& op(spv::Op op, const std::vector<uint32_t>& operands);
  // An instruction whose operands are `before`, a nul-terminated string literal and `after`.
  SpirvBuilder& opString(spv::Op op, std::initializer_list<uint32_t> before, std::string_view s,
                         std::initializer_list<uint32_t> after = {});
  // A raw word, for instructions with a wrong word count.
  SpirvBuilder& word(uint32_t w);

  // The header (magic, version 1.0, id bound one past the last id taken) and the instructions.
  std::vector<uint32_t> words() const;
  // Word offset, header included, where the next instruction will go.
  size_t offset() const { return 5 + body.size(); }

  static std::vector<uint32_t> literal(std::string_view s);

 private:
  uint32_t nextId = 1;
  std::vector<uint32_t> body;
};

// A compute module with every section, built to pass spirv-val:
//   struct Block { vec4 a; float b[3]; } as a uniform block at set 0, binding 0,
//   entry point "main" (GLCompute, LocalSize 8 4 1), source name "shader/main.comp".
struct SpirvSampleOptions {
  bool debug       = true;  // OpString, OpSource, OpName, OpMemberName
  bool annotations = true;  // OpDecorate, OpMemberDecorate
  bool function    = true;  // the entry point, its execution mode and the function "main"
};

struct SpirvSample {
  std::vector<uint32_t> words;
  uint32_t voidType = 0, floatType = 0, vec4Type = 0, uintType = 0, length3 = 0, arrayType = 0;
  uint32_t blockType = 0, pointerType = 0, variable = 0, functionType = 0, main = 0;
  size_t firstDebug = 0, firstAnnotation = 0, firstType = 0, firstFunction = 0;  // word offsets
};

SpirvSample spirvSample(const SpirvSampleOptions& options = {});

}  // namespace vantor_kit

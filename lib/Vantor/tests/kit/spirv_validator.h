#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor_kit {

struct SpirvValidation {
  bool passed = false;
  std::string log;  // what spirv-val printed
};

// Runs spirv-val (package spirv-tools) over a module; a missing tool fails with a log saying so.
SpirvValidation spirvValidate(const std::vector<uint32_t>& words);
SpirvValidation spirvValidate(const uint32_t* words, size_t count);

// The module as spirv-dis prints it, without the header comments; empty when spirv-dis fails.
std::string spirvDisassemble(const uint32_t* words, size_t count);

}  // namespace vantor_kit

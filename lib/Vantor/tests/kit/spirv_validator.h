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
// `targetEnv` (e.g. "vulkan1.3") picks spirv-val's target environment; empty keeps its default.
SpirvValidation spirvValidate(const std::vector<uint32_t>& words, const std::string& targetEnv = {});
SpirvValidation spirvValidate(const uint32_t* words, size_t count, const std::string& targetEnv = {});

// The module as spirv-dis prints it, without the header comments; empty when spirv-dis fails.
std::string spirvDisassemble(const uint32_t* words, size_t count);

}  // namespace vantor_kit

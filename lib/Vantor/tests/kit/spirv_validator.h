#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor_kit {

struct SpirvValidation {
  bool passed = false;
  std::string log;  // the validator's messages, one a line, as spirv-val prints them
};

// Validates a module with SPIRV-Tools' validator, the library behind spirv-val, linked into the
// test program: the same check on a machine that cannot start the tool (a Windows one). `targetEnv`
// is spirv-val's name of a target environment (e.g. "vulkan1.3"); empty keeps spirv-val's default.
// A name the library does not know fails the validation with a log saying so.
SpirvValidation spirvValidate(const std::vector<uint32_t>& words, const std::string& targetEnv = {});
SpirvValidation spirvValidate(const uint32_t* words, size_t count, const std::string& targetEnv = {});

// The module as `spirv-dis --no-header --raw-id` prints it; empty when the module cannot be read.
std::string spirvDisassemble(const uint32_t* words, size_t count);

}  // namespace vantor_kit

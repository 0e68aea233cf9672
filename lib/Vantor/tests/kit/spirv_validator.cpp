/*
 * Runs SPIRV-Tools on a module held in memory, to check it or turn it into text. Validation picks
 * the environment, hooks in a message consumer that appends to the result's log, and then runs, so
 * the log is filled by the time it returns. A bad module shows as passed being false, or as empty
 * text.
 */
#include "spirv_validator.h"

#include <spirv-tools/libspirv.hpp>

#include <string>

namespace vantor_kit {

namespace {

// spirv-val's and spirv-dis's environment when none is named.
constexpr spv_target_env kDefaultEnvironment = SPV_ENV_UNIVERSAL_1_6;

const char* levelName(spv_message_level_t level) {
  switch (level) {
    case SPV_MSG_FATAL:
    case SPV_MSG_INTERNAL_ERROR:
      return "internal error";
    case SPV_MSG_ERROR:
      return "error";
    case SPV_MSG_WARNING:
      return "warning";
    default:
      return "info";
  }
}

}  // namespace

SpirvValidation spirvValidate(const std::vector<uint32_t>& words, const std::string& targetEnv) {
  return spirvValidate(words.data(), words.size(), targetEnv);
}

SpirvValidation spirvValidate(const uint32_t* words, size_t count, const std::string& targetEnv) {
  SpirvValidation result;
  spv_target_env env = kDefaultEnvironment;
  // An empty name skips the parsing and keeps the default; an unknown one returns with passed
  // still false.
  if (!targetEnv.empty() && !spvParseTargetEnv(targetEnv.c_str(), &env)) {
    result.log = "unknown target environment: " + targetEnv + "\n";
    return result;
  }
  spvtools::SpirvTools tools(env);
  tools.SetMessageConsumer([&](spv_message_level_t level, const char*, const spv_position_t& at,
                               const char* text) {
    result.log += std::string(levelName(level)) + ": line " + std::to_string(at.index) + ": " + text + "\n";
  });
  result.passed = tools.Validate(words, count);
  return result;
}

std::string spirvDisassemble(const uint32_t* words, size_t count) {
  spvtools::SpirvTools tools(kDefaultEnvironment);
  std::string text;
  // spirv-dis indents by default; --no-header and --raw-id leave out the header comments and the
  // friendly names.
  if (!tools.Disassemble(words, count, &text,
                         SPV_BINARY_TO_TEXT_OPTION_INDENT | SPV_BINARY_TO_TEXT_OPTION_NO_HEADER))
    return {};
  return text;
}

}  // namespace vantor_kit

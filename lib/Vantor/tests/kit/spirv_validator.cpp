#include "spirv_validator.h"

#include "shellcommand.h"
#include "tempdir.h"

#include <string>

namespace vantor_kit {

namespace {

// Runs a command, returns its exit status and everything it printed.
int run(const std::string& command, std::string& out) {
  const ShellResult r = runShell(command);
  out += r.output;
  return r.status;
}

std::string writeModule(const TempDir& dir, const uint32_t* words, size_t count) {
  return dir.write("module.spv", std::string(reinterpret_cast<const char*>(words), count * sizeof(uint32_t)));
}

}  // namespace

SpirvValidation spirvValidate(const std::vector<uint32_t>& words, const std::string& targetEnv) {
  return spirvValidate(words.data(), words.size(), targetEnv);
}

SpirvValidation spirvValidate(const uint32_t* words, size_t count, const std::string& targetEnv) {
  TempDir dir;
  const std::string path = writeModule(dir, words, count);
  SpirvValidation result;
  const std::string env = targetEnv.empty() ? std::string() : "--target-env " + shellQuoted(targetEnv) + " ";
  const int status      = run("spirv-val " + env + shellQuoted(path), result.log);
  if (status == 127) result.log = "spirv-val not found: install the package spirv-tools\n" + result.log;
  result.passed = status == 0;
  return result;
}

std::string spirvDisassemble(const uint32_t* words, size_t count) {
  TempDir dir;
  const std::string path = writeModule(dir, words, count);
  std::string out;
  if (run("spirv-dis --no-header --raw-id " + shellQuoted(path), out) != 0) return {};
  return out;
}

}  // namespace vantor_kit

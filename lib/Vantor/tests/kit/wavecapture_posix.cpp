/*
 * Starts this program again on Linux with a changed environment and a test filter, waits for it
 * and turns its exit into success or a failure text.
 */
#include "wavecapture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

extern char** environ;

namespace vantor_kit {

bool WaveCapture::runChild(const std::string& filter, const std::vector<Setting>& settings) {
  // Entries are matched by their beginning, so "ALSOFT_" drops every variable of that family.
  const auto inherited = [](const char* e) {
    for (const char* p : {"ALSOFT_", "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=", childFlag})
      if (std::strncmp(e, p, std::strlen(p)) == 0) return false;
    return true;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (inherited(*e)) env.emplace_back(*e);
  for (const Setting& s : settings) env.push_back(s.name + "=" + s.value);
  std::vector<char*> envp;
  // These pointers lead into env's strings, so env must not change until the spawn is done.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self      = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filterArg = "--gtest_filter=" + filter;
  char* argv[]          = {self.data(), filterArg.data(), nullptr};

  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    failure = "the child could not be started";
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    failure = "the child was lost";
    return false;
  }
  // A child killed by a signal has not exited normally and counts as failed, like one with a
  // nonzero code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure = "the child failed";
    return false;
  }
  return true;
}

}  // namespace vantor_kit

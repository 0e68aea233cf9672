#include "childprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace game_kit {

namespace {

template <class Child>
ChildResult fork(const std::filesystem::path& cwd, const Child& child) {
  char outName[] = "/tmp/game_kit_outXXXXXX";
  char errName[] = "/tmp/game_kit_errXXXXXX";
  const int out  = mkstemp(outName);
  const int err  = mkstemp(errName);
  ChildResult r;
  // Whatever the parent has buffered must not come out of the child too.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    child();
    _exit(0);
  }
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (pid > 0 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (pid > 0 && WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  close(out);
  close(err);
  r.out = readFile(outName).value_or("");
  r.err = readFile(errName).value_or("");
  unlink(outName);
  unlink(errName);
  return r;
}

}  // namespace

ChildResult runInChild(const std::filesystem::path& cwd, const std::function<void()>& body) {
  return fork(cwd, [&] {
    body();
    std::fflush(stdout);
  });
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const std::vector<EnvChange>& env) {
  return fork(cwd, [&] {
    for (auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  });
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace game_kit

#include "childprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace game_kit {

namespace {

std::string exeOf(const std::string& proc) {
  std::error_code ec;
  return std::filesystem::read_symlink(proc + "/exe", ec).string();
}

// The peak resident memory of a running program, in KiB; 0 until it has replaced the forked copy
// of this process (whose mark is this process's own) and once it has ended.
long highWaterKb(pid_t pid) {
  const std::string proc        = "/proc/" + std::to_string(pid);
  static const std::string self = exeOf("/proc/self");
  if (exeOf(proc) == self) return 0;
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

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
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid    = ::fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    child();
    _exit(0);
  }
  int status = 0;
  if (pid > 0) {
    // The resource usage the system reports for a child counts the parent's memory that the fork
    // copied; the high-water mark of the running program itself is sampled instead.
    for (pid_t w = 0; (w = waitpid(pid, &status, WNOHANG)) == 0 || (w < 0 && errno == EINTR);) {
      r.peakKb = std::max(r.peakKb, highWaterKb(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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

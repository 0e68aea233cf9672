#include "childprocess.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace game_kit {

namespace {

// The first top-level window of that title, 0 for none.
::Window windowTitled(Display* d, const std::string& title) {
  ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Sends the close request to the first top-level window of that title; false when there is none.
[[maybe_unused]] bool closeWindowTitled(Display* d, const std::string& title) {
  ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) return false;
  bool sent = false;
  for (unsigned i = 0; i < count && !sent; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
      if (title == name) {
        XEvent ev               = {};
        ev.xclient.type         = ClientMessage;
        ev.xclient.window       = children[i];
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format       = 32;
        ev.xclient.data.l[0]    = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1]    = CurrentTime;
        XSendEvent(d, children[i], False, NoEventMask, &ev);
        XSync(d, False);
        sent = true;
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return sent;
}

// Waits for the child; a watcher, when given, runs between the checks.
int waitFor(pid_t pid, const std::function<bool()>& watch, std::chrono::milliseconds limit) {
  int status = 0;
  if (!watch) {
    waitpid(pid, &status, 0);
    return status;
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    watch();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

template <class Child>
ChildResult fork(const std::filesystem::path& cwd, const Child& child,
                 const std::function<bool()>& watch = {}, std::chrono::milliseconds limit = {}) {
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
  if (pid > 0) status = waitFor(pid, watch, limit);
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

namespace {

void execProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<EnvChange>& env) {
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
}

}  // namespace

ChildResult runWindowProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd, const std::vector<EnvChange>& env,
                             const std::string& title, std::chrono::milliseconds limit,
                             std::chrono::milliseconds closeAfter) {
  // Opened in the parent once the child runs, so the child inherits no connection.
  Display* d  = nullptr;
  bool closed = false;
  std::optional<std::chrono::steady_clock::time_point> seen;
  const auto watch = [&] {
    if (d == nullptr) d = XOpenDisplay(nullptr);
    if (d == nullptr || closed) return closed;
    if (!seen && windowTitled(d, title) != 0) seen = std::chrono::steady_clock::now();
    if (seen && std::chrono::steady_clock::now() - *seen >= closeAfter) closed = closeWindowTitled(d, title);
    return closed;
  };
  ChildResult r = fork(
      cwd, [&] { execProgram(program, args, env); }, watch, limit);
  if (d != nullptr) XCloseDisplay(d);
  return r;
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

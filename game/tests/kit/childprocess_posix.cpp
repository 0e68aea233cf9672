#include "childprocess.h"
#include "x11windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Waits for the child, sampling its peak memory; a watcher, when given, runs between the checks, and
// then a child still running after `limit` is killed. The resource usage the system reports for a
// child counts the parent's memory that the fork copied, so the running program's own high-water
// mark is sampled instead.
int waitFor(pid_t pid, const std::function<bool()>& watch, std::chrono::milliseconds limit, ChildResult& r) {
  int status      = 0;
  const auto end  = std::chrono::steady_clock::now() + limit;
  unsigned rounds = 0;
  for (pid_t w = 0; (w = waitpid(pid, &status, WNOHANG)) == 0 || (w < 0 && errno == EINTR);) {
    r.peakKb = std::max(r.peakKb, highWaterKb(pid));
    if (watch) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      // The window lookup costs a round trip to the X server; every fourth sample is often enough.
      if (rounds++ % 4 == 0) watch();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
  if (pid > 0) status = waitFor(pid, watch, limit, r);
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

std::string thisProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

bool canRunInChild() {
  return true;
}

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
                             std::chrono::milliseconds closeAfter, const std::function<bool()>& drive) {
  // Opened in the parent once the child runs, so the child inherits no connection.
  Display* d  = nullptr;
  bool closed = false;
  bool driven = !drive;
  std::optional<std::chrono::steady_clock::time_point> seen;
  const auto started = std::chrono::steady_clock::now();
  const auto watch   = [&] {
    if (d == nullptr) d = XOpenDisplay(nullptr);
    if (d == nullptr || closed) return closed;
    if (!seen && windowTitled(d, title) != 0) seen = std::chrono::steady_clock::now();
    if (seen && !driven) driven = drive();
    if (seen && closeAfter != kNeverClose && std::chrono::steady_clock::now() - *seen >= closeAfter)
      closed = closeWindowTitled(d, title);
    return closed;
  };
  ChildResult r = fork(
      cwd, [&] { execProgram(program, args, env); }, watch, limit);
  if (seen) r.windowSeconds = std::chrono::duration<double>(*seen - started).count();
  if (d != nullptr) XCloseDisplay(d);
  return r;
}

bool typeIntoWindow(const std::string& title, const std::vector<KeyStroke>& strokes) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const ::Window w = windowTitled(d, title);
  std::vector<KeyCode> codes;
  for (const KeyStroke& k : strokes) {
    const KeySym sym = XStringToKeysym(k.key.c_str());
    codes.push_back(sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym));
  }
  const bool known = w != 0 && std::find(codes.begin(), codes.end(), KeyCode(0)) == codes.end();
  if (known) {
    // As a player's click gives it: the window's shortcuts answer only while it has the focus, and
    // without a window manager nothing else hands it over. The server reports the change to the
    // program ahead of the keys sent after it.
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    // Each event gets a time of its own: a release followed by a press of the same key at the same
    // time is how a server without detectable auto-repeat reports a held key, and the program drops
    // such a release.
    Time time = 1;
    for (size_t i = 0; i < strokes.size(); ++i)
      for (const int type : {KeyPress, KeyRelease}) {
        XEvent ev            = {};
        ev.xkey.type         = type;
        ev.xkey.display      = d;
        ev.xkey.window       = w;
        ev.xkey.root         = DefaultRootWindow(d);
        ev.xkey.subwindow    = None;
        ev.xkey.time         = time++;
        ev.xkey.x            = 1;
        ev.xkey.y            = 1;
        ev.xkey.x_root       = 1;
        ev.xkey.y_root       = 1;
        ev.xkey.same_screen  = True;
        ev.xkey.keycode      = codes[i];
        ev.xkey.state        = strokes[i].shift ? ShiftMask : 0;
        XSendEvent(d, w, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
      }
    XSync(d, False);
  }
  XCloseDisplay(d);
  return known;
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const std::vector<EnvChange>& env) {
  return fork(cwd, [&] { execProgram(program, args, env); });
}

}  // namespace game_kit

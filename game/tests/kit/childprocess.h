#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Forked children and keys (runInChild, typeIntoWindow) are POSIX and X11 only
// (childprocess_posix.cpp); runProgram, runWindowProgram, strokesOf and readFile exist on Windows
// too (childprocess_win32.cpp), where a crash shows as its exception code in exitCode and a killed
// program as signal 9.
namespace game_kit {

// How a child process ended and what it printed.
struct ChildResult {
  int exitCode = -1;       // -1 when a signal ended it
  int signal   = 0;        // the signal that ended it, 0 for a normal exit
  std::string out;         // standard output
  std::string err;         // standard error
  long peakKb        = 0;  // a started program's peak resident memory, sampled, in KiB
  double wallSeconds = 0;  // from the fork to the child's end
  // From the fork until the watched window appeared; 0 when there was none to watch or it never did.
  double windowSeconds = 0;
};

// Runs `body` in a forked child whose working directory is `cwd`; the child exits 0 when body
// returns. Standard output and error are captured apart. Windows cannot fork: there it throws
// std::logic_error, and canRunInChild() says so first.
ChildResult runInChild(const std::filesystem::path& cwd, const std::function<void()>& body);
bool canRunInChild();

// Runs a program with the arguments in `cwd`; each environment entry is set, or removed when it has
// no value.
using EnvChange = std::pair<std::string, std::optional<std::string>>;
ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const std::vector<EnvChange>& env);

// The same for a program that opens a window: while it runs, the top-level window titled `title`
// is sent the window manager's close request `closeAfter` after it appears (never with
// kNeverClose, for a program that ends by itself). A program still running after `limit` is killed
// (and the result then tells by its signal).
inline constexpr std::chrono::milliseconds kNeverClose{-1};
ChildResult runWindowProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd, const std::vector<EnvChange>& env,
                             const std::string& title, std::chrono::milliseconds limit,
                             std::chrono::milliseconds closeAfter = std::chrono::milliseconds(0),
                             const std::function<bool()>& drive   = {});
// `drive`, when given, is called over and over once the window has appeared, until it returns true:
// a test plays the player there, for instance with typeIntoWindow.

// One key as a player presses it: its X key name ("F2", "Return", "Escape", "a"), Shift held or not.
struct KeyStroke {
  std::string key;
  bool shift = false;
};
// The strokes that type `text`: letters, digits, the space and the underscore.
std::vector<KeyStroke> strokesOf(const std::string& text);
// Gives the first top-level window titled `title` the input focus and presses and releases each key
// in turn on it. False when there is no such window or a key has no code on this server (nothing is
// then sent).
bool typeIntoWindow(const std::string& title, const std::vector<KeyStroke>& strokes);

// This test program's own file, in UTF-8, for a test that runs one of its tests again in a child.
std::string thisProgram();

// The file's bytes, or nothing when it does not exist.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace game_kit

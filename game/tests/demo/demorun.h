#pragma once

// What the end-to-end demo tests share: a scratch folder below the build tree, the demo written by
// the project's own writer, the real program started on it in a fresh working directory, and what
// that run left behind (its log, its crash report, chosen files). Linux only (demorun_posix.cpp and
// its tests): the run watches the program's window and drives it through X11.
#include <game_kit/childprocess.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demorun {

// A folder of this test process below the build tree, removed when the test is done.
class BuildTreeFolder {
 public:
  explicit BuildTreeFolder(const std::string& name);
  ~BuildTreeFolder();
  BuildTreeFolder(const BuildTreeFolder&)            = delete;
  BuildTreeFolder& operator=(const BuildTreeFolder&) = delete;

  const std::filesystem::path& path() const { return dir; }
  // With the trailing '/', as the program spells a game folder.
  std::string root() const { return dir.string() + "/"; }

 private:
  std::filesystem::path dir;
};

std::vector<std::string> linesOf(const std::string& text);
bool contains(const std::string& text, const std::string& part);

// The line every first run logs: the player's own settings file in the working directory does
// not exist yet, and the built-in defaults stand in.
inline const std::string kFirstRunSettings = "no \"Morrak.ini\" file in path - using default settings";

// What one run left behind.
struct ProgramRun {
  game_kit::ChildResult child;
  std::string log;
  std::optional<std::string> crash;
  bool core = false;
  // The files asked for by name that the run left in its working directory, by name.
  std::map<std::string, std::string> files;

  // The engine writes error lines to standard error as well as to the log; the info lines go to
  // standard output only.
  std::vector<std::string> errorLines() const;
  bool sanitizerReport() const;
  std::string describe() const;
};

// The program opens a GPU at start-up.
bool noVulkanDriver();

// Writes the demo installation into `folder` with the project's writer program.
game_kit::ChildResult writeDemo(const std::filesystem::path& folder);

// Runs the program with these arguments in a fresh working directory below the build tree. A
// run that reaches its window is closed like a player would close it, `closeAfter` after the
// window appears (never with game_kit::kNeverClose); one still running after `limit` is killed
// and fails by its signal. `env` adds to (or overrides) the environment every run gets; the
// files named in `collect` are read back from the working directory before it goes. `drive`, when
// given, plays the player once the window is there: it is called with the working directory until it
// returns true.
// `screen` is how much of the test's screen the window of a run with -window takes: a run that
// looks at no picture draws a quarter of its pixels (half its width and height), one whose picture
// is compared the whole of it. A run without -window goes full screen. `seed` puts files into the
// working directory before the program starts (a player's own settings file), by name.
using Driver = std::function<bool(const std::filesystem::path& cwd)>;
enum class Screen { Quarter, Whole };
ProgramRun runProgram(const std::vector<std::string>& args, std::chrono::milliseconds closeAfter,
                      std::chrono::milliseconds limit, const std::vector<game_kit::EnvChange>& env = {},
                      const std::vector<std::string>& collect = {}, const Driver& drive = {},
                      Screen screen = Screen::Quarter, const std::map<std::string, std::string>& seed = {});

}  // namespace demorun

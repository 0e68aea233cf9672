#include "demorun.h"
#include "desktoparea.h"
#include "testpaths.h"

#include "utils/installdetect.h"

#include <skarda_kit/host_folder.h>
#include <vantor_kit/x11driver.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace demorun {

namespace fs = std::filesystem;

BuildTreeFolder::BuildTreeFolder(const std::string& name)
    : dir(fs::current_path() / ("demo-" + name + "-" + std::to_string(::getpid()))) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

BuildTreeFolder::~BuildTreeFolder() {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> ProgramRun::errorLines() const {
  const std::vector<std::string> err = linesOf(child.err);
  const std::set<std::string> onErr(err.begin(), err.end());
  std::vector<std::string> out;
  for (const std::string& l : linesOf(log))
    if (onErr.count(l) != 0) out.push_back(l);
  return out;
}

bool ProgramRun::sanitizerReport() const {
  return contains(child.err, "ERROR: AddressSanitizer") || contains(child.err, "ERROR: LeakSanitizer") ||
         contains(child.err, "runtime error:");
}

std::string ProgramRun::describe() const {
  return "exit " + std::to_string(child.exitCode) + ", signal " + std::to_string(child.signal) +
         "\n--- log.txt\n" + log + "--- stderr\n" + child.err.substr(0, 4000) + "--- crash.log\n" +
         crash.value_or("(none)");
}

bool noVulkanDriver() {
  return !std::getenv("VK_DRIVER_FILES") && !std::getenv("VK_ICD_FILENAMES");
}

game_kit::ChildResult writeDemo(const fs::path& folder) {
  return game_kit::runProgram(TestPaths::demoWriter(), {folder.string()}, fs::current_path(), {});
}

ProgramRun runProgram(const std::vector<std::string>& args, std::chrono::milliseconds closeAfter,
                      std::chrono::milliseconds limit, const std::vector<game_kit::EnvChange>& env,
                      const std::vector<std::string>& collect, const Driver& drive, Screen screen,
                      const std::map<std::string, std::string>& seed) {
  BuildTreeFolder cwd("cwd");
  for (const auto& [name, bytes] : seed) std::ofstream(cwd.path() / name, std::ios::binary) << bytes;
  skarda_kit::HostFolder home;
  // Leaks are not checked: the Vulkan loader unloads the driver, whose few allocations for the
  // window system then have no module to be suppressed by. The window's own code is leak-checked
  // in process by the main-window tests.
  const std::string asan = "detect_leaks=0:handle_segv=0:handle_abort=0:handle_sigfpe=0:handle_sigbus=0";
  std::vector<game_kit::EnvChange> all = {
      {"HOME", home.path().string()},
      {"WINEPREFIX", std::nullopt},
      {InstallDetect::kRootVariable, std::nullopt},
      // No sound card on a test machine: OpenAL Soft's null output stands in.
      {"ALSOFT_DRIVERS", "null"},
      // The crash log, not the sanitizer, handles the fatal signals.
      {"ASAN_OPTIONS", asan},
  };
  // Set later, so a caller's entry wins over the default of the same name.
  all.insert(all.end(), env.begin(), env.end());
  ProgramRun r;
  {
    // The program's window shares the display with the other window tests.
    vantor_kit::DisplayLock displayLock;
    // Without -window the program goes full screen, which no work area bounds: its window would only
    // start smaller and be resized.
    const bool windowed = std::find(args.begin(), args.end(), "-window") != args.end();
    std::optional<DesktopArea> area;
    if (screen == Screen::Quarter && windowed) area.emplace(2);
    std::function<bool()> driver;
    if (drive) driver = [&drive, &cwd] { return drive(cwd.path()); };
    r.child = game_kit::runWindowProgram(TestPaths::program(), args, cwd.path(), all, "Morrak II", limit,
                                         closeAfter, driver);
  }
  r.log   = game_kit::readFile(cwd.path() / "log.txt").value_or("");
  r.crash = game_kit::readFile(cwd.path() / "crash.log");
  for (const auto& e : fs::directory_iterator(cwd.path()))
    if (e.path().filename().string().rfind("core", 0) == 0) r.core = true;
  for (const std::string& name : collect)
    if (auto bytes = game_kit::readFile(cwd.path() / name)) r.files[name] = std::move(*bytes);
  return r;
}

}  // namespace demorun

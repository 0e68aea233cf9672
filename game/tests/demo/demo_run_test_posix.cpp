// The real program on the demo installation, as a player starts it: the project's own writer puts
// the folder into the build tree, the built program runs on it, and its log tells what it did.
#include "demorun.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;

using demorun::BuildTreeFolder;
using demorun::contains;
using demorun::kFirstRunSettings;
using demorun::linesOf;
using demorun::ProgramRun;

class DemoRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo         = new BuildTreeFolder("installation");
    const auto r = demorun::writeDemo(demo->path());
    writerResult = r;
    std::printf("[ demo ] writer: %.3f s wall, %ld KiB peak: %s", r.wallSeconds, r.peakKb, r.out.c_str());
  }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }
  void SetUp() override { ASSERT_EQ(writerResult.exitCode, 0) << writerResult.err; }

  static bool noVulkanDriver() { return demorun::noVulkanDriver(); }

  ProgramRun run(const std::vector<std::string>& args,
                 std::chrono::milliseconds closeAfter = std::chrono::milliseconds(1500),
                 std::chrono::seconds limit           = std::chrono::seconds(60)) {
    return demorun::runProgram(args, closeAfter, limit);
  }

  static inline BuildTreeFolder* demo = nullptr;
  static inline game_kit::ChildResult writerResult;
};

TEST_F(DemoRun, WriterMakesTheSameSmallFolderEveryTime) {
  BuildTreeFolder again("again");
  const auto r =
      game_kit::runProgram(TestPaths::demoWriter(), {again.path().string()}, fs::current_path(), {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> first, second;
  std::uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(demo->path()))
    if (e.is_regular_file()) {
      first.push_back(fs::relative(e.path(), demo->path()));
      total += e.file_size();
    }
  for (const auto& e : fs::recursive_directory_iterator(again.path()))
    if (e.is_regular_file()) second.push_back(fs::relative(e.path(), again.path()));
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  ASSERT_EQ(first, second);
  for (const fs::path& rel : first)
    EXPECT_EQ(game_kit::readFile(demo->path() / rel), game_kit::readFile(again.path() / rel)) << rel;
  // A few hundred kilobytes: small enough to write on every fresh checkout.
  EXPECT_LT(total, 1024u * 1024u);
  std::printf("[ demo ] %zu files, %ju bytes\n", first.size(), total);
}

// The lines the benchmark run ends with: its report, then the end it makes by itself.
const std::string kBenchmarkReport = "Benchmark: low 1% = ";
const std::string kBenchmarkExit   = "Exiting benchmark";
// The script's own debug output when the guide takes up his routine's state.
const std::string kGuideStands = "[zspy]: DEMO_GUIDE stands at WP_DEMO_MIDDLE";
const std::string kGuideArmed  = "[zspy]: DEMO_GUIDE has his sword in hand: 1";
const std::string kChestCount  = "[zspy]: DEMO_CHEST holds apples: 3";
const std::string kChestFree   = "[zspy]: a chest is free for DEMO_GUIDE: 1";

// A run of the program on the demo, checked in all that it shows today: the version line, the
// folder found and checked, the archives mounted, the scripts loaded into their tables (the patch
// archive's copy of the music script wins: the older copy it replaces would not parse), and a clean
// end. The runs without the menu start a new game, which loads the demo world and inserts its
// guide, send "TIMEDEMO", whose camera flies its path while the frames are measured, report the
// frame rates and end by themselves; the second adds the GPU validation layer, whose messages
// would be error lines. The third opens the demo's main menu from its menu script, over the music
// director, and is closed like a player would close it.
TEST_F(DemoRun, StartsOnTheDemoAndEndsCleanly) {
  if (noVulkanDriver()) GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"-nomenu"}, std::vector<std::string>{"-nomenu", "-validation"},
        std::vector<std::string>{}}) {
    const std::string label = extra.empty() ? "main menu" : extra.back();
    const bool benchmark    = !extra.empty();
    SCOPED_TRACE(label);
    std::vector<std::string> args = {"-g", demo->root(), "-window", "-benchmark", "ci"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Software rendering on a busy machine may take a second a frame; the camera's path is at
    // least one frame per 50 ms of it.
    const ProgramRun r = benchmark ? run(args, game_kit::kNeverClose, std::chrono::seconds(600)) : run(args);
    std::printf("[ demo ] program (%s): %.3f s to its window, %.3f s wall, %ld KiB peak (sanitized build)\n",
                label.c_str(), r.child.windowSeconds, r.child.wallSeconds, r.child.peakKb);
    EXPECT_EQ(r.child.signal, 0) << r.describe();
    EXPECT_EQ(r.child.exitCode, 0) << r.describe();
    const std::vector<std::string> log = linesOf(r.log);
    ASSERT_FALSE(log.empty()) << r.describe();
    EXPECT_EQ(log.front(), "Brisveldan v1.0.3756");
    EXPECT_FALSE(contains(r.log, "Invalid morrak path")) << r.describe();
    EXPECT_FALSE(contains(r.log, "Morrak path is not provided")) << r.describe();
    EXPECT_FALSE(contains(r.log, "unable to load archive")) << r.describe();
    EXPECT_TRUE(contains(r.log, "Switching music provider to 'Brisveldan'")) << r.describe();
    EXPECT_EQ(r.errorLines(), std::vector<std::string>{kFirstRunSettings}) << r.describe();
    // Without the menu a new game starts at once: its script binding reads the dialogue library
    // and the demo world is read to its end, its chest made into a usable object and its guide
    // inserted (no error line above for any of them).
    EXPECT_EQ(contains(r.log, "Parsing object [EndMarker"), benchmark) << r.describe();
    EXPECT_EQ(contains(r.log, kGuideStands), benchmark) << r.describe();
    // His state's start arms him, counts the chest's apples and finds the chest free: its model,
    // named by its ASC file, gives it the place to stand at.
    EXPECT_EQ(contains(r.log, kGuideArmed), benchmark) << r.describe();
    EXPECT_EQ(contains(r.log, kChestCount), benchmark) << r.describe();
    EXPECT_EQ(contains(r.log, kChestFree), benchmark) << r.describe();
    // The report comes once, after the world, and the end right after it.
    const auto report = std::find_if(log.begin(), log.end(),
                                     [](const std::string& l) { return l.rfind(kBenchmarkReport, 0) == 0; });
    ASSERT_EQ(report != log.end(), benchmark) << r.describe();
    if (benchmark) {
      std::printf("[ demo ] %s\n", report->c_str());
      double low = -1, fps = -1;
      ASSERT_EQ(std::sscanf(report->c_str(), "Benchmark: low 1%% = %lf fps = %lf", &low, &fps), 2) << *report;
      EXPECT_GT(fps, 0);
      EXPECT_GT(low, 0);
      EXPECT_LE(low, fps * 1.0001) << "the slowest frames are no faster than the average";
      ASSERT_NE(report + 1, log.end());
      EXPECT_EQ(report[1], kBenchmarkExit);
      EXPECT_EQ(std::count_if(log.begin(), log.end(),
                              [](const std::string& l) { return l.rfind(kBenchmarkReport, 0) == 0; }),
                1);
      // Before the rates, where the frames' time went: the software GPU's clock times each marked
      // pass, the frame loop its own stages.
      const auto before = [&](const std::string& prefix) {
        const auto at =
            std::find_if(log.begin(), report, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return at != report;
      };
      for (const char* line :
           {"Benchmark: GPU per frame = ", "Benchmark: GPU GBuffer = ", "Benchmark: GPU Sky = ",
            "Benchmark: CPU per frame = ", "Benchmark: CPU recording = "})
        EXPECT_TRUE(before(line)) << line << "\n" << r.describe();
    }
    EXPECT_FALSE(r.crash) << r.describe();
    EXPECT_FALSE(r.core);
    EXPECT_FALSE(r.sanitizerReport()) << r.describe();
  }
}

// Damaged copies of the demo, one run each. Each ends as the start-up rules say, with their
// message, and never in a fault: no signal but the orderly abort, no sanitizer report. A missing
// game folder ends without a crash report; a script that start-up cannot parse ends in one.
TEST_F(DemoRun, DamagedCopiesEndWithTheirMessages) {
  if (noVulkanDriver()) GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
  struct Case {
    const char* what;
    std::function<void(const fs::path& root)> damage;
    // Arguments after the program's name; "{root}" stands for the damaged copy's folder.
    std::vector<std::string> args;
    int signal;
    int exitCode;
    // Lines of the log, "{root}" as above; each may be the start of a line.
    std::vector<std::string> logLines;
    // The crash report's first line begins with this; empty when there must be none.
    std::string crashCause;
  };
  const auto cut = [](const char* rel, std::uintmax_t size) {
    return [rel, size](const fs::path& root) { fs::resize_file(root / rel, size); };
  };
  const std::string parse       = "---crashlog(std::exception(failed parsing resource of type DaedalusScript";
  const std::vector<Case> cases = {
      {"no compiled-scripts folder",
       [](const fs::path& root) { fs::remove_all(root / "_work/Data/Scripts/_compiled"); },
       {"-g", "{root}"},
       SIGABRT,
       -1,
       {"Brisveldan v1.0.3756", "Invalid morrak path: \"{root}\""},
       ""},
      {"no game folder given, none installed",
       [](const fs::path&) {},
       {},
       SIGABRT,
       -1,
       {"Brisveldan v1.0.3756", "Morrak path is not provided. Please use command line argument -g <path>"},
       ""},
      {"a game folder that does not exist",
       [](const fs::path&) {},
       {"-g", "{root}absent"},
       SIGABRT,
       -1,
       {"Brisveldan v1.0.3756", "Invalid morrak path: \"{root}absent/\""},
       ""},
      // An archive that cannot be mounted is named and left out; start-up goes on without it, and
      // what it reads stands in the other archive and the scripts folder; the window opens without
      // the fonts it held.
      {"base archive cut short",
       cut("Data/Demo.vdf", 1000),
       {"-g", "{root}"},
       0,
       0,
       {"Brisveldan v1.0.3756", kFirstRunSettings,
        "unable to load archive: \"{root}Data/Demo.vdf\", reason: VFS disk catalogue damaged: ",
        // The window's first paint then misses the fonts that archive held, and the main menu its
        // items' font, the highlighted one of the item it starts on and the greyed one of its save
        // item (no game runs); its music theme lies in the music folder and still plays.
        "failed to open resource: font_old_10_white.fnt", "failed to open resource: FONT_OLD_20_WHITE.fnt",
        "failed to open resource: FONT_OLD_20_WHITE_hi.fnt", "failed to open resource: FONT_OLD_20_WHITE.fnt"},
       ""},
      // Without the patch the older archive's damaged music script is the one read.
      {"patch archive gone",
       [](const fs::path& root) { fs::remove(root / "Data/Demo_Patch.vdf"); },
       {"-g", "{root}"},
       SIGABRT,
       -1,
       {"Brisveldan v1.0.3756", kFirstRunSettings},
       parse},
      // The game script is read when a game starts, on the loading thread: the new game fails
      // with its reason and the main menu opens instead, until the window is closed.
      {"game script cut short",
       cut("_work/Data/Scripts/_compiled/Morrak.dat", 300),
       {"-g", "{root}", "-window", "-nomenu"},
       0,
       0,
       {"Brisveldan v1.0.3756", kFirstRunSettings,
        "loading error: failed parsing resource of type DaedalusScript [context: symbol count "},
       ""},
      {"side script cut short",
       cut("_work/Data/Scripts/_compiled/fight.DAT", 100),
       {"-g", "{root}"},
       SIGABRT,
       -1,
       {"Brisveldan v1.0.3756", kFirstRunSettings},
       parse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildTreeFolder copy("damaged");
    fs::copy(demo->path(), copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    c.damage(copy.path());
    const auto fill = [&copy](std::string s) {
      for (size_t at; (at = s.find("{root}")) != std::string::npos;) s.replace(at, 6, copy.root());
      return s;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(fill(a));
    const ProgramRun r = run(args);

    EXPECT_EQ(r.child.signal, c.signal) << r.describe();
    if (c.signal == 0) {
      EXPECT_EQ(r.child.exitCode, c.exitCode) << r.describe();
    }
    // The expected lines come in this order, among whatever else start-up reports as it grows;
    // all but the version line are errors, and no other error line may come with them.
    const std::vector<std::string> log = linesOf(r.log);
    auto at                            = log.begin();
    for (const std::string& expected : c.logLines) {
      const std::string want = fill(expected);
      at = std::find_if(at, log.end(), [&](const std::string& line) { return line.rfind(want, 0) == 0; });
      ASSERT_NE(at, log.end()) << "missing, or out of order: " << want << "\n" << r.describe();
      ++at;
    }
    EXPECT_EQ(r.errorLines().size(), c.logLines.size() - 1) << r.describe();
    if (c.crashCause.empty()) {
      EXPECT_FALSE(r.crash) << r.describe();
      EXPECT_FALSE(contains(r.child.out, "---crashlog(")) << r.describe();
    } else {
      ASSERT_TRUE(r.crash) << r.describe();
      EXPECT_EQ(r.crash->rfind(c.crashCause, 0), 0u) << *r.crash;
    }
    EXPECT_FALSE(r.core);
    EXPECT_FALSE(r.sanitizerReport()) << r.describe();
  }
}

// The player types into the window. In developer mode F2 opens the console over the running
// benchmark (which has no player character, so the console's commands on him have nothing to act
// on); the line typed there puts the clock forward past noon, where the guide's routine takes up its
// second entry, so his state starts again and says so as it did at first; Escape closes the console.
// The keys go to the window once the world is running (the guide has taken up his routine), and the
// run still ends by itself.
// A machine whose sound output will not open (here: OpenAL Soft told to use a driver it does not
// have) plays the demo silently: the main menu over the music director, and a new game with its
// world's sounds, both end as cleanly as with sound, and the log says once why there is none.
TEST_F(DemoRun, StartsWithoutASoundOutput) {
  if (noVulkanDriver()) GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
  const std::string missing = "no sound output, playing without sound: No device";
  for (const bool menu : {true, false}) {
    SCOPED_TRACE(menu ? "main menu" : "new game");
    std::vector<std::string> args = {"-g", demo->root(), "-window", "-benchmark", "ci"};
    if (!menu) args.push_back("-nomenu");
    const ProgramRun r =
        demorun::runProgram(args, menu ? std::chrono::milliseconds(1500) : game_kit::kNeverClose,
                            std::chrono::seconds(600), {{"ALSOFT_DRIVERS", "no-such-driver"}});
    EXPECT_EQ(r.child.signal, 0) << r.describe();
    EXPECT_EQ(r.child.exitCode, 0) << r.describe();
    // Every screen that would play opens a device of its own; the reason is given once for all.
    std::vector<std::string> errors = r.errorLines();
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{kFirstRunSettings, missing})) << r.describe();
    EXPECT_TRUE(contains(r.log, "Switching music provider to 'Brisveldan'")) << r.describe();
    EXPECT_EQ(contains(r.log, kGuideStands), !menu) << r.describe();
    EXPECT_FALSE(r.crash) << r.describe();
    EXPECT_FALSE(r.sanitizerReport()) << r.describe();
  }
}

// A player's first minute: the main menu opens, Return takes its highlighted first item and a new
// game starts (the guide takes up his routine); Escape brings the menu back over the world, Up
// (from the first item round to the last) and Return take its last item, and the program leaves
// by itself with status 0 and no crash
// report. Keys a slow first frame misses are sent again: the menu is given its Return every 15 s
// until the world loads, and the way out is tried again 15 s after each try.
TEST_F(DemoRun, NewGameAndLeaveThroughTheMainMenuByKeys) {
  if (noVulkanDriver()) GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
  using Clock            = std::chrono::steady_clock;
  const std::string left = "Exiting, by item action (`LEAVE_GAME`)";
  std::optional<Clock::time_point> shown, lastKeys, inWorld, escapeAt, pickAt;
  bool started     = false;
  const auto drive = [&](const fs::path& cwd) {
    const auto now = Clock::now();
    if (!shown) shown = now;
    const std::string log = game_kit::readFile(cwd / "log.txt").value_or("");
    if (!started) {
      started = contains(log, "Parsing object [EndMarker");
      if (!started && now - *shown >= std::chrono::seconds(6) &&
          (!lastKeys || now - *lastKeys >= std::chrono::seconds(15)) &&
          game_kit::typeIntoWindow("Morrak II", {{"Return"}}))
        lastKeys = now;
      return false;
    }
    if (!inWorld) {
      if (contains(log, kGuideStands)) inWorld = now;
      return false;
    }
    if (now - *inWorld < std::chrono::seconds(5)) return false;
    if (!escapeAt || (pickAt && now - *pickAt >= std::chrono::seconds(15))) {
      if (game_kit::typeIntoWindow("Morrak II", {{"Escape"}})) {
        escapeAt = now;
        pickAt.reset();
      }
      return false;
    }
    if (!pickAt && now - *escapeAt >= std::chrono::seconds(5) &&
        game_kit::typeIntoWindow("Morrak II", {{"Up"}, {"Return"}}))
      pickAt = now;
    return false;
  };
  const ProgramRun r = demorun::runProgram({"-g", demo->root(), "-window"}, game_kit::kNeverClose,
                                           std::chrono::seconds(240), {}, {}, drive);
  std::printf("[ demo ] program (menu by keys): %.3f s wall\n", r.child.wallSeconds);
  EXPECT_TRUE(started) << "Return on the main menu started no game\n" << r.describe();
  EXPECT_TRUE(inWorld.has_value()) << r.describe();
  EXPECT_EQ(r.child.signal, 0) << r.describe();
  EXPECT_EQ(r.child.exitCode, 0) << r.describe();
  EXPECT_TRUE(contains(r.log, left)) << r.describe();
  EXPECT_EQ(r.errorLines(), std::vector<std::string>{kFirstRunSettings}) << r.describe();
  EXPECT_FALSE(r.crash) << r.describe();
  EXPECT_FALSE(r.sanitizerReport()) << r.describe();
}

TEST_F(DemoRun, ConsoleLineTypedIntoTheWindowMovesTheClock) {
  if (noVulkanDriver()) GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
  std::vector<game_kit::KeyStroke> keys = {{"F2"}};
  for (const char* line : {"set time 12 30"}) {
    for (const game_kit::KeyStroke& k : game_kit::strokesOf(line)) keys.push_back(k);
    keys.push_back({"Return"});
  }
  keys.push_back({"Escape"});
  bool typed       = false;
  const auto drive = [&](const fs::path& cwd) {
    if (!contains(game_kit::readFile(cwd / "log.txt").value_or(""), kGuideStands)) return false;
    typed = game_kit::typeIntoWindow("Morrak II", keys);
    return typed;
  };
  const ProgramRun r =
      demorun::runProgram({"-g", demo->root(), "-window", "-benchmark", "ci", "-nomenu", "-devmode"},
                          game_kit::kNeverClose, std::chrono::seconds(600), {}, {}, drive);
  std::printf("[ demo ] program (console typed): %.3f s wall\n", r.child.wallSeconds);
  ASSERT_TRUE(typed) << "the window went before the world ran\n" << r.describe();
  EXPECT_EQ(r.child.signal, 0) << r.describe();
  EXPECT_EQ(r.child.exitCode, 0) << r.describe();
  const std::vector<std::string> log = linesOf(r.log);
  EXPECT_EQ(std::count(log.begin(), log.end(), kGuideStands), 2) << r.describe();
  EXPECT_EQ(r.errorLines(), std::vector<std::string>{kFirstRunSettings}) << r.describe();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind(kBenchmarkReport, 0) == 0;
  })) << r.describe();
  EXPECT_FALSE(r.crash) << r.describe();
  EXPECT_FALSE(r.sanitizerReport()) << r.describe();
}

}  // namespace

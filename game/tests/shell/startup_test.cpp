/*
 * Checks how the game starts, from single helper functions up to the built program in a process of
 * its own. The first tests call the Startup functions directly for the choice of graphics device,
 * the API flags and the log sinks. The Program tests launch the executable on a temporary
 * installation and judge it from outside, by its exit code or signal, its console output and the
 * files it leaves in its working directory. They are skipped when the environment names no Vulkan
 * driver.
 */
#include "startup.h"
#include "testpaths.h"

#include "commandline.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/childprocess.h>
#include <game_kit/fakeprops.h>
#include <game_kit/gamefolder.h>
#include <game_kit/menuscript.h>
#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>
#include <skarda_kit/host_folder.h>

#include <skarda_kit/vdf_builder.h>
#include <vantor_kit/windowdriver.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The program builds its menu root at start, which loads the menu script.
void putMenus(game_kit::GameFolder& g) {
  const auto menus = game_kit::windowMenus();
  // The size is passed along because a compiled script can contain zero bytes, which would cut
  // short a string built from the pointer alone.
  g.file(game_kit::kMenuDat, std::string(reinterpret_cast<const char*>(menus.data()), menus.size()));
}

using game_kit::LogCapture;
using Line = LogCapture::Line;
using Vantor::DeviceType;

// A discrete device wins wherever it stands in the list, and the first of several is taken.
// Without one the first entry is used whatever its type, so cpu before virtual gives cpu, and an
// empty list gives an empty name.
TEST(StartupDevice, DiscreteFirstElseTheFirstListed) {
  struct Case {
    std::vector<Vantor::AbstractGraphicsApi::Props> devices;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {game_kit::fakeProps({{"integrated", DeviceType::Integrated}, {"discrete", DeviceType::Discrete}}),
       "discrete"},
      {game_kit::fakeProps({{"first", DeviceType::Discrete}, {"second", DeviceType::Discrete}}), "first"},
      {game_kit::fakeProps({{"cpu", DeviceType::Cpu}, {"virtual", DeviceType::Virtual}}), "cpu"},
      {game_kit::fakeProps({{"only", DeviceType::Unknown}}), "only"},
  };
  for (auto& c : cases) EXPECT_EQ(Startup::selectDevice(c.devices), c.expected);
}

// The result is held as a view, so its characters have to live somewhere other than in the list
// that was passed in.
TEST(StartupDevice, TheNameOutlivesTheList) {
  std::string_view name;
  {
    auto list = game_kit::fakeProps({{"a", DeviceType::Integrated}, {"GPU 2", DeviceType::Discrete}});
    name      = Startup::selectDevice(list);
    // Destroys the entries and asks for their buffer back, so a view into the list would point at
    // dead memory in the check below.
    list.clear();
    list.shrink_to_fit();
  }
  EXPECT_EQ(name, "GPU 2");
}

TEST(StartupApi, ValidationOnRequestWhateverTheBackend) {
  game_kit::GameFolder g;
  putMenus(g);
  // With no roots to search, detection cannot find an installation on the machine, and the folder
  // comes from -g alone.
  const InstallDetect none{std::vector<InstallDetect::Root>{}};
  struct Case {
    std::vector<std::string> args;
    Vantor::ApiFlags flags;
  } cases[] = {
      {{}, Vantor::ApiFlags::NoFlags},
      {{"-v"}, Vantor::ApiFlags::Validation},
      {{"-validation"}, Vantor::ApiFlags::Validation},
      {{"-dx12"}, Vantor::ApiFlags::NoFlags},
      {{"-dx12", "-v"}, Vantor::ApiFlags::Validation},
  };
  for (auto& c : cases) {
    auto args = c.args;
    // Every case needs a game folder, so -g is put in front and the switches under test follow it.
    args.insert(args.begin(), {"-g", g.root()});
    game_kit::Argv a(args);
    CommandLine cmd(a.argc(), a.argv(), none);
    EXPECT_EQ(Startup::apiFlags(cmd), c.flags);
  }
}

TEST(StartupSinks, AssetLibraryLinesByLevel) {
  LogCapture log;
  // Two stages are at work. The logger's INFO level stops DEBUG and TRACE before they reach the
  // sink, and the sink then turns warnings into errors and writes its own prefix in place of the
  // "Vfs" tag.
  skarda::Logger::set(skarda::LogLevel::INFO, Startup::skardaSink);
  skarda::Logger::log(skarda::LogLevel::ERROR, "Vfs", "broken %d", 1);
  skarda::Logger::log(skarda::LogLevel::WARNING, "Vfs", "odd");
  skarda::Logger::log(skarda::LogLevel::INFO, "Vfs", "mounted");
  skarda::Logger::log(skarda::LogLevel::DEBUG, "Vfs", "never");
  skarda::Logger::log(skarda::LogLevel::TRACE, "Vfs", "never");
  // the sink itself turns the verbose levels into debug lines
  Startup::skardaSink(skarda::LogLevel::DEBUG, "Vfs", "d");
  Startup::skardaSink(skarda::LogLevel::TRACE, "Vfs", "t");
  // The logger is global, so the sink is taken out again before later tests log through it.
  skarda::Logger::use_default_logger();
  EXPECT_EQ(log.lines(), (std::vector<Line>{{Vantor::Log::Error, "[skarda] broken 1"},
                                            {Vantor::Log::Error, "[skarda] odd"},
                                            {Vantor::Log::Info, "[skarda] mounted"},
                                            {Vantor::Log::Debug, "[skarda] d"},
                                            {Vantor::Log::Debug, "[skarda] t"}}));
}

TEST(StartupSinks, MusicLibraryLinesByLevel) {
  LogCapture log;
  Dm_setLogger(DmLogLevel_INFO, Startup::sonvekSink, nullptr);
  Dm_report(DmLogLevel_FATAL, "fatal %d", 1);
  Dm_report(DmLogLevel_ERROR, "error");
  Dm_report(DmLogLevel_WARN, "warn");
  Dm_report(DmLogLevel_INFO, "info");
  Dm_report(DmLogLevel_DEBUG, "never");
  // This value is none of the named levels. It gets through the library's INFO filter, so it is
  // the sink that has to drop it.
  Dm_report(DmLogLevel(35), "dropped by the sink");
  // Direct calls bypass the library's filter, which shows how the sink itself treats the verbose
  // levels.
  Startup::sonvekSink(nullptr, DmLogLevel_DEBUG, "d");
  Startup::sonvekSink(nullptr, DmLogLevel_TRACE, "t");
  Startup::sonvekSink(nullptr, DmLogLevel(0), "dropped");
  // Removes the sink from the library, whose logger is shared by the whole process.
  Dm_setLogger(DmLogLevel_INFO, nullptr, nullptr);
  EXPECT_EQ(log.lines(), (std::vector<Line>{{Vantor::Log::Error, "[sonvek] fatal 1"},
                                            {Vantor::Log::Error, "[sonvek] error"},
                                            {Vantor::Log::Error, "[sonvek] warn"},
                                            {Vantor::Log::Info, "[sonvek] info"},
                                            {Vantor::Log::Debug, "[sonvek] d"},
                                            {Vantor::Log::Debug, "[sonvek] t"}}));
}

// The file object is still open when the text is read back, so each line must already have left
// its buffer. Otherwise the last lines before a crash would be lost. An empty message still writes
// its newline, hence the two at the end.
TEST(StartupSinks, LogFileLinesReachTheDiskBeforeClose) {
  skarda_kit::HostFolder h;
  Vantor::WFile file((h / "log.txt").string());
  Startup::logFileSink(file, Vantor::Log::Info, "first");
  Startup::logFileSink(file, Vantor::Log::Error, "second");
  Startup::logFileSink(file, Vantor::Log::Debug, "");
  EXPECT_EQ(game_kit::readFile(h / "log.txt"), "first\nsecond\n\n");
}

// The built program, started the way a player starts it.
class Program : public ::testing::Test {
 protected:
  // Either variable is enough to run. Skipping here, in SetUp, keeps the test body from starting
  // the program at all.
  void SetUp() override {
    if (!std::getenv("VK_DRIVER_FILES") && !std::getenv("VK_ICD_FILENAMES"))
      GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
  }
  // Starts the program in the private working directory with a controlled environment, and allows
  // it 60 seconds. `closeAfter` is how long the window stays open before it is asked to close.
  game_kit::ChildResult run(const std::vector<std::string>& args, std::vector<game_kit::EnvChange> env = {},
                            std::chrono::milliseconds closeAfter = std::chrono::milliseconds(0)) {
    // A fresh HOME, together with the two variables removed below, hides any installation on the
    // machine. The tests rely on this: without -g the program must find no game.
    env.push_back({"HOME", home.path().string()});
    env.push_back({"WINEPREFIX", std::nullopt});
    env.push_back({InstallDetect::kRootVariable, std::nullopt});
    // the sanitizer must not take over the signals the crash log handles
    env.push_back(
        {"ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_abort=0:handle_sigfpe=0:handle_sigbus=0"});
    // A program that gets as far as its window runs until the window is closed.
    return game_kit::runWindowProgram(TestPaths::program(), args, cwd.path(), env, "Morrak II",
                                      std::chrono::seconds(60), closeAfter);
  }
  // Both folders are new for each test, so a log.txt, crash.log or Morrak.ini found in `cwd` was
  // written by that test's own program.
  skarda_kit::HostFolder home;
  skarda_kit::HostFolder cwd;
  // The program's window shares the display with the other window tests.
  vantor_kit::DisplayLock displayLock;
};

// The whole program on a kit installation: a window, a new game in the start world, frames until
// the window manager's close request ends the event loop with the program's result.
TEST_F(Program, RunsAWindowUntilItIsClosed) {
  for (const char* extra : {"", "-v"}) {
    SCOPED_TRACE(extra);
    game_kit::GameFolder g;
    putMenus(g);
    game_kit::addSideScripts(g);
    std::vector<std::string> args = {"-g", g.root(), "-window", "-nomenu"};
    // The empty string of the first round is left out, as it would otherwise reach the program as
    // an empty argument.
    if (*extra != 0) args.push_back(extra);
    // Closed a while after it shows, so the frame loop has run.
    const auto r = run(args, {}, std::chrono::milliseconds(1500));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.signal, 0) << "killed: the window never closed";
    const auto log = game_kit::readFile(cwd / "log.txt");
    // Stops the test here when there is no log, because the checks below dereference it.
    ASSERT_TRUE(log);
    EXPECT_FALSE(game_kit::readFile(cwd / "crash.log"));
    // The validation layer, where it is on, found nothing to say about the frames.
    EXPECT_EQ(log->find("VulkanApi: "), std::string::npos) << *log;
    // Frames painted the interface: its overlays asked for the default font, which the kit lacks.
    EXPECT_NE(log->find("failed to open resource: font_old_10_white.fnt"), std::string::npos) << *log;
  }
}

TEST_F(Program, StartsOnAGameFolder) {
  game_kit::GameFolder g;
  putMenus(g);
  game_kit::addSideScripts(g);
  const auto r = run({"-g", g.root()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto log = game_kit::readFile(cwd / "log.txt");
  ASSERT_TRUE(log);
  // The version line has 20 characters and a newline, so these 21 must be the very first thing in
  // the log.
  EXPECT_EQ(log->substr(0, 21), "Brisveldan v1.0.3756\n");
  EXPECT_FALSE(game_kit::readFile(cwd / "crash.log"));
}

TEST_F(Program, MountsTheGameArchivesQuietly) {
  game_kit::GameFolder g;
  putMenus(g);
  game_kit::addSideScripts(g);
  const auto vdf = skarda_kit::VdfBuilder({skarda_kit::VdfItem::file("A.TXT", "a")}).build();
  g.file("Data/a.vdf", std::string(reinterpret_cast<const char*>(vdf.data()), vdf.size()));
  // Ten digits are no archive, but the program tries this file too. It must log the failure and
  // carry on to a normal exit.
  g.file("Data/readme.txt", "0123456789");
  const auto r = run({"-g", g.root()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto log = game_kit::readFile(cwd / "log.txt");
  ASSERT_TRUE(log);
  // The broken one is named; the good one mounts without a word.
  const std::string broken = "unable to load archive: \"" + g.root() + "Data/readme.txt\", reason: ";
  // The root is joined to "Data/" without a separator, so the text matches only because the root
  // ends in a slash.
  EXPECT_NE(log->find(broken), std::string::npos) << *log;
  EXPECT_EQ(log->find("a.vdf"), std::string::npos) << *log;
  // Mounting writes nothing; the settings file comes from the main menu, which writes the
  // settings back when it closes with the program.
  const auto ini = game_kit::readFile(cwd / "Morrak.ini");
  ASSERT_TRUE(ini);
  EXPECT_NE(ini->find("[INTERNAL]"), std::string::npos) << *ini;
}

TEST_F(Program, LogFileThatCannotBeOpenedFallsBackToTheConsole) {
  game_kit::GameFolder g;
  putMenus(g);
  game_kit::addSideScripts(g);
  // A directory takes the log's name, so opening it as a file fails whatever rights the test runs
  // with.
  cwd.dir("log.txt");
  const auto r = run({"-g", g.root()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The warning goes to the error stream, while the log lines themselves move to standard output.
  EXPECT_NE(r.err.find("unable to setup logfile - fallback to console log\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Brisveldan v1.0.3756\n"), std::string::npos) << r.out;
}

TEST_F(Program, NoGameFolderAbortsWithoutACrashLog) {
  // run() has hidden the other ways to an installation, so an empty argument list leaves the
  // program without a folder.
  const auto r = run({});
  EXPECT_EQ(r.signal, SIGABRT) << r.out << r.err;
  EXPECT_NE(r.err.find("Morrak path is not provided. Please use command line argument -g <path>"),
            std::string::npos)
      << r.err;
  // The program aborts here as in a crash, but the message on the error stream and in log.txt is
  // all it leaves: no report is printed or written.
  EXPECT_EQ(r.out.find("---crashlog("), std::string::npos) << r.out;
  EXPECT_FALSE(game_kit::readFile(cwd / "crash.log"));
  const auto log = game_kit::readFile(cwd / "log.txt");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("Morrak path is not provided"), std::string::npos);
}

TEST_F(Program, MissingMusicScriptEndsInACrashReportNamingTheFile) {
  game_kit::GameFolder g;
  putMenus(g);
  // Naming a script makes the kit leave it out, so the start fails when the program reads
  // Music.dat.
  game_kit::addSideScripts(g, "Music.dat");
  const auto r = run({"-g", g.root()});
  EXPECT_EQ(r.signal, SIGABRT) << r.out << r.err;
  const auto crash = game_kit::readFile(cwd / "crash.log");
  ASSERT_TRUE(crash) << r.out << r.err;
  // Comparing rfind(text, 0) with 0 is a test for a prefix: the report has to open with the
  // exception's type and the full path of the file.
  EXPECT_EQ(crash->rfind("---crashlog(std::logic_error(cannot read file \"" + g.root() +
                             "_work/Data/Scripts/_compiled/Music.dat\"",
                         0),
            0u)
      << *crash;
}

TEST_F(Program, NoVulkanDriverEndsInACrashReport) {
  game_kit::GameFolder g;
  putMenus(g);
  // This file is never created, so the loader finds no driver. Both variables are pointed at it
  // because a Vulkan loader may read the older or the newer name.
  const std::string none = (home / "none.json").string();
  const auto r           = run({"-g", g.root()}, {{"VK_DRIVER_FILES", none}, {"VK_ICD_FILENAMES", none}});
  EXPECT_EQ(r.signal, SIGABRT) << r.out << r.err;
  const auto crash = game_kit::readFile(cwd / "crash.log");
  ASSERT_TRUE(crash) << r.out << r.err;
  EXPECT_EQ(crash->rfind("---crashlog(std::system_error(", 0), 0u) << *crash;
  // On the console the report follows other output and starts on a new line, while in crash.log it
  // starts at the first character.
  EXPECT_NE(r.out.find("\n---crashlog(std::system_error("), std::string::npos) << r.out;
  // the program is linked with its symbols exported, so its own frames are named
  EXPECT_NE(crash->find("(main+0x"), std::string::npos) << *crash;
}

}  // namespace

/*
 * Argument lists are turned into CommandLine objects, whose getters, log lines and exceptions are
 * then compared with tables. The constructor does the whole job: it reads the options in order,
 * settles on a game folder from -g or from a detected install, and throws if that folder does not
 * hold what the game needs. Option tests therefore put a valid temporary folder in front of their
 * own arguments, while the folder tests build theirs with odd spellings or missing parts.
 * Detection gets its list of roots from the test.
 */
#include "commandline.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/logcapture.h>
#include <game_kit/pathspelling.h>

#include <Vantor/utility/textcodec.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using Bench = CommandLine::Benchmark;
using game_kit::Argv;
using game_kit::LogCapture;

// A host folder as the program spells a game folder: '/' between folders, UTF-8.
std::string generic(const std::filesystem::path& p) {
  // generic_u8string gives a string of char8_t, which does not convert to std::string, so the
  // bytes are copied over one by one.
  const std::u8string g = p.generic_u8string();
  return std::string(g.begin(), g.end());
}

// With no roots to search, detection finds nothing, so a game installed on the machine that runs
// the tests cannot change a result.
const InstallDetect kNoInstall{std::vector<InstallDetect::Root>{}};

// Parses the arguments after "-g <a valid game folder>".
struct Parsed {
  // Declared before cmd because its root is needed to build the command line; being destroyed
  // after cmd, the folder also stays on disk while the getters look paths up.
  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  explicit Parsed(std::vector<std::string> args) {
    // The valid -g goes first, so it has been read by the time an option without its value ends
    // parsing.
    args.insert(args.begin(), {"-g", folder.root()});
    // The argument array is gone once this constructor returns, while the tests read cmd later.
    // Values kept by CommandLine must therefore not point into argv.
    Argv a(args);
    cmd = std::make_unique<CommandLine>(a.argc(), a.argv(), kNoInstall);
  }
};

// Each row is parsed afresh, so no option leaks into the next row. Rows with the same option twice
// show that the later value wins, except where it cannot be read: -aa x leaves the earlier 1 in
// place.
TEST(CommandLineOptions, EveryOptionAndItsDefault) {
  struct Case {
    // An option that takes a value consumes the next word even if it starts with a dash, so -w
    // -window names a world. The word after -benchmark is different: -window and -v behind it
    // still work as options of their own.
    std::vector<std::string> args;
    std::function<bool(const CommandLine&)> check;
  };
  // For the switches with a value, only 0 and false in exactly this spelling mean off; no, off, 00
  // and an empty word mean on. The -aa number may have blanks before it and text after it, so "
  // 2x" is 2. It is limited to 2, as 7 shows, and one too large to read leaves the default 0. A
  // -save word that is no number selects slot 0.
  const Case cases[] = {
      {{},
       [](auto& c) {
         // Ray query, mesh shading, bindless and the start menu are on unless switched off; the
         // other switches start off.
         return c.worldDef().empty() && c.graphicsApi() == CommandLine::GraphicBackend::Vulkan &&
                c.modPath().empty() && c.defaultSave().empty() && !c.isDevMode() && c.doStartMenu() &&
                c.isBenchmarkMode() == Bench::None && !c.isWindowMode() && !c.isValidationMode() &&
                c.isRayQuery() && c.isMeshShading() && c.isBindless() && !c.isVirtualShadow() &&
                !c.isSoftwareShadow() && !c.isRtGi() && !c.doForceQ1() && !c.doForceQ2() &&
                !c.doForceQ2NR() && c.aaPreset() == 0;
       }},
      {{"-w", "NEWWORLD.ZEN"}, [](auto& c) { return c.worldDef() == "NEWWORLD.ZEN"; }},
      {{"-game:a.ini", "-game:B.ini"},
       [](auto& c) { return c.modPath() == std::u16string(c.rootPath()) + u"system/B.ini"; }},
      {{"-save", "q"}, [](auto& c) { return c.defaultSave() == "save_slot_0.sav"; }},
      {{"-save", "0"}, [](auto& c) { return c.defaultSave() == "save_slot_0.sav"; }},
      {{"-save", "12"}, [](auto& c) { return c.defaultSave() == "save_slot_12.sav"; }},
      {{"-window"}, [](auto& c) { return c.isWindowMode(); }},
      {{"-nomenu"}, [](auto& c) { return !c.doStartMenu(); }},
      {{"-devmode"}, [](auto& c) { return c.isDevMode(); }},
      {{"-benchmark"}, [](auto& c) { return c.isBenchmarkMode() == Bench::Normal; }},
      {{"-benchmark", "-window"},
       [](auto& c) { return c.isBenchmarkMode() == Bench::Normal && c.isWindowMode(); }},
      {{"-benchmark", "ci", "-window"},
       [](auto& c) { return c.isBenchmarkMode() == Bench::CiTooling && c.isWindowMode(); }},
      {{"-benchmark", "CI", "-window"},
       [](auto& c) { return c.isBenchmarkMode() == Bench::Normal && c.isWindowMode(); }},
      {{"-benchmark", "-v"},
       [](auto& c) { return c.isBenchmarkMode() == Bench::Normal && c.isValidationMode(); }},
      {{"-q1"}, [](auto& c) { return c.doForceQ1() && !c.doForceQ2() && !c.doForceQ2NR(); }},
      {{"-q2"}, [](auto& c) { return c.doForceQ2NR() && !c.doForceQ2(); }},
      {{"-q2c"}, [](auto& c) { return c.doForceQ2() && !c.doForceQ2NR(); }},
      {{"-dx12"}, [](auto& c) { return c.graphicsApi() == CommandLine::GraphicBackend::DirectX12; }},
      {{"-v"}, [](auto& c) { return c.isValidationMode(); }},
      {{"-validation"}, [](auto& c) { return c.isValidationMode(); }},
      {{"-rt", "0"}, [](auto& c) { return !c.isRayQuery(); }},
      {{"-rt", "false"}, [](auto& c) { return !c.isRayQuery(); }},
      {{"-rt", "no"}, [](auto& c) { return c.isRayQuery(); }},
      {{"-rt", "False"}, [](auto& c) { return c.isRayQuery(); }},
      {{"-rt", "off"}, [](auto& c) { return c.isRayQuery(); }},
      {{"-rt", ""}, [](auto& c) { return c.isRayQuery(); }},
      {{"-rt", "00"}, [](auto& c) { return c.isRayQuery(); }},
      {{"-gi", "1"}, [](auto& c) { return c.isRtGi(); }},
      {{"-ms", "0"}, [](auto& c) { return !c.isMeshShading(); }},
      {{"-bl", "false"}, [](auto& c) { return !c.isBindless(); }},
      {{"-vsm", "yes"}, [](auto& c) { return c.isVirtualShadow(); }},
      {{"-rtsm", "1"}, [](auto& c) { return c.isSoftwareShadow(); }},
      {{"-aa", "1"}, [](auto& c) { return c.aaPreset() == 1; }},
      {{"-aa", "  2x"}, [](auto& c) { return c.aaPreset() == 2; }},
      {{"-aa", "7"}, [](auto& c) { return c.aaPreset() == 2; }},
      {{"-aa", "1", "-aa", "x"}, [](auto& c) { return c.aaPreset() == 1; }},
      {{"-aa", "99999999999"}, [](auto& c) { return c.aaPreset() == 0; }},
      // a value is taken whatever it looks like, and a repeat overwrites
      {{"-w", "-window"}, [](auto& c) { return c.worldDef() == "-window" && !c.isWindowMode(); }},
      {{"-w", "a", "-w", "b"}, [](auto& c) { return c.worldDef() == "b"; }},
      {{"-rt", "0", "-rt", "1"}, [](auto& c) { return c.isRayQuery(); }},
      // nothing is case-folded
      {{"-WINDOW"}, [](auto& c) { return !c.isWindowMode(); }},
      // an option without its value ends parsing
      {{"-window", "-w"}, [](auto& c) { return c.worldDef().empty() && c.isWindowMode(); }},
      {{"-aa"}, [](auto& c) { return c.aaPreset() == 0; }},
  };
  for (auto& c : cases) {
    Parsed p(c.args);
    std::string joined;
    // The check gives only true or false, so the arguments are joined to tell which row failed.
    for (auto& a : c.args) joined += a + " ";
    EXPECT_TRUE(c.check(*p.cmd)) << joined;
  }
}

TEST(CommandLineOptions, OptionWithoutValueEndsParsing) {
  LogCapture log;
  // Without its value, -save must leave the name empty rather than fall back to slot 0, as it does
  // for a word that is no number.
  Parsed p({"-save"});
  EXPECT_TRUE(p.cmd->defaultSave().empty());
  // -g last: parsing ends before it, so the earlier -g stands
  Parsed q({"-window", "-g"});
  EXPECT_EQ(q.cmd->rootPath(), q.folder.root16());
}

TEST(CommandLineOptions, LoggedAndSkipped) {
  struct Case {
    std::vector<std::string> args;
    std::vector<LogCapture::Line> lines;
  } cases[] = {
      {{"-foo", "-window"}, {{Vantor::Log::Info, "unreacognized commandline option: \"-foo\""}}},
      {{"--game:x.ini"}, {{Vantor::Log::Info, "unreacognized commandline option: \"--game:x.ini\""}}},
      {{"-aa", "high"}, {{Vantor::Log::Info, "failed to read cmaa2 preset: \"high\""}}},
      {{"-game:a.ini", "-game:b.ini"}, {{Vantor::Log::Error, "-game specified twice"}}},
      // the word after -benchmark is taken, so it is no unknown option
      {{"-benchmark", "word"}, {}},
      {{"-w", "-unknown"}, {}},
  };
  for (auto& c : cases) {
    // Must exist before the parse, since the lines are logged inside the constructor.
    LogCapture log;
    Parsed p(c.args);
    // The whole log is compared, so an extra line fails as well; the rows with an empty list
    // demand that nothing is logged.
    EXPECT_EQ(log.lines(), c.lines) << c.args[0];
  }
}

TEST(CommandLineGameFolder, SlashesAndTheScriptFolders) {
  // The names on disk differ in case from those the program asks for, such as _WORK for _work, so
  // each path below has to be matched without regard to case.
  game_kit::GameFolder g({.system = "System", .work = "_WORK", .scripts = "scripts"});
  g.dir("_WORK/Data/scripts/Content/cutscene").dir("_WORK/Data/Scripts_DE/_compiled").file("System/Mod.INI");
  std::string back = g.root();
  // The root is passed without its final slash and with backslashes; the constructor has to
  // restore both to arrive at the same root.
  back.pop_back();
  for (auto& c : back)
    if (c == '/') c = '\\';
  Argv a({"-g", back, "-game:mod.ini"});
  CommandLine cmd(a.argc(), a.argv(), kNoInstall);
  const std::u16string root = g.root16();
  // The program's spelling and the folder's, of each path asked for.
  const auto path = [&](std::u16string_view asked, std::u16string_view onDisk) {
    return root + game_kit::spelledPath(asked, onDisk);
  };
  EXPECT_EQ(cmd.rootPath(), root);
  // The static accessor must give the object just built, not a copy of it.
  EXPECT_EQ(&CommandLine::inst(), &cmd);
  const std::u16string scripts = path(u"_work/Data/Scripts/_compiled/", u"_WORK/Data/scripts/_compiled/");
  EXPECT_EQ(cmd.scriptPath(), scripts);
  EXPECT_EQ(cmd.cutscenePath(),
            path(u"_work/Data/Scripts/content/CUTSCENE/", u"_WORK/Data/scripts/Content/cutscene/"));
  EXPECT_EQ(cmd.modPath(), path(u"system/mod.ini", u"System/Mod.INI"));
  EXPECT_EQ(cmd.scriptPath(ScriptLang::DE),
            path(u"_work/Data/Scripts_DE/_compiled/", u"_WORK/Data/Scripts_DE/_compiled/"));
  // a folder that is not there keeps the asked spelling below the ones that are
  EXPECT_EQ(cmd.scriptPath(ScriptLang::CZ),
            path(u"_work/Data/Scripts_CZ/_compiled/", u"_WORK/Data/Scripts_CZ/_compiled/"));
  // NONE and a number that is no known language both fall back to the plain Scripts folder.
  EXPECT_EQ(cmd.scriptPath(ScriptLang::NONE), scripts);
  EXPECT_EQ(cmd.scriptPath(ScriptLang(42)), scripts);
  // For this language the path ends at the Scripts_EN folder itself, whereas the call without a
  // language goes on to content/CUTSCENE.
  EXPECT_EQ(cmd.cutscenePath(ScriptLang::EN), path(u"_work/Data/Scripts_EN/", u"_WORK/Data/Scripts_EN/"));
  EXPECT_EQ(cmd.nestedPath({u"data"}, Vantor::Dir::FT_Dir), path(u"data/", u"Data/"));

  // the lookups are made per call, so a folder made later is found in its own case
  g.dir("_WORK/Data/SCRIPTS_EN");
  // The same call gave the asked spelling a moment ago, so keeping the result of a lookup for
  // later calls would break this.
  EXPECT_EQ(cmd.cutscenePath(ScriptLang::EN), path(u"_work/Data/Scripts_EN/", u"_WORK/Data/SCRIPTS_EN/"));
}

TEST(CommandLineGameFolder, BackslashPathBecomesSlashes) {
  // D:\Games\X does not exist here; only the spelling is checked
  LogCapture log;
  Argv a({"-g", "D:\\Games\\X"});
  EXPECT_THROW(CommandLine(a.argc(), a.argv(), kNoInstall), MorrakNotFoundException);
  // The message shows the path after conversion: slashes turned round and a final one added.
  EXPECT_TRUE(log.has(Vantor::Log::Error, "Invalid morrak path: \"D:/Games/X/\""));
}

TEST(CommandLineGameFolder, DetectedInstallIsUsedWithoutG) {
  skarda_kit::HostFolder pf;
  const std::string install = generic(pf.path()) + "/Steam/steamapps/common/Morrak II/";
  // A game folder laid out below the temporary root, which stands for the program files folder. It
  // has both parts that validation requires, Data and the compiled scripts.
  pf.dir("Steam/steamapps/common/Morrak II/Data")
      .dir("Steam/steamapps/common/Morrak II/_work/Data/Scripts/_compiled");
  const std::string root = generic(pf.path());
  InstallDetect detect({{InstallDetect::Root::ProgramFiles, std::u16string(root.begin(), root.end())}});
  // With no arguments at all, the root can only come from detection.
  Argv a({});
  CommandLine cmd(a.argc(), a.argv(), detect);
  EXPECT_EQ(cmd.rootPath(), std::u16string(install.begin(), install.end()));
}

TEST(CommandLineGameFolder, FailedValidation) {
  using Layout = game_kit::GameFolder::Layout;
  // Each of the two folders lacks just one required part, so either gap alone must be enough to
  // refuse the folder. An empty -g value is reported like a missing one.
  game_kit::GameFolder noCompiled(Layout{.withCompiled = false});
  game_kit::GameFolder noData(Layout{.data = "Other"});
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, "Morrak path is not provided. Please use command line argument -g <path>"},
      {{"-g", ""}, "Morrak path is not provided. Please use command line argument -g <path>"},
      {{"-g", noCompiled.root()}, "Invalid morrak path: \"" + noCompiled.root() + "\""},
      {{"-g", noData.root()}, "Invalid morrak path: \"" + noData.root() + "\""},
  };
  for (auto& c : cases) {
    LogCapture log;
    Argv a(c.args);
    try {
      CommandLine cmd(a.argc(), a.argv(), kNoInstall);
      // Reached only when the constructor returns, which makes the missing exception a failure
      // instead of a silent pass.
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      // Catching by the base class and then casting checks two things: that callers may catch
      // std::logic_error, and that the object is really the specific type.
      EXPECT_NE(dynamic_cast<const MorrakNotFoundException*>(&e), nullptr);
      EXPECT_STREQ(e.what(), "morrak not found!");
    }
    // Exactly one error line, so a failed validation is not reported twice.
    EXPECT_EQ(log.lines(), (std::vector<LogCapture::Line>{{Vantor::Log::Error, c.line}}));
  }
}

TEST(CommandLineGameFolder, Utf8Values) {
  // a UTF-8 -g path reaches the disk as the same name
  skarda_kit::HostFolder h;
  // The two bytes c3 a4 are one letter in UTF-8. The escape ends at the t because that is no hex
  // digit; a following letter from a to f would be read as part of the number.
  h.dir("Sp\xc3\xa4ter/Data").dir("Sp\xc3\xa4ter/_work/Data/Scripts/_compiled");
  const std::string path = generic(h.path()) + "/Sp\xc3\xa4ter";
  Argv ok({"-g", path});
  CommandLine cmd(ok.argc(), ok.argv(), kNoInstall);
  // The path was given without a final slash, and the root gains one.
  EXPECT_EQ(cmd.rootPath(), Vantor::TextCodec::toUtf16(path + "/"));

  // an invalid UTF-8 -g names no folder: the usual invalid-path end, no other exception
  {
    LogCapture log;
    // The byte e4 opens a sequence of three bytes in UTF-8, but a plain t follows, so the text is
    // invalid. The logged path shows the replacement character, bytes ef bf bd, in its place.
    Argv bad({"-g", generic(h.path()) + "/Sp\xe4ter"});
    EXPECT_THROW(CommandLine(bad.argc(), bad.argv(), kNoInstall), MorrakNotFoundException);
    EXPECT_TRUE(log.has(Vantor::Log::Error, "-g path is not valid UTF-8"));
    EXPECT_TRUE(
        log.has(Vantor::Log::Error, "Invalid morrak path: \"" + generic(h.path()) + "/Sp\xef\xbf\xbdter/\""));
  }
  // an invalid -game: value is not caught
  game_kit::GameFolder g;
  // The byte ff does not occur in valid UTF-8. The folder itself is valid here, so the exception
  // comes from converting the mod name.
  Argv mod({"-g", g.root(), "-game:\xff.ini"});
  // std::range_error is a runtime error and not a logic error, so a handler for the not-found
  // exception does not catch it.
  EXPECT_THROW(CommandLine(mod.argc(), mod.argv(), kNoInstall), std::range_error);
}

}  // namespace

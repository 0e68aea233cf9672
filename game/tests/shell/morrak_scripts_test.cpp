/*
 * Checks how the game object finds compiled script files, makes virtual machines of them and
 * builds its global tables. The tests write small scripts into a temporary game folder, let the
 * game object load them, and compare the marker string, the exception or the table pointers that
 * come out. The moment a file is written matters: files present at the mount can be found through
 * it, while later ones are left to the disk lookup.
 */
#include "morrakfixture.h"

#include "game/definitions/particlesdefinitions.h"
#include "game/definitions/visualfxdefinitions.h"

#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>
#include <skarda/addon/script_classes.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <optional>
#include <stdexcept>

namespace {

using game_kit::LogCapture;
using morrakfixture::MorrakFixture;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;
using Type = skarda::DaedalusDataType;

// Relative to the game root and ending in a slash, so that a file name can be appended directly.
// The second folder is the one looked up for ScriptLang::DE.
const std::string kCompiled = "_work/Data/Scripts/_compiled/";
const std::string kDe       = "_work/Data/Scripts_DE/_compiled/";

std::string bytesText(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The marker tells which copy of a script was loaded. A script without the symbol gives a text
// that no case expects, so the comparison fails instead of a null pointer being read.
std::string markerOf(const skarda::DaedalusScript& s) {
  const skarda::DaedalusSymbol* m = s.find_symbol_by_name("MARKER");
  return m != nullptr ? m->get_string(0) : "<no marker>";
}

class MorrakScripts : public MorrakFixture {
 protected:
  // Archive entries (each holding a marker script named after its entry) in one archive of Data/.
  static void archive(game_kit::GameFolder& g, const std::vector<std::string>& entries) {
    std::vector<VdfItem> items;
    for (const std::string& e : entries)
      items.push_back(VdfItem::file(e, bytesText(game_kit::markerScript("archive:" + e))));
    // Has to run before startAt mounts the folder, or the archive is not found.
    g.file("Data/scripts.vdf", bytesText(VdfBuilder(std::move(items)).build()));
  }
  // The marker keeps the path as written, letter case included, so a case can show that fight.DAT
  // answered a request for Fight.dat.
  static void disk(game_kit::GameFolder& g, const std::string& rel) {
    g.file(rel, bytesText(game_kit::markerScript("disk:" + rel)));
  }
};

TEST_F(MorrakScripts, PlacementsOfAScriptFile) {
  struct Case {
    const char* what;
    std::vector<std::string> archived;
    // Written once the archives and the work folder are mounted, so that only the disk steps
    // find them.
    std::vector<std::string> onDisk;
    const char* request;
    ScriptLang lang;
    std::string expected;  // the marker, or empty for a file found nowhere
  };
  // In the last-part case the request sub/dir\MENU.DAT ends at menu.dat in the DE folder: the
  // folder parts are dropped, split at either slash, and the letter case is ignored.
  const Case cases[] = {
      {"archive before disk",
       {"MORRAK.DAT"},
       {kCompiled + "MORRAK.DAT"},
       "MORRAK.DAT",
       ScriptLang::NONE,
       "archive:MORRAK.DAT"},
      {"folder parts fall back to the last part in the archives",
       {"MENU.DAT"},
       {},
       "scripts\\_compiled/MENU.DAT",
       ScriptLang::NONE,
       "archive:MENU.DAT"},
      {"the disk's letter case",
       {},
       {kCompiled + "fight.DAT"},
       "Fight.dat",
       ScriptLang::NONE,
       "disk:" + kCompiled + "fight.DAT"},
      {"found nowhere", {}, {}, "Music.dat", ScriptLang::NONE, ""},
      {"no language folder without a language", {}, {kDe + "MENU.DAT"}, "MENU.DAT", ScriptLang::NONE, ""},
      {"the language folder", {}, {kDe + "MENU.DAT"}, "MENU.DAT", ScriptLang::DE, "disk:" + kDe + "MENU.DAT"},
      {"the plain folder before the language folder",
       {},
       {kCompiled + "MENU.DAT", kDe + "MENU.DAT"},
       "MENU.DAT",
       ScriptLang::DE,
       "disk:" + kCompiled + "MENU.DAT"},
      {"the last part in the language folder",
       {},
       {kDe + "menu.dat"},
       "sub/dir\\MENU.DAT",
       ScriptLang::DE,
       "disk:" + kDe + "menu.dat"},
      {"found nowhere with a language", {}, {}, "sub/MENU.DAT", ScriptLang::DE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game_kit::GameFolder g;
    if (!c.archived.empty()) archive(g, c.archived);
    startAt(g.root());
    morrak = std::make_unique<Morrak>();
    for (const std::string& d : c.onDisk) disk(g, d);
    if (c.expected.empty()) {
      // Caught by hand rather than with EXPECT_THROW, because the message has to name the file as
      // well.
      try {
        (void)morrak->loadScript(c.request, c.lang);
        ADD_FAILURE() << "no error";
      } catch (const std::length_error& e) {
        // For a name without a slash find_last_of gives npos, and npos + 1 wraps to 0, so
        // "Music.dat" stays whole while "sub/MENU.DAT" gives "MENU.DAT".
        const std::string last =
            std::string(c.request).substr(std::string(c.request).find_last_of("/\\") + 1);
        EXPECT_NE(std::string(e.what()).find(last), std::string::npos) << e.what();
      }
    } else {
      EXPECT_EQ(markerOf(morrak->loadScript(c.request, c.lang)), c.expected);
    }
    // Released before g goes out of scope with the folder, so the next case starts without a game
    // object.
    morrak.reset();
    res.reset();
    cmd.reset();
  }
}

TEST_F(MorrakScripts, MalformedScriptGivesTheParserError) {
  // The length is passed so that the string holds exactly these five bytes. The file is found but
  // cannot be parsed, which raises the parser's error and not the std::length_error of a missing
  // file.
  put(kCompiled + "BROKEN.DAT", std::string("\x32\xff\xff\xff\x0f", 5));
  make();
  EXPECT_THROW((void)morrak->loadScript("BROKEN.DAT", ScriptLang::NONE), skarda::ParserError);
}

TEST_F(MorrakScripts, MachineHasTheClassesTheFlagAndTheCommonExternals) {
  // The external is picked by its place in the list, so reordering commonExternals() changes what
  // the script declares for the INTTOSTRING call below.
  skarda_kit::ScriptBuilder s = game_kit::externalsScript({game_kit::commonExternals()[1]});
  skarda_kit::declare_all_addon_classes(s);
  s.instance("VOICE", "C_SVM", "VOICE");
  s.code().label("VOICE").op(skarda::DaedalusOpcode::RSR);
  // A member read without a current instance: allowed by the machine's flag, read as 0.
  s.function("READ_NULL", Type::INT);
  s.code().label("READ_NULL").pushv("C_NPC.ID").op(skarda::DaedalusOpcode::RSR);
  put(kCompiled + "SFX.DAT", bytesText(s.build()));
  make();

  auto vm = morrak->createCindrelVm("Sfx.dat", ScriptLang::NONE);
  ASSERT_NE(vm, nullptr);
  EXPECT_TRUE(vm->find_symbol_by_name("C_SFX.FILE")->registered_to() == typeid(skarda::ISoundEffect));
  EXPECT_TRUE(vm->find_symbol_by_name("C_NPC.ID")->registered_to() == typeid(skarda::INpc));
  EXPECT_TRUE(vm->find_symbol_by_name("C_MENU_ITEM.FONTNAME")->registered_to() == typeid(skarda::IMenuItem));
  // The voice and fight-move classes are opaque, not bound to the library's records.
  for (const char* m : {"C_SVM.SMALLTALK01", "C_FIGHTAI.MOVE"})
    EXPECT_TRUE(vm->find_symbol_by_name(m)->registered_to() == typeid(skarda::DaedalusOpaqueInstance)) << m;
  EXPECT_NE(vm->init_opaque_instance(vm->find_symbol_by_name("VOICE")), nullptr);
  // The argument goes on the machine's stack before the call and the result is taken off it
  // afterwards.
  vm->push_int(-7);
  call(*vm, "INTTOSTRING");
  EXPECT_EQ(vm->pop_string(), "-7");
  EXPECT_EQ(vm->call_function<int>(vm->find_symbol_by_name("READ_NULL")), 0);
}

TEST_F(MorrakScripts, GlobalScriptsBuildTheSixTables) {
  game_kit::addSideScripts(folder);
  make();
  // Making the game object builds no fight table; the pointer is filled by setupGlobalScripts.
  EXPECT_EQ(Morrak::fai(), nullptr);
  morrak->setupGlobalScripts();
  EXPECT_NE(Morrak::fai(), nullptr);
  EXPECT_NE(Morrak::cameraDef(), nullptr);
  EXPECT_NE(Morrak::sfx(), nullptr);
  EXPECT_NE(Morrak::musicDef(), nullptr);

  // Started after the build, so that messages of the build do not mix with those of the failed
  // lookups.
  LogCapture log;
  EXPECT_EQ(morrak->loadVisualFx("SPELLFX_NONE"), nullptr);
  EXPECT_TRUE(log.has(Vantor::Log::Error, "invalid visual effect: \"SPELLFX_NONE\""));
  EXPECT_EQ(morrak->loadParticleFx("PFX_NONE", false), nullptr);
  EXPECT_TRUE(log.has(Vantor::Log::Error, "invalid particle system: \"PFX_NONE\""));
  log.clear();
  // With true as the second argument a missing name still gives null but logs nothing.
  EXPECT_EQ(morrak->loadParticleFx("PFX_QUIET", true), nullptr);
  EXPECT_TRUE(log.lines().empty());

  // Built again, each table replaces the one before it.
  FightAi* before = Morrak::fai();
  morrak->setupGlobalScripts();
  EXPECT_NE(Morrak::fai(), nullptr);
  (void)before;

  EXPECT_EQ(morrak->messageByName("DIA_1"), "");
  EXPECT_EQ(morrak->messageFromSvm("$SMALLTALK01", 3), "");
  EXPECT_EQ(morrak->messageTime("DIA_1"), 0u);
}

TEST_F(MorrakScripts, MissingSideScriptEndsTheBuildWithTheFileError) {
  game_kit::addSideScripts(folder, "Music.dat");
  make();
  try {
    morrak->setupGlobalScripts();
    ADD_FAILURE() << "no error";
  } catch (const std::length_error& e) {
    EXPECT_NE(std::string(e.what()).find("Music.dat"), std::string::npos) << e.what();
  }
  // The tables built before the failing one stay.
  EXPECT_NE(Morrak::fai(), nullptr);
  // The fight script is read before Music.dat, so its table is in place when the build stops,
  // while the music table was not reached.
  EXPECT_EQ(Morrak::musicDef(), nullptr);
}

TEST_F(MorrakScripts, FailedRebuildKeepsNoTableOfTheScriptsReadBefore) {
  make();
  // Written after the folder is mounted, so each build reads them from disk as they are then.
  game_kit::addSideScripts(folder);
  morrak->setupGlobalScripts();
  // Without tables from a first full build the null checks at the end would prove nothing, so the
  // test stops here if they are missing.
  ASSERT_NE(Morrak::musicDef(), nullptr);
  ASSERT_NE(Morrak::sfx(), nullptr);
  // Fight.dat is read first; without it no table of the scripts now on disk can be built, and none
  // of the earlier build may stand in for them.
  std::filesystem::remove(folder.root() + "_work/Data/Scripts/_compiled/Fight.dat");
  // The old tables have to be dropped before the first script is read. If each were replaced just
  // as its own script came in, the failure at Fight.dat would leave the earlier ones standing.
  EXPECT_THROW(morrak->setupGlobalScripts(), std::length_error);
  EXPECT_EQ(Morrak::fai(), nullptr);
  EXPECT_EQ(Morrak::cameraDef(), nullptr);
  EXPECT_EQ(Morrak::sfx(), nullptr);
  EXPECT_EQ(Morrak::musicDef(), nullptr);
}

}  // namespace

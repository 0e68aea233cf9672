// Save folders of the shipped game, written by the kit into temp folders: the description, the
// thumbnail, the state and the stored worlds, the case-insensitive file lookup, and broken folders.
#include "world_support.h"

#include <skarda/host_path.h>
#include <skarda/save_game.h>
#include <skarda/world/world.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/save_folder.h>
#include <skarda_kit/world_builder.h>

#include <gtest/gtest.h>

namespace {
using namespace skarda;
using namespace skarda_kit;
using world_test::expect_parser_error;
namespace fs = std::filesystem;

// Writes save folders from a SaveFixture into a temporary HostFolder, loads them with SaveGame and
// compares the result with the fixture's known values. SaveFileNames renames or leaves out single
// files, and LogCapture collects the messages of a load. load() comes before load_world(), which
// finds nothing while no folder is loaded. The edition set in the fixture has to agree with the
// game version given to SaveGame, which is why the tests that vary it derive both from one flag.
GameVersion edition(bool second) {
  return second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1;
}

// Expects the state of an unchanged SaveFixture; `second` matters only for the symbol values.
// Sizes are asserted before elements are indexed, since an index past the end is undefined. A
// failed ASSERT leaves this helper only, so the calling test goes on with its next statement.
void check_state(const SaveState& s, bool second) {
  EXPECT_EQ(std::make_tuple(s.day, s.hour, s.minute), std::make_tuple(3, 14, 30));
  ASSERT_EQ(s.infos.size(), 2u);
  EXPECT_EQ(s.infos[0].name, "DIA_ONE");
  EXPECT_TRUE(s.infos[0].told);
  EXPECT_EQ(s.infos[1].name, "DIA_TWO");
  EXPECT_FALSE(s.infos[1].told);

  ASSERT_EQ(s.missions.size(), 2u);
  EXPECT_EQ(s.missions[0].name, "MIS_A");
  EXPECT_EQ(s.missions[0].id, 5);
  EXPECT_TRUE(s.missions[0].available);
  EXPECT_EQ(s.missions[0].status_index, 2);  // behind its two dropped triples
  EXPECT_EQ(s.missions[1].name, "MIS_B");
  EXPECT_EQ(s.missions[1].status_index, 1);

  ASSERT_EQ(s.log.size(), 2u);
  EXPECT_EQ(s.log[0].description, "TOPIC_A");
  EXPECT_EQ(s.log[0].section, SaveTopicSection::MISSIONS);
  EXPECT_EQ(s.log[0].status, SaveTopicStatus::RUNNING);
  EXPECT_EQ(s.log[0].entries, (std::vector<std::string>{"E1", "E2"}));
  EXPECT_EQ(s.log[1].section, SaveTopicSection::NOTES);
  EXPECT_EQ(s.log[1].status, SaveTopicStatus::OBSOLETE);
  EXPECT_TRUE(s.log[1].entries.empty());

  ASSERT_NE(s.cutscene_manager, nullptr);
  ASSERT_EQ(s.cutscene_manager->pool_items.size(), 2u);
  const auto& item = s.cutscene_manager->pool_items[0];
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->name, "CS_A");
  EXPECT_EQ(item->run_behavior, CutscenePoolItemRunBehavior::TIMES);
  EXPECT_EQ(std::make_tuple(item->run_behavior_value, item->times_played, item->deactivated, item->flags),
            std::make_tuple(2, 3, 0, 5));
  // An empty pool slot keeps its place as a null pointer and counts towards the size of 2, so code
  // walking the pool has to check each item.
  EXPECT_EQ(s.cutscene_manager->pool_items[1], nullptr);

  ASSERT_EQ(s.symbols.size(), 2u);
  EXPECT_EQ(s.symbols[0].name, "SYM_A");
  // The second edition gives a list of values, the first a single one: SYM_A holds {7, 8, 9} or
  // {7}, and SYM_B nothing or {10}.
  EXPECT_EQ(s.symbols[0].values,
            second ? (std::vector<std::int32_t>{7, 8, 9}) : std::vector<std::int32_t>{7});
  EXPECT_EQ(s.symbols[1].name, "SYM_B");
  EXPECT_EQ(s.symbols[1].values, second ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{10});

  // ASSERT stops at the first wrong cell; a shifted table could otherwise report up to 42 * 42 =
  // 1764 failures.
  for (std::size_t i = 0; i < 42; ++i)
    for (std::size_t j = 0; j < 42; ++j)
      ASSERT_EQ(s.guild_attitudes[i][j], guild_attitude(i, j)) << i << ", " << j;
}

TEST(SaveGame, NewSaveIsEmpty) {
  const SaveGame save(GameVersion::MORRAK_2);
  EXPECT_FALSE(save.thumbnail.has_value());
  EXPECT_TRUE(save.metadata.title.empty());
  EXPECT_TRUE(save.state.missions.empty());
  // Null, not an empty manager: code that uses a save before loading has to check the pointer.
  EXPECT_EQ(save.state.cutscene_manager, nullptr);
  EXPECT_EQ(save.load_world(), nullptr);  // no folder loaded: nothing to find
}

// Each pairing of encoding and edition gets its own folder, save and log, so a value left over
// from one pairing cannot hide a missing one in the next.
TEST(SaveGame, LoadsAFolderPerEncodingAndEdition) {
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + (second ? ", second" : ", first"));
      SaveFixture f;
      f.encoding       = encoding;
      f.second_edition = second;
      HostFolder folder;
      write_save_folder(folder, "slot1", f);

      SaveGame save(edition(second));
      // Has to exist before load() runs, as the messages compared below are logged during that
      // call.
      LogCapture log;
      save.load(folder / "slot1");
      // Comparing the whole list fixes the order too: description, thumbnail, state. No message
      // for the stored world belongs here, because load_world() opens it later.
      EXPECT_EQ(
          log.texts(LogLevel::INFO, "SaveGame"),
          (std::vector<std::string>{"Loading SAVEINFO.SAV", "Loading THUMB.SAV", "Loading SAVEDAT.SAV"}));
      // The INFO messages above pass this check, so a greater level is a milder one, and any
      // warning in the log fails.
      for (const auto& e : log.entries()) EXPECT_GT(e.level, LogLevel::WARNING) << e.name << ": " << e.text;

      const auto& m = save.metadata;
      EXPECT_EQ(m.title, "My save");
      EXPECT_EQ(m.world, "NEWWORLD");
      // The description has its own clock, 4, 13:37, while the state holds 3, 14:30; the values
      // differ, so a mix-up of the two would show.
      EXPECT_EQ(std::make_tuple(m.time_day, m.time_hour, m.time_minute), std::make_tuple(4, 13, 37));
      EXPECT_EQ(m.save_date, "1.2.2003 - 4:05");
      EXPECT_EQ(std::make_tuple(m.version_major, m.version_minor, m.play_time_seconds),
                std::make_tuple(1, 30, 3600));
      // A first-edition description leaves these three at zero and empty; the second edition fills
      // them.
      EXPECT_EQ(
          std::make_tuple(m.version_point, m.version_int, m.version_app_name),
          second ? std::make_tuple(7, 8, std::string("MORRAK.EXE")) : std::make_tuple(0, 0, std::string()));

      // An assertion, since reading through an empty optional on the next lines would be
      // undefined.
      ASSERT_TRUE(save.thumbnail.has_value());
      EXPECT_EQ(save.thumbnail->width(), 4u);
      EXPECT_EQ(save.thumbnail->height(), 2u);
      check_state(save.state, second);

      // The stored world, by the description's world name and by an explicit ".ZEN" name.
      for (const auto& world :
           {save.load_world(), save.load_world("NEWWORLD.ZEN"), save.load_world("NEWWORLD")}) {
        ASSERT_NE(world, nullptr);
        ASSERT_EQ(world->world_vobs.size(), 1u);
        // The object's name follows the file name, so it shows that all three calls opened
        // NEWWORLD.SAV: without an argument the description's name is used, and ".ZEN" or no
        // extension leads to ".SAV".
        EXPECT_EQ(world->world_vobs[0]->vob_name, "NEWWORLD.SAV");
        EXPECT_EQ(world->npc_spawn_flags, second ? 1 : 0);
      }
      // A world with no file in the folder gives null rather than an exception, so callers have to
      // check the pointer.
      EXPECT_EQ(save.load_world("OTHER.ZEN"), nullptr);
      // Opened as named, without a search: found only where the file system itself ignores case.
      EXPECT_EQ(save.load_world("newworld.zen") != nullptr, folder.folds_case());
    }
  }
}

// Covers a missing path, a plain file, and folders that lack one of the two required files. The
// context of the ParserError tells the causes apart; the last part checks what a failed load
// leaves in the object.
TEST(SaveGame, FoldersThatAreNoSave) {
  HostFolder folder;
  SaveFixture f;
  folder.file("plain.txt", "not a folder");
  SaveFileNames no_info;
  // A name of nullopt makes the kit leave that file out, so this folder differs from a whole save
  // in a single file.
  no_info.info = std::nullopt;
  write_save_folder(folder, "no_info", f, no_info);
  SaveFileNames no_state;
  no_state.state = std::nullopt;
  write_save_folder(folder, "no_state", f, no_state);

  struct Case {
    const char* name;
    fs::path path;
    std::string context;
  };
  const std::string not_dir = "save game path does not exist or is not a directory";
  const Case cases[]        = {
             {"missing", folder / "nowhere", not_dir},
             {"a file", folder / "plain.txt", not_dir},
             {"no description", folder / "no_info",
              "expected SAVEINFO.SAV not found. this is probably not a Morrak savegame"},
             {"no state", folder / "no_state",
              "expected SAVEDAT.SAV not found. this is probably not a Morrak savegame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture quiet;
    SaveGame save(GameVersion::MORRAK_2);
    expect_parser_error([&] { save.load(c.path); }, "SaveGame", c.context);
  }

  // What was read before the failure stays, and the folder counts as loaded.
  SaveGame save(GameVersion::MORRAK_2);
  LogCapture quiet;
  // Works because the state is read last: the description and the thumbnail are already stored
  // when the missing SAVEDAT.SAV raises the error. A filled title is therefore no proof that a
  // load succeeded.
  EXPECT_THROW(save.load(folder / "no_state"), ParserError);
  EXPECT_EQ(save.metadata.title, "My save");
  EXPECT_TRUE(save.thumbnail.has_value());
  EXPECT_NE(save.load_world(), nullptr);
}

TEST(SaveGame, FileNamesFoundWithoutRegardToCase) {
  HostFolder folder;
  SaveFixture f;
  SaveFileNames lower;
  lower.info  = "saveinfo.sav";
  lower.thumb = "Thumb.Sav";
  lower.state = "savedat.SAV";
  write_save_folder(folder, "lower", f, lower);
  SaveGame save(GameVersion::MORRAK_2);
  save.load(folder / "lower");
  EXPECT_EQ(save.metadata.title, "My save");
  EXPECT_TRUE(save.thumbnail.has_value());
  EXPECT_EQ(save.state.missions.size(), 2u);

  // On such a file system the second description written below would overwrite the first, leaving
  // nothing to choose between. The checks above have already run by then.
  if (folder.folds_case()) GTEST_SKIP() << "this file system keeps no two names that differ in case only";
  // Both spellings side by side: the one that sorts first as a path, the upper-case one, wins.
  SaveFixture upper = f;
  upper.info.title  = "UPPER";
  SaveFixture other = f;
  other.info.title  = "lower";
  write_save_folder(folder, "both", upper);
  // Adds a second description beside the SAVEINFO.SAV of the whole save. Only the titles differ,
  // so the title tells which file was read.
  write_bytes(folder, "both/saveinfo.sav", save_info_file(other));
  SaveGame both(GameVersion::MORRAK_2);
  both.load(folder / "both");
  // Upper-case letters have the smaller ASCII codes, 'S' 0x53 against 's' 0x73, which puts
  // SAVEINFO.SAV first in a sorted set.
  EXPECT_EQ(both.metadata.title, "UPPER");
}

// Checks the lookup on a set of paths alone, with nothing on disk. The last component is compared,
// ASCII letters are folded on both sides, and the first match in the order of the set is returned
// with its own spelling.
TEST(SaveGame, FindFileMatching) {
  // Names made from UTF-8 on every platform: a narrow name would be read in Windows' local code
  // page, and "\xC3\x84" would not come back as the same two bytes.
  const fs::path dir             = host_path("/saves/slot");
  // std::set sorts the paths, so the order in which they are written here has no effect on which
  // one wins.
  const std::set<fs::path> files = {dir / "SAVEINFO.SAV",
                                    dir / "saveinfo.sav",
                                    dir / "THUMB.SAV",
                                    dir / host_path("SAVE\xC3\x84"),
                                    dir / host_path("\xE4\xB8\x96.SAV"),
                                    fs::path("/saves/SAVEDAT.SAV/")};
  struct Case {
    std::string name;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"SAVEINFO.SAV", dir / "SAVEINFO.SAV"},  // sorts before the lower-case spelling
      {"saveinfo.sav", dir / "SAVEINFO.SAV"},
      {"thumb.sav", dir / "THUMB.SAV"},
      {"save\xC3\xA4", std::nullopt},  // only ASCII letters are folded
      {"SAVE\xC3\x84", dir / host_path("SAVE\xC3\x84")},
      {"\xE4\xB8\x96.sav", dir / host_path("\xE4\xB8\x96.SAV")},
      {"SAVEDAT.SAV", std::nullopt},  // a path ending in a separator has no last component
      {"", std::nullopt},
      {"SAVEINFO", std::nullopt},
  };
  // Names are compared whole, so "SAVEINFO" does not find "SAVEINFO.SAV". An empty name finds
  // nothing either, although the path ending in a separator has an empty last component that would
  // equal it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_file_matching(files, c.name), c.found);
  }
  // An empty set, as an empty folder would give, is a normal input and not an error.
  EXPECT_EQ(find_file_matching({}, "SAVEINFO.SAV"), std::nullopt);
}

TEST(SaveGame, FolderAndFileNamesBeyondAscii) {
  // A player's folder named in their language, and a world whose name is no ASCII: both reach the
  // system as the same characters on every platform.
  HostFolder folder;
  SaveFixture f;
  // Has to agree with names.world below: load_world() without an argument derives the file name
  // from the description, "WELT\xC3\x96" becoming "WELT\xC3\x96.SAV".
  f.info.world = "WELT\xC3\x96";
  SaveFileNames names;
  names.world           = "WELT\xC3\x96.SAV";
  const std::string rel = "Spielst\xC3\xA4nde/\xD0\xA1\xD0\xBB\xD0\xBE\xD1\x82 1";
  write_save_folder(folder, rel, f, names);
  // Looks at the disk with a path built through host_path before anything is loaded. Without this,
  // a name garbled in the same way on writing and on reading would pass unnoticed.
  ASSERT_TRUE(fs::is_regular_file(folder.path() / host_path("Spielst\xC3\xA4nde") /
                                  host_path("\xD0\xA1\xD0\xBB\xD0\xBE\xD1\x82 1") / "SAVEDAT.SAV"));

  SaveGame save(GameVersion::MORRAK_2);
  save.load(folder / rel);
  EXPECT_EQ(save.metadata.title, "My save");
  EXPECT_EQ(save.metadata.world, "WELT\xC3\x96");
  EXPECT_TRUE(save.thumbnail.has_value());
  const auto world = save.load_world();
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->world_vobs.size(), 1u);
  EXPECT_EQ(world->world_vobs[0]->vob_name, "WELT\xC3\x96.SAV");
}

// A second load() on the same SaveGame replaces what the new folder holds but does not clear the
// thumbnail when the folder has none. The picture then still belongs to the earlier folder, so a
// caller who must not show it needs a fresh SaveGame.
TEST(SaveGame, ThumbnailStaysWhenAFolderHasNone) {
  HostFolder folder;
  SaveFixture f;
  write_save_folder(folder, "with", f);
  SaveFileNames no_thumb;
  no_thumb.thumb = std::nullopt;
  // Cuts the missions from two to one, so the final size tells a replaced list (1) from one that
  // was appended to (3).
  f.state.missions.resize(1);
  write_save_folder(folder, "without", f, no_thumb);

  SaveGame fresh(GameVersion::MORRAK_2);
  fresh.load(folder / "without");
  EXPECT_FALSE(fresh.thumbnail.has_value());

  SaveGame save(GameVersion::MORRAK_2);
  save.load(folder / "with");
  save.load(folder / "without");
  EXPECT_TRUE(save.thumbnail.has_value());
  EXPECT_EQ(save.state.missions.size(), 1u);  // the second state replaces the first
}

// Puts an object of another class in the place of the description, the cutscene manager or a pool
// item, and last uses a description file as a world. In each case the read has to end in a
// ParserError.
TEST(SaveGame, ObjectsOfTheWrongClass) {
  struct Case {
    const char* name;
    // Lambdas without a capture convert to this plain pointer, which lets each table row carry its
    // own change.
    void (*apply)(SaveFixture&);
    std::string type, context;
  };
  // Two kinds of failure: an object of a known but wrong class fails in the archive's type check,
  // while a class name the library does not know is reported by SaveGame itself, hence the
  // different `type`.
  const Case cases[] = {
      {"description", [](SaveFixture& f) { f.info.replacement = way_point(1, "WP"); }, "ReadArchive",
       "Read unexcected object!"},
      {"unknown description", [](SaveFixture& f) { f.info.class_name = "oCNoSuchInfo"; }, "SaveGame",
       "SAVEINFO.SAV holds no save description"},
      {"cutscene manager", [](SaveFixture& f) { f.state.manager_replacement = way_point(500, "WP"); },
       "ReadArchive", "Read unexcected object!"},
      {"pool item", [](SaveFixture& f) { f.state.pool_item_replacement = way_point(501, "WP"); },
       "ReadArchive", "Read unexcected object!"},
  };
  for (const auto encoding : all_encodings) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + ", " + c.name);
      SaveFixture f;
      f.encoding = encoding;
      // Has to come before write_save_folder, which turns the fixture into files.
      c.apply(f);
      HostFolder folder;
      write_save_folder(folder, "", f);
      LogCapture quiet;
      SaveGame save(GameVersion::MORRAK_2);
      expect_parser_error([&] { save.load(folder.path()); }, c.type, c.context);
    }
  }

  // A world file whose root is of another class.
  HostFolder folder;
  SaveFixture f;
  SaveFileNames names;
  // The kit writes no world then, which leaves NEWWORLD.SAV free for the description's bytes: a
  // readable archive with the wrong root class.
  names.world = std::nullopt;
  write_save_folder(folder, "", f, names);
  write_bytes(folder, "NEWWORLD.SAV", save_info_file(f));
  SaveGame save(GameVersion::MORRAK_2);
  // Succeeds, because load() does not read the world; the wrong class shows only in load_world(),
  // which throws here where a missing file would give null.
  save.load(folder.path());
  expect_parser_error([&] { (void)save.load_world(); }, "ReadArchive", "Read unexcected object!");
}

// A world name that holds a separator, is ".." or is an absolute path is refused with null and one
// warning. The rule looks at the name and not at its target: sub/inner.ZEN is refused although
// that file lies inside the folder.
TEST(SaveGame, WorldNamesThatLeaveTheFolder) {
  HostFolder folder;
  SaveFixture f;
  // Puts the bad name into the description itself, so that the call without an argument tests a
  // name coming from a file and not only one from the caller.
  f.info.world = "../x";
  write_save_folder(folder, "slot", f);
  // Seen from slot, "../x" leads to this file. The worlds have to exist, as null could otherwise
  // just mean that no file was found.
  write_bytes(folder, "x.SAV", saved_world_file(f, "OUTSIDE"));
  write_bytes(folder, "slot/sub/inner.SAV", saved_world_file(f, "INSIDE"));

  SaveGame save(GameVersion::MORRAK_2);
  save.load(folder / "slot");
  for (const std::string& name :
       {std::string(), std::string("../x.ZEN"), std::string("sub/inner.ZEN"), std::string("sub\\inner.ZEN"),
        std::string(".."), (folder / "x.ZEN").string()}) {
    SCOPED_TRACE(name);
    LogCapture log;
    // The empty entry of the list stands for the call without an argument, which takes "../x" from
    // the description.
    const auto world = name.empty() ? save.load_world() : save.load_world(name);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(log.texts(LogLevel::WARNING, "SaveGame").size(), 1u);
  }
  // Names inside the folder still load.
  EXPECT_NE(save.load_world("NEWWORLD.ZEN"), nullptr);
}

// Three groups of damaged state files: negative counts, counts far beyond the data, and a guild
// table of the wrong length. The first two run in each encoding; the third depends on the
// encoding.
TEST(SaveGame, CountsAndShortEntries) {
  struct Case {
    const char* name;
    void (*apply)(SaveStateFixture&);
    void (*check)(const SaveState&);
  };
  // Negative counts read nothing; the lists they head are left empty so the rest still reads.
  const Case negative[] = {
      {"options",
       [](SaveStateFixture& s) {
         s.infos.clear();
         s.info_count = -1;
       },
       [](const SaveState& s) { EXPECT_TRUE(s.infos.empty()); }},
      {"missions",
       [](SaveStateFixture& s) {
         s.missions.clear();
         s.mission_count = -5;
       },
       [](const SaveState& s) { EXPECT_TRUE(s.missions.empty()); }},
      {"mission list",
       [](SaveStateFixture& s) {
         s.missions[0].list.clear();
         // The status index is stored behind the list, so reading 2 from it shows that the reader
         // kept its place.
         s.missions[0].list_count = -2;
       },
       [](const SaveState& s) { EXPECT_EQ(s.missions.at(0).status_index, 2); }},
      {"topics",
       [](SaveStateFixture& s) {
         s.topics.clear();
         s.topic_count = -1;
       },
       [](const SaveState& s) { EXPECT_TRUE(s.log.empty()); }},
      {"entries",
       [](SaveStateFixture& s) {
         s.topics[0].entries.clear();
         s.topics[0].entry_count = -1;
       },
       [](const SaveState& s) { EXPECT_TRUE(s.log.at(0).entries.empty()); }},
      {"pool",
       [](SaveStateFixture& s) {
         s.pool.clear();
         s.pool_count = -1;
       },
       [](const SaveState& s) { EXPECT_TRUE(s.cutscene_manager->pool_items.empty()); }},
      {"symbols",
       [](SaveStateFixture& s) {
         s.symbols.clear();
         s.symbol_count = -1;
       },
       [](const SaveState& s) { EXPECT_TRUE(s.symbols.empty()); }},
      {"values",
       [](SaveStateFixture& s) {
         s.symbols[0].second_values.clear();
         s.symbols[0].value_count = -1;
       },
       [](const SaveState& s) { EXPECT_TRUE(s.symbols.at(0).values.empty()); }},
  };
  for (const auto encoding : all_encodings) {
    for (const auto& c : negative) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + ", " + c.name);
      SaveFixture f;
      f.encoding = encoding;
      c.apply(f.state);
      HostFolder folder;
      write_save_folder(folder, "", f);
      SaveGame save(GameVersion::MORRAK_2);
      save.load(folder.path());
      c.check(save.state);
      // The last cell of the table comes out right only if the reader did not lose its place at
      // the changed list.
      EXPECT_EQ(save.state.guild_attitudes[41][41], guild_attitude(41, 41));
    }
  }

  // Counts far above the data end the reads without sizing beyond it.
  void (*const huge[])(SaveStateFixture&) = {
      [](SaveStateFixture& s) { s.info_count = 0x7FFFFFFF; },
      [](SaveStateFixture& s) { s.missions[1].list_count = 0x7FFFFFFF; },
      [](SaveStateFixture& s) { s.topics[0].entry_count = 0x7FFFFFFF; },
      [](SaveStateFixture& s) { s.pool_count = 0x7FFFFFFF; },
      [](SaveStateFixture& s) { s.symbols[0].value_count = 0x7FFFFFFF; },
  };
  for (const auto encoding : all_encodings) {
    for (const auto apply : huge) {
      SCOPED_TRACE(encoding_name(encoding));
      SaveFixture f;
      f.encoding = encoding;
      apply(f.state);
      HostFolder folder;
      write_save_folder(folder, "", f);
      SaveGame save(GameVersion::MORRAK_2);
      LogCapture quiet;
      try {
        save.load(folder.path());
      } catch (const ParserError&) {
        // a type check may meet the entries that follow; the point is that the read ends
      }
      const auto& st           = save.state;
      // The file's size in bytes is a generous bound, since a stored entry takes at least one
      // byte; sizing by the count would ask for 2147483647 places.
      const std::size_t stored = save_state_file(f).size();
      // Capacity and not size, because a reserve() by the false count would leave the size small
      // and still take the memory.
      EXPECT_LE(st.infos.capacity(), stored);
      EXPECT_LE(st.missions.capacity(), stored);
      EXPECT_LE(st.log.capacity(), stored);
      for (const auto& t : st.log) EXPECT_LE(t.entries.capacity(), stored);
      EXPECT_LE(st.symbols.capacity(), stored);
      for (const auto& sym : st.symbols) EXPECT_LE(sym.values.capacity(), stored);
      // The read may have ended before the manager was reached, which leaves the pointer null.
      if (st.cutscene_manager != nullptr) {
        EXPECT_LE(st.cutscene_manager->pool_items.capacity(), stored);
      }
    }
  }

  // The guild table: a longer entry is read from its start; a binary file cut inside it gives 0
  // for the bytes it lacks; the text encodings refuse a shorter entry.
  {
    SaveFixture f;
    // The table needs one byte per cell, 42 * 42 = 1764, so 1800 leaves 36 bytes over.
    f.state.guild_table_size = 1800;
    HostFolder folder;
    write_save_folder(folder, "", f);
    SaveGame save(GameVersion::MORRAK_2);
    LogCapture quiet;
    save.load(folder.path());
    EXPECT_EQ(save.state.guild_attitudes[41][41], guild_attitude(41, 41));
  }
  {
    SaveFixture f;
    f.encoding               = ArchiveEncoding::BINARY;
    // 89 bytes: two full rows and five cells of the third. Cell [2][4] is byte 88, the last one
    // present, and [2][5] is the first to be filled with 0.
    f.state.guild_table_size = 42 * 2 + 5;
    HostFolder folder;
    write_save_folder(folder, "", f);
    SaveGame save(GameVersion::MORRAK_2);
    save.load(folder.path());
    EXPECT_EQ(save.state.guild_attitudes[1][41], guild_attitude(1, 41));
    EXPECT_EQ(save.state.guild_attitudes[2][4], guild_attitude(2, 4));
    EXPECT_EQ(save.state.guild_attitudes[2][5], 0);
    EXPECT_EQ(save.state.guild_attitudes[41][41], 0);
  }
  for (const auto encoding : {ArchiveEncoding::ASCII, ArchiveEncoding::BINSAFE}) {
    SaveFixture f;
    f.encoding               = encoding;
    // Short of the 1764 bytes needed. The same kind of damage thus ends in an exception here but
    // in zeros in a binary file.
    f.state.guild_table_size = 100;
    HostFolder folder;
    write_save_folder(folder, "", f);
    SaveGame save(GameVersion::MORRAK_2);
    EXPECT_THROW(save.load(folder.path()), ParserError);
  }
}
}  // namespace

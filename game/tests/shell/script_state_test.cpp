// The script's state in saves: the three entries' layout, a save and load that reproduces them,
// and what the readers do with records of another script version and with broken counts.
#include "gamescriptfixture.h"

#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/externaltable.h>
#include <game_kit/logcapture.h>
#include <game_kit/scriptstate.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda/script_errors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using game_kit::ScriptStateEntries;

// Little-endian bytes as the entries hold them.
struct Bytes {
  std::vector<uint8_t> b;
  // Each writer returns the object itself, so a whole record can be chained in one expression.
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u32(uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
  Bytes& f32(float v) {
    uint32_t u = 0;
    // Copies the bit pattern of the float; a cast would convert the value instead.
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Bytes& str(const std::string& s) {
    // A string is its length and then its bytes, without a terminator: "bc" becomes 02 00 00 00
    // and the two letters.
    u32(uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// Reads the entries back field by field, independently of the binding's reader.
struct Cursor {
  // Only a reference, so the entry has to outlive the cursor.
  const std::vector<uint8_t>& b;
  size_t at = 0;
  uint32_t u32() {
    uint32_t v = 0;
    // at() throws beyond the end, so an entry that is too short fails the test instead of yielding
    // stray values.
    for (int i = 0; i < 4; ++i) v |= uint32_t(b.at(at++)) << (8 * i);
    return v;
  }
  uint8_t u8() { return b.at(at++); }
  std::string str() {
    const uint32_t n = u32();
    std::string s(b.begin() + long(at), b.begin() + long(at + n));
    at += n;
    return s;
  }
  // True only when every byte was consumed; bytes left over mean that the layout differs from what
  // was read.
  bool done() const { return at == b.size(); }
};

class ScriptState : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    script = game_kit::scriptStateScript();
    // The externals have to be declared before start() binds the script.
    game_kit::declareGameExternals(script);
    start();
  }
  // Stands for a newly started game: the script stays, while binding and level are made anew.
  // Instances taken from the level before do not belong to the new one, so tests fetch them again
  // after each call.
  void start() {
    // The level was built on *gs, so it goes first.
    level.reset();
    gs.reset();
    gs    = bind(script);
    level = std::make_unique<game_kit::ScriptStateLevel>(session, *gs);
  }
  size_t sym(const char* n) { return gs->findSymbolIndex(n); }
  std::shared_ptr<skarda::DaedalusInstance> held(const char* n) { return gs->findSymbol(n)->get_instance(); }
  int32_t intOf(const char* n, uint16_t i = 0) { return gs->findSymbol(n)->get_int(i); }

  // A save of the running binding with only the daedalus entry replaced.
  ScriptStateEntries withDaedalus(const Bytes& d) {
    ScriptStateEntries e = game_kit::saveScriptState(*gs);
    e.daedalus           = d.b;
    return e;
  }

  // Members are destroyed in reverse order, so level goes before gs and gs before script, as in
  // start(). Keep the order of these declarations.
  skarda_kit::ScriptBuilder script;
  std::unique_ptr<GameScript> gs;
  std::unique_ptr<game_kit::ScriptStateLevel> level;
};

TEST_F(ScriptState, EntriesAsLaidOut) {
  game_kit::fillScriptState(*gs, *level);
  // An item record without item is stored as lost (and comes back as null).
  gs->findSymbol("VAR_LOSTITEM")->set_instance(std::make_shared<skarda::IItem>());
  // Range 900 for perception 2, then attitude 3 from guild 0 towards guild 2: the external takes
  // the attitude as its middle argument.
  runExternal(*gs, "perc_setrange", {i(2), i(900)});
  runExternal(*gs, "wld_setguildattitude", {i(0), i(3), i(2)});
  const ScriptStateEntries e = game_kit::saveScriptState(*gs);

  Cursor perc{e.perc};
  // The entry is a count and that many signed ranges, with -1 where none was set.
  EXPECT_EQ(perc.u32(), 33u);
  for (uint32_t p = 0; p < 33; ++p) EXPECT_EQ(int32_t(perc.u32()), p == 2 ? 900 : -1) << p;
  EXPECT_TRUE(perc.done());

  // The quest log comes first; without quests it is its count alone.
  Cursor quests{e.quests};
  EXPECT_EQ(quests.u32(), 0u);
  EXPECT_EQ(quests.u32(), 0u) << "no known entries";
  // The table is stored with its number of cells, 3 * 3 for three guilds, row by row. The 3 that
  // ends the first row is the attitude set above.
  ASSERT_EQ(quests.u32(), 9u);
  const int32_t table[] = {0, 1, 3, 3, 0, 1, 2, 3, 0};
  for (int32_t v : table) EXPECT_EQ(int32_t(quests.u32()), v);
  EXPECT_TRUE(quests.done());

  struct Expect {
    uint32_t kind;
    int ref     = -1;  // reference kind of an instance
    uint32_t id = 0, cls = 0;
  };
  // The id written for an instance that is null or cannot be found.
  const uint32_t none = uint32_t(-1);
  // Kind 1 is floats, 2 ints, 3 strings and 7 an instance; 0 has nothing after it and serves
  // constants, members, functions and classes. Reference 1 names a character by id, 2 an item
  // lying in the world, and 3 an item in an inventory, where the id is the holder's and the class
  // picks the item. The holder is character 2, so VAR_HELD and NPC_C carry the same id.
  const std::map<std::string, Expect> expected = {
      {"VAR_INT", {2}},
      {"VAR_FLOAT", {1}},
      {"VAR_STRING", {3}},
      {"CONST_INT", {0}},
      {"GIL_MAX", {0}},
      {"C_NPC.ID", {0}},
      {"INITPERCEPTIONS", {0}},
      {"C_NPC", {0}},
      {"VAR_NPC", {7, 1, 0}},
      {"VAR_HERO", {7, 1, 1}},
      {"VAR_EMPTY", {7, 1, none}},
      {"VAR_WORLDITEM", {7, 2, 0}},
      {"VAR_HELD", {7, 3, 2, uint32_t(sym("IT_SWORD"))}},
      {"VAR_LOSTITEM", {7, 2, none}},
      {"NPC_C", {7, 1, 2}},
  };
  Cursor d{e.daedalus};
  const uint32_t count = d.u32();
  // There is one record per symbol, in index order, including those with nothing to store. That is
  // why the loop can look up the name by index before it reads the record.
  ASSERT_EQ(count, gs->symbolsCount());
  // Counts the expected names that were met. Without it, a name that the script does not have
  // would go unchecked unnoticed.
  size_t seen = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const std::string name = gs->findSymbol(index)->name();
    SCOPED_TRACE(name);
    const uint32_t kind = d.u32();
    const auto want     = expected.find(name);
    if (want != expected.end()) {
      ++seen;
      EXPECT_EQ(kind, want->second.kind);
    }
    // These kinds share a layout: name, number of elements, elements.
    if (kind >= 1 && kind <= 3) {
      EXPECT_EQ(d.str(), name);
      const uint32_t n = d.u32();
      EXPECT_EQ(n, gs->findSymbol(index)->count());
      for (uint32_t k = 0; k < n; ++k) {
        // Strings vary in length and need their own reader. Ints and floats both take four bytes,
        // so u32 steps over either.
        if (kind == 3) {
          const std::string v = d.str();
          if (name == "VAR_STRING") {
        EXPECT_EQ(v, k == 0 ? "first" : "");
      }
        } else {
          const uint32_t v = d.u32();
          if (name == "VAR_INT") {
        EXPECT_EQ(v, 10 + k);
      }
        }
      }
    } else if (kind == 7) {
      const uint8_t ref = d.u8();
      if (want != expected.end()) {
        EXPECT_EQ(int(ref), want->second.ref);
      }
      // Without a reference the record ends here, with no name and no id to read.
      if (ref == 0) continue;
      EXPECT_EQ(d.str(), name);
      const uint32_t id = d.u32();
      if (want != expected.end()) {
        EXPECT_EQ(id, want->second.id);
      }
      // Only an item in an inventory has this extra field, the symbol index of its class.
      if (ref == 3) {
        const uint32_t cls = d.u32();
        if (want != expected.end()) {
          EXPECT_EQ(cls, want->second.cls);
        }
      }
    } else {
      EXPECT_EQ(kind, 0u);
    }
  }
  EXPECT_TRUE(d.done());
  EXPECT_EQ(seen, expected.size());
}

TEST_F(ScriptState, SaveAndLoadReproducesTheEntries) {
  game_kit::fillScriptState(*gs, *level);
  runExternal(*gs, "perc_setrange", {i(5), i(1200)});
  runExternal(*gs, "wld_setguildattitude", {i(2), i(1), i(0)});
  runExternal(*gs, "log_createtopic", {s("TOPIC"), i(1)});
  runExternal(*gs, "log_addentry", {s("TOPIC"), s("line")});
  const ScriptStateEntries saved = game_kit::saveScriptState(*gs);

  // Binding and level are replaced between save and load, so the values below cannot be leftovers,
  // and the references have to be resolved to objects of the new level.
  start();
  game_kit::loadScriptState(*gs, saved);
  EXPECT_EQ(intOf("VAR_INT", 2), 12);
  EXPECT_FLOAT_EQ(gs->findSymbol("VAR_FLOAT")->get_float(1), -2.25f);
  EXPECT_EQ(gs->findSymbol("VAR_STRING")->get_string(0), "first");
  EXPECT_EQ(held("VAR_NPC"), level->a->hnpc);
  EXPECT_EQ(held("VAR_HERO"), level->hero->hnpc) << "the player comes back as the loaded player";
  EXPECT_EQ(held("VAR_WORLDITEM"), level->lying->hitem);
  EXPECT_EQ(held("VAR_HELD"), level->holder->getItem(sym("IT_SWORD"))->hitem) << "the holder's item of that class";
  EXPECT_EQ(held("VAR_EMPTY"), nullptr);
  EXPECT_EQ(held("VAR_LOSTITEM"), nullptr);
  EXPECT_EQ(gs->percRanges().at(5, 0), 1200);
  // Row times number of guilds plus column: the attitude of guild 2 towards guild 0 is cell 6.
  EXPECT_EQ(gs->guildAttitudes()[2 * 3 + 0], 1);
  ASSERT_EQ(gs->questLog().questCount(), 1u);
  EXPECT_EQ(gs->questLog().quest(0).entry, (std::vector<std::string>{"line"}));
  // Saving once more compares all records byte for byte, including symbols that were not looked at
  // above.
  const ScriptStateEntries again = game_kit::saveScriptState(*gs);
  EXPECT_EQ(again.perc, saved.perc);
  EXPECT_EQ(again.quests, saved.quests);
  EXPECT_EQ(again.daedalus, saved.daedalus);
}

// The loading game's start-up may point a variable somewhere; a null in the save wins over it.
TEST_F(ScriptState, ASavedNullLoadsAsNull) {
  game_kit::fillScriptState(*gs, *level);
  const char* const vars[] = {"VAR_NPC", "VAR_EMPTY", "VAR_WORLDITEM", "VAR_HELD", "NPC_A"};
  for (const char* v : vars) gs->findSymbol(v)->set_instance(nullptr);
  const ScriptStateEntries saved = game_kit::saveScriptState(*gs);

  start();
  // Every variable gets a value first. If the load skipped null records, these pointers would
  // remain and show below.
  for (const char* v : vars) gs->findSymbol(v)->set_instance(level->a->hnpc);
  game_kit::loadScriptState(*gs, saved);
  for (const char* v : vars) EXPECT_EQ(held(v), nullptr) << v;
  // The hero's variable was not cleared, so its reference still has to be resolved.
  EXPECT_EQ(held("VAR_HERO"), level->hero->hnpc);
  EXPECT_EQ(game_kit::saveScriptState(*gs), saved);
}

TEST_F(ScriptState, AnItemInAnInventoryComesBackByClass) {
  // The held apple is a second stack of identity different from the one saved: only its class counts.
  const size_t apple = sym("IT_APPLE");
  gs->findSymbol("VAR_HELD")->set_instance(level->holder->getItem(apple)->hitem);
  const ScriptStateEntries saved = game_kit::saveScriptState(*gs);
  start();
  // The inventory is rebuilt with the sword in front and a stack of 7 apples, so finding the right
  // item cannot rest on the old object.
  level->holder->invent.clear();
  level->holder->addItem(sym("IT_SWORD"), 2);
  level->holder->addItem(apple, 7);
  game_kit::loadScriptState(*gs, saved);
  EXPECT_EQ(held("VAR_HELD"), level->holder->getItem(apple)->hitem);
}

TEST_F(ScriptState, RecordsOfAnotherScript) {
  const uint32_t none = uint32_t(-1);
  // Looked up only when called, because start() replaces the level for every case. The records and
  // checks below are functions for the same reason.
  const auto swordStack = [this] { return level->holder->getItem(sym("IT_SWORD"))->hitem; };
  // Each entry ends with VAR_INT[0] = 77, so a record read past wrongly shows there.
  const auto tail = [](Bytes b) { return b.u32(2).str("VAR_INT").u32(1).i32(77); };
  struct Case {
    const char* what;
    std::function<Bytes()> records;  // the records before the tail
    // The tail is included: one record and the tail make 2, and the four bare kinds of the last
    // case make 5.
    uint32_t count;                  // records in all
    std::function<void()> check;
  };
  // Records are matched by name. Those whose variable is missing, constant or a member are read to
  // their end and dropped. For an inventory item the two failures differ: an unknown holder leaves
  // the variable as it was, while a known holder without such an item sets it to null.
  const std::vector<Case> cases = {
      {"a constant", [] { return Bytes().u32(2).str("CONST_INT").u32(1).i32(99); }, 2,
       [&] { EXPECT_EQ(intOf("CONST_INT"), 5); }},
      {"a member", [] { return Bytes().u32(2).str("C_NPC.ID").u32(1).i32(99); }, 2, {}},
      {"a missing variable with elements", [] { return Bytes().u32(3).str("NO_SUCH").u32(2).str("a").str("bc"); }, 2, {}},
      {"a missing variable of floats", [] { return Bytes().u32(1).str("NO_SUCH").u32(1).f32(2.f); }, 2, {}},
      {"a held item of a missing variable",
       [] { return Bytes().u32(7).u8(3).str("NO_SUCH").u32(0).u32(1); }, 2, {}},
      {"a character of a missing variable", [] { return Bytes().u32(7).u8(1).str("NO_SUCH").u32(0); }, 2, {}},
      {"a held item of a character the level lacks",
       [&] { return Bytes().u32(7).u8(3).str("VAR_HELD").u32(99).u32(uint32_t(sym("IT_SWORD"))); }, 2,
       [&] { EXPECT_EQ(held("VAR_HELD"), swordStack()) << "unchanged"; }},
      {"a held item its holder lacks",
       [&] { return Bytes().u32(7).u8(3).str("VAR_HELD").u32(0).u32(uint32_t(sym("IT_SWORD"))); }, 2,
       [&] { EXPECT_EQ(held("VAR_HELD"), nullptr); }},
      {"a reference kind above 3", [] { return Bytes().u32(7).u8(4).str("VAR_NPC").u32(1); }, 2,
       [&] { EXPECT_EQ(held("VAR_NPC"), level->a->hnpc); }},
      {"a character the level lacks", [] { return Bytes().u32(7).u8(1).str("VAR_NPC").u32(99); }, 2,
       [&] { EXPECT_EQ(held("VAR_NPC"), nullptr); }},
      {"an item the level lacks", [&] { return Bytes().u32(7).u8(2).str("VAR_WORLDITEM").u32(none); }, 2,
       [&] { EXPECT_EQ(held("VAR_WORLDITEM"), nullptr); }},
      {"another character", [] { return Bytes().u32(7).u8(1).str("VAR_NPC").u32(2); }, 2,
       [&] { EXPECT_EQ(held("VAR_NPC"), level->holder->hnpc); }},
      {"no reference", [] { return Bytes().u32(7).u8(0); }, 2, [&] { EXPECT_EQ(held("VAR_NPC"), level->a->hnpc); }},
      {"kinds with nothing after them", [] { return Bytes().u32(0).u32(5).u32(4).u32(6); }, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // Filling again gives the variables non-null values, so that "unchanged" and "set to null" can
    // be told apart.
    game_kit::fillScriptState(*gs, *level);
    Bytes d;
    d.u32(c.count);
    const Bytes body = tail(c.records());
    d.b.insert(d.b.end(), body.b.begin(), body.b.end());
    game_kit::loadScriptState(*gs, withDaedalus(d));
    // The fill left 10 here, so 77 can only come from the tail, and only if the record before it
    // was read to its exact end.
    EXPECT_EQ(intOf("VAR_INT"), 77) << "the records after it are read";
    // Cases without a check have an empty function; for them the position of the tail is all that
    // counts.
    if (c.check) c.check();
  }
}

TEST_F(ScriptState, BrokenEntriesEndTheLoad) {
  struct Case {
    const char* what;
    std::function<void(ScriptStateEntries&)> spoil;
    bool scriptError;  // else the save reader's error
  };
  // The counts claim more than the bytes that follow can hold. 0x40000000 attitudes of 4 bytes are
  // 2^32 bytes, which is 0 in 32-bit arithmetic, so a size check done in 32 bits would let it
  // pass. Records that are complete but do not fit the variable, such as 4 elements for the 3 of
  // VAR_INT, end in a script error instead.
  const std::vector<Case> cases = {
      {"more records than bytes", [](auto& e) { e.daedalus = Bytes().u32(1000).u32(0).b; }, false},
      {"an element count beyond the entry", [](auto& e) { e.daedalus = Bytes().u32(1).u32(2).str("VAR_INT").u32(0xFFFFFFFF).b; }, false},
      {"a string longer than the entry", [](auto& e) { e.daedalus = Bytes().u32(1).u32(2).u32(0x7FFFFFFF).b; }, false},
      {"more elements than the variable has",
       [](auto& e) { e.daedalus = Bytes().u32(1).u32(2).str("VAR_INT").u32(4).i32(1).i32(2).i32(3).i32(4).b; }, true},
      {"floats into an int variable", [](auto& e) { e.daedalus = Bytes().u32(1).u32(1).str("VAR_INT").u32(1).f32(1.f).b; }, true},
      {"more known entries than bytes", [](auto& e) { e.quests = Bytes().u32(0).u32(0x10000000).b; }, false},
      {"more attitudes than bytes", [](auto& e) { e.quests = Bytes().u32(0).u32(0).u32(0x40000000).b; }, false},
      {"33 ranges cut short", [](auto& e) { e.perc = Bytes().u32(33).i32(1).b; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a good save, so only the entry it spoils can cause the error.
    ScriptStateEntries e = game_kit::saveScriptState(*gs);
    c.spoil(e);
    if (c.scriptError)
      EXPECT_THROW(game_kit::loadScriptState(*gs, e), skarda::DaedalusIllegalAccess);
    else
      EXPECT_THROW(
          {
            try {
              // A script error is caught here and reported as a failure, so the outer check is met
              // only by some other standard exception.
              game_kit::loadScriptState(*gs, e);
            } catch (const skarda::DaedalusScriptError&) {
              ADD_FAILURE() << "the save reader's error was expected";
            }
          },
          std::exception);
  }
}

TEST_F(ScriptState, PerceptionRangesAndTheirFallback) {
  runExternal(*gs, "perc_setrange", {i(4), i(600)});
  ScriptStateEntries e = game_kit::saveScriptState(*gs);

  Bytes ranges;
  ranges.u32(33);
  for (int p = 0; p < 33; ++p) ranges.i32(p * 10);
  e.perc = ranges.b;
  game_kit::loadScriptState(*gs, e);
  // The loaded range of the last perception, 32 * 10.
  EXPECT_EQ(gs->percRanges().range[32], 320);

  // Another count: the ranges stay and the script sets its own.
  for (uint32_t count : {0u, 32u, 34u}) {
    SCOPED_TRACE(count);
    // Cleared in every round, so that 4242 shows that the script's own set-up ran in this one.
    gs->findSymbol("VAR_INT")->set_int(0, 0);
    // One value follows, whatever the count says. With 32 or 34 the load still succeeds, so the
    // values of a foreign count are not needed.
    e.perc = Bytes().u32(count).i32(1).b;
    // No records, so nothing in the save can write VAR_INT.
    e.daedalus = Bytes().u32(0).b;
    game_kit::loadScriptState(*gs, e);
    EXPECT_EQ(intOf("VAR_INT"), 4242);
    EXPECT_EQ(gs->percRanges().range[32], 320);
  }
}

TEST_F(ScriptState, KnownEntriesAndGuildTables) {
  const std::vector<int32_t> own = gs->guildAttitudes();
  ASSERT_EQ(own.size(), 9u);
  struct Case {
    const char* what;
    std::vector<int32_t> stored;
    std::vector<int32_t> loaded;
    bool error;
  };
  // A table of another size is copied by row and column, not cell after cell. The 2 x 2 table puts
  // 7 and 6 at the start of row 0 and 5 and 4 at the start of row 1, which are cells 0, 1, 3 and
  // 4; the rest keeps the script's values. Of a 4 x 4 table only the upper left 3 x 3 is taken.
  // Every size but the script's own is logged, and the load goes on.
  const std::vector<Case> cases = {
      {"the script's size", {9, 8, 7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, false},
      {"a smaller square", {7, 6, 5, 4}, {7, 6, own[2], 5, 4, own[5], own[6], own[7], own[8]}, true},
      {"a larger square", std::vector<int32_t>(16, 1), std::vector<int32_t>(9, 1), true},
      {"not a square", {1, 2, 3, 4, 5}, own, true},
      {"an empty table", {}, own, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ScriptStateEntries e = game_kit::saveScriptState(*gs);
    Bytes q;
    // No quests, then three known entries as pairs: 1 and 2 twice, 5 and 6 once.
    q.u32(0).u32(3).u32(1).u32(2).u32(1).u32(2).u32(5).u32(6);  // a duplicate among them
    q.u32(uint32_t(c.stored.size()));
    for (int32_t v : c.stored) q.i32(v);
    e.quests = q.b;
    game_kit::LogCapture log;
    game_kit::loadScriptState(*gs, e);
    EXPECT_EQ(gs->guildAttitudes(), c.loaded);
    EXPECT_EQ(logged(log, "guild table of the save"), c.error);
    // The table keeps its size, so attitudes between any guilds stay inside it.
    EXPECT_EQ(runExternal(*gs, "wld_getguildattitude", {i(2), i(2)}), c.loaded[8]);

    // The cursor holds a reference. Initialising this aggregate with braces extends the life of a
    // temporary bound to it; a constructor taking the vector would not.
    Cursor back{game_kit::saveScriptState(*gs).quests};
    back.u32();
    ASSERT_EQ(back.u32(), 2u) << "duplicates collapse";
    EXPECT_EQ(back.u32(), 1u);
    EXPECT_EQ(back.u32(), 2u);
    EXPECT_EQ(back.u32(), 5u);
    EXPECT_EQ(back.u32(), 6u);
  }
}

TEST_F(ScriptState, ALoadReplacesTheKnownEntries) {
  ScriptStateEntries e = game_kit::saveScriptState(*gs);
  // Writes a complete quests entry with the binding's own attitudes, so the known entry is all
  // that differs between the two loads.
  const auto knowing   = [&](uint32_t npc, uint32_t info) {
    Bytes q;
    q.u32(0).u32(1).u32(npc).u32(info).u32(uint32_t(gs->guildAttitudes().size()));
    for (int32_t v : gs->guildAttitudes()) q.i32(v);
    e.quests = q.b;
    return e;
  };
  game_kit::loadScriptState(*gs, knowing(1, 2));
  game_kit::loadScriptState(*gs, knowing(5, 6));
  Cursor back{game_kit::saveScriptState(*gs).quests};
  back.u32();
  // Only the pair of the second load is left; merging would have given two.
  ASSERT_EQ(back.u32(), 1u);
  EXPECT_EQ(back.u32(), 5u);
  EXPECT_EQ(back.u32(), 6u);
}

TEST_F(ScriptState, DamagedSavesLoadOrFailAndThenSaveStably) {
  game_kit::fillScriptState(*gs, *level);
  runExternal(*gs, "log_createtopic", {s("TOPIC"), i(0)});
  const ScriptStateEntries good = game_kit::saveScriptState(*gs);

  // Cut short and overwritten at places spread over each entry.
  std::vector<std::pair<std::string, ScriptStateEntries>> damaged;
  // The pointer to member lets one function damage any of the three entries.
  const auto spread = [&](const char* what, std::vector<uint8_t> ScriptStateEntries::*part, size_t n) {
    const size_t len = (good.*part).size();
    for (size_t k = 0; k < n; ++k) {
      // Even steps from the start, always below len: the 136 bytes of the perception entry are hit
      // at 0, 45 and 90. Place 0 empties the entry or damages its leading count.
      const size_t at = len * k / n;
      ScriptStateEntries cut = good;
      (cut.*part).resize(at);
      damaged.emplace_back(std::string(what) + " cut at " + std::to_string(at), cut);
      ScriptStateEntries flipped = good;
      (flipped.*part)[at] ^= 0xFF;
      damaged.emplace_back(std::string(what) + " flipped at " + std::to_string(at), flipped);
    }
  };
  spread("perc", &ScriptStateEntries::perc, 3);
  spread("quests", &ScriptStateEntries::quests, 5);
  spread("daedalus", &ScriptStateEntries::daedalus, 12);

  for (const auto& [what, e] : damaged) {
    SCOPED_TRACE(what);
    start();
    // Loading and failing are both accepted. What matters is the state left behind, which has to
    // be one that can be saved.
    try {
      game_kit::loadScriptState(*gs, e);
    } catch (const std::exception&) {
      // What was read before the failure stays.
    }
    // Neither a damaged table size nor a load that broke off may change the size of the guild
    // table.
    EXPECT_EQ(gs->guildAttitudes().size(), 9u);
    const ScriptStateEntries saved = game_kit::saveScriptState(*gs);
    // The save made after the damage is loaded into a fresh binding and has to come out unchanged,
    // so the damage is not carried on into later saves as drift.
    start();
    game_kit::loadScriptState(*gs, saved);
    EXPECT_EQ(game_kit::saveScriptState(*gs), saved);
  }
}

}  // namespace

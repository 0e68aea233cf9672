/*
 * Sets up a script and a level with state to save, and moves that state through the game's
 * serializer. The steps depend on each other: a GameScript loaded from scriptStateScript comes
 * first, then ScriptStateLevel makes the world and its characters, and fillScriptState gives the
 * variables values and binds them to those objects. saveScriptState returns three entries as
 * separate bytes, and loadScriptState packs such entries into a new archive and reads them. A test
 * can therefore alter one entry and still pass a well-formed archive.
 */
#include "scriptstate.h"

#include "gamescripts.h"
#include "saves/entryrest.h"
#include "saves/zipbuilder.h"

#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/serialize.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <exception>

namespace game_kit {

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

// An instance variable: no initialiser, and an address of its own far off the code.
void instanceVar(skarda_kit::ScriptBuilder& s, const std::string& name, const std::string& cls, int32_t address) {
  const auto i              = s.instance(name, cls, {}, false);
  s.record(i).address_label = {};
  s.record(i).word          = address;
}

Npc& addNpc(World& w, GameScript& gs, const char* name, Vantor::Vec3 at) {
  const size_t sym = gs.findSymbolIndex(name);
  Npc* n           = w.addNpc(sym, at);
  // The character gets a new record here, whatever addNpc left in place. user_ptr leads from the
  // record back to its Npc, for code that holds only the script's side.
  n->hnpc          = std::make_shared<skarda::INpc>();
  gs.initializeInstanceNpc(n->hnpc, sym);
  n->hnpc->user_ptr = n;
  return *n;
}

std::vector<uint8_t> entryBytes(Serialize& fin, const char* name) {
  // A missing entry gives the same empty vector as an entry without bytes.
  if (!fin.setEntry(name)) return {};
  return SavesKit::entryRest(fin);
}

}  // namespace

skarda_kit::ScriptBuilder scriptStateScript() {
  skarda_kit::ScriptBuilder s = gameScript();
  s.int_const("GIL_MAX", {3});
  s.int_const("TAB_ANZAHL", {9});
  // One value for each pair of guilds, 3 * 3 = 9, so this table, GIL_MAX and TAB_ANZAHL have to
  // change together; four guilds would need 16 values.
  s.int_const("GIL_ATTITUDES", {0, 1, 2, 3, 0, 1, 2, 3, 0});
  s.int_var("VAR_INT", 3);
  s.float_var("VAR_FLOAT", 2);
  s.string_var("VAR_STRING", 2);
  s.int_const("CONST_INT", {5});
  // Counts on through both loops, so the six variables get 0x7FFE0000 to 0x7FFE0005 and no two
  // share an address.
  int32_t address = 0x7FFE0000;
  for (const char* n : {"VAR_NPC", "VAR_HERO", "VAR_EMPTY"}) instanceVar(s, n, "C_NPC", address++);
  for (const char* n : {"VAR_WORLDITEM", "VAR_HELD", "VAR_LOSTITEM"}) instanceVar(s, n, "C_ITEM", address++);
  for (const char* n : {"NPC_A", "NPC_B", "NPC_C"}) {
    s.instance(n, "C_NPC", n);
    s.code().label(n).op(Op::RSR);
  }
  for (const char* n : {"IT_APPLE", "IT_SWORD"}) {
    s.instance(n, "C_ITEM", n);
    s.code().label(n).op(Op::RSR);
  }
  s.function("INITPERCEPTIONS");
  // Pushes the value, then the target, then stores. 4242 differs from the 10 that fillScriptState
  // puts into VAR_INT[0], so a run of this function shows.
  s.code().label("INITPERCEPTIONS").pushi(4242).pushv("VAR_INT").op(Op::MOVI).op(Op::RSR);
  return s;
}

// The world member is a reference and must be bound in the initialiser list, hence the lambda. The
// session takes ownership of the world, so this struct and its pointers are of use only while the
// session keeps that world.
ScriptStateLevel::ScriptStateLevel(GameSession& session, GameScript& gs)
    : world([&]() -> World& {
        auto w = std::make_unique<World>("STATE.ZEN");
        w->setScript(&gs);
        session.setWorld(std::move(w));
        return *session.world();
      }()) {
  a      = &addNpc(world, gs, "NPC_A", {0, 0, 0});
  hero   = &addNpc(world, gs, "NPC_B", {100, 0, 0});
  holder = &addNpc(world, gs, "NPC_C", {200, 0, 0});
  world.setPlayer(hero);
  holder->addItem(gs.findSymbolIndex("IT_APPLE"), 3);
  holder->addItem(gs.findSymbolIndex("IT_SWORD"), 1);
  lying        = world.addItem(gs.findSymbolIndex("IT_APPLE"), Vantor::Vec3{5, 0, 5});
  // As with the characters in addNpc, the item gets a new record that points back to it.
  lying->hitem = std::make_shared<skarda::IItem>();
  gs.initializeInstanceItem(lying->hitem, gs.findSymbolIndex("IT_APPLE"));
  lying->hitem->user_ptr = lying;
}

void fillScriptState(GameScript& gs, ScriptStateLevel& level) {
  auto* ints = gs.findSymbol("VAR_INT");
  // VAR_INT becomes 10, 11, 12, so a mix-up of elements is visible.
  for (uint16_t i = 0; i < 3; ++i) ints->set_int(int32_t(10 + i), i);
  gs.findSymbol("VAR_FLOAT")->set_float(1.5f, 0);
  gs.findSymbol("VAR_FLOAT")->set_float(-2.25f, 1);
  gs.findSymbol("VAR_STRING")->set_string("first", 0);
  gs.findSymbol("VAR_STRING")->set_string("", 1);
  // The variables get the records that the level's own objects hold, so the level must have been
  // made with this same script.
  gs.findSymbol("VAR_NPC")->set_instance(level.a->hnpc);
  gs.findSymbol("VAR_HERO")->set_instance(level.hero->hnpc);
  gs.findSymbol("VAR_WORLDITEM")->set_instance(level.lying->hitem);
  // NPC_C must still carry the sword, since the result of getItem is dereferenced at once.
  gs.findSymbol("VAR_HELD")->set_instance(level.holder->getItem(gs.findSymbolIndex("IT_SWORD"))->hitem);
}

ScriptStateEntries saveScriptState(GameScript& gs) {
  std::vector<uint8_t> zip;
  {
    Vantor::MemWriter out(zip);
    // The entries' bytes are the same either way, and the deflater's set-up per entry cost more
    // than the three saves.
    Serialize fout(out, Serialize::Entries::stored);
    fout.setEntry("game/perc");
    gs.savePerc(fout);
    fout.setEntry("game/quests");
    gs.saveQuests(fout);
    fout.setEntry("game/daedalus");
    gs.saveVar(fout);
    // Completes the archive, which has to happen before zip is read back below.
    fout.finish();
  }
  Vantor::MemReader in(zip);
  Serialize fin(in);
  ScriptStateEntries e;
  e.perc     = entryBytes(fin, "game/perc");
  e.quests   = entryBytes(fin, "game/quests");
  e.daedalus = entryBytes(fin, "game/daedalus");
  return e;
}

void loadScriptState(GameScript& gs, const ScriptStateEntries& e) {
  // Stored, not deflated as the game's writer would past a few hundred bytes: the deflater's
  // set-up costs more than the reads, and the readers see the same bytes. An entry without bytes
  // is still there, so the reader meets the counts it lacks.
  SavesKit::ZipBuilder zip;
  zip.add("game/perc", e.perc);
  zip.add("game/quests", e.quests);
  zip.add("game/daedalus", e.daedalus);
  const std::vector<uint8_t> bytes = zip.build();
  Vantor::MemReader in(bytes);
  Serialize fin(in);
  // setEntry selects what the next reader sees, so each pair must stay together. An error thrown
  // by one reader leaves the later entries unread.
  fin.setEntry("game/perc");
  gs.loadPerc(fin);
  fin.setEntry("game/quests");
  gs.loadQuests(fin);
  fin.setEntry("game/daedalus");
  gs.loadVar(fin);
}

}  // namespace game_kit

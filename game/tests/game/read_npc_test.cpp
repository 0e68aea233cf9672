/*
 * Checks how a character record from a save archive is read into an INpc and tied to its symbol in
 * a script VM. npcRecord writes a filled INpc through Serialize, replaces the leading symbol index
 * and packs the bytes again, so a case can aim the same field values at another symbol. The tests
 * that call readNpc open that archive, select the "npc" entry and pass a shared INpc with a VM
 * from NpcScript. Depending on the symbol the instance is bound, readNpc throws, or the unknown
 * index is only logged and the fields are still filled. One further test measures the record size
 * without a VM.
 */
#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/npcscript.h>

#include <Vantor/io/memreader.h>
#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>
#include <skarda/vm.h>
#include <skarda/vm_errors.h>

#include <cstring>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using SavesKit::NpcScript;

// Gives an archive whose "npc" entry is the same for any symbol, apart from its first four bytes.
// The numbers all differ, so a field that is skipped or read with the wrong width shifts what
// follows and some expectation fails. A value changed here must also be changed in
// BindsAnInstanceReachedThroughAPrototype; id and no_focus are checked in the unknown symbol test
// as well.
std::vector<uint8_t> npcRecord(uint32_t symbol) {
  skarda::INpc n;
  n.id                               = 77;
  n.name[0]                          = "Diego";
  n.name[4]                          = "last";
  n.slot                             = "slot";
  n.effect                           = "fx";
  n.type                             = skarda::NpcType(3);
  n.flags                            = skarda::NpcFlag(4);
  n.attribute[0]                     = 100;
  n.attribute[7]                     = 8;
  n.hitchance[4]                     = 5;
  n.protection[7]                    = 9;
  n.damage[0]                        = 11;
  n.damage_type                      = 12;
  n.guild                            = 13;
  n.level                            = 14;
  n.mission[4]                       = 15;
  n.fight_tactic                     = 16;
  n.weapon                           = 17;
  n.voice                            = 18;
  n.voice_pitch                      = 19;
  n.body_mass                        = 20;
  n.daily_routine                    = 21;
  n.start_aistate                    = 22;
  n.spawnpoint                       = "spawn";
  n.spawn_delay                      = 23;
  n.senses                           = 24;
  n.senses_range                     = 25;
  n.aivar[0]                         = 26;
  n.aivar[99]                        = 27;
  n.wp                               = "WP_X";
  n.exp                              = 28;
  n.exp_next                         = 29;
  n.lp                               = 30;
  n.bodystate_interruptable_override = 31;
  n.no_focus                         = 32;
  auto zip                           = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("npc");
    s.write(n);
    // The symbol index is the record's first field; the record itself was never bound.
  });
  // Rewrite the leading index to the one the case asks for.
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setEntry("npc");
  std::vector<uint8_t> body;
  // The entry's length is not asked for, so single bytes are copied until readBytes throws at the
  // end. The exception is the normal way out, and c is appended only after a read that worked.
  for (;;) {
    uint8_t c = 0;
    try {
      fin.readBytes(&c, 1);
    } catch (...) {
      break;
    }
    body.push_back(c);
  }
  // Overwrites bytes 0 to 3 only, so the fields behind the index keep their places.
  std::memcpy(body.data(), &symbol, 4);
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("npc");
    s.writeBytes(body.data(), body.size());
  });
}

// Collects the error lines logged while it is alive. The callback captures this, so the destructor
// has to unset it before lines and m are gone; a later log call would otherwise write into a dead
// object.
struct LogLines {
  std::vector<std::string> lines;
  std::mutex m;
  LogLines() {
    Vantor::Log::setOutputCallback([this](Vantor::Log::Mode mode, const char* text) {
      // Other modes are dropped, so a test can compare lines with the exact list of errors it
      // expects.
      if (mode != Vantor::Log::Error) return;
      std::lock_guard<std::mutex> g(m);
      lines.emplace_back(text);
    });
  }
  ~LogLines() { Vantor::Log::setOutputCallback(nullptr); }
};

// The full success path. The link has to hold from both sides: h carries the symbol index and the
// type INpc, and the VM's symbol returns the very same h.
TEST(ReadNpc, BindsAnInstanceReachedThroughAPrototype) {
  NpcScript s;
  auto vm  = s.vm();
  auto zip = npcRecord(s.hero);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  ASSERT_TRUE(fin.setEntry("npc"));
  auto h = std::make_shared<skarda::INpc>();
  fin.readNpc(*vm, h);
  EXPECT_EQ(h->symbol_index(), s.hero);
  ASSERT_NE(h->instance_type(), nullptr);
  EXPECT_EQ(*h->instance_type(), typeid(skarda::INpc));
  EXPECT_EQ(vm->find_symbol_by_index(s.hero)->get_instance(), h);
  // Every field of the record, in order.
  EXPECT_EQ(h->id, 77);
  EXPECT_EQ(h->name[0], "Diego");
  EXPECT_EQ(h->name[4], "last");
  EXPECT_EQ(h->slot, "slot");
  EXPECT_EQ(h->effect, "fx");
  EXPECT_EQ(uint32_t(h->type), 3u);
  EXPECT_EQ(uint32_t(h->flags), 4u);
  EXPECT_EQ(h->attribute[0], 100);
  EXPECT_EQ(h->attribute[7], 8);
  EXPECT_EQ(h->hitchance[4], 5);
  EXPECT_EQ(h->protection[7], 9);
  EXPECT_EQ(h->damage[0], 11);
  EXPECT_EQ(h->damage_type, 12);
  EXPECT_EQ(h->guild, 13);
  EXPECT_EQ(h->level, 14);
  EXPECT_EQ(h->mission[4], 15);
  EXPECT_EQ(h->fight_tactic, 16);
  EXPECT_EQ(h->weapon, 17);
  EXPECT_EQ(h->voice, 18);
  EXPECT_EQ(h->voice_pitch, 19);
  EXPECT_EQ(h->body_mass, 20);
  EXPECT_EQ(h->daily_routine, 21);
  EXPECT_EQ(h->start_aistate, 22);
  EXPECT_EQ(h->spawnpoint, "spawn");
  EXPECT_EQ(h->spawn_delay, 23);
  EXPECT_EQ(h->senses, 24);
  EXPECT_EQ(h->senses_range, 25);
  EXPECT_EQ(h->aivar[0], 26);
  EXPECT_EQ(h->aivar[99], 27);
  EXPECT_EQ(h->wp, "WP_X");
  EXPECT_EQ(h->exp, 28);
  EXPECT_EQ(h->exp_next, 29);
  EXPECT_EQ(h->lp, 30);
  EXPECT_EQ(h->bodystate_interruptable_override, 31);
  EXPECT_EQ(h->no_focus, 32);
  // Had readNpc consumed too few bytes, reading one more here would succeed instead of throwing.
  uint8_t after = 0;
  EXPECT_THROW(fin.read(after), std::runtime_error) << "the record was read to its end";
}

TEST(ReadNpc, RecordIs656BytesWithEmptyTexts) {
  skarda::INpc n;
  const auto bytes = SavesKit::encoded([&](Serialize& s) { s.write(n); });
  // 4 index + 4 id + 7 strings and 3 more, each 4 + 8 type/flags + raw arrays and ints.
  const size_t strings = (5 + 1 + 1 + 1 + 1) * 4;
  // The bracket covers 29 four-byte array elements, 116 bytes, and the 100 aivars take 400. The
  // whole line comes to 624 bytes, beside 36 for the nine empty texts, which cost four bytes each.
  // A field added to the record changes one of these terms.
  const size_t ints    = 4 + 4 + 8 + (8 + 5 + 8 + 8) * 4 + 3 * 4 + 5 * 4 + 7 * 4 + 3 * 4 + 100 * 4 + 5 * 4;
  EXPECT_EQ(bytes.size(), strings + ints);
}

// These symbols exist in the script but cannot take an INpc. Each must make readNpc throw the VM's
// exception and leave h without an instance type, so a refused symbol gives no half-bound
// character. The broken and the cyclic parent also show that the walk up the parents comes to an
// end.
TEST(ReadNpc, RefusesWhatIsNoCharacterInstance) {
  NpcScript s;
  const struct {
    const char* what;
    uint32_t symbol;
    std::string message;
  } cases[] = {
      {"not an instance", s.notInstance, "Cannot init SOME_INT: not an instance"},
      {"no parent", s.orphan,
       "Cannot init ORPHAN: parent class not found (did you try to initialize $INSTANCE_HELP?)"},
      {"broken parent index", s.brokenChain,
       "Cannot init BROKEN: parent class not found (did you try to initialize $INSTANCE_HELP?)"},
      {"cyclic parents", s.cyclic,
       "Cannot init CYCLIC: parent class not found (did you try to initialize $INSTANCE_HELP?)"},
      {"another class", s.otherClass,
       "Cannot init OTHER_1: parent class is not registered or is registered to a different instance class"},
  };
  for (auto& c : cases) {
    auto vm  = s.vm();
    auto zip = npcRecord(c.symbol);
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("npc");
    auto h = std::make_shared<skarda::INpc>();
    try {
      fin.readNpc(*vm, h);
      ADD_FAILURE() << c.what;
    } catch (const skarda::DaedalusVmException& e) {
      // Searching for the message, not comparing it whole, allows the exception to put its own
      // text around it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_EQ(h->instance_type(), nullptr) << c.what;
  }
}

// An index without a symbol, 5000 here, does not stop the load: readNpc logs it, leaves h unbound
// and still consumes the fields. id stands near the front of the record and no_focus at its end,
// so both values being right shows that reading stayed in step.
TEST(ReadNpc, UnknownSymbolIsLoggedAndTheFieldsStillRead) {
  NpcScript s;
  auto vm  = s.vm();
  auto zip = npcRecord(5000);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setEntry("npc");
  auto h = std::make_shared<skarda::INpc>();
  // Made after the record was built, so the one-line comparison sees errors from readNpc alone.
  LogLines log;
  fin.readNpc(*vm, h);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Cannot load serialized NPC 5000: Symbol not found."});
  EXPECT_EQ(h->instance_type(), nullptr);
  EXPECT_EQ(h->id, 77);
  EXPECT_EQ(h->no_focus, 32);
}

// Runs the path of the first test with s.direct in place of s.hero. The field values are the same,
// so only the index is checked.
TEST(ReadNpc, DirectInstanceOfTheClassBinds) {
  NpcScript s;
  auto vm  = s.vm();
  auto zip = npcRecord(s.direct);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setEntry("npc");
  auto h = std::make_shared<skarda::INpc>();
  fin.readNpc(*vm, h);
  EXPECT_EQ(h->symbol_index(), s.direct);
}

}  // namespace

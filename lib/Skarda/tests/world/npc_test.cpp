// The character record of saved worlds: its read order per edition from the kit description
// (every encoding, plain and saved, with a sentinel behind the record), then the parts whose
// reading depends on the data: packed texts, talents, items, slots, sub-objects and raw entries.
#include "world_support.h"

#include <skarda/cutscene_library.h>
#include <skarda/vobs/npc.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/ai.h>
#include <skarda/world/way_net.h>
#include <skarda/world/world.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/npc_writer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using namespace skarda;
using namespace skarda_kit;

GameVersion edition(bool second) {
  return second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1;
}

// Records hold these kinds as plain integers, so the numbers are part of the format: renumbering
// an enumerator would still compile but give old records another meaning. The last line also pins
// the lower-case name to the same value.
static_assert(static_cast<int>(VNpc::NewsId::MURDER) == 200 &&
              static_cast<int>(VNpc::NewsId::ATTACK) == 195 && static_cast<int>(VNpc::NewsId::THEFT) == 190 &&
              static_cast<int>(VNpc::NewsId::DEFEAT) == 185 && static_cast<int>(VNpc::NewsId::NERVE) == 180 &&
              static_cast<int>(VNpc::NewsId::INTERFERE) == 175 &&
              static_cast<int>(VNpc::NewsId::HAS_DEFEATED) == 170 &&
              VNpc::NewsId::has_defeated == VNpc::NewsId::HAS_DEFEATED);
static_assert(static_cast<int>(VNpc::NewsSpread::DONT_SPREAD) == 0 &&
              static_cast<int>(VNpc::NewsSpread::FRIENDLY_TOWARDS_VICTIM) == 1 &&
              static_cast<int>(VNpc::NewsSpread::FRIENDLY_TOWARDS_WITNESS) == 2 &&
              static_cast<int>(VNpc::NewsSpread::FRIENDLY_TOWARDS_OFFENDER) == 3 &&
              static_cast<int>(VNpc::NewsSpread::SAME_GUILD_VICTIM) == 4 &&
              VNpc::NewsSpread::same_guild_victim == VNpc::NewsSpread::SAME_GUILD_VICTIM);

/// A document of the character record with the sentinel behind it.
world_test::Opened open_npc(const NpcFixture& npc, ArchiveEncoding encoding, bool second, bool save) {
  // check_default expects this name, so the two have to change together.
  VobRecord base;
  base.vob_name = "HERO";
  return world_test::open(record_document(encoding, npc_record(npc), base, second, save).write());
}

// Takes the opened archive by reference, so the caller can go on reading behind the record, for
// example the sentinel.
std::shared_ptr<VNpc> read_npc(world_test::Opened& o, bool second) {
  return o->read_object<VNpc>(edition(second));
}

/// The fields of the kit's default character, as each edition and form reads them.
void check_default(const VNpc& n, bool second, bool save) {
  EXPECT_EQ(n.vob_name, "HERO");
  EXPECT_EQ(n.npc_instance, "PC_HERO");
  EXPECT_EQ(n.model_scale, (Vec3{1, 1.5f, 2}));
  EXPECT_FLOAT_EQ(n.model_fatness, 0.5f);
  EXPECT_EQ(n.overlays, (std::vector<std::string>{"HUMANS_RELAXED.MDS", "HUMANS_MAGE.MDS"}));
  EXPECT_EQ(std::make_tuple(n.flags, n.guild, n.guild_true, n.level, n.xp, n.xp_next_level, n.lp),
            std::make_tuple(11, 12, 13, 14, 15, 16, 17));

  // A talent that is null in the file keeps its place: the list has three entries with an empty
  // one in the middle, so callers have to check each pointer.
  ASSERT_EQ(n.talents.size(), 3u);
  ASSERT_NE(n.talents[0], nullptr);
  EXPECT_EQ(std::make_tuple(n.talents[0]->talent, n.talents[0]->value, n.talents[0]->skill),
            std::make_tuple(1, 2, 3));
  EXPECT_EQ(n.talents[1], nullptr);
  ASSERT_NE(n.talents[2], nullptr);
  EXPECT_EQ(n.talents[2]->skill, 6);

  EXPECT_EQ(std::make_tuple(n.fight_tactic, n.fight_mode, n.wounded, n.mad, n.mad_time, n.player),
            std::make_tuple(21, 22, true, false, 23, true));
  EXPECT_EQ(n.attributes, (std::array<std::int32_t, 8>{31, 32, 33, 34, 35, 36, 37, 38}));
  using Four = std::array<std::int32_t, 4>;
  // Stored only in the second edition; for the first the four values stay 0.
  EXPECT_EQ(n.hit_chance, second ? (Four{41, 42, 43, 44}) : Four{});
  EXPECT_EQ(n.missions, (std::array<std::int32_t, 5>{51, 52, 53, 54, 55}));
  EXPECT_EQ(n.start_ai_state, "ZS_HERO");
  // The array has one size for both editions, but the first fills only 50 values. aivar[49] is
  // 1049 in both, while aivar[50] is 1050 in the second and 0 in the first.
  const std::size_t stored_vars = second ? 100 : 50;
  for (std::size_t i = 0; i < n.aivar.size(); ++i)
    EXPECT_EQ(n.aivar[i], i < stored_vars ? 1000 + static_cast<std::int32_t>(i) : 0) << "aivar " << i;
  EXPECT_EQ(n.script_waypoint, "WP_START");
  EXPECT_EQ(std::make_tuple(n.attitude, n.attitude_temp, n.name_nr), std::make_tuple(61, 62, 63));

  ASSERT_EQ(n.news.size(), 2u);
  const auto& first = *n.news[0];
  EXPECT_TRUE(first.told);
  EXPECT_FLOAT_EQ(first.spread_time, 1.5f);
  EXPECT_EQ(first.spread_type, VNpc::NewsSpread::FRIENDLY_TOWARDS_WITNESS);
  EXPECT_EQ(first.news_id, VNpc::NewsId::MURDER);
  EXPECT_TRUE(first.gossip);
  EXPECT_FALSE(first.guild_victim);
  EXPECT_EQ(std::make_tuple(first.witness_name, first.offender_name, first.victim_name),
            std::make_tuple("WITNESS", "OFFENDER", "VICTIM"));
  EXPECT_EQ(n.news[1]->news_id, VNpc::NewsId::HAS_DEFEATED);
  EXPECT_EQ(n.news[1]->spread_type, VNpc::NewsSpread::SAME_GUILD_VICTIM);
  EXPECT_TRUE(n.news[1]->guild_victim);
  EXPECT_EQ(n.news[1]->victim_name, "V2");

  EXPECT_EQ(n.carry_vob, nullptr);
  EXPECT_EQ(n.enemy, nullptr);
  EXPECT_TRUE(n.move_lock);
  // Both editions have to end with the same nine texts, although the second stores them as a
  // single string joined by semicolons.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(n.packed[i], "P" + std::to_string(i));

  ASSERT_EQ(n.items.size(), 3u);
  ASSERT_NE(n.items[0], nullptr);
  EXPECT_EQ(n.items[0]->instance, "ITMW_SWORD");
  // An item carries its flags and amount only in the save form. In a plain world just the instance
  // name is known and both numbers stay 0.
  EXPECT_EQ(n.items[0]->s_flags, save ? 0x200 : 0);
  EXPECT_EQ(n.items[1], nullptr);
  ASSERT_NE(n.items[2], nullptr);
  EXPECT_EQ(n.items[2]->instance, "ITFO_APPLE");
  EXPECT_EQ(n.items[2]->s_amount, save ? 3 : 0);

  ASSERT_EQ(n.slots.size(), 2u);
  // A slot that is not in use still takes a place and keeps its name, but it has no item and
  // in_inventory stays false.
  ASSERT_NE(n.slots[0], nullptr);
  EXPECT_FALSE(n.slots[0]->used);
  EXPECT_EQ(n.slots[0]->name, "UNUSED_SLOT");
  EXPECT_EQ(n.slots[0]->item, nullptr);
  EXPECT_FALSE(n.slots[0]->in_inventory);
  ASSERT_NE(n.slots[1], nullptr);
  EXPECT_TRUE(n.slots[1]->used);
  EXPECT_EQ(n.slots[1]->name, "ZS_RIGHTHAND");
  ASSERT_NE(n.slots[1]->item, nullptr);
  EXPECT_EQ(n.slots[1]->item->instance, "ITMW_AXE");
  EXPECT_TRUE(n.slots[1]->in_inventory);

  EXPECT_TRUE(n.current_state_valid);
  EXPECT_EQ(n.current_state_name, "ZS_TALK");
  EXPECT_EQ(n.current_state_index, 101);
  EXPECT_FALSE(n.current_state_is_routine);
  EXPECT_FALSE(n.next_state_valid);
  EXPECT_EQ(n.next_state_name, "ZS_WALK");
  EXPECT_EQ(n.next_state_index, 102);
  EXPECT_TRUE(n.next_state_is_routine);
  EXPECT_EQ(n.last_ai_state, 103);
  EXPECT_EQ(std::make_tuple(n.has_routine, n.routine_changed, n.routine_overlay),
            std::make_tuple(true, false, true));
  EXPECT_EQ(std::make_tuple(n.routine_overlay_count, n.walkmode_routine), std::make_tuple(104, 105));
  EXPECT_EQ(std::make_tuple(n.weaponmode_routine, n.start_new_routine), std::make_tuple(true, false));
  EXPECT_EQ(n.ai_state_driven, 106);
  EXPECT_EQ(n.ai_state_pos, (Vec3{7, 8, 9}));
  EXPECT_EQ(n.current_routine, "RTN_START");
  EXPECT_TRUE(n.respawn);
  EXPECT_EQ(n.respawn_time, 71);
  EXPECT_EQ(n.protection, (std::array<std::int32_t, 8>{80, 81, 82, 83, 84, 85, 86, 87}));
  // These three belong to the second edition only. The tuple for the first shows that they keep 0
  // and are not filled from whatever follows the record.
  EXPECT_EQ(std::make_tuple(n.bs_interruptable_override, n.npc_type, n.spell_mana),
            second ? std::make_tuple(91, 92, 93) : std::make_tuple(0, 0, 0));
}

TEST(NpcRecord, ReadOrderPerEncodingEditionAndForm) {
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      for (const bool save : {false, true}) {
        SCOPED_TRACE(std::string(encoding_name(encoding)) + (second ? ", second" : ", first") +
                     (save ? ", save" : ", world"));
        auto o = open_npc({}, encoding, second, save);
        LogCapture log;
        const auto n = read_npc(o, second);
        ASSERT_NE(n, nullptr);
        // No entry may be a warning or worse. The archive warns when an object leaves entries
        // unread, so a silent log backs up the field checks.
        for (const auto& e : log.entries()) EXPECT_GT(e.level, LogLevel::WARNING) << e.name << ": " << e.text;
        check_default(*n, second, save);
        EXPECT_EQ(o->read_string(), sentinel_text);
      }
    }
  }
}

TEST(NpcRecord, PackedTextOfTheSecondEdition) {
  struct Case {
    const char* name;
    std::string stored;
    std::array<std::string, 9> expected;
  };
  const std::string old = "OLD";
  // Splitting at each semicolon makes "A;" two segments, "A" and an empty one, and the empty
  // string one empty segment. An empty segment overwrites its text; a segment that is not there
  // leaves it alone. From the tenth segment on the rest is dropped, so "10" and "11" appear
  // nowhere.
  const Case cases[]    = {
         {"nine texts", "A;B;C;D;E;F;G;H;I", {"A", "B", "C", "D", "E", "F", "G", "H", "I"}},
         {"no separator", "ALONE", {"ALONE", old, old, old, old, old, old, old, old}},
         {"three segments", "A;;C", {"A", "", "C", old, old, old, old, old, old}},
         {"trailing separator", "A;", {"A", "", old, old, old, old, old, old, old}},
         {"empty", "", {"", old, old, old, old, old, old, old, old}},
         {"more than nine", "1;2;3;4;5;6;7;8;9;10;11", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NpcFixture f;
    f.packed_second = c.stored;
    auto o          = open_npc(f, ArchiveEncoding::ASCII, true, false);
    ArchiveObject head;
    // The object is opened by hand and VNpc::parse called directly, because read_object would
    // create the character itself and leave no chance to fill packed beforehand. The call to
    // read_object_end below completes the pair and must succeed before the sentinel can be read.
    ASSERT_TRUE(o->read_object_begin(head));
    VNpc n;
    n.packed.fill(old);  // texts past the last segment keep what they held
    VNpc::parse(n, *o, GameVersion::MORRAK_2);
    EXPECT_EQ(n.packed, c.expected);
    EXPECT_TRUE(o->read_object_end());
    EXPECT_EQ(o->read_string(), sentinel_text);
  }
}

TEST(NpcRecord, TalentsItemsSlotsAndNewsByCount) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    // Everything that is read by a count is empty here. The remaining fields and the sentinel must
    // still come out right, which shows that each reader takes its count and nothing more.
    NpcFixture none;
    none.talents.clear();
    none.items.clear();
    none.slots.clear();
    none.news.clear();
    none.overlays.clear();
    auto o = open_npc(none, encoding, true, true);
    LogCapture log;
    const auto n = read_npc(o, true);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->talents.empty());
    EXPECT_TRUE(n->items.empty());
    EXPECT_TRUE(n->slots.empty());
    EXPECT_TRUE(n->news.empty());
    EXPECT_TRUE(n->overlays.empty());
    EXPECT_EQ(n->respawn_time, 71);
    EXPECT_TRUE(log.texts(LogLevel::WARNING, "ReadArchive").empty());
    EXPECT_EQ(o->read_string(), sentinel_text);

    // A count of 0 or less reads no overlay and no news record, however many follow.
    for (const std::int32_t count : {0, -3}) {
      SCOPED_TRACE(count);
      NpcFixture f;
      // Nothing follows the count, so a reader that took even one record would run into the next
      // fields. Talents and items treat a negative count differently: there it ends the read with
      // std::length_error.
      f.overlays.clear();
      f.news.clear();
      f.overlay_count = count;
      f.news_count    = count;
      auto p          = open_npc(f, encoding, true, true);
      const auto m    = read_npc(p, true);
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(m->overlays.empty());
      EXPECT_TRUE(m->news.empty());
      EXPECT_EQ(p->read_string(), sentinel_text);
    }
  }
}

TEST(NpcRecord, ItemFlagDecidesTheShortKey) {
  // The sword carries 0x200 and is followed by its key; the apple is not: reading one int too
  // many or too few shifts every later field.
  NpcFixture f;
  // The values aim at the single bit. 0x201 has it along with another bit, so a test for equality
  // with 0x200 would miss the key; 0x1FF has every bit below it but not the bit itself, so a test
  // for any flag at all would read a key that is not there. The null item has neither flags nor
  // key.
  f.items = {{std::string("ITMW_SWORD"), 1, 0x201, 123},
             {std::string("ITFO_APPLE"), 3, 0x1FF, 0},
             {std::nullopt, 1, 0, 0}};
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto o       = open_npc(f, encoding, true, true);
    const auto n = read_npc(o, true);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->items.size(), 3u);
    EXPECT_EQ(n->items[0]->s_flags, 0x201);
    EXPECT_EQ(n->items[1]->instance, "ITFO_APPLE");
    EXPECT_EQ(n->items[2], nullptr);
    ASSERT_EQ(n->slots.size(), 2u);
    // The slots are read after the items, so a correct slot name shows that the key was taken
    // exactly once.
    EXPECT_EQ(n->slots[1]->name, "ZS_RIGHTHAND");
    EXPECT_EQ(o->read_string(), sentinel_text);
  }
}

TEST(NpcRecord, SubObjectsOfOtherClasses) {
  // Returns a function instead of an object because the edition and the form are known only when
  // the record is built, and the nested object has to be written in the same ones. The captures
  // are copies, since the function outlives this call.
  const auto vob_named = [](const char* name, std::uint32_t index, std::string object_name) {
    return [=](bool second, bool save) {
      VobRecord r;
      r.second_edition = second;
      r.save_game      = save;
      r.vob_name       = name;
      return vob_object(r, index, "zCVob", object_name);
    };
  };
  {
    // World objects are kept; anything else leaves the field empty without an error.
    NpcFixture f;
    f.carry_vob = vob_named("TORCH", 500, "carryVob");
    // A way point is a valid object of a known class but not a world object. It has to be read to
    // its end and then discarded, or the fields behind it would shift.
    f.enemy     = [](bool, bool) { return way_point(501, "WP", "enemy"); };
    for (const auto encoding : all_encodings) {
      SCOPED_TRACE(encoding_name(encoding));
      auto o       = open_npc(f, encoding, true, true);
      const auto n = read_npc(o, true);
      ASSERT_NE(n, nullptr);
      ASSERT_NE(n->carry_vob, nullptr);
      EXPECT_EQ(n->carry_vob->vob_name, "TORCH");
      EXPECT_EQ(n->enemy, nullptr);
      EXPECT_EQ(o->read_string(), sentinel_text);
    }
  }
  {
    // The enemy may be the carried object again, by reference.
    NpcFixture f;
    f.carry_vob  = vob_named("RIVAL", 500, "carryVob");
    // Number 500 is the carried object written before it, so the reference resolves to the same
    // instance and the pointers compare equal.
    f.enemy      = [](bool, bool) { return archive_reference(500, "enemy"); };
    auto o       = open_npc(f, ArchiveEncoding::BINSAFE, false, true);
    const auto n = read_npc(o, false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->enemy, n->carry_vob);
  }

  // Talents and items are checked: another class ends the read.
  NpcFixture wrong_talent;
  // The replacement is a well-formed world object, so only the class check can reject it. An enemy
  // or a carried object of the wrong class is ignored instead.
  wrong_talent.talent_replacement = vob_named("NOT A TALENT", 500, "%");
  NpcFixture wrong_item;
  wrong_item.items = {{std::string("ITMW_SWORD"), 1, 0, 0}};
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    world_test::expect_parser_error(
        [&] {
          auto o = open_npc(wrong_talent, encoding, true, true);
          read_npc(o, true);
        },
        "ReadArchive", "Read unexcected object!");

    // An item entry holding a talent.
    auto d = npc_record(wrong_item);
    // Edits the finished description, as the fixture can only describe items. The talent takes
    // over the item's object number, so the numbering of the document stays intact and only the
    // class is wrong.
    for (auto& it : d.items)
      if (auto* obj = std::get_if<ArchiveObjectNode>(&it.item.value);
          obj && obj->class_name == "oCItem:zCVob")
        *obj = talent_object(obj->index, 1, 2, 3);
    VobRecord base;
    world_test::expect_parser_error(
        [&] {
          auto o = world_test::open(record_document(encoding, d, base, true, false).write());
          read_npc(o, true);
        },
        "ReadArchive", "Read unexcected object!");
  }
}

TEST(NpcRecord, CountsTheDataCannotBack) {
  struct Case {
    const char* name;
    void (*apply)(NpcFixture&);
    bool length_error;  ///< else a ParserError
  };
  // Talent and item counts are signed, and a negative one fails as a length before any entry is
  // read. A large positive count is a possible length, so it is the data running out that raises
  // ParserError. For slots -1 becomes 4294967295 and goes the second way.
  const Case cases[] = {
      {"negative talents", [](NpcFixture& f) { f.talent_count = -1; }, true},
      {"huge talents", [](NpcFixture& f) { f.talent_count = 0x7FFFFFFF; }, false},
      {"negative items", [](NpcFixture& f) { f.item_count = -2; }, true},
      {"huge items", [](NpcFixture& f) { f.item_count = 0x40000000; }, false},
      // The slot count is unsigned: -1 asks for four thousand million slots.
      {"slots of -1", [](NpcFixture& f) { f.slot_count = -1; }, false},
      {"huge slots", [](NpcFixture& f) { f.slot_count = 0x7FFFFFFF; }, false},
  };
  for (const auto encoding : all_encodings) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + ", " + c.name);
      NpcFixture f;
      c.apply(f);
      auto o = open_npc(f, encoding, true, true);
      if (c.length_error) {
        EXPECT_THROW(read_npc(o, true), std::length_error);
      } else {
        EXPECT_THROW(read_npc(o, true), ParserError);
      }
    }
  }

  // Lists filled one by one from a count far above the data reserve no more than its bytes, and
  // end at the end of the stream.
  for (const auto which : {0, 1}) {
    SCOPED_TRACE(which == 0 ? "overlays" : "news");
    // The default records stay in place and only the announced count is raised, so the reader gets
    // some good entries before the data ends.
    NpcFixture over;
    (which == 0 ? over.overlay_count : over.news_count) = 0x7FFFFFFF;
    auto o                                              = open_npc(over, ArchiveEncoding::BINARY, true, true);
    LogCapture quiet;
    std::shared_ptr<VNpc> n;
    // Both endings are accepted: a returned character with a short list, or a ParserError from a
    // field reader at the end of the stream. An attempt to reserve room for 0x7FFFFFFF entries
    // would show up as another exception or in the capacity check below.
    try {
      n = read_npc(o, true);
    } catch (const ParserError&) {
      continue;  // a field reader met the end; what matters is that the read ended
    }
    ASSERT_NE(n, nullptr);
    // An entry takes at least one byte in the file, so the number of bytes is an upper bound for a
    // sensible reservation.
    EXPECT_LE(which == 0 ? n->overlays.capacity() : n->news.capacity(), o.bytes.size());
  }
}

TEST(NpcRecord, RawEntries) {
  // A block longer than needed is read from its start; the archive warns of the rest.
  {
    NpcFixture f;
    // 404 bytes are 101 ints where the second edition needs 100. aivar[99] must still be 1099, and
    // protection, which comes later, shows that the extra int was skipped with its entry.
    f.script_vars_size_second = 404;
    auto o                    = open_npc(f, ArchiveEncoding::ASCII, true, false);
    LogCapture log;
    const auto n = read_npc(o, true);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->aivar[99], 1099);
    EXPECT_EQ(n->protection[7], 87);
    EXPECT_EQ(o->read_string(), sentinel_text);
  }
  // The text encodings refuse a shorter entry.
  for (const auto encoding : {ArchiveEncoding::ASCII, ArchiveEncoding::BINSAFE}) {
    NpcFixture f;
    // 16 bytes hold four of the eight ints that the field needs.
    f.protection_size = 16;
    world_test::expect_parser_error(
        [&] {
          auto o = open_npc(f, encoding, false, false);
          read_npc(o, false);
        },
        encoding == ArchiveEncoding::ASCII ? "ReadArchive.Ascii" : "ReadArchive.Binsafe",
        "not enough raw bytes to read!");
  }
  // A binary archive that ends inside the protection block gives 0 for the ints it lacks.
  {
    VobRecord base;
    auto doc = record_document(ArchiveEncoding::BINARY, npc_record({}), base, false, false);
    // Cutting the file must hit the record itself, so the sentinel goes first. The first edition
    // in its plain form is used because its protection block is then the last thing in the file.
    doc.body.pop_back();  // no sentinel: the record ends the file
    auto bytes = doc.write();
    // The 16 bytes removed are the last four ints of the block: 80 to 83 are still read, and the
    // other four must be 0 rather than leftover memory.
    bytes.resize(bytes.size() - 16);
    auto o = world_test::open(bytes);
    LogCapture quiet;
    const auto n = read_npc(o, false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->respawn_time, 71);
    EXPECT_EQ(n->protection, (std::array<std::int32_t, 8>{80, 81, 82, 83, 0, 0, 0, 0}));
  }
}

// Saved worlds hold characters in the character list, as spawns and as the targets of AI objects.
ArchiveObjectNode ai_human(std::uint32_t index, ArchiveObjectNode character) {
  // The entries are added in the order in which the reader takes them: the character stands
  // between the heights and the modes, so a misread character would also spoil the fields behind
  // it, such as actionMode.
  auto ai = archive_object("oCAIHuman:oCAniCtrl_Human:zCAIPlayer", index, "ai");
  ai.add(ArchiveEntry::integer("waterLevel", 2));
  for (const char* key : {"floorY", "waterY", "ceilY", "feetY", "headY", "fallDistY", "fallStartY"})
    ai.add(ArchiveEntry::floating(key, 1.5f));
  ai.add(std::move(character));
  for (const char* key : {"walkMode", "weaponMode", "wmodeLast", "wmodeSelect"})
    ai.add(ArchiveEntry::integer(key, 3));
  ai.add(ArchiveEntry::boolean("changeWeapon", true));
  ai.add(ArchiveEntry::integer("actionMode", 7));
  return ai;
}

ArchiveObjectNode ai_move(std::uint32_t index, ArchiveObjectNode owner) {
  auto ai = archive_object("oCAIVobMove", index, "ai");
  // The vob is null on purpose: only the owner matters here, and it follows directly.
  ai.add(archive_null("vob"));
  ai.add(std::move(owner));
  return ai;
}

TEST(NpcRecord, WholeSavedWorlds) {
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + (second ? ", second" : ", first"));
      const auto character = [&](std::uint32_t index, const char* name, const char* object_name) {
        NpcFixture f;
        // Children are numbered from a hundred times the character's own number: 300 for character
        // 3, 4000 for 40 and 4100 for 41. This keeps the sub-objects of all characters in the
        // world apart.
        f.first_child_index = index * 100;
        f.instance          = name;
        VobRecord base;
        base.vob_name = name;
        return npc_object(f, second, true, index, object_name, base);
      };
      VobRecord holder;
      holder.second_edition = second;
      holder.save_game      = true;
      holder.ai             = ai_human(2, character(3, "AI_TARGET", "aiNpc"));
      // The holder is used twice. The first object has to be built before ai is replaced, or both
      // would carry the second AI.
      auto first            = vob_object(holder, 1);
      holder.ai             = ai_move(5, character(6, "OWNER", "owner"));
      auto second_holder    = vob_object(holder, 4);

      WorldFixture w;
      w.encoding  = encoding;
      w.save_game = true;
      w.add(vob_tree_child({{first, {}, std::nullopt}, {second_holder, {}, std::nullopt}}));
      w.end_marker();
      // The list has two characters: one written out as 40, and a reference to 3, the character
      // already read as the target of the first AI object. The list therefore has to share that
      // object and not create another.
      w.add(ArchiveEntry::integer("npcCount", 2));
      w.add(character(40, "LISTED", "%"));
      w.add(archive_reference(3));
      // The spawns repeat the pattern: the first refers to character 40 from the list, the second
      // brings one of its own. Position and timer follow each character.
      w.add(ArchiveEntry::integer("NoOfEntries", 2));
      w.add(archive_reference(40));
      w.add(ArchiveEntry::vec3("spawnPos", 1, 2, 3)).add(ArchiveEntry::floating("timer", 4));
      w.add(character(41, "SPAWNED", "%"));
      w.add(ArchiveEntry::vec3("spawnPos", 5, 6, 7)).add(ArchiveEntry::floating("timer", 8));
      w.add(ArchiveEntry::boolean("spawningEnabled", true));
      // Only the second edition stores the flags. Written for the first, the entry would be one
      // the reader does not expect.
      if (second) w.add(ArchiveEntry::integer("spawnFlags", 6));

      const auto bytes = w.write();
      const auto r     = world_test::reader(bytes);
      LogCapture log;
      World world;
      world.load(r.get(), edition(second));
      for (const auto& e : log.entries()) EXPECT_GT(e.level, LogLevel::WARNING) << e.name << ": " << e.text;

      ASSERT_EQ(world.npcs.size(), 2u);
      ASSERT_NE(world.npcs[0], nullptr);
      EXPECT_EQ(world.npcs[0]->npc_instance, "LISTED");
      ASSERT_NE(world.npcs[1], nullptr);
      EXPECT_EQ(world.npcs[1]->npc_instance, "AI_TARGET");
      EXPECT_EQ(world.npcs[1]->respawn_time, 71);
      ASSERT_EQ(world.npc_spawns.size(), 2u);
      // Compares pointers, not names: the spawn and the list must hold the same character.
      EXPECT_EQ(world.npc_spawns[0].npc, world.npcs[0]);
      ASSERT_NE(world.npc_spawns[1].npc, nullptr);
      EXPECT_EQ(world.npc_spawns[1].npc->npc_instance, "SPAWNED");
      EXPECT_EQ(world.npc_spawns[1].npc->protection[7], 87);
      EXPECT_EQ(world.npc_spawns[1].npc->npc_type, second ? 92 : 0);
      EXPECT_EQ(world.npc_spawns[1].position, (Vec3{5, 6, 7}));
      EXPECT_EQ(world.npc_spawn_flags, second ? 6 : 0);

      ASSERT_EQ(world.world_vobs.size(), 2u);
      const auto human = std::dynamic_pointer_cast<AiHuman>(world.world_vobs[0]->ai);
      ASSERT_NE(human, nullptr);
      // The AI object holds its target only weakly. The lock succeeds because the character is
      // also in the world's list, which owns it.
      EXPECT_EQ(human->npc.lock(), world.npcs[1]);
      EXPECT_EQ(human->action_mode, 7);
      const auto move = std::dynamic_pointer_cast<AiMove>(world.world_vobs[1]->ai);
      ASSERT_NE(move, nullptr);
      const auto owner = move->owner.lock();
      EXPECT_EQ(owner, nullptr);  // nothing but the released archive held it
    }
  }
}
}  // namespace

namespace {
TEST(NpcRecord, LongChainsOfEnemiesRelease) {
  // References let each character name the one read before as its enemy or carried object, so a
  // file makes chains as long as it has characters; the last one alone holds them all.
  constexpr int length = 40000;
  auto head            = std::make_shared<skarda::VNpc>();
  for (int i = 1; i < length; ++i) {
    auto next = std::make_shared<skarda::VNpc>();
    // Odd steps put a trigger between two characters; even steps alternate between the two direct
    // links. So step 1 uses a trigger, 2 carry_vob, 3 a trigger again and 4 enemy, and the release
    // has to handle each kind in one chain.
    if (i % 2 == 1) {
      // A saved trigger between two characters links the chain as well.
      auto trigger         = std::make_shared<skarda::VTrigger>();
      trigger->s_other_vob = std::move(head);
      next->carry_vob      = std::move(trigger);
    } else {
      (i % 4 == 0 ? next->enemy : next->carry_vob) = std::move(head);
    }
    head = std::move(next);
  }
  std::weak_ptr<skarda::VNpc> watch = head;
  // Drops the only owner of the whole chain. With ordinary nested destructors each character would
  // release the next from inside its own, and 40000 such levels can exhaust the stack; so
  // returning from this call is the real result, and watch only confirms that the newest character
  // is gone.
  head.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(CutsceneContext, LongChainsOfStagesRelease) {
  constexpr int length = 30000;
  auto head            = std::make_shared<skarda::CutsceneContext>();
  for (int i = 1; i < length; ++i) {
    auto next = std::make_shared<skarda::CutsceneContext>();
    // Rotates through the three owning links of a context: step 1 uses alt_stage, 2 the block
    // content and 3 the stage. A release that unrolls only one kind would still recurse through
    // the others.
    if (i % 3 == 0) {
      next->stage = std::move(head);
    } else if (i % 3 == 1) {
      next->alt_stage = std::move(head);
    } else {
      // A context is itself a block, so it can stand as the content of the next one. The
      // assignment replaces the default content that a new context starts with.
      next->block = std::static_pointer_cast<skarda::CutsceneBlock>(std::move(head));
    }
    head = std::move(next);
  }
  std::weak_ptr<skarda::CutsceneContext> watch = head;
  // As with the characters, the release starts here from a single pointer and has to get through
  // all 30000 contexts without nesting a call for each.
  head.reset();
  EXPECT_TRUE(watch.expired());
}
}  // namespace

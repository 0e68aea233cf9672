// The dialogue library: its sorted blocks and the lookup by name, the nesting of blocks and its
// messages, the cut-scene records, and what broken libraries do.
#include "world_support.h"

#include <skarda/cutscene_library.h>
#include <skarda/vobs/npc.h>
#include <skarda/world/way_net.h>
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/npc_writer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace {
using namespace skarda;
using namespace skarda_kit;
using world_test::expect_parser_error;

constexpr auto G2 = GameVersion::MORRAK_2;

// Puts one object and then the sentinel string into a document. A test that reads the sentinel
// correctly after the object knows that the object's reader took exactly its own entries, neither
// one too many nor one too few.
world_test::Opened open_one(ArchiveEncoding encoding, ArchiveObjectNode object, bool save = false) {
  auto doc = one_object_document(encoding, std::move(object), save);
  doc.add(ArchiveEntry::string("sentinel", sentinel_text));
  return world_test::open(doc.write());
}

// When count is given, it is announced in place of the real number of entries, which is how tests
// get negative or oversized counts. The archive is released on return, so the library that comes
// back has to own its blocks. An exception from the read passes through to the caller before the
// sentinel is tried.
std::shared_ptr<CutsceneLibrary> read_library(ArchiveEncoding encoding,
                                              std::vector<ArchiveObjectNode> entries,
                                              std::optional<std::int32_t> count = std::nullopt) {
  auto o         = open_one(encoding, library_object(1, std::move(entries), count));
  auto lib       = o->read_object<CutsceneLibrary>(G2);
  const auto end = o->read_string();
  EXPECT_EQ(end, sentinel_text);
  return lib;
}

// Dereferences each block without a check: it relies on the rule that a library drops entries
// without a block instead of keeping null pointers.
std::vector<std::string> names(const CutsceneLibrary& lib) {
  std::vector<std::string> n;
  for (const auto& b : lib.blocks) n.push_back(b->name);
  return n;
}

TEST(CutsceneLibrary, BlocksSortedByBytesAndFoundByExactName) {
  // The stored order differs from the sorted one, so the library has to sort by itself. The names
  // mix a prefix pair, both letter cases and a name that starts with bytes above 0x7F, which would
  // sort first if bytes were compared as signed values.
  const std::vector<std::string> stored = {"DIA_B", "DIA_A",      "\xC3\xA4_UMLAUT",
                                           "DIA_C", "DIA_A_LONG", "dia_x"};
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    std::vector<ArchiveObjectNode> entries;
    std::uint32_t index = 10;
    for (const auto& n : stored) {
      entries.push_back(line_object(index, n, false));
      // Steps of 10 keep the object numbers inside one line apart from those of the next.
      index += 10;
    }
    LogCapture log;
    const auto lib = read_library(encoding, entries);
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(log.texts(LogLevel::WARNING, "ReadArchive").empty());
    // A shorter name that starts another sorts first; bytes above 0x7F sort after ASCII.
    EXPECT_EQ(names(*lib), (std::vector<std::string>{"DIA_A", "DIA_A_LONG", "DIA_B", "DIA_C", "dia_x",
                                                     "\xC3\xA4_UMLAUT"}));

    struct Lookup {
      std::string name;
      bool found;
    };
    // The misses sit where a sorted search can go wrong. The first name not below "DIA_" is
    // "DIA_A", and for "DIA_X" it is "dia_x", so landing on an entry is not enough without
    // comparing the whole name. For "\xFF" there is no such entry, so the search ends behind the
    // last block and must not read there.
    const Lookup lookups[] = {
        {"DIA_A", true},   {"DIA_A_LONG", true},      {"DIA_C", true},
        {"dia_x", true},   {"\xC3\xA4_UMLAUT", true}, {"DIA_", false},  // prefixes every block's name
        {"DIA_A_", false},                                              // prefixes one block's name
        {"dia_a", false},  // the lower-case form of an upper-case name
        {"DIA_X", false},  // the upper-case form of a lower-case name
        {"\xFF", false},   // sorts after every name
        {"", false},       {"DIA_A_LONGER", false},
    };
    for (const auto& l : lookups) {
      SCOPED_TRACE(l.name);
      const auto b = lib->block_by_name(l.name);
      if (!l.found) {
        EXPECT_EQ(b, nullptr);
        continue;
      }
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->name, l.name);
      // The text and the sound name are derived from the block's name, so this shows that sorting
      // moved whole blocks and did not pair a name with another block's message.
      const auto msg = b->get_message();
      ASSERT_NE(msg, nullptr);
      EXPECT_EQ(msg->text, l.name + " text");
      EXPECT_EQ(msg->name, l.name + ".WAV");
    }
  }
}

TEST(CutsceneLibrary, EmptyNegativeAndMissingEntries) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    const auto empty = read_library(encoding, {});
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->blocks.empty());
    EXPECT_EQ(empty->block_by_name("ANY"), nullptr);
    EXPECT_EQ(empty->block_by_name(""), nullptr);

    // A negative count fails before any block is read: the block behind it would fail otherwise.
    auto o = open_one(encoding, library_object(1, {block_object(2, "BROKEN", archive_null(), 2)}, -1));
    // A block with two sub-blocks raises ParserError, so the type of the exception tells which
    // check came first.
    EXPECT_THROW(o->read_object<CutsceneLibrary>(G2), std::length_error);

    // Entries that yield no block are dropped with a warning, so every block has a name.
    LogCapture log;
    // Five entries, two of them good: "B" at 0 and "A" at 3. The others are a null object, an
    // object of an unknown class and a reference to number 99, which no object here has.
    const auto lib = read_library(
        encoding, {line_object(10, "B", false), archive_null(), archive_object("zCNoSuchClass", 20),
                   line_object(30, "A", false), archive_reference(99)});
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(names(*lib), (std::vector<std::string>{"A", "B"}));
    // The warnings number entries from 0 by their place in the file, dropped ones included, not by
    // their place after sorting.
    EXPECT_EQ(log.texts(LogLevel::WARNING, "CutsceneLibrary"),
              (std::vector<std::string>{"Item 1 holds no block; dropped", "Item 2 holds no block; dropped",
                                        "Item 4 holds no block; dropped"}));

    // A count above what is stored ends at the end of the data (the binary encoding, which marks
    // no ends, may take the sentinel for an entry).
    LogCapture quiet;
    // Opened here rather than through read_library, because that helper expects the sentinel to be
    // left, and with an oversized count the reader may already have taken it.
    auto p          = open_one(encoding, library_object(1, {line_object(10, "ONLY", false)}, 1000000));
    const auto over = p->read_object<CutsceneLibrary>(G2);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(names(*over), (std::vector<std::string>{"ONLY"}));
  }
}

TEST(CutsceneLibrary, EqualNamesAndSharedBlocks) {
  // The fourth entry refers to object 20 and puts the same block into the list a second time.
  // Duplicates are kept, so four entries give four blocks, and sorting brings equal names
  // together.
  const auto lib =
      read_library(ArchiveEncoding::BINSAFE, {line_object(10, "SAME", false), line_object(20, "OTHER", false),
                                              line_object(30, "SAME", false), archive_reference(20)});
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(names(*lib), (std::vector<std::string>{"OTHER", "OTHER", "SAME", "SAME"}));
  EXPECT_EQ(lib->blocks[0], lib->blocks[1]);              // the reference is the block read before
  EXPECT_EQ(lib->block_by_name("SAME"), lib->blocks[2]);  // the first the search meets
  EXPECT_EQ(lib->block_by_name("OTHER"), lib->blocks[0]);
}

TEST(CutsceneLibrary, FailuresOfBlocksAndEntries) {
  // type and context are the two parts of the expected ParserError: who raised it and what it
  // says. They separate failures of the archive's class check from those of the library's own
  // check of a block's content.
  struct Case {
    const char* name;
    ArchiveObjectNode entry;
    std::string type, context;
  };
  // The message's own fields play no part in these failures, so only its object number varies.
  const auto msg     = [](std::uint32_t i) { return message_object(i, 0, "t", "n", false); };
  // In the two cutscene cases the class sits in different places. DIA_CS is itself stored as a
  // cutscene and fails in the archive's class check; DIA_NESTED is a plain block whose content is
  // a cutscene, which the library refuses by its block type.
  const Case cases[] = {
      {"two sub-blocks", block_object(10, "DIA_TWO", atomic_block_object(11, msg(12)), 2), "CutsceneLibrary",
       "expected only one block but got 2 for DIA_TWO"},
      {"no sub-block", block_object(10, "DIA_NONE", atomic_block_object(11, msg(12)), 0), "CutsceneLibrary",
       "expected only one block but got 0 for DIA_NONE"},
      {"properties as content", block_object(10, "DIA_PROPS", props_object(11, "P")), "CutsceneLibrary",
       "Unexpected block type: 72 for DIA_PROPS"},
      {"cutscene as content",
       block_object(10, "DIA_CS", line_object(11, "INNER", false), 1, "zCCutscene:zCCSBlock"), "ReadArchive",
       "Read unexcected object!"},
      {"nested cutscene",
       block_object(10, "DIA_NESTED",
                    block_object(11, "INNER", atomic_block_object(12, msg(13)), 1, "zCCutscene:zCCSBlock")),
       "CutsceneLibrary", "Unexpected block type: 67 for DIA_NESTED"},
      {"message of another class",
       block_object(10, "DIA_MSG", atomic_block_object(11, props_object(12, "P"))), "ReadArchive",
       "Read unexcected object!"},
      {"entry of another class", atomic_block_object(10, msg(11)), "ReadArchive", "Read unexcected object!"},
  };
  for (const auto encoding : all_encodings) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + ", " + c.name);
      expect_parser_error(
          [&] {
            // A good line stands before the broken entry. The read still throws as a whole: a
            // malformed block is not dropped with a warning as an entry without a block is.
            read_library(encoding, {line_object(1000, "FINE", false), c.entry});
          },
          c.type, c.context);
    }
  }
}

TEST(CutsceneLibrary, NestingAndMessages) {
  const auto msg = [](std::uint32_t i, const std::string& text) {
    return message_object(i, 7, text, "S", false);
  };
  // Each entry ends its chain differently. NESTED reaches an atomic block with a message through
  // one more block, NO_MESSAGE reaches an atomic block that holds none, and the other three end in
  // a null or unknown content before any atomic block.
  const auto lib = read_library(
      ArchiveEncoding::ASCII,
      {
          block_object(10, "NESTED", block_object(11, "INNER", atomic_block_object(12, msg(13, "deep")))),
          block_object(20, "NULL_CONTENT", archive_null()),
          block_object(30, "UNKNOWN_CONTENT", archive_object("zCNoSuchClass", 31)),
          block_object(40, "NO_MESSAGE", atomic_block_object(41, archive_null())),
          block_object(50, "NULL_NESTED", block_object(51, "INNER", archive_null())),
      });
  ASSERT_NE(lib, nullptr);

  const auto nested = lib->block_by_name("NESTED");
  ASSERT_NE(nested, nullptr);
  // The content is a variant: index 0 is an atomic block, index 1 another block. Here the outer
  // block holds INNER, and get_message has to go down through it.
  ASSERT_EQ(nested->block.index(), 1u);
  const auto message = nested->get_message();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text, "deep");
  EXPECT_EQ(message->type, 7u);
  const auto replacement = std::make_shared<ConversationMessageEvent>();
  replacement->text      = "new";
  nested->set_message(replacement);
  EXPECT_EQ(nested->get_message(), replacement);
  // Walks the chain by hand to show that set_message changed the innermost atomic block and stored
  // nothing on the outer one.
  EXPECT_EQ(std::get<0>(std::get<1>(nested->block)->block)->message, replacement);

  for (const char* name : {"NULL_CONTENT", "UNKNOWN_CONTENT", "NO_MESSAGE", "NULL_NESTED"}) {
    SCOPED_TRACE(name);
    const auto b = lib->block_by_name(name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_message(), nullptr);
    // Where the chain has no atomic block the call has no effect: it neither fails nor creates a
    // place for the message.
    b->set_message(replacement);
    // Only an atomic block takes a message, even where it held none.
    EXPECT_EQ(b->get_message(), std::string(name) == "NO_MESSAGE" ? replacement : nullptr);
  }
}

TEST(CutsceneLibrary, NewBlocksAndCutscenes) {
  // A default block is ready for use: it starts with an atomic block and an empty message, so
  // get_message gives a message without any load.
  CutsceneBlock block;
  ASSERT_EQ(block.block.index(), 0u);
  const auto message = block.get_message();
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->text.empty());
  // message is still held here, so the temporary's message cannot reuse its address and the
  // comparison is meaningful.
  EXPECT_NE(CutsceneBlock().get_message(), message);  // every block its own

  Cutscene cutscene;
  // A cutscene starts one level deeper than a plain block: its content is a block, and that one
  // holds the atomic block. Both get_message and set_message have to pass through this level.
  ASSERT_EQ(cutscene.block.index(), 1u);
  ASSERT_NE(std::get<1>(cutscene.block), nullptr);
  EXPECT_EQ(std::get<1>(cutscene.block)->block.index(), 0u);
  EXPECT_NE(cutscene.get_message(), nullptr);
  EXPECT_EQ(CutsceneContext().block.index(), 1u);

  const auto mine = std::make_shared<ConversationMessageEvent>();
  cutscene.set_message(mine);
  EXPECT_EQ(cutscene.get_message(), mine);
}

TEST(CutsceneLibrary, MessageEntriesPerSaveFlag) {
  for (const auto encoding : all_encodings) {
    for (const bool save : {false, true}) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + (save ? ", save" : ", plain"));
      // The flags are written as true, true, false, and the message stores them only in the save
      // form. In a plain archive high_priority and used must stay false; reading them anyway would
      // take the entries behind the message and lose the sentinel.
      auto o = open_one(
          encoding,
          library_object(1, {block_object(2, "LINE",
                                          atomic_block_object(3, message_object(4, 9, "Hello", "H.WAV", save,
                                                                                {true, true, false})))}),
          save);
      const auto lib = o->read_object<CutsceneLibrary>(GameVersion::MORRAK_1);
      EXPECT_EQ(o->read_string(), sentinel_text);
      ASSERT_NE(lib, nullptr);
      const auto m = lib->block_by_name("LINE")->get_message();
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->type, 9u);
      EXPECT_EQ(m->text, "Hello");
      EXPECT_EQ(m->name, "H.WAV");
      EXPECT_EQ(m->high_priority, save);
      EXPECT_EQ(m->used, save);
      EXPECT_FALSE(m->deleted);
    }
  }
}

// Keeping the reference from INNER back to OUTER would close a ring: get_message would walk it
// without end, and the shared pointers would keep each other alive. Only the unfinished block is
// refused, since a block that has been read whole cannot contain the one now loading.
TEST(CutsceneLibrary, ABlockNeverHoldsItself) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    LogCapture log;
    // OUTER holds INNER, which refers back to OUTER while OUTER is still loading; LATER refers to
    // LINE, read whole before it, and takes it.
    const auto lib = read_library(
        encoding, {block_object(10, "OUTER", block_object(11, "INNER", archive_reference(10))),
                   line_object(20, "LINE", false), block_object(30, "LATER", archive_reference(20))});
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(log.texts(LogLevel::WARNING, "CutsceneLibrary"),
              (std::vector<std::string>{"Block INNER holds a block whose load is still running; dropped"}));
    const auto outer = lib->block_by_name("OUTER");
    ASSERT_NE(outer, nullptr);
    // With its back reference dropped, OUTER's chain ends at INNER without an atomic block. So
    // there is no message to read, and setting one changes nothing.
    EXPECT_EQ(outer->get_message(), nullptr);
    outer->set_message(std::make_shared<ConversationMessageEvent>());
    EXPECT_EQ(outer->get_message(), nullptr);
    const auto later = lib->block_by_name("LATER");
    ASSERT_NE(later, nullptr);
    // The reference gives the very same block, not a copy: LATER and the library's own entry share
    // it.
    EXPECT_EQ(std::get<1>(later->block), lib->block_by_name("LINE"));
    EXPECT_EQ(later->get_message()->text, "LINE text");
  }
}

TEST(CutsceneLibrary, LongChainsOfBlocks) {
  // Each block refers to the one before: the chain is as long as the library, and both the
  // message lookup and the release must walk it without recursing.
  constexpr std::uint32_t length = 30000;
  std::vector<ArchiveObjectNode> entries;
  entries.push_back(line_object(2, "B000000", false));
  for (std::uint32_t i = 1; i < length; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "B%06u", i);
    // Block i has number 10 + i and refers to number 10 + i - 1. Block 1 is the exception: the
    // line before it has number 2, so 11 refers to 2, 12 to 11, 13 to 12 and so on.
    entries.push_back(block_object(10 + i, name, archive_reference(i == 1 ? 2 : 10 + i - 1)));
  }
  auto lib = read_library(ArchiveEncoding::BINARY, std::move(entries));
  ASSERT_NE(lib, nullptr);
  ASSERT_EQ(lib->blocks.size(), length);
  char last_name[16];
  // The names are padded with zeros to six digits, which makes their byte order match their
  // number. The last one is B029999.
  std::snprintf(last_name, sizeof last_name, "B%06u", length - 1);
  const auto last = lib->block_by_name(last_name);
  ASSERT_NE(last, nullptr);
  ASSERT_NE(last->get_message(), nullptr);
  EXPECT_EQ(last->get_message()->text, "B000000 text");
  lib.reset();  // the archive is gone already; the chain dies here
}

TEST(CutsceneLibrary, NestingDeeperThanTheArchiveAllows) {
  ArchiveObjectNode inner = line_object(5000, "BOTTOM", false);
  // Wraps the line in as many blocks as the archive allows levels; the library and the line itself
  // come on top, so the limit is passed whatever its value. The levels are numbered from 1, which
  // stays clear of the line's 5000 only while the limit is below that.
  for (std::uint32_t i = 0; i < ReadArchive::max_object_depth; ++i)
    inner = block_object(i + 1, "LEVEL", std::move(inner));
  auto o = open_one(ArchiveEncoding::BINSAFE, library_object(9999, {std::move(inner)}));
  LogCapture quiet;
  EXPECT_THROW(o->read_object<CutsceneLibrary>(G2), ParserError);
}

// Cut-scene records --------------------------------------------------------------------------------

TEST(CutsceneContext, FieldsPropertiesAndCharacters) {
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + (second ? ", second" : ", first"));
      ContextFixture c;
      c.save = true;
      c.npc  = npc_object(NpcFixture{}, second, true, 100, "%");
      // Both characters bring sub-objects of their own. Starting the lead's children at 3000 keeps
      // their numbers apart from those of the first character, since a repeated number would make
      // references ambiguous.
      NpcFixture lead;
      lead.instance          = "LEAD";
      lead.first_child_index = 3000;
      c.main_role            = npc_object(lead, second, true, 200, "mainRoleVob");
      c.alt_stage            = way_point(300, "WP_STAGE", "alt_stage");
      VobRecord stage;
      stage.second_edition = second;
      stage.save_game      = true;
      stage.vob_name       = "STAGE";
      c.stage              = vob_object(stage, 301, "zCVob", "stage");

      // Declared outside the inner block so that the context outlives the archive, which the
      // checks behind that block depend on.
      std::shared_ptr<CutsceneContext> ctx;
      {
        auto o = open_one(encoding, context_object(c), true);
        LogCapture log;
        ctx = o->read_object<CutsceneContext>(second ? G2 : GameVersion::MORRAK_1);
        EXPECT_EQ(o->read_string(), sentinel_text);
        // Milder levels have larger values, so this fails on each entry that is a warning or
        // worse.
        for (const auto& e : log.entries()) EXPECT_GT(e.level, LogLevel::WARNING) << e.name << ": " << e.text;
        ASSERT_NE(ctx, nullptr);

        EXPECT_EQ(ctx->name, "CONTEXT");
        ASSERT_NE(ctx->get_message(), nullptr);
        EXPECT_EQ(ctx->get_message()->text, "CONTEXT text");
        EXPECT_TRUE(ctx->get_message()->high_priority);
        ASSERT_NE(ctx->props, nullptr);
        const auto& p = *ctx->props;
        EXPECT_EQ(p.name, "CONTEXT");
        EXPECT_EQ(std::make_tuple(p.global, p.loop, p.has_to_be_triggered),
                  std::make_tuple(true, false, true));
        EXPECT_FLOAT_EQ(p.distance, 1.5f);
        EXPECT_FLOAT_EQ(p.range, 2.5f);
        EXPECT_EQ(std::make_tuple(p.locked_block_count, p.run_behaviour, p.run_behaviour_value),
                  std::make_tuple(3, 2u, 4));
        EXPECT_EQ(p.stage_name, "STAGE");
        EXPECT_EQ(p.script_function_on_stop, "ON_STOP");
        EXPECT_EQ(std::make_tuple(ctx->role_count, ctx->role_vob_count), std::make_tuple(2, 3));
        EXPECT_EQ(std::make_tuple(ctx->is_cutscene, ctx->reference, ctx->actual_block, ctx->was_triggered),
                  std::make_tuple(true, 4, 5, true));

        // The characters are read in the archive's edition.
        const auto npc  = ctx->npc.lock();
        // The locked pointers must stay in the inner block with the archive. Held any longer, they
        // would keep the characters alive and the expired checks below would fail.
        const auto main = ctx->main_role.lock();
        ASSERT_NE(npc, nullptr);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(npc->npc_instance, "PC_HERO");
        EXPECT_EQ(main->npc_instance, "LEAD");
        // Only the second edition stores this field, so the value shows that the edition was
        // passed on to the nested character and not just used for the context.
        EXPECT_EQ(main->spell_mana, second ? 93 : 0);
        ASSERT_NE(std::dynamic_pointer_cast<WayPoint>(ctx->alt_stage), nullptr);
        const auto stage_vob = std::dynamic_pointer_cast<VirtualObject>(ctx->stage);
        ASSERT_NE(stage_vob, nullptr);
        EXPECT_EQ(stage_vob->vob_name, "STAGE");
      }
      // Not owned: once the archive is released, nothing holds the characters.
      EXPECT_TRUE(ctx->npc.expired());
      // The characters are held weakly, while stage is an owning pointer and stays valid after the
      // archive is gone.
      EXPECT_TRUE(ctx->main_role.expired());
      EXPECT_NE(ctx->stage, nullptr);
    }
  }
}

TEST(CutsceneContext, CheckedChildren) {
  struct Case {
    const char* name;
    void (*apply)(ContextFixture&);
  };
  // Each case puts a well-formed object of the wrong class into one typed child, so the class
  // check is the only thing that can fail.
  const Case cases[] = {
      {"properties", [](ContextFixture& c) { c.props = way_point(50, "WP"); }},
      {"character", [](ContextFixture& c) { c.npc = way_point(50, "WP"); }},
      {"main role", [](ContextFixture& c) { c.main_role = props_object(50, "P"); }},
  };
  for (const auto encoding : all_encodings) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + ", " + c.name);
      ContextFixture f;
      c.apply(f);
      expect_parser_error(
          [&] {
            auto o = open_one(encoding, context_object(f));
            o->read_object<CutsceneContext>(G2);
          },
          "ReadArchive", "Read unexcected object!");
    }
  }

  // A context whose stage is the context itself keeps it (the stage takes any object); the
  // release of such a ring is the owner's to break.
  ContextFixture self;
  // The context has number 1 in its document, so this reference names an object that is still
  // being read. Unlike the content of a block, it is kept.
  self.stage     = archive_reference(1, "stage");
  auto o         = open_one(ArchiveEncoding::ASCII, context_object(self));
  const auto ctx = o->read_object<CutsceneContext>(G2);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->stage, ctx);
  ctx->stage.reset();
}
}  // namespace

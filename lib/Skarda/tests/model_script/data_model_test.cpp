/*
 * Checks the model script records, their enums and the helpers that turn script words into them,
 * without running the parser. Most helper tests are tables of input and expected result, with a
 * trace naming the row that failed. Flag letters go through animation_flags_from_string. Event
 * keywords are looked up in event_types, and the type found decides which record fields the two
 * optional texts given to make_event_tag end up in. Where logging matters, a LogCapture is created
 * before the calls, so the entries compared come from them.
 */
#include <skarda/model_script.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

namespace {
using skarda::AnimationDirection;
using skarda::AnimationFlags;
using skarda::LogLevel;
using skarda::MdsEventTag;
using skarda::MdsEventType;
using skarda::MdsFightMode;
using skarda::mds::make_event_tag;
using skarda_kit::LogCapture;

TEST(ModelScriptRecords, DefaultsAreEmptyExceptTheSoundRangesAndTheFightMode) {
  // A const object without an initialiser compiles only while its type gives the plain members
  // default values or has a default constructor of its own, so dropping a default can already
  // break the build here.
  const skarda::MdsAnimation ani;
  EXPECT_EQ(ani.flags, AnimationFlags::NONE);
  EXPECT_EQ(ani.direction, AnimationDirection::FORWARD);
  // Zero is the value in the bare record. The parser stores 25 and 1 in these two fields when an
  // ani statement gives neither.
  EXPECT_EQ(ani.fps, 0.0f);
  EXPECT_EQ(ani.collision_volume_scale, 0.0f);
  EXPECT_TRUE(ani.events.empty());
  EXPECT_EQ(skarda::MdsSoundEffect{}.range, 1000.0f);
  EXPECT_EQ(skarda::MdsSoundEffectGround{}.range, 1000.0f);
  EXPECT_FALSE(skarda::MdsSoundEffect{}.empty_slot);

  const MdsEventTag tag;
  EXPECT_EQ(tag.type, MdsEventType::UNKNOWN);
  EXPECT_EQ(tag.fight_mode, MdsFightMode::NONE);
  EXPECT_TRUE(tag.frames.empty());
  EXPECT_FALSE(tag.attached);
  EXPECT_FALSE(skarda::MdsSkeleton{}.disable_mesh);
}

TEST(ModelScriptRecords, SecondNamesShareTheirValues) {
  // These checks run at compile time, so a changed value stops the build instead of failing a
  // test.
  static_assert(AnimationFlags::af_move == AnimationFlags::MOVE);
  static_assert(AnimationFlags::af_inplace == AnimationFlags::INPLACE);
  static_assert(AnimationDirection::backward == AnimationDirection::BACKWARD);
  static_assert(MdsFightMode::one_handed == MdsFightMode::SINGLE_HANDED);
  static_assert(MdsFightMode::invalid == MdsFightMode::INVALID);
  // Together with the one-byte size checked below, 255 means that the underlying type is unsigned,
  // since a signed byte ends at 127.
  static_assert(static_cast<int>(MdsFightMode::INVALID) == 255);
  static_assert(MdsEventType::create_item == MdsEventType::ITEM_CREATE);
  static_assert(MdsEventType::window == MdsEventType::COMBO_WINDOW);
  static_assert(static_cast<int>(MdsEventType::COMBO_WINDOW) == 22);
  static_assert(sizeof(AnimationFlags) == 1 && sizeof(MdsEventType) == 1 && sizeof(MdsFightMode) == 1);
}

TEST(AnimationFlagsFromString, TakesUpperCaseLettersAndIgnoresTheRest) {
  struct Case {
    const char* text;
    AnimationFlags flags;
  };
  // The dot in "M." is no flag letter and is skipped. A repeated letter sets the same bit again,
  // so "MMxM9" is plain MOVE. Lower-case letters count as unknown, which leaves "mr" without
  // flags.
  const Case cases[] = {
      {"M.", AnimationFlags::MOVE},
      {"MR", AnimationFlags::MOVE | AnimationFlags::ROTATE},
      {"mr", AnimationFlags::NONE},
      {"", AnimationFlags::NONE},
      {"EFIP", AnimationFlags::QUEUE | AnimationFlags::FLY | AnimationFlags::IDLE | AnimationFlags::INPLACE},
      {"MMxM9", AnimationFlags::MOVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(skarda::mds::animation_flags_from_string(c.text), c.flags);
  }
}

TEST(AnimationFlagsOperators, AndTestsForASharedBitOrFormsTheUnion) {
  // The & of two flag values answers yes or no instead of giving a mask. NONE has no bits, so it
  // does not even match itself.
  EXPECT_FALSE(AnimationFlags::MOVE & AnimationFlags::ROTATE);
  EXPECT_TRUE(AnimationFlags::MOVE & (AnimationFlags::MOVE | AnimationFlags::IDLE));
  EXPECT_FALSE(AnimationFlags::NONE & AnimationFlags::NONE);

  AnimationFlags f     = AnimationFlags::FLY;
  // The operator has to return its left operand by reference. The address check below shows that
  // it is f itself and not some other object.
  AnimationFlags& same = (f |= AnimationFlags::QUEUE);
  EXPECT_EQ(&same, &f);
  // The bit that f started with is kept: FLY and QUEUE together make 12, as MOVE and INPLACE make
  // 33.
  EXPECT_EQ(static_cast<int>(f), 12);
  EXPECT_EQ(static_cast<int>(AnimationFlags::MOVE | AnimationFlags::INPLACE), 33);
}

TEST(EventTypes, HoldsTheTwentyFourKeywordsMatchedExactly) {
  const std::pair<const char*, MdsEventType> keys[] = {
      {"DEF_CREATE_ITEM", MdsEventType::ITEM_CREATE},
      {"DEF_INSERT_ITEM", MdsEventType::ITEM_INSERT},
      {"DEF_REMOVE_ITEM", MdsEventType::ITEM_REMOVE},
      {"DEF_DESTROY_ITEM", MdsEventType::ITEM_DESTROY},
      {"DEF_PLACE_ITEM", MdsEventType::ITEM_PLACE},
      {"DEF_EXCHANGE_ITEM", MdsEventType::ITEM_EXCHANGE},
      {"DEF_FIGHTMODE", MdsEventType::SET_FIGHT_MODE},
      {"DEF_PLACE_MUNITION", MdsEventType::MUNITION_PLACE},
      {"DEF_REMOVE_MUNITION", MdsEventType::MUNITION_REMOVE},
      {"DEF_DRAWSOUND", MdsEventType::SOUND_DRAW},
      {"DEF_UNDRAWSOUND", MdsEventType::SOUND_UNDRAW},
      {"DEF_SWAPMESH", MdsEventType::MESH_SWAP},
      {"DEF_DRAWTORCH", MdsEventType::TORCH_DRAW},
      {"DEF_INV_TORCH", MdsEventType::TORCH_INVENTORY},
      {"DEF_DROP_TORCH", MdsEventType::TORCH_DROP},
      {"DEF_HIT_LIMB", MdsEventType::HIT_LIMB},
      {"HIT_LIMB", MdsEventType::HIT_LIMB},
      {"DEF_HIT_DIR", MdsEventType::HIT_DIRECTION},
      {"DEF_DIR", MdsEventType::HIT_DIRECTION},
      {"DEF_DAM_MULTIPLY", MdsEventType::DAMAGE_MULTIPLIER},
      {"DEF_PAR_FRAME", MdsEventType::PARRY_FRAME},
      {"DEF_OPT_FRAME", MdsEventType::OPTIMAL_FRAME},
      {"DEF_HIT_END", MdsEventType::HIT_END},
      {"DEF_WINDOW", MdsEventType::COMBO_WINDOW},
  };
  // The rows above are 24 different keywords and the loop finds each of them, so this count rules
  // out an additional one in the map.
  EXPECT_EQ(skarda::mds::event_types.size(), 24u);
  for (const auto& [key, type] : keys) {
    SCOPED_TRACE(key);
    const auto it = skarda::mds::event_types.find(key);
    // This has to be an ASSERT, because the next check dereferences the iterator and end() must
    // not be dereferenced.
    ASSERT_NE(it, skarda::mds::event_types.end());
    EXPECT_EQ(it->second, type);
  }
  EXPECT_EQ(skarda::mds::event_types.count("def_create_item"), 0u);
  EXPECT_EQ(skarda::mds::event_types.count("Hit_Limb"), 0u);
}

TEST(EventTypes, LooksUpFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread writes to its own element and the vector is not resized while they run, so the
  // counters need no lock. They are compared after the joins, on the main thread.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the thread runs. The reference to
    // mismatches stays valid because the threads are joined before the vector goes away.
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < 2000; ++i) {
        const auto tag = make_event_tag(i, "DEF_OPT_FRAME", std::string("7 8"), std::nullopt, false);
        if (tag.type != MdsEventType::OPTIMAL_FRAME || tag.frames != std::vector<std::int32_t>{7, 8})
          ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(MakeEventTag, UnknownKeywordWarnsOnceAndKeepsFrameAndAttachedOnly) {
  LogCapture capture;
  // The lower-case keyword is not found in event_types, so there is no type to say where the two
  // texts belong and both are dropped.
  const auto tag =
      make_event_tag(12, "def_create_item", std::string("ZS_RIGHTHAND"), std::string("ItMw"), true);
  EXPECT_EQ(tag.type, MdsEventType::UNKNOWN);
  EXPECT_EQ(tag.frame, 12);
  EXPECT_TRUE(tag.attached);
  EXPECT_TRUE(tag.slot.empty());
  EXPECT_TRUE(tag.item.empty());
  EXPECT_TRUE(tag.frames.empty());
  // Comparing the whole list fixes the number of entries as well as the level, the source and the
  // text.
  EXPECT_EQ(capture.entries(),
            (std::vector<LogCapture::Entry>{{LogLevel::WARNING, "ModelScript",
                                             "Unexpected value for MdsEventType: \"def_create_item\""}}));
}

TEST(MakeEventTag, EachTypeTakesOnlyTheArgumentsItUses) {
  struct Case {
    const char* keyword;
    MdsEventType type;
    std::string slot, slot2, item;
  };
  // All rows are called with the same texts, "A" and "B", so an empty column means that the type
  // ignores that argument. The second text lands in item for create and exchange, but in slot2 for
  // a mesh swap.
  const Case cases[] = {
      {"DEF_CREATE_ITEM", MdsEventType::ITEM_CREATE, "A", "", "B"},
      {"DEF_EXCHANGE_ITEM", MdsEventType::ITEM_EXCHANGE, "A", "", "B"},
      {"DEF_INSERT_ITEM", MdsEventType::ITEM_INSERT, "A", "", ""},
      {"DEF_PLACE_MUNITION", MdsEventType::MUNITION_PLACE, "A", "", ""},
      {"HIT_LIMB", MdsEventType::HIT_LIMB, "A", "", ""},
      {"DEF_SWAPMESH", MdsEventType::MESH_SWAP, "A", "B", ""},
      {"DEF_REMOVE_ITEM", MdsEventType::ITEM_REMOVE, "", "", ""},
      {"DEF_DESTROY_ITEM", MdsEventType::ITEM_DESTROY, "", "", ""},
      {"DEF_PLACE_ITEM", MdsEventType::ITEM_PLACE, "", "", ""},
      {"DEF_REMOVE_MUNITION", MdsEventType::MUNITION_REMOVE, "", "", ""},
      {"DEF_DRAWSOUND", MdsEventType::SOUND_DRAW, "", "", ""},
      {"DEF_DRAWTORCH", MdsEventType::TORCH_DRAW, "", "", ""},
      {"DEF_INV_TORCH", MdsEventType::TORCH_INVENTORY, "", "", ""},
      {"DEF_DIR", MdsEventType::HIT_DIRECTION, "", "", ""},
  };
  // One capture spans the loop and the additional call after it, so the check at the end covers
  // both.
  LogCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    const auto tag = make_event_tag(4, c.keyword, std::string("A"), std::string("B"), false);
    EXPECT_EQ(tag.type, c.type);
    EXPECT_EQ(tag.frame, 4);
    EXPECT_EQ(tag.slot, c.slot);
    EXPECT_EQ(tag.slot2, c.slot2);
    EXPECT_EQ(tag.item, c.item);
    EXPECT_TRUE(tag.frames.empty());
    EXPECT_EQ(tag.fight_mode, MdsFightMode::NONE);
  }
  // A missing second argument counts as empty.
  EXPECT_EQ(make_event_tag(0, "DEF_CREATE_ITEM", std::string("A"), std::nullopt, false).item, "");
  EXPECT_TRUE(capture.entries().empty());
}

TEST(MakeEventTag, FightWordsAreComparedExactly) {
  // Of the words tried here, 1H and 2H are also accepted in lower case, while "fist" and "Bow"
  // fall back to NONE like an empty or missing word.
  const std::pair<std::optional<std::string>, MdsFightMode> cases[] = {
      {"FIST", MdsFightMode::FIST},
      {"fist", MdsFightMode::NONE},
      {"1H", MdsFightMode::SINGLE_HANDED},
      {"1h", MdsFightMode::SINGLE_HANDED},
      {"2H", MdsFightMode::DUAL_HANDED},
      {"2h", MdsFightMode::DUAL_HANDED},
      {"BOW", MdsFightMode::BOW},
      {"Bow", MdsFightMode::NONE},
      {"CBOW", MdsFightMode::CROSSBOW},
      {"MAG", MdsFightMode::MAGIC},
      {"", MdsFightMode::NONE},
      {std::nullopt, MdsFightMode::NONE},
  };
  // The row is copied so that the word can be moved into the call. The trace has to read it before
  // that move.
  for (auto [word, mode] : cases) {
    SCOPED_TRACE(word.value_or("<none>"));
    const auto tag = make_event_tag(0, "DEF_FIGHTMODE", std::move(word), std::nullopt, true);
    EXPECT_EQ(tag.type, MdsEventType::SET_FIGHT_MODE);
    EXPECT_EQ(tag.fight_mode, mode);
    EXPECT_TRUE(tag.attached);
  }
}

TEST(MakeEventTag, FrameListsFollowTheStreamReadingRule) {
  struct Case {
    std::optional<std::string> text;
    std::vector<std::int32_t> frames;
  };
  // The results match a loop that extracts an int, appends the variable even if that failed, and
  // stops at a failure or the end of the text. "17 30" reaches the end while reading 30. The blank
  // in "17 30 " leaves one more round, which finds nothing and appends the old 30. Blank text
  // appends the initial 0, the x stores 0 and stops before the 7, and a number too large stores
  // the nearest int limit.
  const Case cases[] = {
      {"17 30", {17, 30}},
      {"17 30 ", {17, 30, 30}},
      {"", {0}},
      {std::nullopt, {0}},
      {"   ", {0}},
      {"5 x 7", {5, 0}},
      {"99999999999", {INT_MAX}},
      {"-99999999999", {INT_MIN}},
      {"-4", {-4}},
  };
  const char* const keywords[] = {"DEF_DAM_MULTIPLY", "DEF_PAR_FRAME", "DEF_OPT_FRAME", "DEF_HIT_END",
                                  "DEF_WINDOW"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    for (const char* keyword : keywords) {
      // The text is needed again for the next keyword, so a copy is moved. The second argument "9"
      // must not show up among the frames.
      auto text      = c.text;
      const auto tag = make_event_tag(1, keyword, std::move(text), std::string("9"), false);
      EXPECT_EQ(tag.frames, c.frames) << keyword;
      EXPECT_TRUE(tag.slot.empty());
    }
  }
}
}  // namespace

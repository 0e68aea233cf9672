// The world-object kinds where a single entry decides: animation texts, flag bytes, saved other
// objects, container items, key-frame blocks and camera keys, and what broken data does to them.
#include "world_support.h"

#include <skarda/vobs/camera.h>
#include <skarda/vobs/light.h>
#include <skarda/vobs/light_animation.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/mover.h>
#include <skarda/vobs/sound.h>
#include <skarda/vobs/trigger.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/record_writer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using namespace skarda;
using namespace skarda_kit;
using E = ArchiveEntry;
using world_test::expect_parser_error;
using world_test::open;

// Builds single archive objects entry by entry, opens them as archives and checks what the readers
// of the world-object kinds make of them. Builders such as trigger, container and camera add the
// entries in the order in which they are read, so a test can place one odd entry among ordinary
// ones. open() turns the nodes into an archive, and read_object returns the object or throws. The
// edition and save flag given to a builder have to match those used for reading, as they decide
// which entries exist.
constexpr auto G1 = GameVersion::MORRAK_1;
constexpr auto G2 = GameVersion::MORRAK_2;

/// The resource and logger name of each encoding's archive reader.
std::string archive_name(ArchiveEncoding encoding) {
  switch (encoding) {
    case ArchiveEncoding::ASCII:
      return "ReadArchive.Ascii";
    case ArchiveEncoding::BINSAFE:
      return "ReadArchive.Binsafe";
    case ArchiveEncoding::BINARY:
      // Leaves the binary name to the return behind the switch, so the function has a value on
      // every path. With no default label, a compiler can point out an encoding that is added
      // later without a name.
      break;
  }
  // Unlike the other two, this name has no dot before the encoding, so the three cannot be built
  // from one prefix.
  return "ReadArchiveBinary";
}

VobRecord base_of(bool second, bool save, const std::string& name = "") {
  VobRecord r;
  r.second_edition = second;
  r.save_game      = save;
  // An empty name leaves the record's own default in place instead of overwriting it.
  if (!name.empty()) r.vob_name = name;
  return r;
}

// Checks the values objects have before anything is read. They matter for entries a file lacks: a
// trigger from a first-edition save has no "isEnabled" entry and keeps s_is_enabled true.
TEST(VobKindDefaults, NewRecords) {
  const LightPreset light;
  EXPECT_EQ(light.light_type, LightType::SPOT);
  EXPECT_EQ(light.quality, LightQuality::MEDIUM);
  EXPECT_TRUE(light.range_animation_smooth);
  EXPECT_TRUE(light.color_animation_smooth);
  EXPECT_TRUE(light.can_move);

  const VSound sound;
  EXPECT_EQ(sound.mode, SoundMode::ONCE);
  EXPECT_TRUE(sound.obstruction);
  EXPECT_EQ(sound.volume_type, SoundTriggerVolumeType::SPHERICAL);

  const VMover mover;
  EXPECT_TRUE(mover.locked);
  EXPECT_EQ(mover.lerp_mode, MoverLerpType::CURVE);
  EXPECT_TRUE(mover.s_is_enabled);

  const VCameraTrajectoryFrame frame;
  EXPECT_EQ(frame.original_pose, Mat4{});  // zero, not the identity
  EXPECT_NE(frame.original_pose, Mat4(Mat4::identity()));

  // The two aliases that are not the enumerator's own name in lower case.
  EXPECT_EQ(MoverBehavior::open_timed, MoverBehavior::OPEN_TIME);
  EXPECT_EQ(MoverSpeedType::seg_constant, MoverSpeedType::CONSTANT);
  // Archives store enumerations as numbers, so an enumerator inserted in the middle would change
  // the meaning of existing files.
  EXPECT_EQ(static_cast<int>(MoverSpeedType::seg_slow_end), 6);
  EXPECT_EQ(static_cast<int>(TriggerBatchMode::random), 2);
  EXPECT_EQ(static_cast<int>(CameraMotion::custom), 6);
  EXPECT_EQ(static_cast<int>(SoundMaterialType::glass), 5);
}

// Light animation texts -------------------------------------------------------------------------

TEST(LightText, RangeScales) {
  // Numbers are split by white space, and reading stops at the first piece that is none, keeping
  // what came before: "1 0.5 x 2" gives {1, 0.5} and loses the 2. In "0.5x 2" the number counts up
  // to the letter. "1e99999" does not fit a float and stops the list as well, so its 2 is lost
  // too.
  const struct {
    const char* text;
    std::vector<float> scales;
  } cases[] = {
      {"1 0.5 x 2", {1, 0.5f}}, {"", {}},           {"   ", {}},
      {"2\t3\n4 ", {2, 3, 4}},  {"0.5x 2", {0.5f}}, {"1e99999 2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_range_animation(c.text), c.scales);
  }
}

// A colour is a group in brackets or a bare number used for red, green and blue; alpha is 255.
// Broken text raises no error: it gives a colour, and a warning for each character that does not
// fit.
TEST(LightText, ColorsAndTheirWarnings) {
  const Color grey40{40, 40, 40, 255};
  // "[1 2 3]" warns twice, for '[' and for ']', but still gives its colour. Channels keep their
  // low 8 bits: 300 - 256 = 44, 256 becomes 0 and 511 becomes 255. The long text is 10^5003 + 300;
  // the power of ten is a multiple of 256, so 44 remains again.
  const struct {
    std::string text;
    std::vector<Color> colors;
    std::vector<std::string> warnings;
  } cases[] = {
      {"(10 20 30) 40", {{10, 20, 30, 255}, grey40}, {}},
      {"[1 2 3]",
       {{1, 2, 3, 255}},
       {"Failed parsing `colorAniList`: invalid char '['",
        "Failed parsing `colorAniList`: expected ')', got ']'"}},
      {"300", {{44, 44, 44, 255}}, {}},
      {"(300 256 511)", {{44, 0, 255, 255}}, {}},
      {"", {}, {}},
      // The end of the text where ')' belongs shows as a blank.
      {"(1 2 3", {{1, 2, 3, 255}}, {"Failed parsing `colorAniList`: expected ')', got ' '"}},
      // Digits of any length keep their low 8 bits.
      {"1" + std::string(5000, '0') + "300", {{44, 44, 44, 255}}, {}},
  };
  for (const auto& c : cases) {
    // Shortens the label in failure messages, as the last text has 5004 characters.
    SCOPED_TRACE(c.text.substr(0, 20));
    LogCapture log;
    const auto colors = parse_color_animation(c.text);
    EXPECT_EQ(colors, c.colors);
    EXPECT_EQ(log.texts(LogLevel::WARNING, "LightPreset"), c.warnings);
  }
}

// Broken brackets must neither hang the parser nor make it give up without a colour; even "(((("
// yields at least one.
TEST(LightText, MalformedGroupsEnd) {
  for (const char* text : {"((((", "(a b c)", ")))", "(1 2 3)(", "(((1 2 3)))"}) {
    SCOPED_TRACE(text);
    LogCapture log;
    const auto colors = parse_color_animation(text);
    EXPECT_FALSE(colors.empty());
    // A colour has to use up at least one character. More colours than characters would mean that
    // the parser produces them without moving on.
    EXPECT_LE(colors.size(), std::string(text).size());
    for (const auto& c : colors) EXPECT_EQ(c.a, 255);
  }
}

// Triggers -------------------------------------------------------------------------------------

/// A trigger whose two flag entries are given, then the rest of its entries.
ArchiveObjectNode trigger(const VobRecord& base, E flags, E filter, std::uint32_t index = 1) {
  // The common entries come first, then the trigger's own. saved_trigger and mover_with_block
  // append theirs behind these, so an entry added or moved here shifts what they build as well.
  auto n = vob_object(base, index, "zCTrigger:zCVob");
  n.add(E::string("triggerTarget", "T")).add(std::move(flags)).add(std::move(filter));
  n.add(E::string("respondToVobName", "")).add(E::integer("numCanBeActivated", 2));
  n.add(E::floating("retriggerWaitSec", 0))
      .add(E::floating("damageThreshold", 0))
      .add(E::floating("fireDelaySec", 0));
  return n;
}

TEST(TriggerFlags, BytesSplitAndKeptWhole) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    // 0x02 sets bit 1 alone, which belongs to neither switch checked below, so both stay false
    // while `flags` keeps the whole byte. 0xFF sets all eight bits and with them the six filter
    // switches.
    auto o       = open(encoding, {trigger(base_of(true, false), E::raw("flags", {std::byte{0x02}}),
                                           E::raw("filterFlags", {std::byte{0xFF}}))});
    const auto t = o->read_object<VTrigger>(G2);
    EXPECT_EQ(t->flags, 0x02);
    EXPECT_FALSE(t->start_enabled);
    EXPECT_FALSE(t->send_untrigger);
    EXPECT_EQ(t->filter_flags, 0xFF);
    EXPECT_TRUE(t->react_to_on_trigger && t->react_to_on_touch && t->react_to_on_damage &&
                t->respond_to_object && t->respond_to_pc && t->respond_to_npc);
    // Outside a save the running count starts from "numCanBeActivated", which the builder sets to
    // 2.
    EXPECT_EQ(t->s_count_can_be_activated, 2);
    EXPECT_TRUE(t->s_is_enabled);
    EXPECT_EQ(t->s_other_vob, nullptr);
  }
}

// A raw entry shorter than the read asks for is an error; a longer one costs a warning and gives
// its first bytes.
TEST(TriggerFlags, RawEntryLengths) {
  for (const auto encoding : {ArchiveEncoding::ASCII, ArchiveEncoding::BINSAFE}) {
    SCOPED_TRACE(encoding_name(encoding));
    auto empty =
        open(encoding, {trigger(base_of(true, false), E::raw("flags", {}), E::raw("filterFlags", {}))});
    expect_parser_error([&] { empty->read_object(G2); }, archive_name(encoding),
                        "not enough raw bytes to read!");

    LogCapture log;
    // "flags" holds two bytes where one is read: 0x01 is used and 0x04 dropped. filter_flags being
    // 0x02 shows that the next read starts at its own entry and not at the leftover byte.
    auto longer =
        open(encoding, {trigger(base_of(true, false), E::raw("flags", {std::byte{0x01}, std::byte{0x04}}),
                                E::raw("filterFlags", {std::byte{0x02}}))});
    const auto t = longer->read_object<VTrigger>(G2);
    EXPECT_EQ(t->flags, 0x01);
    EXPECT_EQ(t->filter_flags, 0x02);
    EXPECT_EQ(t->vob_target, "");
    EXPECT_EQ(log.texts(LogLevel::WARNING, archive_name(encoding)).size(), 1u);
  }
}

/// A saved trigger whose saved other object is `other`.
ArchiveObjectNode saved_trigger(bool second, ArchiveObjectNode other) {
  // The trigger keeps the builder's default index of 1, which is what a reference to 1 passed as
  // `other` points to.
  auto n = trigger(base_of(second, true, "SELF"), E::raw("flags", {std::byte{1}}),
                   E::raw("filterFlags", {std::byte{1}}));
  n.add(E::floating("nextTimeTriggerable", 1))
      .add(std::move(other))
      .add(E::integer("countCanBeActivated", 1));
  // Found in second-edition saves only. It is written as false so that a value read from the file
  // can be told from the default of true.
  if (second) n.add(E::boolean("isEnabled", false));
  return n;
}

TEST(TriggerSavedOther, OnlyWorldObjectsOtherThanItselfAreKept) {
  // An event manager is a valid object but no world object. It is read and dropped without a
  // warning, and its index of 5 keeps it apart from the trigger's own 1.
  const auto not_a_vob = [] {
    auto em = archive_object("zCEventManager", 5);
    em.add(E::boolean("cleared", false)).add(E::boolean("active", false)).add(archive_null());
    return em;
  };
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    {
      LogCapture log;
      auto o       = open(encoding, {saved_trigger(true, not_a_vob())}, true);
      const auto t = o->read_object<VTrigger>(G2);
      EXPECT_EQ(t->s_other_vob, nullptr);
      EXPECT_FALSE(t->s_is_enabled);
      EXPECT_TRUE(log.texts(LogLevel::WARNING, "VTrigger").empty());
    }
    {
      LogCapture log;
      // Index 1 is the trigger itself, so the saved other object leads back to its owner. It is
      // dropped as well, but with one warning.
      auto o       = open(encoding, {saved_trigger(false, archive_reference(1))}, true);
      const auto t = o->read_object<VTrigger>(G1);
      EXPECT_EQ(t->s_other_vob, nullptr);
      EXPECT_TRUE(t->s_is_enabled);
      // The saved count of 1 replaces the 2 taken from "numCanBeActivated".
      EXPECT_EQ(t->s_count_can_be_activated, 1);
      EXPECT_EQ(log.texts(LogLevel::WARNING, "VTrigger").size(), 1u);
      // A trigger holding a shared_ptr to itself would form a cycle and never be freed; the count
      // would then be 3.
      EXPECT_EQ(t.use_count(), 2);  // the caller's and the archive cache's, none of its own
    }
  }
}

// Containers -----------------------------------------------------------------------------------

ArchiveObjectNode container(bool save, std::int32_t count, std::vector<ArchiveObjectNode> items) {
  // The loops fill in entries whose values no test here looks at. Their number and types still
  // matter, because entries are read in order.
  auto n = vob_object(base_of(true, save), 1, "oCMobContainer:oCMobInter:oCMOB:zCVob");
  n.add(E::string("focusName", "")).add(E::integer("hitpoints", 0)).add(E::integer("damage", 0));
  for (int i = 0; i < 3; ++i) n.add(E::boolean("b", false));
  n.add(E::enumeration("soundMaterial", 0));
  for (int i = 0; i < 3; ++i) n.add(E::string("s", ""));
  n.add(E::boolean("isDestroyed", false)).add(E::integer("stateNum", 0));
  for (int i = 0; i < 4; ++i) n.add(E::string("s", ""));
  n.add(E::boolean("rewind", false)).add(E::boolean("locked", false)).add(E::string("keyInstance", ""));
  n.add(E::string("pickLockStr", "")).add(E::string("contains", "ITMI_GOLD:2"));
  // The count is passed apart from the items, so that a test can make the two disagree.
  if (save) n.add(E::integer("NumOfEntries", count));
  for (auto& i : items) n.add(std::move(i));
  return n;
}

TEST(ContainerItems, SavedItemCounts) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto none = open(encoding, {container(true, 0, {})}, true);
    EXPECT_TRUE(none->read_object<VContainer>(G2)->s_items.empty());

    LogCapture log;
    // No object has the index 99. The reference becomes null but keeps its place in the list, so
    // users of s_items have to check each pointer.
    auto dangling    = open(encoding, {container(true, 1, {archive_reference(99)})}, true);
    const auto items = dangling->read_object<VContainer>(G2)->s_items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], nullptr);

    auto wrong = open(encoding, {container(true, 1, {vob_object(base_of(true, true), 2, "zCVob")})}, true);
    expect_parser_error([&] { wrong->read_object(G2); }, "ReadArchive", "Read unexcected object!");

    // A reference back to the container resolves to the container, which is no item.
    auto itself = open(encoding, {container(true, 1, {archive_reference(1)})}, true);
    expect_parser_error([&] { itself->read_object(G2); }, "ReadArchive", "Read unexcected object!");

    auto negative = open(encoding, {container(true, -1, {})}, true);
    // A negative count is an error here and of another type than the ParserError for a count that
    // is too large. The camera's lists, in contrast, take -5 as empty.
    EXPECT_THROW(negative->read_object(G2), std::length_error);

    // A count the rest of the file cannot hold is refused before the list is sized.
    auto huge = open(encoding, {container(true, 0x7FFFFFFF, {})}, true);
    EXPECT_THROW(huge->read_object(G2), ParserError);

    // Outside saves no count is read: the next entry belongs to whatever follows.
    auto world = open(encoding, {container(false, 0, {})});
    EXPECT_TRUE(world->read_object<VContainer>(G2)->s_items.empty());
  }
}

// Code masters ---------------------------------------------------------------------------------

TEST(CodeMaster, SavedSlavesOfTheSecondEdition) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    // With numSlaves at 0 no slave entries follow, and the next byte is the number of triggered
    // slaves. The two are not checked against each other: 3 triggered out of none is kept as
    // stored.
    auto n = vob_object(base_of(true, true), 1, "zCCodeMaster:zCVob");
    n.add(E::string("triggerTarget", "")).add(E::boolean("orderRelevant", false));
    n.add(E::boolean("firstFalseIsFailure", false)).add(E::string("triggerTargetFailure", ""));
    n.add(E::boolean("untriggerCancels", false))
        .add(E::byte("numSlaves", 0))
        .add(E::byte("numTriggeredSlaves", 3));
    LogCapture log;
    auto o       = open(encoding, {n}, true);
    const auto c = o->read_object<VCodeMaster>(G2);
    EXPECT_TRUE(c->slaves.empty());
    EXPECT_EQ(c->s_num_triggered_slaves, 3);
    EXPECT_TRUE(log.texts(LogLevel::WARNING, "ReadArchive").empty());
  }
}

// Movers ---------------------------------------------------------------------------------------

ArchiveObjectNode mover_with_block(std::uint16_t count, std::vector<std::byte> block) {
  // A mover begins with all entries of a trigger, so that builder is reused and only the class
  // name is exchanged. `count` and `block` are separate so that they can contradict each other.
  auto n =
      trigger(base_of(false, false), E::raw("flags", {std::byte{1}}), E::raw("filterFlags", {std::byte{1}}));
  n.class_name = "zCMover:zCTrigger:zCVob";
  n.add(E::enumeration("moverBehavior", 0)).add(E::floating("touchBlockerDamage", 0));
  n.add(E::floating("stayOpenTimeSec", 0))
      .add(E::boolean("moverLocked", true))
      .add(E::boolean("autoLinkEnabled", false));
  n.add(E::word("numKeyframes", count))
      .add(E::floating("moveSpeed", 1))
      .add(E::enumeration("posLerpType", 1));
  n.add(E::enumeration("speedType", 0)).add(E::raw("keyframes", std::move(block)));
  for (int i = 0; i < 8; ++i) n.add(E::string("sfx", "S" + std::to_string(i)));
  return n;
}

TEST(MoverKeyframes, BlockLengths) {
  // A key frame is three floats of position and four of rotation, 7 * 4 = 28 bytes, so two of them
  // make 56.
  const auto two = mover_keyframe_bytes({{{1, 2, 3}, {4, 5, 6, 7}}, {{8, 9, 10}, {11, 12, 13, 14}}});
  ASSERT_EQ(two.size(), 56u);
  for (const auto encoding : {ArchiveEncoding::ASCII, ArchiveEncoding::BINSAFE}) {
    SCOPED_TRACE(encoding_name(encoding));
    // 55 bytes cannot hold the second frame. The whole object is refused, not just that frame.
    auto shorter = open(encoding, {mover_with_block(2, std::vector<std::byte>(two.begin(), two.end() - 1))});
    expect_parser_error([&] { shorter->read_object(G1); }, archive_name(encoding),
                        "not enough raw bytes to read!");

    auto longer_block = two;
    // Adds the size of a third frame, which the count of 2 does not cover.
    longer_block.insert(longer_block.end(), 28, std::byte{0x7F});
    LogCapture log;
    auto longer  = open(encoding, {mover_with_block(2, longer_block)});
    const auto m = longer->read_object<VMover>(G1);
    ASSERT_EQ(m->keyframes.size(), 2u);
    // The stored rotation is {11, 12, 13, 14}; the last of the four values comes first in Quat, so
    // the frame cannot be copied in as it stands.
    EXPECT_EQ(m->keyframes[1].rotation, (Quat{14, 11, 12, 13}));
    // The last of the eight sound entries behind the block. It is right only if the surplus bytes
    // were skipped together with their entry.
    EXPECT_EQ(m->sfx_use_locked, "S7");
    EXPECT_EQ(log.texts(LogLevel::WARNING, archive_name(encoding)).size(), 1u);
  }
}

/// A binary document cut off `cut` bytes before its end.
std::vector<std::byte> truncated_binary(ArchiveObjectNode node, bool save, std::size_t cut) {
  ArchiveDocument doc;
  doc.encoding = ArchiveEncoding::BINARY;
  doc.save     = save ? "saveGame 1" : "saveGame 0";
  doc.add(std::move(node));
  auto bytes = doc.write();
  // `cut` must not exceed the document's size, or the unsigned subtraction wraps round to a huge
  // length. A cut of 0 keeps the document whole.
  bytes.resize(bytes.size() - cut);
  return bytes;
}

TEST(RawBlocks, BinaryArchiveEndingInsideABlock) {
  // A full count of key frames with the archive ending long before their block would.
  const auto block = mover_keyframe_bytes(std::vector<MoverKey>(10));
  // Nothing is cut here; the count alone is false. 65535 frames would need 1834980 bytes, while
  // the block holds 10 * 28 = 280.
  auto mover       = open(truncated_binary(mover_with_block(0xFFFF, block), false, 0));
  EXPECT_THROW(mover->read_object(G1), ParserError);

  auto screen = vob_object(base_of(true, true), 1, "zCVobScreenFX:zCVob");
  screen.add(E::raw("blend", std::vector<std::byte>(48)));
  // The 48-byte block is the last entry, so dropping the final 40 bytes makes the data end inside
  // it.
  auto cut = open(truncated_binary(screen, true, 40));
  EXPECT_THROW(cut->read_object(G2), ParserError);
}

// Cameras --------------------------------------------------------------------------------------

ArchiveObjectNode camera(bool second, bool save, std::int32_t positions, std::int32_t targets,
                         std::vector<ArchiveObjectNode> frames) {
  // `frames` holds the position frames first and the target frames behind them in one row. Only
  // the two counts tell the reader where one list ends and the next begins.
  auto n = vob_object(base_of(second, save, "CAM"), 1, "zCCSCamera:zCVob");
  for (int i = 0; i < 4; ++i) n.add(E::enumeration("e", 1));
  for (int i = 0; i < 5; ++i) n.add(E::boolean("b", true));
  n.add(E::floating("totalTime", 3)).add(E::string("autoCamFocusVobName", "FOCUS"));
  n.add(E::boolean("autoCamPlayerMovable", true)).add(E::boolean("autoCamUntriggerOnLastKey", true));
  n.add(E::floating("autoCamUntriggerOnLastKeyDelay", 1));
  n.add(E::integer("numPos", positions)).add(E::integer("numTargets", targets));
  for (auto& f : frames) n.add(std::move(f));
  return n;
}

// `x` goes into both the time and the pose, so a test can tell frames apart by either. The index
// has to differ from the camera's 1 and from that of other frames, because references are resolved
// by index.
ArchiveObjectNode frame(bool second, std::uint32_t index, float x) {
  auto n = vob_object(base_of(second, false), index, "zCCamTrj_KeyFrame:zCVob");
  n.add(E::floating("time", x));
  for (int i = 0; i < 2; ++i) n.add(E::floating("f", 0));
  for (int i = 0; i < 4; ++i) n.add(E::enumeration("e", 0));
  for (int i = 0; i < 4; ++i) n.add(E::floating("f", 0));
  n.add(E::boolean("timeIsFixed", false));
  // Given row by row, with the position in the fourth column; after reading, original_pose[3]
  // holds that column as {x, 200, 300, 1}.
  n.add(E::raw("originalPose", camera_pose_bytes({1, 0, 0, x, 0, 1, 0, 200, 0, 0, 1, 300, 0, 0, 0, 1})));
  return n;
}

TEST(CameraFrames, ChildrenAndCounts) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    LogCapture log;
    // The count of 2 takes frame 2 and the null as positions, and the count of 1 takes frame 3 as
    // the target. A null thus uses up a place; skipping it would move frame 3 into the wrong list.
    auto o =
        open(encoding, {camera(true, false, 2, 1, {frame(true, 2, 100), archive_null(), frame(true, 3, 7)})});
    const auto c = o->read_object<VCutsceneCamera>(G2);
    ASSERT_EQ(c->trajectory_frames.size(), 2u);
    ASSERT_NE(c->trajectory_frames[0], nullptr);
    EXPECT_EQ(c->trajectory_frames[0]->original_pose[3], (Vec4{100, 200, 300, 1}));
    EXPECT_EQ(c->trajectory_frames[1], nullptr);
    ASSERT_EQ(c->target_frames.size(), 1u);
    EXPECT_FLOAT_EQ(c->target_frames[0]->time, 7);
    EXPECT_TRUE(log.texts(LogLevel::WARNING, "ReadArchive").empty());

    auto wrong = open(encoding, {camera(true, false, 1, 0, {vob_object(base_of(true, false), 2, "zCVob")})});
    expect_parser_error([&] { wrong->read_object(G2); }, "ReadArchive", "Read unexcected object!");

    // The reference leads back to the camera, which is no key frame, so a camera cannot become its
    // own frame.
    auto itself = open(encoding, {camera(true, false, 1, 0, {archive_reference(1)})});
    expect_parser_error([&] { itself->read_object(G2); }, "ReadArchive", "Read unexcected object!");

    // Neither zero nor a negative count is an error for a camera; both give empty lists.
    for (const std::int32_t count : {0, -5}) {
      auto empty   = open(encoding, {camera(true, false, count, count, {})});
      const auto e = empty->read_object<VCutsceneCamera>(G2);
      EXPECT_TRUE(e->trajectory_frames.empty());
      EXPECT_TRUE(e->target_frames.empty());
    }

    // A count far beyond the data ends with the data, not with the count.
    auto huge    = open(encoding, {camera(true, false, 0x7FFFFFFF, 0x7FFFFFFF, {frame(true, 2, 1)})});
    const auto h = huge->read_object<VCutsceneCamera>(G2);
    EXPECT_GE(h->trajectory_frames.size(), 1u);
    // A loose bound: far above the one stored frame and far below the count, it leaves open how
    // many empty places the reader adds at the end of the data.
    EXPECT_LE(h->trajectory_frames.size() + h->target_frames.size(), 64u);
  }
}

TEST(CameraFrames, ReadingTheHeaderYourselfGivesTheSameCamera) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    // Both archives are written from this one node, so a difference between the two cameras can
    // only come from the way they are read.
    const auto node = camera(false, false, 1, 1, {frame(false, 2, 5), frame(false, 3, 6)});
    auto a          = open(encoding, {node});
    const auto read = a->read_object<VCutsceneCamera>(G1);

    auto b = open(encoding, {node});
    ArchiveObject header;
    // The order is fixed: read_object_begin takes the header, load() the entries, and
    // read_object_end closes the object.
    ASSERT_TRUE(b->read_object_begin(header));
    // A plain local that no shared_ptr owns, unlike the object returned by read_object; load() has
    // to work without one.
    VCutsceneCamera own;
    own.load(*b, G1);
    // When read_object_end reports that the object is not finished, skip_object passes over the
    // rest so that the archive stands behind it.
    if (!b->read_object_end()) b->skip_object(true);

    EXPECT_EQ(own.vob_name, read->vob_name);
    EXPECT_EQ(own.auto_focus_vob, read->auto_focus_vob);
    EXPECT_FLOAT_EQ(own.total_duration, read->total_duration);
    EXPECT_EQ(own.loop_mode, read->loop_mode);
    EXPECT_EQ(own.auto_untrigger_last, read->auto_untrigger_last);
    ASSERT_EQ(own.trajectory_frames.size(), 1u);
    ASSERT_EQ(own.target_frames.size(), 1u);
    EXPECT_EQ(own.trajectory_frames[0]->original_pose, read->trajectory_frames[0]->original_pose);
    EXPECT_FLOAT_EQ(own.target_frames[0]->time, 6);
  }
}

// Moves a camera twice, once into a new object and once into a vector, and checks that the frames
// and the child are handed over, not copied.
TEST(CameraFrames, MovingACameraMovesEverything) {
  auto o = open(ArchiveEncoding::BINARY, {camera(true, false, 1, 1, {frame(true, 2, 5), frame(true, 3, 6)})});
  auto c = o->read_object<VCutsceneCamera>(G2);
  // The camera read from the archive has no children, so one is added by hand to have the base
  // class's list moved too.
  c->children.push_back(std::make_shared<VirtualObject>());
  // Kept from before the move, so that the pointers can be compared: an equal pointer means the
  // same frame and not an equal copy.
  const auto first_frame = c->trajectory_frames[0];
  const auto child       = c->children[0];

  VCutsceneCamera moved(std::move(*c));
  EXPECT_EQ(moved.vob_name, "CAM");
  EXPECT_EQ(moved.auto_focus_vob, "FOCUS");
  EXPECT_FLOAT_EQ(moved.total_duration, 3);
  ASSERT_EQ(moved.trajectory_frames.size(), 1u);
  EXPECT_EQ(moved.trajectory_frames[0], first_frame);
  ASSERT_EQ(moved.target_frames.size(), 1u);
  ASSERT_EQ(moved.children.size(), 1u);
  EXPECT_EQ(moved.children[0], child);
  // `c` still points to a valid camera after the move. Its lists and its text are expected to be
  // empty, which for a string is more than the language promises: the standard leaves a moved-from
  // std::string valid but unspecified.
  EXPECT_TRUE(c->trajectory_frames.empty());
  EXPECT_TRUE(c->target_frames.empty());
  EXPECT_TRUE(c->children.empty());
  EXPECT_TRUE(c->auto_focus_vob.empty());

  std::vector<VCutsceneCamera> list;
  // From here on `moved` is used up; the frame has now passed through two moves and still has to
  // be the same object.
  list.push_back(std::move(moved));
  EXPECT_EQ(list[0].trajectory_frames[0], first_frame);
}
}  // namespace

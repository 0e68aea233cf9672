/*
 * Tests the loading of model scripts, above all the binary form, from bytes written in memory.
 * ModelScript::load looks at the first two bytes and hands the stream to the binary or the text
 * reader, both of which fill the same structure. The binary reader loops over chunks: a chunk adds
 * an entry to one of the script's lists, and event chunks go to the animation read last, so chunk
 * order carries meaning. The loop compares what was consumed with the declared chunk size, logs a
 * difference and moves to the declared end. Many tests therefore check the captured log too, where
 * an empty log proves that the payloads were read exactly.
 */
#include <skarda/model_script.h>
#include <skarda/model_script_dsl/parser.h>
#include <skarda/stream.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/mds_sample.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/msb_writer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using skarda::AnimationDirection;
using skarda::AnimationFlags;
using skarda::LogLevel;
using skarda::MdsEventType;
using skarda::MdsFightMode;
using skarda::ModelScript;
using skarda::Read;
using Chunk = skarda::ModelScriptBinaryChunkType;
using skarda_kit::ByteWriter;
using skarda_kit::LogCapture;
using skarda_kit::MsbWriter;

// The reader works on the caller's bytes only during this call; the script is returned by value.
ModelScript load(const std::vector<std::byte>& bytes) {
  auto r = Read::from(bytes.data(), bytes.size());
  ModelScript script;
  script.load(r.get());
  return script;
}

// Sets nothing but the name, so the other fields keep their defaults. Tests use it where only the
// order or number of animations matters.
skarda::MdsAnimation animation(const std::string& name) {
  skarda::MdsAnimation a;
  a.name = name;
  return a;
}

TEST(ModelScriptLoad, TheFirstTwoBytesChooseTheForm) {
  struct Case {
    std::uint16_t first;
    bool binary;
  };
  // Binary means 0xF000 and above, or exactly 0xD000. The neighbours 0xEFFF, 0xD001 and 0xCFFF pin
  // the borders and must go to the text reader.
  const Case cases[] = {
      {0xF000, true},  {0xD000, true},  {0xFFFF, true},  {0xF5A3, true},  {0xF001, true},
      {0xEFFF, false}, {0xD001, false}, {0xCFFF, false}, {0x0000, false}, {0x4D6F, false},
  };
  LogCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // A zero-length chunk for the binary reader; bytes no text begins with for the text reader.
    const auto bytes = ByteWriter().u16(c.first).u32(0).take();
    auto r           = Read::from(bytes.data(), bytes.size());
    ModelScript script;
    if (c.binary) {
      // Chunk types without a handler, such as 0xFFFF, must not throw either.
      EXPECT_NO_THROW(script.load(r.get()));
    } else {
      EXPECT_THROW(script.load(r.get()), skarda::ScriptSyntaxError);
    }
  }
}

TEST(ModelScriptLoad, EachReaderStartsAtTheFirstByte) {
  const auto text = skarda_kit::to_bytes("Model (\"m\") { registerMesh (\"a.asc\") }");
  // The two bytes looked at for the choice have to be given back: otherwise the text reader would
  // begin at "del" and fail.
  EXPECT_EQ(load(text).meshes, std::vector<std::string>{"a.asc"});

  const auto binary =
      MsbWriter().raw(Chunk::MESH_AND_TREE, ByteWriter().u32(1).line("HUM.MDH").take()).data();
  // The number in front of the name becomes the flag: 1 gives true here, while 0 gives false in
  // the field order test.
  EXPECT_EQ(load(binary).skeleton, (skarda::MdsSkeleton{"HUM.MDH", true}));

  // A one-byte stream keeps its byte for the text reader.
  auto r = Read::from(skarda_kit::to_bytes("M"));
  ModelScript script;
  // A plain EXPECT_THROW could not look at the message, so the exception is caught by hand and
  // ADD_FAILURE covers the case that nothing is thrown.
  try {
    script.load(r.get());
    ADD_FAILURE() << "no error";
  } catch (const skarda::ScriptSyntaxError& e) {
    EXPECT_NE(std::string(e.what()).find("expected the KEYWORD \"Model\""), std::string::npos) << e.what();
  }
}

TEST(ModelScriptLoad, TextErrorsPassThroughUnchangedAndKeepWhatWasRead) {
  // The first registerMesh is complete and the second lacks its parenthesis, so the error comes
  // after one mesh has been stored.
  const auto bytes = skarda_kit::to_bytes("Model (\"m\") { registerMesh (\"a\") registerMesh 5 }");
  auto r           = Read::from(bytes.data(), bytes.size());
  ModelScript script;
  try {
    script.load(r.get());
    ADD_FAILURE() << "no error";
  } catch (const skarda::ScriptSyntaxError& e) {
    // Access through the base class shows that callers who handle only ParserError still get the
    // resource type.
    const skarda::ParserError& as_parser = e;
    EXPECT_EQ(as_parser.resource_type, "ModelScript (source)");
  }
  // A failed load does not roll back: the script keeps the mesh read before the error.
  EXPECT_EQ(script.meshes, std::vector<std::string>{"a"});

  const auto number = skarda_kit::to_bytes("Model (\"m\") { aniEnum { ani (\"A\" - ");
  auto r2           = Read::from(number.data(), number.size());
  // A lone minus sign is no number. The failure is a std::invalid_argument and not a syntax error,
  // so catching ScriptSyntaxError alone does not cover all bad text.
  EXPECT_THROW(ModelScript().load(r2.get()), std::invalid_argument);
}

TEST(ScriptSyntaxError, ComposesItsMessage) {
  // The first argument is the place and the second the complaint. They are joined into the
  // context, which is then wrapped in the general parser error text.
  const skarda::ScriptSyntaxError e("line 3 column 12", "expected string");
  EXPECT_STREQ(
      e.what(),
      "failed parsing resource of type ModelScript (source) [context: MDS syntax error at line 3 column 12: "
      "expected string]");
  EXPECT_EQ(e.context, "MDS syntax error at line 3 column 12: expected string");
  const skarda::Error& base = e;
  EXPECT_EQ(base.message, e.what());
  // The copy must carry the full text as well, since exceptions may be copied while they are
  // thrown or caught.
  const skarda::ScriptSyntaxError copy = e;
  EXPECT_STREQ(copy.what(), e.what());
}

TEST(ParseBinaryScript, ReadsEveryChunkInFieldOrder) {
  LogCapture capture;
  // Payloads are mostly written field by field and not with the typed writer methods, so the test
  // fixes the stored order by itself. The values differ between neighbouring fields of the same
  // type where possible, so that two swapped fields would show. The event chunks directly follow
  // the only animation, which is the one that collects them.
  const auto bytes =
      MsbWriter()
          .root(3, "root text")
          .source("C:\\model.mds")
          .raw(Chunk::MESH_AND_TREE, ByteWriter().u32(0).line("HUM.MDH").take())
          .raw(Chunk::ANIMATION, ByteWriter()
                                     .line("S_RUN")
                                     .u32(2)
                                     .line("S_NEXT")
                                     .f32(0.5f)
                                     .f32(0.25f)
                                     .line("M.I")
                                     .line("RUN.ASC")
                                     .line("R")
                                     .i32(-1)
                                     .i32(40)
                                     .f32(12.5f)
                                     .f32(3.0f)
                                     .f32(0.75f)
                                     .take())
          .raw(Chunk::ANIMATION_EVENTS, ByteWriter().u32(9).take())
          .raw(Chunk::EVENT_PFX, ByteWriter().i32(4).i32(2).line("DUST").line("BIP01 FOOT").u32(7).take())
          .raw(Chunk::EVENT_SFX, ByteWriter().i32(5).line("WHOOSH").f32(300).u32(1).take())
          .raw(Chunk::EVENT_SFX_GROUND, ByteWriter().i32(6).line("STEP").f32(50).u32(0).take())
          .raw(Chunk::EVENT_PFX_STOP, ByteWriter().i32(7).i32(2).take())
          .raw(Chunk::EVENT_MM_ANI, ByteWriter().i32(8).line("T_HURT").line("HEAD").f32(1).f32(2).take())
          .raw(Chunk::EVENT_CAMERA_TREMOR, ByteWriter().i32(9).i32(1).i32(2).i32(3).i32(4).take())
          .raw(Chunk::ANIMATION_ALIAS, ByteWriter()
                                           .line("T_ALIAS")
                                           .u32(3)
                                           .line("N")
                                           .f32(0.1f)
                                           .f32(0.2f)
                                           .line("EF")
                                           .line("S_RUN")
                                           .line("RX")
                                           .take())
          .raw(Chunk::ANIMATION_BLEND, ByteWriter().line("B").line("BN").f32(0.3f).f32(0.4f).take())
          .raw(Chunk::ANIMATION_COMBINE, ByteWriter()
                                             .line("C")
                                             .u32(4)
                                             .line("CN")
                                             .f32(0.6f)
                                             .f32(0.7f)
                                             .line("P")
                                             .line("S_AIM")
                                             .i32(9)
                                             .take())
          .raw(Chunk::ANIMATION_DISABLE, ByteWriter().line("S_OLD").take())
          .raw(Chunk::MODEL_TAG, ByteWriter().i32(5).line("DEF_HIT_LIMB").line("BIP01 HEAD").take())
          .raw(Chunk::REGISTER_MESH, ByteWriter().line("BODY.ASC").take())
          .raw(Chunk::REGISTER_MESH, ByteWriter().line("HEAD.ASC").take())
          .data();
  const ModelScript s = load(bytes);

  EXPECT_EQ(s.skeleton, (skarda::MdsSkeleton{"HUM.MDH", false}));
  EXPECT_EQ(s.meshes, (std::vector<std::string>{"BODY.ASC", "HEAD.ASC"}));
  ASSERT_EQ(s.animations.size(), 1u);
  skarda::MdsAnimation expected   = animation("S_RUN");
  expected.layer                  = 2;
  expected.next                   = "S_NEXT";
  expected.blend_in               = 0.5f;
  expected.blend_out              = 0.25f;
  // The stored text is "M.I": one letter stands for one flag, and the dot adds none.
  expected.flags                  = AnimationFlags::MOVE | AnimationFlags::IDLE;
  expected.model                  = "RUN.ASC";
  expected.direction              = AnimationDirection::BACKWARD;
  expected.first_frame            = -1;
  expected.last_frame             = 40;
  expected.fps                    = 12.5f;
  expected.speed                  = 3.0f;
  expected.collision_volume_scale = 0.75f;
  // The last stored number is 7 and gives true, so a value other than zero counts as true and not
  // just 1.
  expected.pfx                    = {{4, 2, "DUST", "BIP01 FOOT", true}};
  expected.sfx                    = {{5, "WHOOSH", 300, true}};
  expected.sfx_ground             = {{6, "STEP", 50, false}};
  expected.pfx_stop               = {{7, 2}};
  // Two more numbers follow in the payload. They are read, as the empty log shows, but do not
  // appear in this expected entry.
  expected.morph                  = {{8, "T_HURT", "HEAD"}};
  expected.tremors                = {{9, 1, 2, 3, 4}};
  EXPECT_EQ(s.animations[0], expected);
  // Aliases use the same letters as animations: "EF" gives QUEUE and FLY, and the direction text
  // "RX" counts as backward because of its first letter.
  EXPECT_EQ(s.aliases, (std::vector<skarda::MdsAnimationAlias>{{"T_ALIAS", 3, "N", 0.1f, 0.2f,
                                                                AnimationFlags::QUEUE | AnimationFlags::FLY,
                                                                "S_RUN", AnimationDirection::BACKWARD}}));
  EXPECT_EQ(s.blends, (std::vector<skarda::MdsAnimationBlend>{{"B", "BN", 0.3f, 0.4f}}));
  EXPECT_EQ(s.combinations, (std::vector<skarda::MdsAnimationCombine>{
                                {"C", 4, "CN", 0.6f, 0.7f, AnimationFlags::INPLACE, "S_AIM", 9}}));
  EXPECT_EQ(s.disabled_animations, std::vector<std::string>{"S_OLD"});
  // Only the bone is kept. The number 5 and the keyword stored in front of it are read and
  // dropped.
  EXPECT_EQ(s.model_tags, std::vector<skarda::MdsModelTag>{{"BIP01 HEAD"}});
  // A payload with a field too many or too few would have made the chunk loop log a message.
  EXPECT_TRUE(capture.entries().empty()) << capture.entries().front().text;
}

TEST(ParseBinaryScript, DirectionIsBackwardOnlyForALeadingUpperCaseR) {
  // Only the first character counts, and its case matters: "FR" and "r" are forward. The empty
  // text must be handled too, as it has no first character to look at.
  const std::pair<const char*, AnimationDirection> cases[] = {
      {"R", AnimationDirection::BACKWARD}, {"Rückwärts", AnimationDirection::BACKWARD},
      {"F", AnimationDirection::FORWARD},  {"r", AnimationDirection::FORWARD},
      {"", AnimationDirection::FORWARD},   {"FR", AnimationDirection::FORWARD},
  };
  for (const auto& [text, direction] : cases) {
    SCOPED_TRACE(text);
    const auto bytes =
        MsbWriter()
            .raw(Chunk::ANIMATION_ALIAS,
                 ByteWriter().line("A").u32(0).line("").f32(0).f32(0).line("").line("B").line(text).take())
            .data();
    const auto s = load(bytes);
    ASSERT_EQ(s.aliases.size(), 1u);
    EXPECT_EQ(s.aliases[0].direction, direction);
  }
}

TEST(ParseBinaryScript, EndAndUnknownChunksDoNotStopReading) {
  LogCapture capture;
  // The end chunk stands in the middle on purpose. The second name behind it can only arrive if
  // the loop runs on to the end of the stream.
  const auto bytes = MsbWriter()
                         .disable("A")
                         .end()
                         .raw(Chunk::UNKNOWN, ByteWriter().u32(77).take())
                         .raw(static_cast<Chunk>(0xF123), ByteWriter().u32(5).take())
                         .disable("B")
                         .end()
                         .data();
  // Both names arrive, so neither the end chunk nor the two chunks without a handler stopped the
  // loop.
  EXPECT_EQ(load(bytes).disabled_animations, (std::vector<std::string>{"A", "B"}));
  // Payloads that are not read are skipped by the loop, which reports them.
  EXPECT_EQ(capture.entries(),
            (std::vector<LogCapture::Entry>{
                {LogLevel::WARNING, "ModelScript.Binary", "4 bytes remaining in section f5ab"},
                {LogLevel::WARNING, "ModelScript.Binary", "4 bytes remaining in section f123"},
            }));
}

TEST(ParseBinaryScript, EventsGoToTheAnimationReadLast) {
  skarda::MdsSoundEffect sfx;
  sfx.name         = "S";
  // The sound event comes right after B, the stop event only after an alias, a blend and a
  // combination. Both must land on B: those other entries do not change which animation is the
  // current one.
  const auto bytes = MsbWriter()
                         .animation(animation("A"))
                         .animation(animation("B"))
                         .event_sfx(sfx)
                         .alias({"AL", 0, "", 0, 0, AnimationFlags::NONE, "A", AnimationDirection::FORWARD})
                         .blend({"BL", "", 0, 0})
                         .combine({"C", 0, "", 0, 0, AnimationFlags::NONE, "A", 0})
                         .event_pfx_stop({3, 1})
                         .data();
  const auto s = load(bytes);
  ASSERT_EQ(s.animations.size(), 2u);
  // A was read first and stays without events, although the alias and the combination name it.
  EXPECT_TRUE(s.animations[0].sfx.empty());
  EXPECT_TRUE(s.animations[0].pfx_stop.empty());
  EXPECT_EQ(s.animations[1].sfx.size(), 1u);
  EXPECT_EQ(s.animations[1].pfx_stop, (std::vector<skarda::MdsParticleEffectStop>{{3, 1}}));
}

TEST(ParseBinaryScript, EventsBeforeAnyAnimationAreDroppedWithAWarning) {
  LogCapture capture;
  // The animation follows the events, so it must not receive them afterwards.
  const auto bytes =
      MsbWriter().event_sfx({}).event_tag(1, "DEF_HIT_LIMB", {"ZS"}).animation(animation("A")).data();
  const auto s = load(bytes);
  ASSERT_EQ(s.animations.size(), 1u);
  EXPECT_TRUE(s.animations[0].sfx.empty());
  EXPECT_TRUE(s.animations[0].events.empty());
  EXPECT_EQ(capture.texts(LogLevel::WARNING, "ModelScript"),
            (std::vector<std::string>{"Event chunk f5a1 before any animation, dropped",
                                      "Event chunk f5a3 before any animation, dropped"}));
  // Just the two messages about dropping: the payloads were still read to their ends, or the chunk
  // loop would have added messages about remaining bytes.
  EXPECT_EQ(capture.entries().size(), 2u);
}

TEST(ParseBinaryScript, ModelTagsWarnAboutOtherKeywordsButKeepTheBone) {
  LogCapture capture;
  // The two known keywords are HIT_LIMB and DEF_HIT_LIMB, in upper case only. The lower-case and
  // the empty one lead to a warning, yet their bones B3 and B4 are stored like the others.
  const auto bytes = MsbWriter()
                         .model_tag("B1", "HIT_LIMB")
                         .model_tag("B2", "DEF_HIT_LIMB")
                         .model_tag("B3", "def_hit_limb")
                         .model_tag("B4", "")
                         .data();
  EXPECT_EQ(load(bytes).model_tags, (std::vector<skarda::MdsModelTag>{{"B1"}, {"B2"}, {"B3"}, {"B4"}}));
  EXPECT_EQ(capture.texts(LogLevel::WARNING, "ModelScript"),
            (std::vector<std::string>{"Unexpected type for modelTag: \"def_hit_limb\"",
                                      "Unexpected type for modelTag: \"\""}));
}

TEST(ParseBinaryScript, EventTagsReadTheFieldsOfTheirType) {
  struct Case {
    const char* keyword;
    // Lines written after the keyword. The views refer to string literals, so they stay valid for
    // the whole test.
    std::vector<std::string_view> fields;
    skarda::MdsEventTag expected;
  };
  // Builds the expected event with frame 6, the number the loop below writes, and defaults for the
  // fields that a type does not read.
  auto tag = [](MdsEventType type, std::string slot = "", std::string slot2 = "", std::string item = "",
                std::vector<std::int32_t> frames = {}, MdsFightMode mode = MdsFightMode::NONE) {
    return skarda::MdsEventTag{
        6, type, std::move(slot), std::move(slot2), std::move(item), std::move(frames), mode, false};
  };
  // A type decides which lines follow: one slot, a slot and an item, two slots, a fight mode, a
  // frame list or none. Fight modes work in lower case ("1h") and upper case ("CBOW"), and the
  // unlisted "fist" gives NONE. Frame lists have edge cases: "5 10 " with a blank at the end
  // repeats the last number as {5, 10, 10}, an empty text gives {0}, and "3 x" gives {3, 0}.
  const Case cases[] = {
      {"DEF_CREATE_ITEM",
       {"ZS_RIGHTHAND", "ITMW"},
       tag(MdsEventType::ITEM_CREATE, "ZS_RIGHTHAND", "", "ITMW")},
      {"DEF_EXCHANGE_ITEM", {"ZS_LEFT", "ITFO"}, tag(MdsEventType::ITEM_EXCHANGE, "ZS_LEFT", "", "ITFO")},
      {"DEF_INSERT_ITEM", {"ZS"}, tag(MdsEventType::ITEM_INSERT, "ZS")},
      {"DEF_REMOVE_ITEM", {"ZS"}, tag(MdsEventType::ITEM_REMOVE, "ZS")},
      {"DEF_DESTROY_ITEM", {"ZS"}, tag(MdsEventType::ITEM_DESTROY, "ZS")},
      {"DEF_PLACE_MUNITION", {"ZS"}, tag(MdsEventType::MUNITION_PLACE, "ZS")},
      {"DEF_REMOVE_MUNITION", {"ZS"}, tag(MdsEventType::MUNITION_REMOVE, "ZS")},
      {"DEF_DRAWSOUND", {"ZS"}, tag(MdsEventType::SOUND_DRAW, "ZS")},
      {"DEF_UNDRAWSOUND", {"ZS"}, tag(MdsEventType::SOUND_UNDRAW, "ZS")},
      {"DEF_INV_TORCH", {"ZS"}, tag(MdsEventType::TORCH_INVENTORY, "ZS")},
      {"HIT_LIMB", {"ZS"}, tag(MdsEventType::HIT_LIMB, "ZS")},
      {"DEF_DIR", {"ZS"}, tag(MdsEventType::HIT_DIRECTION, "ZS")},
      {"DEF_SWAPMESH", {"A", "B"}, tag(MdsEventType::MESH_SWAP, "A", "B")},
      {"DEF_FIGHTMODE",
       {"1h"},
       tag(MdsEventType::SET_FIGHT_MODE, "", "", "", {}, MdsFightMode::SINGLE_HANDED)},
      {"DEF_FIGHTMODE", {"fist"}, tag(MdsEventType::SET_FIGHT_MODE)},
      {"DEF_FIGHTMODE", {"CBOW"}, tag(MdsEventType::SET_FIGHT_MODE, "", "", "", {}, MdsFightMode::CROSSBOW)},
      {"DEF_OPT_FRAME", {"5 10"}, tag(MdsEventType::OPTIMAL_FRAME, "", "", "", {5, 10})},
      {"DEF_OPT_FRAME", {"5 10 "}, tag(MdsEventType::OPTIMAL_FRAME, "", "", "", {5, 10, 10})},
      {"DEF_WINDOW", {""}, tag(MdsEventType::COMBO_WINDOW, "", "", "", {0})},
      {"DEF_HIT_END", {"3 x"}, tag(MdsEventType::HIT_END, "", "", "", {3, 0})},
      {"DEF_PLACE_ITEM", {}, tag(MdsEventType::ITEM_PLACE)},
      {"DEF_DRAWTORCH", {}, tag(MdsEventType::TORCH_DRAW)},
      {"DEF_DROP_TORCH", {}, tag(MdsEventType::TORCH_DROP)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    // A new capture for a case keeps messages of one keyword from being blamed on another.
    LogCapture capture;
    const auto bytes = MsbWriter().animation(animation("A")).event_tag(6, c.keyword, c.fields).data();
    const auto s     = load(bytes);
    ASSERT_EQ(s.animations.size(), 1u);
    EXPECT_EQ(s.animations[0].events, std::vector<skarda::MdsEventTag>{c.expected});
    // Every field was read: no chunk was left with bytes over.
    EXPECT_TRUE(capture.entries().empty()) << capture.entries().front().text;
  }
}

TEST(ParseBinaryScript, UnknownEventKeywordWarnsAndReadsNothingMore) {
  LogCapture capture;
  const auto bytes = MsbWriter().animation(animation("A")).event_tag(3, "DEF_NOTHING", {"ZS"}).data();
  const auto s     = load(bytes);
  ASSERT_EQ(s.animations.size(), 1u);
  // The event is stored even though its type is unknown. It holds the frame and defaults for the
  // rest.
  skarda::MdsEventTag expected;
  expected.frame = 3;
  EXPECT_EQ(s.animations[0].events, std::vector<skarda::MdsEventTag>{expected});
  // Two loggers speak here: one for the unknown value, the other for the chunk loop. The 3 bytes
  // left are the unread line "ZS" with its end mark.
  EXPECT_EQ(capture.entries(),
            (std::vector<LogCapture::Entry>{
                {LogLevel::WARNING, "ModelScript", "Unexpected value for MdsEventType: \"DEF_NOTHING\""},
                {LogLevel::WARNING, "ModelScript.Binary", "3 bytes remaining in section f5a3"},
            }));
}

TEST(ParseBinaryScript, LinesWithSkippingAlsoTakeTheWhiteSpaceAfterThem) {
  struct Case {
    const char* what;
    std::vector<std::byte> bytes;
    std::vector<LogCapture::Entry> messages;
    // Expected bone of the single model tag; null where the case has no bone to check.
    const char* bone = nullptr;
  };
  // The one message the chunk loop logs when it finds unread bytes at the end of a chunk.
  const auto remaining = [](const char* text) {
    return std::vector<LogCapture::Entry>{{LogLevel::WARNING, "ModelScript.Binary", text}};
  };
  // White space is put behind the last line of a chunk. If the line was read with skipping, the
  // blanks go with it and the log stays empty; if not, they remain and are counted, 2 bytes for
  // the disabled animation and 1 for the skeleton name. The model tag keyword is read without
  // skipping, so the blank behind it becomes the first character of the bone " B".
  const Case cases[] = {
      {"register mesh",
       MsbWriter().raw(Chunk::REGISTER_MESH, ByteWriter().line("A").text(" \t\r\n").take()).data(),
       {}},
      {"model tag bone",
       MsbWriter()
           .raw(Chunk::MODEL_TAG, ByteWriter().i32(0).line("HIT_LIMB").line("B").text("  ").take())
           .data(),
       {},
       "B"},
      {"event tag slot",
       MsbWriter()
           .animation(animation("A"))
           .raw(Chunk::EVENT_TAG, ByteWriter().i32(0).line("DEF_INSERT_ITEM").line("ZS").text("\n\n").take())
           .data(),
       {}},
      {"disabled animation",
       MsbWriter().raw(Chunk::ANIMATION_DISABLE, ByteWriter().line("A").text("  ").take()).data(),
       remaining("2 bytes remaining in section f580")},
      {"skeleton name",
       MsbWriter().raw(Chunk::MESH_AND_TREE, ByteWriter().u32(0).line("A").text(" ").take()).data(),
       remaining("1 bytes remaining in section f300")},
      {"model tag keyword",
       MsbWriter().raw(Chunk::MODEL_TAG, ByteWriter().i32(0).line("HIT_LIMB").text(" B\n").take()).data(),
       {},
       " B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture capture;
    const auto s = load(c.bytes);
    EXPECT_EQ(capture.entries(), c.messages);
    if (c.bone) {
      ASSERT_EQ(s.model_tags.size(), 1u);
      EXPECT_EQ(s.model_tags[0].bone, c.bone);
    }
  }
}

// A line read with skipping also takes a following blank: the 0x20 that starts an ANIMATION chunk.
// The chunk loop reports the overrun and goes back to the declared end.
TEST(ParseBinaryScript, SkippingLineBeforeAnAnimationOverrunsByOneByteAndRecovers) {
  LogCapture capture;
  // The animation chunk has no payload, so its header directly follows the mesh name.
  const auto bytes = MsbWriter().register_mesh("BODY.ASC").raw(Chunk::ANIMATION, {}).data();
  const auto s     = load(bytes);
  EXPECT_EQ(s.meshes, std::vector<std::string>{"BODY.ASC"});
  // The animation is found only because the loop went back by one byte; otherwise its header would
  // be read from the second byte on. Its fields lie past the end of the stream, and an entry is
  // added all the same.
  EXPECT_EQ(s.animations.size(), 1u);
  // f400 is the mesh chunk, where the overrun happened. The empty animation chunk adds no message.
  EXPECT_EQ(capture.entries(), (std::vector<LogCapture::Entry>{{LogLevel::ERROR, "ModelScript.Binary",
                                                                "1 bytes overflowed in section f400"}}));
}

TEST(ParseBinaryScript, TruncatedStreamsEndQuietlyWithZeros) {
  const auto full = MsbWriter().mesh_and_tree({"HUM.MDH", true}).animation(animation("S_RUN")).data();
  // Cuts at each length from 0 to one byte short of the whole, so that the end falls once at every
  // place inside headers, numbers and names.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    LogCapture capture;
    const std::vector<std::byte> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    auto r = Read::from(bytes.data(), bytes.size());
    ModelScript s;
    // Called directly, not through load, which would give a one-byte stream to the text reader. An
    // exception would fail the test here.
    skarda::parse_binary_script(s, r.get());
    // Whether the animation was reached depends on the cut, so the count may be 0 or 1. More would
    // mean that something was read twice.
    EXPECT_LE(s.animations.size(), 1u);
  }
}

TEST(ParseBinaryScript, LoadBinaryIsTheSameReader) {
  const auto bytes = MsbWriter().disable("A").data();
  auto r           = Read::from(bytes.data(), bytes.size());
  ModelScript s;
  // The member function starts the binary reader without leaving the choice to load.
  s.load_binary(r.get());
  EXPECT_EQ(s.disabled_animations, std::vector<std::string>{"A"});
}

TEST(ModelScriptForms, BothFormsOfOneScriptReadTheSame) {
  LogCapture capture;
  const ModelScript sample = skarda_kit::sample_model_script(12);
  // The same sample goes out through both writers and back through both readers. Comparing with
  // the original, not just one form with the other, also catches a field that both forms lose.
  EXPECT_EQ(load(skarda_kit::msb_script(sample)), sample);
  EXPECT_EQ(load(skarda_kit::to_bytes(skarda_kit::mds_script(sample))), sample);
  EXPECT_TRUE(capture.entries().empty()) << capture.entries().front().text;
}
}  // namespace

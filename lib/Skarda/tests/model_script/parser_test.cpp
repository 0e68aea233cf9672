/*
 * Runs script text through MdsParser and checks the records it fills, the warnings it logs and the
 * errors it throws. Helpers wrap statements in a model with an aniEnum block, parse them from
 * memory and cut the location out of a syntax error. Three outcomes are kept apart: a missing
 * required token throws ScriptSyntaxError, a number that cannot be converted throws a standard
 * exception, and a keyword in the wrong block is logged without an exception. Statements read
 * before a syntax error stay in the caller's ModelScript.
 */
#include <skarda/model_script.h>
#include <skarda/model_script_dsl/parser.h>
#include <skarda/stream.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {
using skarda::AnimationDirection;
using skarda::AnimationFlags;
using skarda::LogLevel;
using skarda::MdsEventType;
using skarda::MdsParser;
using skarda::ModelScript;
using skarda::Read;
using skarda::ScriptSyntaxError;
using skarda_kit::LogCapture;

// The parser fills its argument and also returns a script, and the two have to agree. Exceptions
// pass through to the test. The reader is declared before the parser, which holds a pointer to it,
// and so is destroyed after it.
ModelScript parse(const std::string& text) {
  auto r = Read::from(skarda_kit::to_bytes(text));
  ModelScript script;
  MdsParser parser{r.get()};
  const ModelScript copy = parser.parse_script(script);
  EXPECT_EQ(copy, script);
  return script;
}

/// A script whose aniEnum holds `body`.
std::string in_ani_enum(const std::string& body) {
  return "Model (\"m\") {\naniEnum {\n" + body + "\n}\n}\n";
}

// It has no event block, so that a test can append one. Its length of 40 characters is part of the
// columns expected for such scripts, so changing the text shifts them.
const std::string plain_ani = "ani (\"A\" 1 \"\" 0.1 0.2 M. \"a.asc\" F 0 10)";

/// The context message of the syntax error that reading `text` throws, or an empty text.
std::string syntax_error_of(const std::string& text, ModelScript* partial = nullptr) {
  // The script is local, so a test that wants to see what was read before the error passes
  // `partial`. That object is left alone when nothing is thrown.
  auto r = Read::from(skarda_kit::to_bytes(text));
  ModelScript script;
  MdsParser parser{r.get()};
  try {
    (void)parser.parse_script(script);
  } catch (const ScriptSyntaxError& e) {
    if (partial) *partial = script;
    const std::string what = e.what();
    const std::string head =
        "failed parsing resource of type ModelScript (source) [context: MDS syntax error at ";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(what.rfind(head, 0), 0u) << what;
    EXPECT_EQ(e.resource_type, "ModelScript (source)");
    return what.substr(head.size(), what.size() - head.size() - 1);
  }
  return {};
}

TEST(MdsParser, MinimalScriptsAreEmptyAndSilent) {
  // The name may stand with or without parentheses. What follows the closing brace of the model,
  // here "junk", draws no warning.
  for (const char* text : {"Model \"N\" {}", "MODEL (\"N\") { }", "model(\"N\"){}junk"}) {
    SCOPED_TRACE(text);
    LogCapture capture;
    EXPECT_EQ(parse(text), ModelScript{});
    EXPECT_TRUE(capture.entries().empty());
  }
}

// Locations count a token again each time it is given back and read anew.
TEST(MdsParser, SyntaxErrorsNameTheirPlaceAndWhatWasExpected) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The column is the one just after the token that did not fit. In "aniEnum }" nine characters
  // lead to column 10, and the seven of aniEnum, read twice, make it 17. In "ani (\"A\" 1.5"
  // twelve characters lead to column 13, and reading ani twice makes it 16.
  const Case cases[] = {
      {"Model (\"x\") {\naniEnum {\naniDisable{", "line 3 column 22: expected string"},
      {"Mesh (\"x\") {}", "line 1 column 5: expected the KEYWORD \"Model\""},
      {"\"x\" {}", "line 1 column 4: expected KEYWORD"},
      {"Model \"x\" aniEnum", "line 1 column 18: expected lbrace"},
      {"Model \"x\" {\naniEnum }", "line 2 column 17: expected lbrace"},
      {in_ani_enum("ani (\"A\" 1.5 \"\""), "line 3 column 16: expected integer"},
      {in_ani_enum("ani (\"A\" 1 \"\" x"), "line 3 column 19: expected a number"},
      {in_ani_enum("ani (\"A\" 1 \"\" 0 0 \"M\" \"a\" F 0 1)"), "line 3 column 25: expected KEYWORD"},
      {in_ani_enum("ani (\"A\" 1 \"\" 0 0 M \"a\" X 0 1)"), "line 3 column 32: expected \"F\" or \"R\""},
      {in_ani_enum("ani (\"A\" 1 \"\" 0 0 M \"a\" F 0 1 FPS 10)"), "line 3 column 43: expected colon"},
      {in_ani_enum("ani (\"A\" 1 \"\" 0 0 M \"a\" F 0 1 FPS: x)"), "line 3 column 43: expected a number"},
      {in_ani_enum("modelTag (\"DEF_HIT_END\" \"b\")"), "line 3 column 32: expected a \"DEF_HIT_LIMB\""},
      {in_ani_enum(plain_ani + "{ *eventTag (1.5 \"DEF_HIT_END\") }"), "line 3 column 81: expected string"},
      {in_ani_enum(plain_ani + "{ *eventMMStartAni (1 \"a\" \"n\" 7) }"),
       "line 3 column 101: expected KEYWORD"},
      {in_ani_enum(plain_ani + "{ *eventSFX (1 \"s\" R 5) }"), "line 3 column 84: expected colon"},
      {in_ani_enum(plain_ani + "{ 5 }"), "line 3 column 57: expected KEYWORD"},
      {in_ani_enum("ani (\"A\" 1 \"\" 0 0 # \"a\" F 0 1)"), "line 3 column 23: expected KEYWORD"},
  };
  LogCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(syntax_error_of(c.text), c.error);
  }
}

TEST(MdsParser, NumberConversionsRaiseTheStandardErrors) {
  struct Case {
    std::string text;
    bool out_of_range;
    const char* what;
  };
  // A lone "-" passes as a number token and fails in the conversion. 12345678901 is too large for
  // an int, and a 1 followed by sixty zeros is too large for a float.
  const Case cases[] = {
      {in_ani_enum("ani (\"A\" - \"\" 0 0 M \"a\" F 0 1)"), false, "stoi"},
      {in_ani_enum("ani (\"A\" 12345678901 \"\" 0 0 M \"a\" F 0 1)"), true, "stoi"},
      {in_ani_enum("ani (\"A\" 1 \"\" - 0 M \"a\" F 0 1)"), false, "stof"},
      {in_ani_enum("ani (\"A\" 1 \"\" 1" + std::string(60, '0') + " 0 M \"a\" F 0 1)"), true, "stof"},
      {in_ani_enum(plain_ani + "{ *eventPFXStop (1 99999999999) }"), true, "stoi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The conversion errors arrive as they are, not wrapped in a ScriptSyntaxError. Neither of the
    // two types caught derives from the other, so the order of the handlers does not matter.
    try {
      (void)parse(c.text);
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      EXPECT_TRUE(c.out_of_range);
      // The standard library implementation chooses this text. In libstdc++ it is the bare name of
      // the function.
      EXPECT_STREQ(e.what(), c.what);
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.out_of_range);
      EXPECT_STREQ(e.what(), c.what);
    }
  }
}

TEST(MdsParser, ModelBlockStatements) {
  const auto s = parse(
      "Model (\"m\") {\n"
      "  meshAndTree (\"first.mdh\" DONT_USE_MESH)\n"
      "  registerMesh (\"a.asc\")\n"
      "  meshAndTree (\"second.mdh\" dont_use_mesh)\n"
      "  REGISTERMESH (\"b.asc\")\n"
      "}\n");
  // A second meshAndTree replaces the skeleton name of the first, while registerMesh appends in
  // script order. The upper-case REGISTERMESH shows that case does not matter for the keyword.
  EXPECT_EQ(s.skeleton.name, "second.mdh");
  EXPECT_TRUE(s.skeleton.disable_mesh);
  EXPECT_EQ(s.meshes, (std::vector<std::string>{"a.asc", "b.asc"}));
  EXPECT_FALSE(parse("Model (\"m\") { meshAndTree (\"x.mdh\") }").skeleton.disable_mesh);
}

TEST(MdsParser, AniReadsEveryElementWithItsDefaults) {
  auto s = parse(in_ani_enum("ani (\"S_RUN\" 2 \"S_NEXT\" 0.1 0.2 MR \"run.asc\" r -3 20)"));
  ASSERT_EQ(s.animations.size(), 1u);
  const auto& a = s.animations[0];
  EXPECT_EQ(a.name, "S_RUN");
  EXPECT_EQ(a.layer, 2u);
  EXPECT_EQ(a.next, "S_NEXT");
  EXPECT_FLOAT_EQ(a.blend_in, 0.1f);
  EXPECT_FLOAT_EQ(a.blend_out, 0.2f);
  EXPECT_EQ(a.flags, AnimationFlags::MOVE | AnimationFlags::ROTATE);
  EXPECT_EQ(a.model, "run.asc");
  // The direction was written as a lower-case r, which counts like R.
  EXPECT_EQ(a.direction, AnimationDirection::BACKWARD);
  EXPECT_EQ(a.first_frame, -3);
  EXPECT_EQ(a.last_frame, 20);
  // The statement gave no FPS or CVS, so the parser fills in 25 and 1.
  EXPECT_EQ(a.fps, 25.0f);
  EXPECT_EQ(a.collision_volume_scale, 1.0f);
  EXPECT_EQ(a.speed, 0.0f);

  struct Case {
    const char* tail;
    float fps, cvs;
    AnimationDirection direction;
    AnimationFlags flags;
  };
  // FPS comes before CVS and either can be left out. The flags may be followed by a colon, and
  // blanks around the colon of FPS are allowed. The numbers have exact float values, so plain
  // equality works below.
  const Case cases[] = {
      {"M \"a\" f 0 1 FPS:10", 10.0f, 1.0f, AnimationDirection::FORWARD, AnimationFlags::MOVE},
      {"M: \"a\" F 0 1 FPS:10 CVS:0.5", 10.0f, 0.5f, AnimationDirection::FORWARD, AnimationFlags::MOVE},
      {"M. \"a\" R 0 1 cvs:2", 25.0f, 2.0f, AnimationDirection::BACKWARD, AnimationFlags::MOVE},
      {"EFIP \"a\" F 0 1 fps : 7.5", 7.5f, 1.0f, AnimationDirection::FORWARD,
       AnimationFlags::QUEUE | AnimationFlags::FLY | AnimationFlags::IDLE | AnimationFlags::INPLACE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    // This assignment replaces the animations that `a` refers to, so `a` must not be used from
    // here on.
    s = parse(in_ani_enum(std::string("ani (\"A\" 1 \"\" 0 0 ") + c.tail + ")"));
    ASSERT_EQ(s.animations.size(), 1u);
    EXPECT_EQ(s.animations[0].fps, c.fps);
    EXPECT_EQ(s.animations[0].collision_volume_scale, c.cvs);
    EXPECT_EQ(s.animations[0].direction, c.direction);
    EXPECT_EQ(s.animations[0].flags, c.flags);
  }
}

TEST(MdsParser, CvsBeforeFpsLeavesTheDefaultAndDrawsTheAniEnumWarning) {
  LogCapture capture;
  // FPS is looked for before CVS. Once CVS:2 has been taken the statement does not go back for
  // FPS, so that word reaches the aniEnum block, where it is no known statement.
  const auto s = parse(in_ani_enum("ani (\"A\" 1 \"\" 0 0 M \"a\" F 0 1 CVS:2 FPS:10)\naniDisable (\"X\")"));
  ASSERT_EQ(s.animations.size(), 1u);
  EXPECT_EQ(s.animations[0].fps, 25.0f);
  EXPECT_EQ(s.animations[0].collision_volume_scale, 2.0f);
  // The rest of that line went with the warning; the next line is read.
  EXPECT_EQ(s.disabled_animations, std::vector<std::string>{"X"});
  EXPECT_EQ(
      capture.texts(LogLevel::WARNING, "ModelScript"),
      std::vector<std::string>{"Syntax error (line 3 column 61): invalid keyword in `aniEnum` block: FPS"});
}

TEST(MdsParser, BlendAliasCombineDisableAndModelTag) {
  const auto s =
      parse(in_ani_enum("aniBlend (\"B1\" \"N1\")\n"
                        "aniBlend (\"B2\" 3 \"N2\" 0.5 0.25 M { *eventSFX (1 \"x\") })\n"
                        "aniBlend (\"B3\" \"N3\" 0.5)\n"
                        "aniAlias (\"AL\" 2 \"N\" 0.1 0.2 MI \"S_RUN\" R)\n"
                        "aniAlias (\"AL2\" 2 \"N\" 0.1 0.2 M \"S_RUN\")\n"
                        "aniComb (\"C\" 4 \"N\" 0.1 0.2 E \"S_AIM\" 9 { *eventSFX (1 \"lost\") })\n"
                        "aniDisable (\"S_OFF\")\n"
                        "modelTag (\"def_hit_limb\" \"BIP01 HEAD\")"));
  ASSERT_EQ(s.blends.size(), 3u);
  // Without numbers both blend times are 0. A single number, as in B3, sets the first of them.
  EXPECT_EQ(s.blends[0], (skarda::MdsAnimationBlend{"B1", "N1", 0, 0}));
  // The layer 3, the flag M and the event block are accepted, but the record has no field for
  // them.
  EXPECT_EQ(s.blends[1], (skarda::MdsAnimationBlend{"B2", "N2", 0.5f, 0.25f}));
  EXPECT_EQ(s.blends[2], (skarda::MdsAnimationBlend{"B3", "N3", 0.5f, 0}));
  ASSERT_EQ(s.aliases.size(), 2u);
  EXPECT_EQ(s.aliases[0],
            (skarda::MdsAnimationAlias{"AL", 2, "N", 0.1f, 0.2f, AnimationFlags::MOVE | AnimationFlags::IDLE,
                                       "S_RUN", AnimationDirection::BACKWARD}));
  EXPECT_EQ(s.aliases[1].direction, AnimationDirection::FORWARD);
  EXPECT_EQ(s.aliases[1].alias, "S_RUN");
  ASSERT_EQ(s.combinations.size(), 1u);
  // The event block inside the parentheses is read and dropped, so 9 is the last value that
  // reaches the record.
  EXPECT_EQ(s.combinations[0],
            (skarda::MdsAnimationCombine{"C", 4, "N", 0.1f, 0.2f, AnimationFlags::QUEUE, "S_AIM", 9}));
  EXPECT_EQ(s.disabled_animations, std::vector<std::string>{"S_OFF"});
  // The first string is compared without regard to case and is not stored.
  EXPECT_EQ(s.model_tags, std::vector<skarda::MdsModelTag>{{"BIP01 HEAD"}});
  EXPECT_TRUE(s.animations.empty());
}

TEST(MdsParser, BlendFlagsNeverTakeTheNextStatement) {
  const auto s =
      parse(in_ani_enum("aniBlend (\"B\" \"N\") aniAlias (\"AL\" 1 \"\" 0 0 M \"S\")\n"
                        "aniBlend (\"B2\" \"N\") modelTag (\"DEF_HIT_LIMB\" \"HEAD\")"));
  EXPECT_EQ(s.blends.size(), 2u);
  EXPECT_EQ(s.aliases.size(), 1u);
  EXPECT_EQ(s.model_tags.size(), 1u);
}

TEST(MdsParser, EventsOfEveryKind) {
  LogCapture capture;
  const auto s =
      parse(in_ani_enum(plain_ani + " {\n"
                                    "*eventTag (\"DEF_CREATE_ITEM\" \"ZS_RIGHTHAND\" \"ItMw\" ATTACH)\n"
                                    "*EVENTTAG (7 \"DEF_OPT_FRAME\" \"5 9\")\n"
                                    "*eventSFX (3 \"Whoosh\" R:500 EMTPY_SLOT)\n"
                                    "*eventSFX (4 \"Swing\" empty_slot)\n"
                                    "*eventSFX (5 \"Plain\")\n"
                                    "*eventSFXGrnd (6 \"Step\" EMPTY_SLOT)\n"
                                    "*eventPFX (8 2 \"DUST\" \"BIP01 FOOT\" \"whatever\")\n"
                                    "*eventPFX (9 \"SMOKE\" \"BIP01\" attach)\n"
                                    "*eventPFX (10 \"FIRE\" \"BIP01\")\n"
                                    "*eventPFXStop (11 2)\n"
                                    "*eventMMStartAni (12 \"T_HURT\" \"HEAD\")\n"
                                    "*eventMMStartAni (13 \"T_BLINK\")\n"
                                    "*eventCamTremor (14 1 2 3 -4)\n"
                                    "}"));
  ASSERT_EQ(s.animations.size(), 1u);
  const auto& a = s.animations[0];
  ASSERT_EQ(a.events.size(), 2u);
  // The tag was written without a frame number, which gives frame 0.
  EXPECT_EQ(a.events[0].frame, 0);
  EXPECT_EQ(a.events[0].type, MdsEventType::ITEM_CREATE);
  EXPECT_EQ(a.events[0].slot, "ZS_RIGHTHAND");
  EXPECT_EQ(a.events[0].item, "ItMw");
  EXPECT_TRUE(a.events[0].attached);
  EXPECT_EQ(a.events[1].frame, 7);
  EXPECT_EQ(a.events[1].frames, (std::vector<std::int32_t>{5, 9}));
  EXPECT_FALSE(a.events[1].attached);
  // EMTPY_SLOT and empty_slot both set the flag, and the range stays at 1000 where R is missing.
  EXPECT_EQ(a.sfx,
            (std::vector<skarda::MdsSoundEffect>{
                {3, "Whoosh", 500.0f, true}, {4, "Swing", 1000.0f, true}, {5, "Plain", 1000.0f, false}}));
  EXPECT_EQ(a.sfx_ground, (std::vector<skarda::MdsSoundEffectGround>{{6, "Step", 1000.0f, true}}));
  // A missing second number becomes 0. The first effect counts as attached although its last
  // argument is the string "whatever" and not the word ATTACH.
  EXPECT_EQ(a.pfx, (std::vector<skarda::MdsParticleEffect>{{8, 2, "DUST", "BIP01 FOOT", true},
                                                           {9, 0, "SMOKE", "BIP01", true},
                                                           {10, 0, "FIRE", "BIP01", false}}));
  EXPECT_EQ(a.pfx_stop, (std::vector<skarda::MdsParticleEffectStop>{{11, 2}}));
  EXPECT_EQ(a.morph, (std::vector<skarda::MdsMorphAnimation>{{12, "T_HURT", "HEAD"}, {13, "T_BLINK", ""}}));
  EXPECT_EQ(a.tremors, (std::vector<skarda::MdsCameraTremor>{{14, 1, 2, 3, -4}}));
  // None of the variants above may draw a warning, EMTPY_SLOT and the string in place of ATTACH
  // included.
  EXPECT_TRUE(capture.entries().empty());
}

TEST(MdsParser, InvalidKeywordInAniEnumDropsItsLineAndLaterLinesCountOneLess) {
  LogCapture capture;
  ModelScript partial;
  // The word bogus has five characters and is read twice, which puts its warning at column 11. The
  // rest of its line is skipped along with the line break, so the line counter falls one behind.
  // For "aniDisable 5", twelve characters lead to column 13, and reading aniDisable twice makes it
  // 23.
  const std::string error =
      syntax_error_of(in_ani_enum("bogus (1 2 3)\naniDisable (\"X\")\naniDisable 5"), &partial);
  EXPECT_EQ(
      capture.texts(LogLevel::WARNING, "ModelScript"),
      std::vector<std::string>{"Syntax error (line 3 column 11): invalid keyword in `aniEnum` block: bogus"});
  // The real line is 5.
  EXPECT_EQ(error, "line 4 column 23: expected string");
  EXPECT_EQ(partial.disabled_animations, std::vector<std::string>{"X"});
}

TEST(MdsParser, InvalidKeywordInTheModelBlockStopsReading) {
  LogCapture capture;
  // An unknown word directly in the model block ends parsing without an exception. The animation
  // disabled before it is kept, and the registerMesh after it is not read.
  const auto s = parse("Model (\"m\") {\naniEnum { aniDisable (\"A\") }\nbogus\nregisterMesh (\"x\")\n}\n");
  EXPECT_EQ(s.disabled_animations, std::vector<std::string>{"A"});
  EXPECT_TRUE(s.meshes.empty());
  EXPECT_EQ(capture.texts(LogLevel::WARNING, "ModelScript"),
            std::vector<std::string>{
                "detected invalid use of KEYWORD \"bogus\" in \"Model\" block. Ignoring rest of script."});
}

TEST(MdsParser, LastAniWithoutBlockTakesTheAniEnumBrace) {
  LogCapture capture;
  // The ani looks for an event block and takes the closing brace of aniEnum as its end.
  // registerMesh is then read as an aniEnum statement, draws the warning and loses its line, and
  // the last brace of the script closes aniEnum instead of the model.
  const auto s = parse(
      "Model (\"m\") {\n"
      "  aniEnum {\n"
      "    ani (\"A\" 1 \"\" 0 0 M \"a.asc\" F 0 1)\n"
      "  }\n"
      "  registerMesh (\"x.asc\")\n"
      "}\n");
  ASSERT_EQ(s.animations.size(), 1u);
  EXPECT_TRUE(s.meshes.empty());
  EXPECT_EQ(capture.texts(LogLevel::WARNING, "ModelScript"),
            std::vector<std::string>{
                "Syntax error (line 5 column 27): invalid keyword in `aniEnum` block: registerMesh"});
}

TEST(MdsParser, ForeignKeywordInAnEventBlockEndsTheListAndTheAniEnum) {
  LogCapture capture;
  // The word foo ends the event list, and the parser is back in aniEnum, which skips the lines of
  // foo and of the second *eventSFX with a warning each. The brace meant for the events then
  // closes aniEnum, so the second ani lands in the model block and stops the parsing.
  const auto s = parse(
      "Model (\"m\") {\n"
      "  aniEnum {\n"
      "    ani (\"A\" 1 \"\" 0 0 M \"a.asc\" F 0 1) {\n"
      "      *eventSFX (1 \"s1\")\n"
      "      foo (1)\n"
      "      *eventSFX (2 \"s2\")\n"
      "    }\n"
      "    ani (\"B\" 1 \"\" 0 0 M \"b.asc\" F 0 1)\n"
      "  }\n"
      "}\n");
  ASSERT_EQ(s.animations.size(), 1u);
  EXPECT_EQ(s.animations[0].name, "A");
  EXPECT_EQ(s.animations[0].sfx, (std::vector<skarda::MdsSoundEffect>{{1, "s1", 1000.0f, false}}));
  EXPECT_EQ(capture.texts(LogLevel::WARNING, "ModelScript"),
            (std::vector<std::string>{
                "Syntax error (line 5 column 28): invalid keyword in `aniEnum` block: foo",
                "Syntax error (line 5 column 52): invalid keyword in `aniEnum` block: *eventSFX",
                "detected invalid use of KEYWORD \"ani\" in \"Model\" block. Ignoring rest of script.",
            }));
}

TEST(MdsParser, ScriptsCutOffEndCleanlyBetweenStatementsAndThrowInsideOne) {
  LogCapture capture;
  const std::string head = "Model (\"m\") {\naniEnum {\naniDisable (\"A\")\n";
  // The end of the text stands in for missing closing parentheses and braces once the required
  // values of a statement are there.
  for (const std::string& cut :
       {head, head + "ani (\"B\" 1 \"\" 0 0 M \"b\" F 0 1) {", head + "// done", head + plain_ani,
        head + "aniBlend (\"B\" 3 \"N\"", head + "aniComb (\"C\" 4 \"N\" 0 0 M \"S\" 9 {"}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(parse(cut).disabled_animations, std::vector<std::string>{"A"});
  }
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {head + "ani (\"B\" 1", "line 4 column 14: expected string"},
      {head + "ani (\"B\" 1 \"\" 0 0 M \"b\" F 0 1 FPS:", "line 4 column 41: expected a number"},
      {head + "modelTag (\"DEF_HIT_LIMB\"", "line 4 column 33: expected string"},
      {head + "ani (\"B\" 1 \"\" 0 0 M \"b\" F 0 1 { *eventSFX (1", "line 4 column 62: expected string"},
      {head + "aniDisable (\n// trailing comment\n", "line 6 column 1: expected string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ModelScript partial;
    EXPECT_EQ(syntax_error_of(c.text, &partial), c.error);
    // The statement completed before the cut is still there although the parser threw.
    EXPECT_EQ(partial.disabled_animations, std::vector<std::string>{"A"});
  }
}
}  // namespace

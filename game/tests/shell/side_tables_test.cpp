/*
 * Builds small compiled scripts in memory, writes them into the game folder and checks what the
 * tables for cameras, fight AI, sounds, music, particles and visual effects read back. The usual
 * path is a builder holding the addon classes, then instances whose initialisers store a
 * recognisable number, then a started game object, and only then the table under test. The number
 * read back shows which instance a lookup picked. Later tests repeat this with initialisers that
 * fail partway and with an extreme count.
 */
#include "morrakfixture.h"

#include "game/definitions/cameradefinitions.h"
#include "game/definitions/fightai.h"
#include "game/definitions/musicdefinitions.h"
#include "game/definitions/particlesdefinitions.h"
#include "game/definitions/sounddefinitions.h"

#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>
#include <skarda/script_errors.h>
#include <skarda_kit/addon_classes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using morrakfixture::MorrakFixture;
using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

// The trailing slash is needed, since file names are appended to this directly.
const std::string kCompiled = "_work/Data/Scripts/_compiled/";

// Declares the classes only, so that members such as C_SFX.VOL can be named by the instances added
// later. An instance or constant that a test does not add is therefore really absent from the
// script.
skarda_kit::ScriptBuilder sideScript() {
  skarda_kit::ScriptBuilder s;
  skarda_kit::declare_all_addon_classes(s);
  return s;
}

// An instance of `cls` whose initialiser stores `value` in the int member `member`.
void intInstance(skarda_kit::ScriptBuilder& s, const std::string& name, const std::string& cls,
                 const std::string& member, int32_t value) {
  // The third argument names the label where the initialiser starts, so it has to match the label
  // placed on the code below.
  s.instance(name, cls, name);
  // The value goes on the stack before its target, because MOVI takes the target off first and
  // then the value. RSR ends the initialiser.
  s.code().label(name).pushi(value).pushv(cls + "." + member).op(Op::MOVI).op(Op::RSR);
}

// Runs a game object on one hand-made script at a time. A test with several scripts calls
// install() and finish() in turn.
class SideTables : public MorrakFixture {
 protected:
  // The kit writes the other side scripts and leaves `file` out, and the test's own image then
  // fills that gap. make() comes last because the scripts must be on disk when the game object
  // starts.
  void install(const std::string& file, const skarda_kit::ScriptBuilder& s) {
    game_kit::addSideScripts(folder, file);
    put(kCompiled + file, s.build());
    make();
  }
  // Ends one case of a table so the next can start the game object again.
  void finish() {
    // The game object goes first, so that the resources and the command line still exist while it
    // is being destroyed.
    morrak.reset();
    res.reset();
    cmd.reset();
  }
};

// Marks start at 1 so that no mode can be mistaken for a missing one, which reads as 0.
// CAMMODDIALOG, for example, is the fourth name, stores 4 and must come back through dialogCam().
TEST_F(SideTables, CameraModesByExactName) {
  skarda_kit::ScriptBuilder s = sideScript();
  const char* fixed[]         = {"CAMMODNORMAL", "CAMMODFIRSTPERSON", "CAMMODLOOKBACK", "CAMMODDIALOG",
                                 "CAMMODINVENTORY", "CAMMODDEATH", "CAMMODSWIM", "CAMMODDIVE",
                                 "CAMMODFALL", "CAMMODMELEE", "CAMMODRANGED"};
  // Each fixed mode marks itself with its position; the magic camera is missing.
  for (int i = 0; i < 11; ++i) intInstance(s, fixed[i], "CCAMSYS", "COLLISION", i + 1);
  install("Camera.dat", s);
  CameraDefinitions cams;

  // These stand in the same order as the names in `fixed`, so a getter tied to the wrong instance
  // returns another position's number.
  const skarda::ICamera* got[] = {&cams.stdCam(),    &cams.fpCam(),     &cams.backCam(),
                                  &cams.dialogCam(), &cams.inventoryCam(), &cams.deathCam(),
                                  &cams.swimCam(),   &cams.diveCam(),   &cams.fallCam(),
                                  &cams.meleeCam(),  &cams.rangeCam()};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(got[i]->collision, i + 1) << fixed[i];
  // The getter returns a reference and not a pointer, so a mode the script lacks has to be a real
  // record with zeroed numbers.
  EXPECT_EQ(cams.mageCam().collision, 0);
  EXPECT_EQ(cams.mageCam().best_range, 0.f);
}

// The lookup goes from the most specific name to the least: scheme with side, scheme alone, the
// shared default, and last the normal camera. The mark in the result tells which of these steps
// answered.
TEST_F(SideTables, CameraOfAnInteractiveObject) {
  struct Case {
    const char* what;
    std::vector<std::string> defined;
    const char* tag;
    const char* pos;
    int32_t expected;  // the COLLISION mark: 1 normal, 2 default, 3 scheme, 4 scheme and side
  };
  // In the case-sensitive row the request builds CAMMODMOBBENCH, which does not match
  // CAMMODMOBbench, so the default answers with 2.
  const Case cases[] = {
      {"scheme and side", {"CAMMODMOBBENCH_FRONT", "CAMMODMOBBENCH", "CAMMODMOBDEFAULT"}, "BENCH", "FRONT", 4},
      {"only the scheme", {"CAMMODMOBBENCH"}, "BENCH", "FRONT", 3},
      {"no side asked", {"CAMMODMOBBENCH_FRONT", "CAMMODMOBBENCH"}, "BENCH", "", 3},
      {"neither name", {"CAMMODMOBDEFAULT"}, "BENCH", "FRONT", 2},
      {"names are case-sensitive", {"CAMMODMOBbench", "CAMMODMOBDEFAULT"}, "BENCH", "", 2},
      {"nothing at all", {}, "BENCH", "FRONT", 1},
  };
  const int32_t marks[] = {4, 3, 2};
  const char* names[]   = {"CAMMODMOBBENCH_FRONT", "CAMMODMOBBENCH", "CAMMODMOBDEFAULT"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skarda_kit::ScriptBuilder s = sideScript();
    intInstance(s, "CAMMODNORMAL", "CCAMSYS", "COLLISION", 1);
    for (const std::string& d : c.defined) {
      // A name outside the list keeps 3, so a lookup that ignored case would return 3 for
      // CAMMODMOBbench and fail against the expected 2.
      int32_t mark = 3;
      for (int i = 0; i < 3; ++i)
        if (d == names[i]) mark = marks[i];
      intInstance(s, d, "CCAMSYS", "COLLISION", mark);
    }
    install("Camera.dat", s);
    CameraDefinitions cams;
    EXPECT_EQ(cams.mobsiCam(c.tag, c.pos).collision, c.expected);
    finish();
  }
}

// MAX_FIGHTAI is an exclusive bound and id 0 is skipped. A count of 3 therefore loads ids 1 and 2,
// while a count of 1 loads nothing although size() still reports 1.
TEST_F(SideTables, FightAiListsById) {
  struct Case {
    const char* what;
    bool declared;
    int32_t max;
    size_t size;
  };
  const Case cases[] = {
      {"missing", false, 0, 0}, {"negative", true, -3, 0}, {"one", true, 1, 1}, {"three", true, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skarda_kit::ScriptBuilder s = sideScript();
    if (c.declared) s.int_const("MAX_FIGHTAI", {c.max});
    // Moves for ids 0 to 2; only ids 1 up to the size minus 1 are read.
    for (int id = 0; id < 3; ++id) {
      const std::string name = "FA_MY_W_COMBO_" + std::to_string(id);
      s.instance(name, "C_FIGHTAI", name);
      // Two slots of the array are filled, slot 0 through the bare member name and slot 5 through
      // an indexed push. Id 2 thus holds 12 and 22, and slot 1 must stay zero.
      s.code()
          .label(name)
          .pushi(10 + id)
          .pushv("C_FIGHTAI.MOVE")
          .op(Op::MOVI)
          .pushi(20 + id)
          .pushvv("C_FIGHTAI.MOVE", 5)
          .op(Op::MOVI)
          .op(Op::RSR);
    }
    install("Fight.dat", s);
    FightAi fai;
    EXPECT_EQ(fai.size(), c.size);
    // Id 3 lies past the end for each size in the table, and reading it must still give an empty
    // record.
    for (size_t id = 0; id < 4; ++id) {
      SCOPED_TRACE(id);
      const bool loaded = id >= 1 && id < c.size;
      EXPECT_EQ(uint32_t(fai[id].my_w_combo.move[0]), loaded ? 10 + id : 0);
      EXPECT_EQ(uint32_t(fai[id].my_w_combo.move[5]), loaded ? 20 + id : 0);
      EXPECT_EQ(uint32_t(fai[id].my_w_combo.move[1]), 0u);
      // Prefixes the script lacks stay empty.
      EXPECT_EQ(uint32_t(fai[id].enemy_prehit.move[0]), 0u);
    }
    finish();
  }
}

TEST_F(SideTables, SoundsByExactName) {
  skarda_kit::ScriptBuilder s = sideScript();
  // Compiled scripts store instance names in upper case.
  intInstance(s, "MYSOUND", "C_SFX", "VOL", 77);
  install("Sfx.dat", s);
  SoundDefinitions sfx;
  EXPECT_EQ(sfx["MYSOUND"].vol, 77);
  // A wrong spelling is treated like an unknown name and reads as an empty record, not as an
  // error.
  EXPECT_EQ(sfx["MySound"].vol, 0);
  EXPECT_EQ(sfx["NOSUCH"].vol, 0);
  EXPECT_TRUE(sfx["NOSUCH"].file.empty());
}

// Unlike the sound table, this lookup ignores case and returns a pointer, which is null on a miss.
TEST_F(SideTables, MusicThemesBySymbol) {
  skarda_kit::ScriptBuilder s = sideScript();
  intInstance(s, "THEME_A", "C_MUSICTHEME", "LOOP", 1);
  intInstance(s, "THEME_B", "C_MUSICTHEME", "LOOP", 2);
  // This symbol exists but is no theme instance, so finding the name alone must not be enough.
  s.int_var("NOT_A_THEME");
  install("Music.dat", s);
  MusicDefinitions music;
  ASSERT_NE(music["THEME_B"], nullptr);
  EXPECT_EQ(music["THEME_B"]->loop, 2);
  ASSERT_NE(music["theme_a"], nullptr);
  EXPECT_EQ(music["theme_a"]->loop, 1);
  EXPECT_EQ(music["NOT_A_THEME"], nullptr);
  EXPECT_EQ(music["ABSENT"], nullptr);
}

TEST_F(SideTables, ParticleSystemsByName) {
  skarda_kit::ScriptBuilder s = sideScript();
  s.instance("FIRE", "C_PARTICLEFX", "FIRE");
  s.code().label("FIRE").op(Op::RSR);
  install("ParticleFx.dat", s);
  ParticlesDefinitions pfx;
  // Capturing starts after the table is built, so the lines seen below come from the lookups.
  game_kit::LogCapture log;

  const ParticleFx* fire = pfx.get("FIRE", false);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->dbgName, "FIRE");
  // The suffix in any case, even twice, names the same cached system.
  EXPECT_EQ(pfx.get("FIRE.PFX", false), fire);
  EXPECT_EQ(pfx.get("FIRE.pfx.PFX", false), fire);
  // Another spelling finds the same script instance but is an entry of its own.
  const ParticleFx* lower = pfx.get("fire", false);
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(lower, fire);
  EXPECT_EQ(pfx.get("fire", false), lower);
  EXPECT_TRUE(log.lines().empty());

  // A name that is empty, or becomes empty once the suffix is removed, gives null without a log
  // line even though the flag is false.
  EXPECT_EQ(pfx.get(".PFX", false), nullptr);
  EXPECT_EQ(pfx.get("", false), nullptr);
  // With the flag set a miss stays silent. The loop below asks for the same missing system with
  // the flag off and expects the error.
  EXPECT_EQ(pfx.get("SMOKE", true), nullptr);
  EXPECT_TRUE(log.lines().empty());
  // A miss is not remembered: each request logs again.
  for (int i = 0; i < 2; ++i) {
    // Without this, the line from the first round would satisfy the check in the second.
    log.clear();
    EXPECT_EQ(pfx.get("SMOKE.PFX", false), nullptr);
    EXPECT_TRUE(log.has(Vantor::Log::Error, "invalid particle system: \"SMOKE\""));
  }

  // Variants are cached by key alone.
  VisualFx::Key k1, k2;
  // A null base gives null and a null key gives the base itself, so a variant is made only when
  // both are present.
  EXPECT_EQ(pfx.get(nullptr, &k1), nullptr);
  EXPECT_EQ(pfx.get(fire, nullptr), fire);
  const ParticleFx* v1 = pfx.get(fire, &k1);
  ASSERT_NE(v1, nullptr);
  EXPECT_NE(v1, fire);
  EXPECT_EQ(v1->dbgName, "FIRE");
  // `lower` is a different base, but k1 already has a variant made from `fire`, and that one is
  // returned.
  EXPECT_EQ(pfx.get(lower, &k1), v1);
  EXPECT_NE(pfx.get(fire, &k2), v1);
}

// An effect that names itself gets a null link, since following emFXCreate from SELF would
// otherwise never end.
TEST_F(SideTables, VisualEffectsByNameAndTheirSelfRequest) {
  skarda_kit::ScriptBuilder s = sideScript();
  // SELF creates itself, OUTER creates INNER, INNER nothing.
  const std::pair<const char*, const char*> effects[] = {{"SELF", "SELF"}, {"OUTER", "INNER"}, {"INNER", ""}};
  for (const auto& [name, creates] : effects) {
    const std::string text = std::string("TXT_") + name;
    s.string_const(text, {creates});
    s.instance(name, "CFX_BASE", name);
    // A string has no immediate push as an int has, so the created name is pushed as a string
    // constant symbol and MOVS copies it into the member.
    s.code().label(name).pushv(text).pushv("CFX_BASE.EMFXCREATE_S").op(Op::MOVS).op(Op::RSR);
  }
  game_kit::addSideScripts(folder, "VisualFx.dat");
  put(kCompiled + "VisualFx.dat", s.build());
  make();
  // Effects are requested from the game object, not from a table built here, so its global scripts
  // are set up before the first request.
  morrak->setupGlobalScripts();
  game_kit::LogCapture log;

  const VisualFx* self = morrak->loadVisualFx("SELF");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->emFXCreate, nullptr);
  EXPECT_EQ(morrak->loadVisualFx("SELF"), self);

  const VisualFx* outer = morrak->loadVisualFx("OUTER");
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(outer->emFXCreate, nullptr);
  EXPECT_EQ(outer->emFXCreate, morrak->loadVisualFx("INNER"));
  // Definitions keep no name of their own (their debug name is empty): INNER is the one creating nothing.
  EXPECT_EQ(outer->emFXCreate->emFXCreate, nullptr);
  EXPECT_TRUE(log.lines().empty());

  for (int i = 0; i < 2; ++i) {
    log.clear();
    EXPECT_EQ(morrak->loadVisualFx("ABSENT"), nullptr);
    EXPECT_TRUE(log.has(Vantor::Log::Error, "invalid visual effect: \"ABSENT\""));
  }
}

// An instance whose initialiser sets a member, then writes past its end.
void faultyInstance(skarda_kit::ScriptBuilder& s, const std::string& name, const std::string& cls,
                    const std::string& member) {
  // Slot 0 first receives 6, then the write to index 9 fails and stops the initialiser. A table
  // that kept the partly built record would show the 6.
  s.instance(name, cls, name);
  s.code()
      .label(name)
      .pushi(6)
      .pushv(cls + "." + member)
      .op(Op::MOVI)
      .pushi(1)
      .pushvv(cls + "." + member, 9)
      .op(Op::MOVI)
      .op(Op::RSR);
}

// Cameras, sounds and fight AI answer a failing initialiser with an empty record, and a good
// instance beside the faulty one must still load. Music lets the script error out of its
// constructor, and a visual effect becomes null.
TEST_F(SideTables, AnInstanceTheScriptCannotBuild) {
  {
    skarda_kit::ScriptBuilder s = sideScript();
    faultyInstance(s, "CAMMODNORMAL", "CCAMSYS", "COLLISION");
    intInstance(s, "CAMMODDIALOG", "CCAMSYS", "COLLISION", 5);
    install("Camera.dat", s);
    CameraDefinitions cams;
    EXPECT_EQ(cams.stdCam().collision, 0);
    EXPECT_EQ(cams.dialogCam().collision, 5);
    finish();
  }
  {
    skarda_kit::ScriptBuilder s = sideScript();
    faultyInstance(s, "BAD", "C_SFX", "VOL");
    intInstance(s, "GOOD", "C_SFX", "VOL", 3);
    install("Sfx.dat", s);
    SoundDefinitions sfx;
    EXPECT_EQ(sfx["BAD"].vol, 0);
    EXPECT_EQ(sfx["GOOD"].vol, 3);
    finish();
  }
  {
    skarda_kit::ScriptBuilder s = sideScript();
    s.int_const("MAX_FIGHTAI", {3});
    s.instance("FA_MY_W_COMBO_1", "C_FIGHTAI", "FA_MY_W_COMBO_1");
    s.code().label("FA_MY_W_COMBO_1").pushi(7).pushv("C_FIGHTAI.MOVE").op(Op::MOVI).pushi(1).pushvv(
        "C_FIGHTAI.MOVE", 9).op(Op::MOVI).op(Op::RSR);
    intInstance(s, "FA_MY_W_COMBO_2", "C_FIGHTAI", "MOVE", 8);
    install("Fight.dat", s);
    FightAi fai;
    // The half-built record is dropped whole.
    EXPECT_EQ(uint32_t(fai[1].my_w_combo.move[0]), 0u);
    EXPECT_EQ(uint32_t(fai[2].my_w_combo.move[0]), 8u);
    finish();
  }
  {
    skarda_kit::ScriptBuilder s = sideScript();
    faultyInstance(s, "THEME", "C_MUSICTHEME", "LOOP");
    install("Music.dat", s);
    EXPECT_THROW(MusicDefinitions(), skarda::DaedalusScriptError);
    finish();
  }
  {
    skarda_kit::ScriptBuilder s = sideScript();
    faultyInstance(s, "BROKEN", "CFX_BASE", "VISTEXANIISLOOPING");
    game_kit::addSideScripts(folder, "VisualFx.dat");
    put(kCompiled + "VisualFx.dat", s.build());
    make();
    morrak->setupGlobalScripts();
    game_kit::LogCapture log;
    EXPECT_EQ(morrak->loadVisualFx("BROKEN"), nullptr);
    EXPECT_EQ(morrak->loadVisualFx("BROKEN"), nullptr);
    // Neither request logs here, whereas an absent name logs an error each time.
    EXPECT_TRUE(log.lines().empty());
    finish();
  }
}

// The script's count cannot be used as the size directly, as it would ask for about two billion
// records. The table has to limit it, still load id 1, and answer an id far beyond its end with an
// empty record.
TEST_F(SideTables, AHugeFightAiCountIsNotAllocated) {
  skarda_kit::ScriptBuilder s = sideScript();
  s.int_const("MAX_FIGHTAI", {INT32_MAX});
  intInstance(s, "FA_MY_W_COMBO_1", "C_FIGHTAI", "MOVE", 4);
  install("Fight.dat", s);
  FightAi fai;
  EXPECT_LT(fai.size(), 100000u);
  EXPECT_EQ(uint32_t(fai[1].my_w_combo.move[0]), 4u);
  EXPECT_EQ(uint32_t(fai[5000000].my_w_combo.move[0]), 0u);
}

}  // namespace

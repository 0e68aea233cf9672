/*
 * Checks how effect definitions are read from script text and looked up again. The first tests
 * call the static parsers directly and compare both the returned value and the debug lines they
 * log, then query phase keys on a hand-filled object. The last one writes two compiled scripts
 * into a game folder, starts the game over them and loads effects by name, so that parsing, links
 * between definitions, keys and particle variants are seen together. Its install() has to run
 * before the first lookup through morrak.
 */
#include "../shell/morrakfixture.h"

#include "graphics/pfx/particlefx.h"
#include "graphics/visualfx.h"

#include <game_kit/graphics/effectscript.h>
#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using V = VisualFx;

// Keeps the log's order and its duplicates, so comparing the result with a list checks sequence
// and count as well as text.
std::vector<std::string> linesOf(const game_kit::LogCapture& log, Vantor::Log::Mode mode) {
  std::vector<std::string> out;
  for (const auto& l : log.lines())
    if (l.mode == mode) out.push_back(l.text);
  return out;
}

TEST(VisualFxWords, BitSetsAndSingleWords) {
  struct Row {
    std::string text;
    uint8_t trajectory;
    std::vector<std::string> trajectoryLog;
    uint8_t collision;
    std::vector<std::string> collisionLog;
  };
  // A single space separates words. A doubled space makes an empty word, reported as "" without
  // spoiling its neighbours, so "TARGET  LINE" still gives 1 | 2 = 3; a space at the end makes
  // none. Unknown words add no bit. NONE is accepted silently as a trajectory but reported as a
  // collision flag.
  const std::vector<Row> rows = {
      {"", 0, {}, 0, {}},
      {"TARGET LINE", 3, {}, 0, {"\"TARGET\"", "\"LINE\""}},
      {"TARGET  LINE", 3, {"\"\""}, 0, {"\"TARGET\"", "\"\"", "\"LINE\""}},
      {"TARGET ", 1, {}, 0, {"\"TARGET\""}},
      {"line", 0, {"\"line\""}, 0, {"\"line\""}},
      {"NONE", 0, {}, 0, {"\"NONE\""}},
      {"SPLINE RANDOM FIXED FOLLOW", 4 | 8 | 16 | 32, {}, 0,
       {"\"SPLINE\"", "\"RANDOM\"", "\"FIXED\"", "\"FOLLOW\""}},
      {"CREATE NORESP", 0, {"\"CREATE\"", "\"NORESP\""}, 10, {}},
      {"COLLIDE CREATEONCE CREATEQUAD", 0, {"\"COLLIDE\"", "\"CREATEONCE\"", "\"CREATEQUAD\""}, 1 | 4 | 16, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    game_kit::LogCapture log;
    EXPECT_EQ(uint8_t(V::loadTrajectory(r.text)), r.trajectory);
    std::vector<std::string> want;
    for (const auto& w : r.trajectoryLog) want.push_back("unknown trajectory flag: " + w);
    EXPECT_EQ(linesOf(log, Vantor::Log::Debug), want);
    // Drops the trajectory parser's lines, which would otherwise be counted against the collision
    // parser.
    log.clear();
    EXPECT_EQ(uint8_t(V::strToColision(r.text)), r.collision);
    want.clear();
    for (const auto& w : r.collisionLog) want.push_back("unknown collision flag: " + w);
    EXPECT_EQ(linesOf(log, Vantor::Log::Debug), want);
  }

  struct Word {
    const char* text;
    V::LoopMode loop;
    V::CollisionAlign align;
  };
  // These parsers take the whole text as one word and fall back to a default when it differs in
  // case, underscore or spacing: "TRAJECTORY " gives Normal, though a trailing space does no harm
  // in the bit sets above.
  for (const Word& w : {Word{"NONE", V::LoopModeNone, V::CollisionAlign::Normal},
                        Word{"PINGPONG", V::PinPong, V::CollisionAlign::Normal},
                        Word{"PINGPONG_ONCE", V::PinPongOnce, V::CollisionAlign::Normal},
                        Word{"PINGPONGONCE", V::LoopModeNone, V::CollisionAlign::Normal},
                        Word{"HALT", V::Halt, V::CollisionAlign::Normal},
                        Word{"halt", V::LoopModeNone, V::CollisionAlign::Normal},
                        Word{"TRAJECTORY", V::LoopModeNone, V::CollisionAlign::Trajectory},
                        Word{"TRAJECTORY ", V::LoopModeNone, V::CollisionAlign::Normal}}) {
    SCOPED_TRACE(w.text);
    EXPECT_EQ(V::loadLoopmode(w.text), w.loop);
    EXPECT_EQ(V::loadCollisionAlign(w.text), w.align);
    EXPECT_EQ(V::loadEaseFunc(w.text), V::Linear);
  }
}

TEST(VisualFxWords, SecondsRule) {
  struct Row {
    float s;
    uint64_t ms;
  };
  // Half a millisecond drops to 0 rather than rounding up. Negative, NaN and huge inputs need a
  // rule of their own, since converting a float outside the integer's range is undefined in C++:
  // the first two give 0, 1e30 the largest value.
  for (const Row& r : {Row{-1, 0}, Row{1.5f, 1500}, Row{0.0005f, 0}, Row{0, 0}, Row{std::nanf(""), 0},
                       Row{1e30f, UINT64_MAX}}) {
    SCOPED_TRACE(r.s);
    EXPECT_EQ(V::fromSeconds(r.s), r.ms);
  }
}

TEST(VisualFxKeys, LookupByPhaseAndLevel) {
  VisualFx v;
  // The flags decide whether a slot of keys counts; Cast has none set and so gives null.
  v.hasKey[size_t(SpellFxKey::Open)]   = true;
  v.hasKey[size_t(SpellFxKey::Invest)] = true;
  // Two entries stand for levels 1 and 2, as level n reads investKeys[n - 1]; level 0 and below
  // use the ordinary Invest slot, keys[3].
  v.investKeys.resize(2);
  EXPECT_EQ(v.key(SpellFxKey::Open, 0), &v.keys[0]);
  EXPECT_EQ(v.key(SpellFxKey::Open, 5), &v.keys[0]) << "the level matters for invest alone";
  EXPECT_EQ(v.key(SpellFxKey::Cast, 0), nullptr);
  EXPECT_EQ(v.key(SpellFxKey::Invest, 0), &v.keys[3]);
  EXPECT_EQ(v.key(SpellFxKey::Invest, -4), &v.keys[3]);
  EXPECT_EQ(v.key(SpellFxKey::Invest, 1), &v.investKeys[0]);
  EXPECT_EQ(v.key(SpellFxKey::Invest, 2), &v.investKeys[1]);
  EXPECT_EQ(v.key(SpellFxKey::Invest, 3), nullptr);
  // Neither Count nor 200 names a phase, so the lookup has to refuse them before it indexes by
  // phase.
  EXPECT_EQ(v.key(SpellFxKey::Count, 1), nullptr);
  EXPECT_EQ(v.key(SpellFxKey(200), 0), nullptr) << "a phase out of range";
}

// The definitions over a compiled visual-effect script and a particle script.
class VisualFxScript : public morrakfixture::MorrakFixture {
 protected:
  // Both scripts are in place before make() and setupGlobalScripts(), so the definitions can be
  // found when the global scripts are set up.
  void install(const std::vector<game_kit::EffectInstance>& vfx, const std::vector<game_kit::EffectInstance>& pfx) {
    game_kit::addSideScripts(folder, "VisualFx.dat");
    put("_work/Data/Scripts/_compiled/VisualFx.dat", gamegpu::text(game_kit::effectScript(vfx)));
    put("_work/Data/Scripts/_compiled/ParticleFx.dat", gamegpu::text(game_kit::effectScript(pfx)));
    make();
    morrak->setupGlobalScripts();
  }
};

TEST_F(VisualFxScript, FieldsKeysAndInvestLevels) {
  using S = std::string;
  // Keys are instances of their own, tied to an effect by name: FX_A_KEY_OPEN for a phase,
  // FX_A_KEY_INVEST_1 for a level. FX_A names FX_B, which is declared after it, so links cannot
  // depend on declaration order.
  install(
      {
          {"FX_A",
           "CFX_BASE",
           {{"VISNAME_S", S("PFX_A")},
            {"VISSIZE_S", S("4")},
            {"EMTRJMODE_S", S("TARGET LINE")},
            {"EMTRJORIGINNODE", S("zs_rightHand")},
            {"EMTRJTARGETNODE", S("Bip01 Head")},
            {"EMTRJLOOPMODE_S", S("PINGPONG_ONCE")},
            {"EMFXCREATE_S", S("FX_B")},
            {"EMFXCOLLDYN_S", S("FX_B")},
            {"EMFXCOLLDYNALIGN_S", S("TRAJECTORY")},
            {"EMACTIONCOLLDYN_S", S("CREATE NORESP")},
            {"EMFXLIFESPAN", 1.5f},
            {"EMFXTRIGGERDELAY", -1.f},
            {"EMINVESTNEXTKEYDURATION", 0.0005f},
            {"EMSELFROTVEL_S", S("0 90 0")},
            {"SFXID", S("MFX_FIRE")},
            {"SFXISAMBIENT", 1},
            {"SENDASSESSMAGIC", 1}}},
          {"FX_B", "CFX_BASE", {{"VISNAME_S", S("earthquake.eqk")}}},
          {"FX_A_KEY_OPEN",
           "C_PARTICLEFXEMITKEY",
           {{"VISNAME_S", S("PFX_A")},
            {"EMTRJMODE_S", S("NONE")},
            {"PFX_SHPDIM_S", S("5")},
            {"EMCREATEFXID", S("FX_B")},
            {"EMFXLIFESPAN", 2.f},
            {"LIGHTPRESETNAME", S("REDAMBIENCE")},
            {"LIGHTRANGE", 300.f}}},
          {"FX_A_KEY_INVEST_1", "C_PARTICLEFXEMITKEY", {{"PFX_VELAVG", 3.f}}},
          // No level 2: level 3 is never reached.
          {"FX_A_KEY_INVEST_3", "C_PARTICLEFXEMITKEY", {{"PFX_VELAVG", 9.f}}},
      },
      {{"PFX_A", "C_PARTICLEFX", {{"PPSVALUE", 10.f}}}});
  // Starts after install(), so the closing check for errors covers the lookups and not the
  // start-up.
  game_kit::LogCapture log;
  const VisualFx* a = morrak->loadVisualFx("FX_A");
  ASSERT_NE(a, nullptr);
  const VisualFx* b = morrak->loadVisualFx("FX_B");
  ASSERT_NE(b, nullptr);

  EXPECT_EQ(a->visName_S, "PFX_A");
  // One number fills every component: "4" gives (4, 4), and the key's "5" gives (5, 5, 5).
  EXPECT_EQ(a->visSize, (Vantor::Vec2{4, 4}));
  EXPECT_EQ(a->emTrjMode, V::Target | V::Line);
  // The origin node is upper-cased on loading, while the target node keeps its spelling.
  EXPECT_EQ(a->emTrjOriginNode, "ZS_RIGHTHAND");
  EXPECT_EQ(a->emTrjTargetNode, "Bip01 Head");
  EXPECT_EQ(a->emTrjLoopMode, V::PinPongOnce);
  // Compared by address: a link leads to the same shared definition that a lookup by name returns.
  EXPECT_EQ(a->emFXCreate, b);
  EXPECT_EQ(a->emFXCollDyn, b);
  EXPECT_EQ(a->emFXCollStat, nullptr);
  EXPECT_EQ(a->emFXCollDynAlign, V::CollisionAlign::Trajectory);
  EXPECT_EQ(a->emActionCollDyn, 10);
  // Times follow the seconds rule: 1.5 becomes 1500 ms, the delay of -1 and the 0.0005 below it
  // become 0.
  EXPECT_EQ(a->effectPrefferedTime(), 1500u);
  EXPECT_EQ(a->emFXTriggerDelay, 0u);
  EXPECT_EQ(a->emInvestNextKeyDuration, 0u);
  EXPECT_EQ(a->emSelfRotVel, (Vantor::Vec3{0, 90, 0}));
  EXPECT_EQ(a->sfxID, "MFX_FIRE");
  EXPECT_TRUE(a->sfxIsAmbient);
  EXPECT_TRUE(a->sendAssessMagic);
  EXPECT_STREQ(a->dbgName, "");

  // Phase keys.
  EXPECT_TRUE(a->hasKey[size_t(SpellFxKey::Open)]);
  EXPECT_FALSE(a->hasKey[size_t(SpellFxKey::Cast)]);
  const VisualFx::Key* open = a->key(SpellFxKey::Open);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->visName, morrak->loadParticleFx("PFX_A", false));
  ASSERT_TRUE(open->emTrjMode.has_value()) << "\"NONE\" is a trajectory";
  // Presence and value are separate facts: NONE is a stored value, whereas the invest key, which
  // has no EMTRJMODE_S, holds nothing.
  EXPECT_EQ(*open->emTrjMode, V::TrajectoryNone);
  ASSERT_TRUE(open->pfx_shpDim.has_value());
  EXPECT_EQ(*open->pfx_shpDim, (Vantor::Vec3{5, 5, 5}));
  EXPECT_FALSE(open->pfx_shpOffsetVec.has_value()) << "an empty text is absent";
  EXPECT_FALSE(open->emSelfRotVel.has_value());
  EXPECT_EQ(open->emCreateFXID, b);
  EXPECT_EQ(open->emFXLifeSpan, 2000u);
  EXPECT_EQ(open->lightPresetName, "REDAMBIENCE");
  EXPECT_EQ(open->lightRange, 300.f);

  // Invest levels end at the first gap.
  ASSERT_EQ(a->investKeys.size(), 1u);
  EXPECT_EQ(a->key(SpellFxKey::Invest, 1)->pfx_velAvg, 3.f);
  EXPECT_EQ(a->key(SpellFxKey::Invest, 2), nullptr);
  EXPECT_EQ(a->key(SpellFxKey::Invest, 3), nullptr);
  EXPECT_EQ(a->key(SpellFxKey::Invest, 0), nullptr) << "no \"FX_A_KEY_INVEST\" instance";
  EXPECT_FALSE(a->key(SpellFxKey::Invest, 1)->emTrjMode.has_value());

  // The key's particle variant: one per key, built on its base.
  const ParticleFx* base = morrak->loadParticleFx("PFX_A", false);
  const ParticleFx* var  = morrak->loadParticleFx(base, open);
  ASSERT_NE(var, nullptr);
  EXPECT_NE(var, base);
  // The shape comes from the key and the rate of 10 from PFX_A, which shows the variant to be a
  // copy with the key's fields laid over it.
  EXPECT_EQ(var->shpDim, (Vantor::Vec3{5, 5, 5}));
  EXPECT_EQ(var->ppsValue, 10.f);
  EXPECT_TRUE(linesOf(log, Vantor::Log::Error).empty());
}

}  // namespace

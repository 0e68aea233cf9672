/*
 * Puts characters of a scripted world through blows, shots, spells, falls, drowning and
 * regeneration, and compares what they are left with. The fixture opens the world and places an
 * attacker, a victim and a witness that records the perceptions a fight sends out. A table-driven
 * test typically makes a fresh character per row, sets the few fields the row is about, calls one
 * entry point such as takeDamage or changeAttribute, and checks hit points, state, animation,
 * sound or perceptions. The rows of a test share one world, so the clock, the player, the script's
 * COLLIDE_ANSWER and running sounds carry over until set again.
 */
#include "combatscriptfixture.h"

#include "graphics/effect.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/visualfx.h"
#include "sound/soundfx.h"
#include "sound/worldsound.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/world/combatscript.h>
#include <game_kit/world/heardperceptions.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace game_kit::combat;
using A = AnimationSolver::Anim;

// A victim at (100, 0, 0) facing +x, an attacker at the origin, and a witness beside them that
// hears the passive perceptions of the fight. The attacker deals exactly its blunt damage.
class NpcDamageTest : public CombatScriptWorld {
 protected:
  // The order matters: the base fixture comes first, then the world, then the characters placed in
  // it, and blow() last because it writes through the attacker pointer.
  void SetUp() override {
    CombatScriptWorld::SetUp();
    open("DAMAGE.ZEN", 10000, game_kit::addHeardHandlers);
    attacker = &character({0, 0, 0});
    victim   = &character({100, 0, 0});
    // The script writes down what the witness hears in its record, so it is one the script made.
    witness                     = &character({0, 0, 200}, gs->findSymbolIndex("NPC_A"));
    // The witness stands about 224 units from the victim (100 along x, 200 along z), so a range of
    // 2000 leaves it well within hearing.
    witness->hnpc->senses_range = 2000;
    // Every kind but the three the witness's own pass looks for: the player, an enemy, a body.
    for (int32_t k = 1; k < int32_t(PERC_Count); ++k)
      if (k != PERC_ASSESSPLAYER && k != PERC_ASSESSENEMY && k != PERC_ASSESSBODY)
        game_kit::listen(*witness, *gs, {k});
    // The default blow is 20, which is why a character starting at 100 hit points is expected at
    // 80 after one hit throughout the tests.
    blow(20);
  }

  // Hides the base helper of the same name, so characters made in these tests get voice 3 and a
  // body from the shared model. The cry names checked later, such as SVM_3_AARGH, carry that voice
  // number; with another voice cried() would find nothing.
  Npc& character(const Vantor::Vec3& at, size_t instance = size_t(-1)) {
    Npc& n          = CombatScriptWorld::character(at, instance);
    n.hnpc->voice   = 3;
    actor.dress(n);
    return n;
  }
  // The attacker's blows and shots deal exactly this much blunt damage.
  void blow(int32_t amount) {
    // Strength is zeroed and every hit chance set to 100 so that neither a bonus nor a chance
    // alters the amount. Only the blunt entry of the damage table is written, so a test that
    // changes damage_type has to account for the others itself.
    attacker->hnpc->damage_type                = DAM_BLUNT;
    attacker->hnpc->attribute[ATR_STRENGTH]    = 0;
    attacker->hnpc->damage[PROT_BLUNT]         = amount;
    for (auto& h : attacker->hnpc->hitchance) h = 100;
  }
  // The attacker as the player, and the victim's attitude towards it.
  void playerAttacks(Attitude att) {
    // The attitude is set on the fixture's victim alone. A test that makes its own characters
    // calls this for the player part and then sets the attitude on each of them.
    w->setPlayer(attacker);
    victim->setAttitude(att);
  }
  // Delivers the perceptions queued so far.
  std::vector<int32_t> heardByWitness() {
    // The record is emptied before the tick, so the result holds only what this tick delivers, in
    // order of arrival. The tick has a length of 0, so objects get no time to move on. Perceptions
    // stay queued until such a call, so skipping it in one row would push them into the next row's
    // list.
    game_kit::forgetHeard(*witness);
    w->objects().tick(0, 0);
    return game_kit::heard(*witness);
  }
  // Without a sound output (a Windows machine without OpenAL32.dll) no voice plays: a test that
  // listens for cries checks the rest and ends skipped.
  static bool voices() { return vantor_kit::openAlLibraryPresent(); }
  static constexpr const char* kNoVoices = "no OpenAL32.dll here: no cry is played to hear";
  // Whether the character's voice plays that message where it stands.
  bool cried(const Npc& n, const std::string& name) const {
    // Both name and exact position must match, so the same message from a character elsewhere does
    // not count. Two characters on the same spot with the same voice cannot be told apart, which
    // is why looping tests call silence() between rows.
    for (auto& s : played.playing(w->sound()))
      if (s.name == name && s.pos == n.centerPosition()) return true;
    return false;
  }
  // Ends every sound of the world, so the next case's cry is its own.
  void silence() {
    // Both lists are emptied together, so that no free slot is left over from sounds that are
    // gone.
    w->sound().effect.clear();
    w->sound().freeSlot.clear();
  }
  ScriptFn state(const std::string& name) { return ScriptFn(gs->findSymbolIndex(name)); }

  // These are null until SetUp has run, and the helpers above use them without a check.
  Npc* attacker = nullptr;
  Npc* victim   = nullptr;
  Npc* witness  = nullptr;
  game_kit::ActorModel actor;
};

// The arguments of takeDamage select the kind of hit: neither bullet nor spell for a blow, a
// bullet for a shot, a spell id for a spell. Each kind is tried on a character that is only down
// and on one that is also dead.
TEST_F(NpcDamageTest, ADownVictimIsLeftAlone) {
  enum Entry { Melee, Shot, Spell };
  struct Row {
    Entry entry;
    bool dead;
  };
  Item& arrow = item("ITRW_ARROW");
  Bullet shot(*w, arrow, {});
  // The bullet takes its damage from the attacker's current values, so this has to come after
  // blow(). One bullet serves all rows.
  shot.setDamage(DamageCalculator::rangeDamageValue(*attacker));
  for (const Row& r : {Row{Melee, false}, Row{Melee, true}, Row{Shot, false}, Row{Shot, true}, Row{Spell, false},
                       Row{Spell, true}}) {
    // The trace number encodes the row: 3, for instance, is 1 * 2 + 1, a shot at a dead character.
    SCOPED_TRACE(int(r.entry) * 2 + int(r.dead));
    Npc& v                          = character({100, 0, 0});
    // The flags are set directly instead of through a fight, so no earlier hit has filled lastHit
    // or queued a perception. With 1 hit point left, any damage that got through would show.
    v.down                          = true;
    v.dead                          = r.dead;
    v.hnpc->attribute[ATR_HITPOINTS] = 1;
    if (r.entry == Melee) v.takeDamage(*attacker, nullptr);
    if (r.entry == Shot) v.takeDamage(*attacker, &shot);
    if (r.entry == Spell) v.takeDamage(*attacker, nullptr, nullptr, 1);
    EXPECT_EQ(hp(v), 1);
    EXPECT_EQ(v.lastHit, nullptr);
    EXPECT_EQ(v.lastHitSpell, 0);
  }
  // One check after the loop covers all six rows, since nothing has delivered the queue in
  // between.
  EXPECT_TRUE(heardByWitness().empty());
}

// Covers the outcome of a blow by guild, attitude and remaining hit points. A friend's blow of 20
// against a human with 10 leaves 1 and a knock-out, while the same blow from an enemy leaves 0 and
// a death. Perceptions are compared as ordered lists: the fight sound, the damage, then defeat or
// murder if there was one.
TEST_F(NpcDamageTest, ABlowKnocksOutOrKillsByAttitudeAndKind) {
  enum Outcome { Up, NotUpNotDead, Unconscious, Dead };
  struct Row {
    const char* what;
    int32_t guild;
    Attitude att;
    int32_t hpBefore, amount;
    Outcome outcome;
    int32_t hpAfter;
    std::vector<int32_t> heard;
  };
  const int32_t human = humanFall.guild, monster = monsterFall.guild;
  const std::vector<Row> rows = {
      {"a friend's blow knocks a human out", human, ATT_FRIENDLY, 10, 20, Unconscious, 1,
       {PERC_ASSESSFIGHTSOUND, PERC_ASSESSOTHERSDAMAGE, PERC_ASSESSDEFEAT}},
      {"an enemy's blow kills", human, ATT_HOSTILE, 10, 20, Dead, 0,
       {PERC_ASSESSFIGHTSOUND, PERC_ASSESSOTHERSDAMAGE, PERC_ASSESSMURDER}},
      {"a human left at 1 by an enemy is neither up nor dead", human, ATT_HOSTILE, 10, 9, NotUpNotDead, 1,
       {PERC_ASSESSFIGHTSOUND, PERC_ASSESSOTHERSDAMAGE}},
      {"a lighter blow", human, ATT_NEUTRAL, 30, 9, Up, 21, {PERC_ASSESSFIGHTSOUND, PERC_ASSESSOTHERSDAMAGE}},
      {"a monster at 1 is up", monster, ATT_HOSTILE, 10, 9, Up, 1, {PERC_ASSESSFIGHTSOUND, PERC_ASSESSOTHERSDAMAGE}},
      {"a monster is never knocked out", monster, ATT_FRIENDLY, 10, 20, Dead, 0,
       {PERC_ASSESSFIGHTSOUND, PERC_ASSESSOTHERSDAMAGE, PERC_ASSESSMURDER}},
  };
  // What counts here is that the attacker becomes the player, whom the attitudes refer to. The
  // neutral value goes to the fixture's victim, who is not struck in this test.
  playerAttacks(ATT_NEUTRAL);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new character is needed in each row because the previous one may be unconscious or dead,
    // and a character that is down takes no further hits.
    Npc& v                           = character({100, 0, 0});
    v.hnpc->guild                    = r.guild;
    v.hnpc->attribute[ATR_HITPOINTS] = r.hpBefore;
    v.setAttitude(r.att);
    blow(r.amount);
    v.takeDamage(*attacker, nullptr);
    EXPECT_EQ(hp(v), r.hpAfter);
    EXPECT_EQ(v.lastHit, attacker);
    EXPECT_EQ(v.currentOther, attacker);
    EXPECT_EQ(v.isUnconscious(), r.outcome == Unconscious);
    EXPECT_EQ(v.isDead(), r.outcome == Dead);
    if (r.outcome == Unconscious) {
      EXPECT_TRUE(v.isInState(state("ZS_UNCONSCIOUS")));
      if (voices()) EXPECT_TRUE(cried(v, "SVM_3_AARGH"));
      // The victim faces +x and the attacker stands at the origin behind it, and the direction of
      // the blow decides which way the character falls.
      EXPECT_TRUE(game_kit::plays(v, "T_STAND_2_WOUNDED")) << "struck from behind";
    }
    if (r.outcome == Dead) {
      EXPECT_TRUE(v.isInState(state("ZS_DEAD")));
      if (voices()) EXPECT_TRUE(cried(v, "SVM_3_DEAD"));
      EXPECT_TRUE(game_kit::plays(v, "T_DEAD") || game_kit::plays(v, "S_DEAD")) << game_kit::playing(v);
    }
    // This separates two cases that both end with 1 hit point: after 10 - 9 the human fails the
    // health check although it is neither unconscious nor dead, while the monster passes it.
    EXPECT_EQ(v.checkHealth(false, true), r.outcome == Up);
    std::vector<int32_t> heard = heardByWitness();
    EXPECT_EQ(heard, r.heard);
    // The next character stands on the same spot with the same voice, so a cry left playing would
    // satisfy its check as well.
    silence();
  }
  if (!voices()) GTEST_SKIP() << kNoVoices;
}

// All the victims here are friendly to the player and have 10 hit points, the setting in which a
// blow of 20 only knocks a human out. An arrow or an ordinary spell kills nevertheless; only a
// collision answer that includes COLL_DONTKILL turns the death into a knock-out.
TEST_F(NpcDamageTest, ShotsAndSpellsKillWhereBlowsKnockOut) {
  playerAttacks(ATT_FRIENDLY);
  victim->hnpc->attribute[ATR_HITPOINTS] = 10;
  Item& arrow = item("ITRW_ARROW");
  Bullet shot(*w, arrow, {});
  shot.setDamage(DamageCalculator::rangeDamageValue(*attacker));
  victim->takeDamage(*attacker, &shot);
  EXPECT_TRUE(victim->isDead()) << "a friend's arrow kills";

  struct Row {
    const char* what;
    int32_t collide;
    bool dead, unconscious;
  };
  for (const Row& r : {Row{"a spell kills", COLL_DOEVERYTHING, true, false},
                       Row{"a non-lethal spell knocks out", COLL_DOEVERYTHING | COLL_DONTKILL, false, true}}) {
    SCOPED_TRACE(r.what);
    // The answer is a script variable and keeps its value until written again, so each row sets it
    // before its hit.
    gs->findSymbol("COLLIDE_ANSWER")->set_int(r.collide);
    Npc& v                           = character({100, 0, 0});
    v.hnpc->attribute[ATR_HITPOINTS] = 10;
    v.setAttitude(ATT_FRIENDLY);
    v.takeDamage(*attacker, nullptr, nullptr, 1);
    EXPECT_EQ(v.isDead(), r.dead);
    EXPECT_EQ(v.isUnconscious(), r.unconscious);
    EXPECT_EQ(v.lastHitSpell, 1);
  }
}

// Three results are kept apart: provocation, the visible hit effect and the damage. The harmless
// spell still shows its effect, while COLL_DONOTHING suppresses the effect but not the loss of 20.
// With COLL_APPLYDOUBLEDAMAGE the loss is 2 * 20, leaving 60 of 100.
TEST_F(NpcDamageTest, OnlyAHarmfulSpellProvokesAndTheCollisionRunsWhenTheScriptSaysSo) {
  // The collision on a character spawns the effect's hit effect.
  VisualFx fx, hit;
  fx.emFXCollDyn = &hit;
  struct Row {
    const char* what;
    int32_t spell, collide;
    bool provoked;
    size_t effects;
    int32_t hpAfter;
  };
  const std::vector<Row> rows = {
      {"a harmful spell", 1, COLL_DOEVERYTHING, true, 1, 80},
      {"a harmless spell neither hurts nor provokes", 0, COLL_DOEVERYTHING, false, 1, 100},
      // Without a projectile the spell's own damage record applies whatever the mask.
      {"no collision: no effect, yet the spell's damage", 1, COLL_DONOTHING, true, 0, 80},
      {"double damage from the script", 1, COLL_DOEVERYTHING | COLL_APPLYDOUBLEDAMAGE, true, 1, 60},
  };
  // A model, so the victim can show the hit effect.
  const game_kit::PoseModel body(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()),
                                 "HUMANS");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gs->findSymbol("COLLIDE_ANSWER")->set_int(r.collide);
    Npc& v = character({100, 0, 0});
    v.visual.setVisual(body.skeleton());
    // Zeroed first so that a provoking hit can be recognised by the current tick count being
    // stored here. This relies on the world clock not being 0; otherwise the two outcomes would
    // look the same.
    v.faiWaitTime = 0;
    v.takeDamage(*attacker, nullptr, &fx, r.spell);
    EXPECT_EQ(v.faiWaitTime, r.provoked ? w->tickCount() : 0u);
    EXPECT_EQ(hp(v), r.hpAfter);
    size_t shown = 0;
    // Only slots showing this very hit effect are counted, so other effects on the character do
    // not disturb the number.
    for (const auto& slot : v.visual.effectSlots()) shown += slot.view.is(hit) ? 1 : 0;
    EXPECT_EQ(shown, r.effects);
  }
}

// The heading decides the side: at 0 the victim has its back to the attacker and gets type 'A'
// with T_STUMBLE, at 180 it faces the attacker and gets 'B' with T_STUMBLEB. The hit type and the
// loss of 20 are expected even where no stumble plays, so the rows for lying and flying name the
// stumble that must be absent.
TEST_F(NpcDamageTest, TheHitShowsAsStumbleFallOrNothing) {
  struct Row {
    const char* what;
    float heading;
    BodyState bs;
    int32_t damageType;
    int32_t interruptOverride;
    char hitType;
    // The stumble the hit would play.
    std::string expect;
    bool stumbles;
  };
  const std::vector<Row> rows = {
      {"struck from behind", 0, BS_NONE, DAM_BLUNT, 0, 'A', "T_STUMBLE", true},
      {"struck from the front", 180, BS_NONE, DAM_BLUNT, 0, 'B', "T_STUMBLEB", true},
      {"struck while running", 180, BS_RUN, DAM_BLUNT, 0, 'B', "T_STUMBLEB", true},
      {"the script's override keeps the animations but not the stumble away", 0, BS_NONE, DAM_BLUNT, 1, 'A',
       "T_STUMBLE", true},
      {"lying: no stumble", 0, BS_LIE, DAM_BLUNT, 0, 'A', "T_STUMBLE", false},
      {"a flying blow throws instead", 0, BS_NONE, DAM_BLUNT | DAM_FLY, 0, 'A', "T_STUMBLE", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& v                                   = character({100, 0, 0});
    v.setRotation(r.heading);
    game_kit::holdBodyState(v, r.bs);
    v.hnpc->bodystate_interruptable_override = r.interruptOverride;
    attacker->hnpc->damage_type              = r.damageType;
    v.takeDamage(*attacker, nullptr);
    EXPECT_EQ(v.lastHitType, r.hitType);
    EXPECT_EQ(game_kit::plays(v, r.expect), r.stumbles) << game_kit::playing(v);
    EXPECT_EQ(hp(v), 80);
  }
  attacker->hnpc->damage_type = DAM_BLUNT;
}

// Gains are clamped to the matching maximum and losses to 0: 90 + 50 ends at 100, 10 + 500 mana at
// 40, and 30 - 50 at 0. Protection by god mode or a cut-scene applies to losses of the player
// alone, whereas the immortal flag works for a character who is not the player.
TEST_F(NpcDamageTest, AttributeChangesClampAndSpareTheProtected) {
  struct Row {
    const char* what;
    Attribute atr;
    int32_t before, delta;
    bool player, godMode, cutscene, immortal;
    int32_t after;
  };
  const std::vector<Row> rows = {
      {"a gain stops at the maximum", ATR_HITPOINTS, 90, 50, false, false, false, false, 100},
      {"mana stops at its maximum", ATR_MANA, 10, 500, false, false, false, false, 40},
      {"strength does not go below 0", ATR_STRENGTH, 10, -50, false, false, false, false, 0},
      {"a loss stops at 0", ATR_HITPOINTS, 30, -50, false, false, false, false, 0},
      {"an index past the attributes changes nothing", Attribute(8), 30, -50, false, false, false, false, 30},
      {"god mode spares the player", ATR_HITPOINTS, 30, -50, true, true, false, false, 30},
      {"a cut-scene spares the player", ATR_HITPOINTS, 30, -50, true, false, true, false, 30},
      {"god mode spares nobody else", ATR_HITPOINTS, 30, -10, false, true, false, false, 20},
      {"the immortal lose nothing", ATR_HITPOINTS, 30, -50, false, false, false, true, 30},
      {"the player gains in god mode", ATR_HITPOINTS, 30, 10, true, true, false, false, 40},
  };
  // Only the address is used, to make the current cut-scene non-null. It does not point to a real
  // camera, so nothing reached from this test may look inside it.
  int csStandIn = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n                         = character({0, 0, 500});
    n.hnpc->attribute[ATR_MANAMAX] = 40;
    if (r.atr < ATR_MAX) n.hnpc->attribute[r.atr] = r.before;
    // The player is not reset between rows. In the row where god mode spares nobody else, the
    // player is still the character of an earlier row, which is what makes the new one an ordinary
    // character.
    if (r.player) w->setPlayer(&n);
    morrak->setGodMode(r.godMode);
    w->setCurrentCs(r.cutscene ? reinterpret_cast<CsCamera*>(&csStandIn) : nullptr);
    if (r.immortal) n.hnpc->flags = skarda::NpcFlag::IMMORTAL;
    n.changeAttribute(r.atr, r.delta, false);
    // For the index past the attributes there is no value to read back, so strength is checked
    // instead: it must still be the 0 a new character has here. The row's own before and after
    // numbers play no part in that case.
    EXPECT_EQ(r.atr < ATR_MAX ? n.attribute(r.atr) : n.attribute(ATR_STRENGTH), r.atr < ATR_MAX ? r.after : 0);
  }
  morrak->setGodMode(false);
  // The pointer must be cleared before the local variable it refers to goes out of scope.
  w->setCurrentCs(nullptr);

  // A far character's state is marked started when its health changes.
  Npc& far = character({0, 0, 9000});
  far.setProcessPolicy(NpcProcessPolicy::AiFar);
  far.aiState.started = false;
  far.changeAttribute(ATR_HITPOINTS, -1, false);
  EXPECT_TRUE(far.aiState.started);
}

// The expected loss depends on the whole speed, not just its vertical part: (0.6, -1.37) has a
// length of about 1.496, close to 1.5, and costs the same 64 points, while 1.37 alone would match
// a fall of only some 958 cm. The sideways part selects the landing, forwards or backwards
// relative to the heading.
TEST_F(NpcDamageTest, FallsCryOnlyWhenTheyDoNotKill) {
  struct Row {
    const char* what;
    Vantor::Vec3 speed;
    int32_t hpBefore;
    bool deep;  // the long fall plays, else the short one
    // The landing.
    std::string anim;
    int32_t hpAfter;
    bool cry, dead;
  };
  // 1.5 cm/ms falls 1148 cm: 64 hit points for a human.
  const std::vector<Row> rows = {
      {"straight down, deep", {0, -1.5f, 0}, 100, true, "S_FALLEN", 36, true, false},
      {"moving along the heading", {0.6f, -1.37f, 0}, 100, true, "S_FALLEN", 36, true, false},
      {"moving against the heading", {-0.6f, -1.37f, 0}, 100, true, "S_FALLENB", 36, true, false},
      {"a shallow fall lands standing", {0, -1.5f, 0}, 100, false, "S_RUN", 36, true, false},
      {"a fall that kills has no cry: it shows the death", {0, -1.5f, 0}, 50, true, "T_DEAD", 0, false, true},
      {"a short hop does nothing", {0, -0.5f, 0}, 100, true, "S_FALLEN", 100, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    silence();
    Npc& n                           = character({0, 0, 500});
    n.hnpc->attribute[ATR_HITPOINTS] = r.hpBefore;
    // The landing follows from the fall animation already playing, so it has to be started before
    // the damage: S_FALL leads to a lying pose, S_FALLDN to S_RUN.
    n.visual.startAnimAndGet(n, r.deep ? "S_FALL" : "S_FALLDN", 0, BS_FALL);
    n.mvAlgo.setState(MoveAlgo::Falling);
    // A state the character is in, which the cry ends.
    n.aiState.funcIni = ScriptFn(size_t(7));
    n.takeFallDamage(r.speed);
    EXPECT_TRUE(game_kit::plays(n, r.anim)) << game_kit::playing(n);
    EXPECT_EQ(hp(n), r.hpAfter);
    if (voices()) EXPECT_EQ(cried(n, "SVM_3_AARGH"), r.cry);
    // A character killed by the fall is left out, because death brings a state of its own and
    // funcIni then says nothing about the cry.
    if (!r.dead) {
      EXPECT_EQ(!n.aiState.funcIni.isValid(), r.cry) << "the AI state ends with the cry";
    }
    EXPECT_EQ(n.isDead(), r.dead);
  }
  if (!voices()) GTEST_SKIP() << kNoVoices;
}

// The damage equals the maximum hit points, whatever the current value is. With a maximum of 100
// the victim drops to 0; with a maximum of 0 the second character loses nothing and keeps its 100.
TEST_F(NpcDamageTest, DrowningTakesTheWholeMaximum) {
  victim->takeDrownDamage();
  EXPECT_EQ(hp(*victim), 0);
  EXPECT_TRUE(victim->isDead()) << "drowning kills, it does not knock out";

  Npc& n                              = character({0, 0, 500});
  n.hnpc->attribute[ATR_HITPOINTSMAX] = 0;
  n.takeDrownDamage();
  EXPECT_EQ(hp(n), 100);
}

TEST_F(NpcDamageTest, RegenerationAddsWholePointsAsSecondsPass) {
  Npc& n                               = *victim;
  n.hnpc->attribute[ATR_HITPOINTS]     = 10;
  n.hnpc->attribute[ATR_REGENERATEHP]  = 1;
  n.hnpc->attribute[ATR_MANA]          = 0;
  n.hnpc->attribute[ATR_MANAMAX]       = 100;
  n.hnpc->attribute[ATR_REGENERATEMANA] = 3;
  uint64_t t = 10000;
  std::vector<int32_t> byTick;
  // The loop runs 313 times (5000 / 16 is 312, plus one), so that 313 * 16 = 5008 ms just passes
  // the fifth second. At rates of 1 and 3 that gives 10 + 5 hit points and 0 + 15 mana.
  for (int i = 0; i < 5 * 1000 / 16 + 1; ++i) {
    t += 16;
    // Regeneration depends on the world clock as well as the tick length, so the clock has to be
    // moved before each call; otherwise the same slice of a second would be counted again and
    // again.
    w->setTickCount(t);
    n.tickRegen(16);
  }
  // 10000 + 5008 ms: five whole seconds passed.
  EXPECT_EQ(hp(n), 15);
  EXPECT_EQ(n.attribute(ATR_MANA), 15);

  struct Row {
    const char* what;
    uint64_t now, dt;
    int32_t value, max, rate;
    int32_t after;
  };
  const int32_t big = INT32_MAX;
  const std::vector<Row> rows = {
      {"no rate", 20999, 16, 10, 100, 0, 10},
      {"a clock behind the tick", 10, 16, 10, 100, 1000, 10},
      {"capped at the maximum", 20999, 16, 99, 100, 1000, 100},
      {"a negative rate stops at 0", 20999, 16, 5, 100, -1000, 0},
      {"within one second no point yet", 20500, 16, 10, 100, 1, 10},
      {"a tick reaching into the next second adds one", 20990, 16, 10, 100, 1, 11},
  };
  // Points fall due as the span from the clock to the clock plus the tick passes a whole unit. At
  // rate 1, 20990 + 16 = 21006 passes 21000 and adds one, while 20500 + 16 stays within the
  // second. At rate 1000 the 16 ms are worth 16 points, so 99 is capped at 100 and 5 stops at 0.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& m                               = character({0, 0, 500});
    m.hnpc->attribute[ATR_HITPOINTS]     = r.value;
    m.hnpc->attribute[ATR_HITPOINTSMAX]  = r.max;
    m.hnpc->attribute[ATR_REGENERATEHP]  = r.rate;
    w->setTickCount(r.now);
    m.tickRegen(ATR_HITPOINTS, ATR_HITPOINTSMAX, ATR_REGENERATEHP, r.dt);
    EXPECT_EQ(hp(m), r.after);
  }

  // A huge script rate: the products need 64 bits, and 16 ms bring about 16/1000 of the rate.
  Npc& m                             = character({0, 0, 500});
  m.hnpc->attribute[ATR_HITPOINTS]    = 0;
  m.hnpc->attribute[ATR_HITPOINTSMAX] = big;
  m.hnpc->attribute[ATR_MANA]         = 0;
  m.hnpc->attribute[ATR_MANAMAX]      = big;
  m.hnpc->attribute[ATR_REGENERATEMANA] = big;
  w->setTickCount(21995);
  m.tickRegen(ATR_MANA, ATR_MANAMAX, ATR_REGENERATEMANA, 16);
  // The rate times 16 is already about 34 billion, beyond 32 bits, and the expected gain is about
  // 34.36 million. The tolerance of 2 leaves room for rounding to whole points.
  EXPECT_NEAR(double(m.attribute(ATR_MANA)), double(big) * 16 / 1000, 2.0);
}

// The attacker stands at the origin facing +x, so a target at x = 100 is struck, one at 1000 is
// out of reach and one at -100 is behind. Characters from earlier rows remain in the world, but
// the blow goes to currentTarget only.
TEST_F(NpcDamageTest, TheHitFrameStrikesOnlyATargetInReachAndInFront) {
  struct Row {
    const char* what;
    Vantor::Vec3 at;
    bool down;
    bool hit;
  };
  const std::vector<Row> rows = {
      {"in reach and in front", {100, 0, 0}, false, true},
      {"too far", {1000, 0, 0}, false, false},
      {"behind", {-100, 0, 0}, false, false},
      {"already down", {100, 0, 0}, true, false},
  };
  attacker->setRotation(0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& t                 = character(r.at);
    t.down                 = r.down;
    attacker->currentTarget = &t;
    attacker->commitDamage();
    EXPECT_EQ(hp(t), r.hit ? 80 : 100);
  }
  attacker->currentTarget = nullptr;
  // Without a target the call simply has to return; there is no value to compare.
  attacker->commitDamage();
}

// The attacker lies in the direction of 180 degrees from the victim, so a heading of 120 is 60
// degrees off and one of 80 is 100 degrees off. Frames last 40 ms, which turns window frames 1 to
// 3 into 40 to 120 ms: a blow after 60 ms falls inside, one after 200 ms outside.
TEST_F(NpcDamageTest, AParadeInItsWindowTakesNoDamage) {
  using skarda::MdsEventType;
  // The parade's defence window runs from 40 to 120 ms; a parade without windows is a jump back.
  game_kit::AnimSpec parade, jumpBack;
  parade.name     = "T_PARADE";
  parade.layer    = 2;
  parade.events   = {game_kit::eventAt(MdsEventType::COMBO_WINDOW, {1, 3})};
  jumpBack.name   = "T_JUMPB";
  jumpBack.layer  = 3;
  const game_kit::PoseModel model({parade, jumpBack}, game_kit::chain(2));

  struct Row {
    const char* what;
    const char* anim;
    float heading;     // the victim's; 180 faces the attacker
    uint64_t after;    // ms since the parade began
    bool shot, monster, armed;
    bool parried;
    // A parry by a drawn weapon sounds only when the blow came from a weapon as well. The sounds
    // are cached by name, so only their first build is seen: each row's sword has a material of its
    // own for the name of the sound it might make.
    int32_t blocker                      = -1;  // the material of the victim's drawn sword; -1 none
    std::vector<std::string> blockSounds = {};
  };
  const std::vector<Row> rows = {
      {"a parade facing the blow", "T_PARADE", 180, 60, false, false, false, true},
      {"a parade with the attacker behind", "T_PARADE", 0, 60, false, false, false, false},
      {"a parade after its window", "T_PARADE", 180, 200, false, false, false, false},
      // In its window a parade also counts as a jump back: the front half is enough.
      {"a parade 60 degrees off", "T_PARADE", 120, 60, false, false, false, true},
      {"a parade 100 degrees off", "T_PARADE", 80, 60, false, false, false, false},
      {"a jump back in the front half", "T_JUMPB", 120, 200, false, false, false, true},
      {"a jump back with the attacker behind", "T_JUMPB", 0, 200, false, false, false, false},
      {"a parade does not stop a shot", "T_PARADE", 180, 60, true, false, false, false},
      {"an unarmed monster's blow is parried as well", "T_PARADE", 180, 60, false, true, false, true},
      {"an armed monster's", "T_PARADE", 180, 60, false, true, true, true},
      {"a sword parrying a sword rings", "T_PARADE", 180, 60, false, false, true, true, MAT_WOOD, {"CS_IAI_WO_WO"}},
      {"a sword parrying a fist is silent", "T_PARADE", 180, 60, false, false, false, true, MAT_METAL, {}},
  };
  Item& arrow = item("ITRW_ARROW");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& a = character({0, 0, 0});
    a.hnpc->guild = r.monster ? monsterFall.guild : humanFall.guild;
    a.hnpc->damage_type = DAM_BLUNT;
    a.hnpc->damage[PROT_BLUNT] = 20;
    for (auto& h : a.hnpc->hitchance) h = 100;
    if (r.armed) {
      a.addItem(gs->findSymbolIndex("ITMW_SWORD"), 1);
      ASSERT_TRUE(a.invent.use(gs->findSymbolIndex("ITMW_SWORD"), a, Inventory::slotNone, true));
      a.invent.switchActiveWeapon(a, 1);
      // Written again after the sword is equipped, so whatever equipping does to these fields, the
      // blow is worth 20 in armed and unarmed rows alike.
      a.hnpc->damage_type        = DAM_BLUNT;
      a.hnpc->damage[PROT_BLUNT] = 20;
    }
    Npc& v = character({100, 0, 0});
    v.setVisual(model.skeleton());
    if (r.blocker >= 0) {
      v.addItem(gs->findSymbolIndex("ITMW_SWORD"), 1);
      ASSERT_TRUE(v.invent.use(gs->findSymbolIndex("ITMW_SWORD"), v, Inventory::slotNone, true));
      v.invent.switchActiveWeapon(v, 1);
      ASSERT_NE(v.activeWeapon(), nullptr);
      // Changes the material of this one sword, which is what the expected sound name depends on.
      // The silent row uses metal instead of wood, so a sound made by mistake could not be hidden
      // by the name cached in the row before.
      v.activeWeapon()->handle().material = r.blocker;
    }
    v.setRotation(r.heading);
    // The clock must stand at 10000 when the animation starts and is then moved on by the row's
    // delay, so the blow meets the parade at exactly that age.
    w->setTickCount(10000);
    ASSERT_NE(v.visual.startAnimAndGet(v, r.anim, 0, BS_PARADE), nullptr);
    w->setTickCount(10000 + r.after);
    Bullet shot(*w, arrow, {});
    shot.setDamage(DamageCalculator::rangeDamageValue(a));
    // Drawing the weapons may have made sounds too, so the list is emptied right before the blow.
    // The filter below then keeps only names starting with CS_IAI_, leaving other sounds of the
    // hit out of the comparison.
    sounds.clear();
    v.takeDamage(a, r.shot ? &shot : nullptr);
    std::vector<std::string> blocks;
    std::copy_if(sounds.begin(), sounds.end(), std::back_inserter(blocks),
                 [](const std::string& s) { return s.rfind("CS_IAI_", 0) == 0; });
    EXPECT_EQ(blocks, r.blockSounds);
    EXPECT_EQ(hp(v), r.parried ? 100 : 80);
    EXPECT_EQ(v.lastHit, &a) << "parried or not, the blow was noticed";
  }
  w->setTickCount(10000);
}

// The hostile attitude and 5 hit points against a blow of 20 make sure the victim dies instead of
// being knocked out.
TEST_F(NpcDamageTest, DyingDropsTheDrawnWeapon) {
  playerAttacks(ATT_HOSTILE);
  const size_t sword = gs->findSymbolIndex("ITMW_SWORD");
  victim->addItem(sword, 1);
  ASSERT_TRUE(victim->invent.use(sword, *victim, Inventory::slotNone, true));
  victim->invent.switchActiveWeapon(*victim, 1);
  victim->weaponSt                         = WeaponState::W1H;
  victim->hnpc->attribute[ATR_HITPOINTS]   = 5;
  // Counted after the sword is in the inventory and before the blow, so the difference of one is
  // the dropped weapon alone.
  const size_t itemsBefore                 = w->objects().itmCount();
  victim->currentFp                        = &w->addFreePoint({100, 0, 0}, {1, 0, 0}, "FP_HERE");
  victim->takeDamage(*attacker, nullptr);
  ASSERT_TRUE(victim->isDead());
  EXPECT_EQ(victim->itemCount(sword), 0u) << "the sword left the inventory";
  EXPECT_EQ(w->objects().itmCount(), itemsBefore + 1) << "and lies in the world";
  EXPECT_EQ(victim->activeWeapon(), nullptr);
  EXPECT_EQ(victim->weaponState(), WeaponState::NoWeapon);
  EXPECT_EQ(victim->currentFp, nullptr) << "the free point is released";
  // A dead character must react to nothing any more, so none of its perception handlers may remain
  // set.
  for (const auto& p : victim->perception) EXPECT_FALSE(p.func.isValid());
}

TEST_F(NpcDamageTest, TheHitFrameOfAnAttackLandsTheBlowOnce) {
  using skarda::MdsEventType;
  // The optimal frame 2 of 25 frames per second: 80 ms into the attack.
  game_kit::AnimSpec attack;
  attack.name   = "S_FISTATTACK";
  attack.events = {game_kit::eventAt(MdsEventType::OPTIMAL_FRAME, {2})};
  const game_kit::PoseModel model({attack}, game_kit::chain(2));

  attacker->setVisual(model.skeleton());
  attacker->setRotation(0);
  attacker->currentTarget = victim;
  w->setTickCount(10000);
  ASSERT_NE(attacker->visual.startAnimAndGet(*attacker, "S_FISTATTACK", 0, BS_HIT), nullptr);
  // Sets the start of the span in which animation events are looked for to the start of the
  // attack, so that the ticks below walk over the hit frame from the beginning.
  attacker->lastEventTime = 10000;
  // Ticks of 20 ms: the blow lands once, when the frame is passed.
  uint64_t landed = 0;
  for (uint64_t t = 10020; t <= 10400; t += 20) {
    w->setTickCount(t);
    attacker->tickAnimationTags();
    // Keeps the time of the first loss only. That the blow lands once is shown by the final 80
    // after all 20 ticks; a second one would leave 60.
    if (landed == 0 && hp(*victim) != 100) landed = t;
  }
  EXPECT_EQ(hp(*victim), 80);
  EXPECT_GE(landed, 10080u);
  EXPECT_LE(landed, 10140u);

  // Without a target the hit frame strikes nobody.
  attacker->currentTarget = nullptr;
  w->setTickCount(20000);
  ASSERT_NE(attacker->visual.startAnimAndGet(*attacker, "S_FISTATTACK", 0, BS_HIT), nullptr);
  attacker->lastEventTime = 20000;
  // A single step of 100 ms covers the hit frame at 80 ms, so the event is passed, and the victim
  // must still stay at 80.
  w->setTickCount(20100);
  attacker->tickAnimationTags();
  EXPECT_EQ(hp(*victim), 80);
  w->setTickCount(10000);
}

// Elsewhere in these tests the ids 0 and 1 are cast as valid spells, so 2 lies just past them, -1
// below, and 0x10000 does not fit into 16 bits. The answer is set to COLL_DOEVERYTHING so that it
// is not the collision mask that spares the victim. The same victim serves every id, since none
// may change it.
TEST_F(NpcDamageTest, ASpellOutsideTheScriptsTableHurtsNobody) {
  gs->findSymbol("COLLIDE_ANSWER")->set_int(COLL_DOEVERYTHING);
  for (int32_t id : {2, -1, 0x10000}) {
    SCOPED_TRACE(id);
    EXPECT_NO_THROW(victim->takeDamage(*attacker, nullptr, nullptr, id));
    EXPECT_EQ(hp(*victim), 100);
    EXPECT_FALSE(victim->isDown());
  }
}

}  // namespace

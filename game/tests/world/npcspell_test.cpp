/*
 * Takes a caster through the phases of a spell, asking the script for mana, investing, casting,
 * emitting and committing, and checks what a step leaves behind: level, mana, bullets, effects,
 * scrolls and the item in hand. The phase lives in castLevel, and currentSpellCast has to name the
 * item in hand or the cast is dropped. Many tests write these fields directly to enter at a chosen
 * phase, then make a single tickCast or commitSpell call. manaAnswers sets beforehand what the
 * script will reply. The last two tests need no fight and check plain conversions.
 */
#include "combatfixture.h"

#include "graphics/effect.h"
#include "graphics/mesh/mdlvisual.h"
#include "world/bullet/bullet.h"
#include "world/objects/npcspelltime.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/actormodel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Ws = WeaponState;

// The script's answers to the mana functions.
enum : int32_t { DONTINVEST = 0, RECEIVEINVEST = 1, SENDCAST = 2, SENDSTOP = 3, NEXTLEVEL = 4, NO_MANADEC = 8 };

// start() is left to the tests instead of SetUp, because they differ in edition, spell list and
// whether effects are loaded.
class NpcSpell : public CombatWorld {
 protected:
  void SetUp() override { CombatWorld::SetUp(); }

  // a holds the rune (or scroll) drawn in slot 3 with mana to spend, b stands ahead as its target.
  Item* caster(const std::string& spell = "ITRU_FIRE", size_t count = 1) {
    // The item is given, put in its slot and made active before the mage stance is written by hand
    // to both the visual and the character, so no draw animation has to play first.
    Item* it = give(*a, spell, count);
    a->useItem(cls(spell), 3, true);
    a->invent.switchActiveWeapon(*a, 3);
    a->visual.setToFightMode(Ws::Mage);
    a->weaponSt                    = Ws::Mage;
    // The full pool is the base for cost checks: one point spent reads as 49.
    a->hnpc->attribute[ATR_MANA]    = 50;
    a->hnpc->attribute[ATR_MANAMAX] = 50;
    // Standing, on a model of its own unless the test gave one: a later model keeps the stance.
    if (a->visual.visualSkeleton() == nullptr) model(*a, {});
    // The stance is held once a model is certain to exist. Without it beginCastSpell would refuse
    // with BC_No.
    game_kit::holdBodyState(*a, BS_STAND);
    a->setTarget(b);
    return it;
  }
  // Spell ids outside the script's table look for a FIB pair instead, so a test that uses such ids
  // has to bring its own list.
  static std::vector<std::string> castSequences() {
    return {"S_MAGRUN", "T_CASTFAIL", "T_MAGRUN_2_FBTCAST", "T_MAGRUN_2_FBTSHOOT", "T_MAGRUN_2_SLECAST",
            "T_MAGRUN_2_SLESHOOT"};
  }
  // The clock moves first, so tickCast compares castNextTime with the new time. Passing dt to
  // tickCast alone does not move the clock: tests that call it directly stay at the same moment
  // until they set the time themselves.
  void tick(uint64_t dt = 16) {
    w->setTickCount(w->tickCount() + dt);
    a->tickCast(dt);
  }
};

TEST_F(NpcSpell, BeginCast) {
  start();
  struct Row {
    const char* what;
    int32_t answer;
    Npc::BeginCastResult result;
    Npc::CastState level;
    int32_t invested;
    bool spellKept;
  };
  // The first question does not raise the level: even NEXTLEVEL starts at CS_Invest_0 with one
  // point invested. Both refusals give up the spell, while the unknown answer 7 starts no cast but
  // leaves currentSpellCast set.
  const Row rows[] = {
      {"receive invest", RECEIVEINVEST, Npc::BC_Invest, Npc::CS_Invest_0, 1, true},
      {"next level", NEXTLEVEL, Npc::BC_Invest, Npc::CS_Invest_0, 1, true},
      {"invest without mana cost", NO_MANADEC, Npc::BC_Invest, Npc::CS_Invest_0, 1, true},
      {"do not invest", DONTINVEST, Npc::BC_NoMana, Npc::CS_NoCast, 0, false},
      {"stop", SENDSTOP, Npc::BC_NoMana, Npc::CS_NoCast, 0, false},
      {"cast at once", SENDCAST, Npc::BC_Cast, Npc::CS_Cast_0, 0, true},
      {"an answer outside the table", 7, Npc::BC_No, Npc::CS_NoCast, 0, true},
  };
  Item* rune = caster();
  // These sequences include T_CASTFAIL, which the refusal for lack of mana plays further down.
  actorModel(*a, {}, castSequences());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    game_kit::holdBodyState(*a, BS_STAND);
    // A cast left running by the previous row would make beginCastSpell refuse, so level and spell
    // are cleared before the script is asked again.
    a->castLevel        = Npc::CS_NoCast;
    a->currentSpellCast = uint64_t(-1);
    // A value other than 0 goes in beforehand, so the check for 0 proves that beginCastSpell
    // resets it.
    a->hnpc->aivar[88]  = 9;
    // The braces hold the replies in order and the last argument is the reply once they are used
    // up. The call also restarts MANA_CALLS, which is why every row can expect exactly 1.
    manaAnswers("MANA", {r.answer}, SENDSTOP);
    game_kit::LogCapture log;
    EXPECT_EQ(a->beginCastSpell(), r.result);
    EXPECT_EQ(a->castLevel, r.level);
    EXPECT_EQ(a->manaInvested, r.invested);
    // uint64_t(-1) stands for no spell.
    EXPECT_EQ(a->currentSpellCast, r.spellKept ? rune->clsId() : uint64_t(-1));
    EXPECT_EQ(intVar("MANA_CALLS"), 1);
    EXPECT_EQ(a->hnpc->aivar[88], 0);
    if (r.answer == 7)
      EXPECT_TRUE(log.has(Vantor::Log::Debug, "unexpected Spell_ProcessMana result: '7' for spell '" +
                                                  std::to_string(rune->clsId()) + "'"));
  }

  // Refusals before the script is asked.
  manaAnswers("MANA", {}, RECEIVEINVEST);
  // One condition is broken at a time and put right again before the next, so a refusal can be
  // traced to a single cause.
  a->castLevel = Npc::CS_Invest_0;
  EXPECT_EQ(a->beginCastSpell(), Npc::BC_No) << "a cast is running";
  a->castLevel = Npc::CS_NoCast;
  game_kit::holdBodyState(*a, BS_RUN);
  EXPECT_EQ(a->beginCastSpell(), Npc::BC_No) << "not standing";
  game_kit::holdBodyState(*a, BS_STAND);
  a->hnpc->attribute[ATR_MANA] = 0;
  EXPECT_EQ(a->beginCastSpell(), Npc::BC_NoMana);
  EXPECT_EQ(game_kit::playing(*a), "T_CASTFAIL");
  EXPECT_EQ(intVar("MANA_CALLS"), 0) << "no mana: the script is not asked";
  a->invent.switchActiveWeapon(*a, Inventory::slotNone);
  // Mana is restored so that the empty hand is the one reason left to refuse.
  a->hnpc->attribute[ATR_MANA] = 50;
  EXPECT_EQ(a->beginCastSpell(), Npc::BC_No) << "nothing in hand";
}

TEST_F(NpcSpell, InvestAnimationMissingIsLogged) {
  start();
  Item* rune = caster();
  // The stance sequence is there, but nothing that leads from it into a cast.
  model(*a, {"S_MAGRUN"});
  manaAnswers("MANA", {RECEIVEINVEST}, SENDSTOP);
  game_kit::LogCapture log;
  // The missing sequence does not stop the cast: investing begins as usual and just the debug line
  // tells of it.
  EXPECT_EQ(a->beginCastSpell(), Npc::BC_Invest);
  EXPECT_TRUE(log.has(Vantor::Log::Debug, "Couldn't start animation for spell '" + std::to_string(rune->clsId()) + "'"));
}

// Every row starts at CS_Invest_0 with one point already invested and makes one tickCast call.
TEST_F(NpcSpell, InvestingAnswers) {
  start();
  struct Row {
    const char* what;
    bool player;
    int32_t expected;  // aiExpectedInvest
    int32_t answer;
    Npc::CastState after;
    bool result;
    int32_t invested;
    uint64_t nextTime;  // past the start
  };
  // With a budget of 10, a receive answer raises the invested mana from 1 to 2 and puts the next
  // question 250 ms later. With a budget of 1 the starting point already fills it, so the same
  // answer leads to CS_Cast_0 and the mana stays at 1. A nextTime of 0 means that castNextTime is
  // not checked.
  const Row rows[] = {
      {"receive", false, 10, RECEIVEINVEST, Npc::CS_Invest_0, true, 2, 250},
      {"no mana decrease", false, 10, NO_MANADEC, Npc::CS_Invest_0, true, 2, 250},
      {"next level", false, 10, NEXTLEVEL, Npc::CS_Invest_1, true, 2, 250},
      {"the AI's budget reached casts even on receive", false, 1, RECEIVEINVEST, Npc::CS_Cast_0, true, 1, 0},
      {"stop casts", false, 10, SENDSTOP, Npc::CS_Cast_0, true, 1, 0},
      {"send cast", false, 10, SENDCAST, Npc::CS_Cast_0, true, 1, 0},
      {"do not invest: the AI casts", false, 10, DONTINVEST, Npc::CS_Cast_0, true, 1, 0},
      {"do not invest: the player holds", true, 10, DONTINVEST, Npc::CS_Invest_0, true, 1, 0},
      {"an answer outside the table", false, 10, 6, Npc::CS_Invest_0, false, 1, 0},
  };
  caster();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    a->setProcessPolicy(r.player ? NpcProcessPolicy::Player : NpcProcessPolicy::AiNormal);
    a->aiExpectedInvest = r.expected;
    a->castLevel        = Npc::CS_Invest_0;
    // The spell has to match the item in hand, otherwise tickCast would end the cast instead of
    // investing.
    a->currentSpellCast = a->activeWeapon()->clsId();
    a->manaInvested     = 1;
    // A time equal to the clock already counts as due; one millisecond later does not, as the
    // check after the table shows.
    a->castNextTime     = w->tickCount();
    game_kit::holdBodyState(*a, BS_CASTING);
    manaAnswers("MANA", {r.answer}, SENDSTOP);
    game_kit::LogCapture log;
    const uint64_t t0 = w->tickCount();
    EXPECT_EQ(a->tickCast(16), r.result);
    EXPECT_EQ(a->castLevel, r.after);
    EXPECT_EQ(a->manaInvested, r.invested);
    if (r.nextTime != 0) EXPECT_EQ(a->castNextTime, t0 + r.nextTime);
    if (!r.result)
      EXPECT_TRUE(log.has(Vantor::Log::Debug, "unexpected Spell_ProcessMana result: '6' for spell '" +
                                                  std::to_string(cls("ITRU_FIRE")) + "'"));
  }
  a->setProcessPolicy(NpcProcessPolicy::AiNormal);

  // Not yet casting, or not yet time: nothing is asked.
  a->castLevel = Npc::CS_Invest_0;
  // The call counter restarts here, so the single check for 0 covers both waiting cases. In both,
  // tickCast still returns true because the cast goes on.
  manaAnswers("MANA", {}, RECEIVEINVEST);
  game_kit::holdBodyState(*a, BS_STAND);
  EXPECT_TRUE(a->tickCast(16));
  game_kit::holdBodyState(*a, BS_CASTING);
  a->castNextTime = w->tickCount() + 1;
  EXPECT_TRUE(a->tickCast(16));
  EXPECT_EQ(intVar("MANA_CALLS"), 0);

  // The level does not rise past the last.
  a->castLevel    = Npc::CS_Invest_Last;
  // Makes the question due again after the wait set above.
  a->castNextTime = 0;
  manaAnswers("MANA", {NEXTLEVEL}, SENDSTOP);
  // A large budget keeps the AI from casting on its own account, so the level is held by its upper
  // limit alone.
  a->aiExpectedInvest = 100;
  EXPECT_TRUE(a->tickCast(16));
  EXPECT_EQ(a->castLevel, Npc::CS_Invest_Last);
}

// In the first round the caster is down while the spell matches the rune in hand. In the second it
// is up again, but the spell names a scroll that is not in hand. The tick that ends the cast still
// returns true; the one after it returns false.
TEST_F(NpcSpell, ACastEndsWhenTheRuneGoesOrTheCasterFalls) {
  start();
  caster();
  for (int k = 0; k < 2; ++k) {
    a->castLevel        = Npc::CS_Invest_2;
    a->currentSpellCast = cls("ITRU_FIRE");
    if (k == 0) a->down = true;
    if (k == 1) {
      a->down             = false;
      a->currentSpellCast = cls("ITSC_LIGHT");
    }
    EXPECT_TRUE(a->tickCast(16));
    EXPECT_EQ(a->castLevel, Npc::CS_NoCast);
    EXPECT_EQ(a->currentSpellCast, uint64_t(-1));
  }
  EXPECT_FALSE(a->tickCast(16)) << "no cast";
}

TEST_F(NpcSpell, ReleaseByThePlayer) {
  start();
  caster();
  struct Row {
    int32_t answer;
    Npc::CastState after;
  };
  // Only SENDCAST turns the investment into a cast, and it keeps the level: CS_Invest_2 becomes
  // CS_Cast_2. Even RECEIVEINVEST finalises, since the player has already let go.
  for (const Row& r : {Row{SENDCAST, Npc::CS_Cast_2}, Row{SENDSTOP, Npc::CS_Finalize}, Row{RECEIVEINVEST, Npc::CS_Finalize}}) {
    SCOPED_TRACE(r.answer);
    a->castLevel = Npc::CS_Invest_2;
    manaAnswers("RELEASE", {r.answer}, SENDCAST);
    a->endCastSpell(true);
    EXPECT_EQ(a->castLevel, r.after);
  }
  // The level carries over here too, from CS_Invest_1 to CS_Cast_1. The second call finds a cast
  // that is past investing and changes nothing.
  a->castLevel = Npc::CS_Invest_1;
  a->endCastSpell(false);
  EXPECT_EQ(a->castLevel, Npc::CS_Cast_1) << "without the player's release it casts";
  a->endCastSpell(true);
  EXPECT_EQ(a->castLevel, Npc::CS_Cast_1) << "only while investing";

  // A finalised cast ends without a spell.
  actorModel(*a);
  // This is the phase a refused release leads to. One tick clears it, with no spell hook run and
  // no bullet made.
  a->castLevel = Npc::CS_Finalize;
  EXPECT_FALSE(a->tickCast(16));
  EXPECT_EQ(a->castLevel, Npc::CS_NoCast);
  EXPECT_EQ(intVar("SPELL_CAST_FIREBOLT_RUNS"), 0);
  EXPECT_EQ(w->objects().bulletCount(), 0u);
}

TEST_F(NpcSpell, AFireBoltFromInvestToRelease) {
  start();
  caster();
  model(*a, castSequences());
  // beginCastSpell uses up RECEIVEINVEST and stays at CS_Invest_0, the two NEXTLEVEL replies lead
  // to CS_Invest_2, and the fallback SENDCAST then gives CS_Cast_2.
  manaAnswers("MANA", {RECEIVEINVEST, NEXTLEVEL, NEXTLEVEL}, SENDCAST);
  a->setProcessPolicy(NpcProcessPolicy::AiNormal);
  // The budget is set far above what the replies use, so the script decides when to cast, not the
  // AI.
  a->aiExpectedInvest = 100;
  ASSERT_EQ(a->beginCastSpell(), Npc::BC_Invest);
  game_kit::holdBodyState(*a, BS_CASTING);
  // The limit of 200 steps makes a stuck cast fail the check below instead of looping for ever.
  for (int i = 0; i < 200 && a->castLevel >= Npc::CS_Invest_0 && a->castLevel <= Npc::CS_Invest_Last; ++i) tick(50);
  EXPECT_EQ(a->castLevel, Npc::CS_Cast_2) << "two levels up, then the script sent the cast";
  tick();
  EXPECT_EQ(a->castLevel, Npc::CS_Emit_0 + 2);
  // A fresh model is put on before the releasing tick, so the test need not wait for the shoot
  // sequence to finish.
  actorModel(*a);
  EXPECT_FALSE(a->tickCast(16));
  EXPECT_EQ(a->castLevel, Npc::CS_NoCast);
  EXPECT_EQ(intVar("SPELL_CAST_FIREBOLT_RUNS"), 1);
  ASSERT_EQ(w->objects().bulletCount(), 1u);
  const Bullet& bolt = w->objects().flyingBullets().front();
  EXPECT_EQ(bolt.origin(), a);
  // Release level 3 at 10 per level, on the fire and magic kinds only.
  for (size_t i = 0; i < DamageCalculator::damageCount; ++i)
    EXPECT_EQ(bolt.damage()[i], (i == 3 || i == 5) ? 30 : 0) << i;
  EXPECT_EQ(a->spellInfo, 0);
}

// Damage grows by 10 with the emit level, from 10 at CS_Emit_0 to 40 at three above it.
// commitSpell is called directly, without a tick. Earlier bolts may still be flying, so back()
// picks the one just released.
TEST_F(NpcSpell, ReleaseFactorByEmitLevel) {
  start();
  caster();
  actorModel(*a);
  for (int lvl = 0; lvl < 4; ++lvl) {
    a->castLevel        = Npc::CastState(Npc::CS_Emit_0 + lvl);
    a->currentSpellCast = cls("ITRU_FIRE");
    a->commitSpell();
    EXPECT_EQ(w->objects().flyingBullets().back().damage()[3], 10 * (lvl + 1));
  }
}

TEST_F(NpcSpell, FirstEditionCostsManaAndSkipsAMissingCastAnimation) {
  start({.firstEdition = true});
  caster();
  // The caster can hold the mage stance, but there is no sequence to cast with.
  model(*a, {"S_MAGRUN"});
  a->castLevel        = Npc::CS_Invest_0;
  a->currentSpellCast = cls("ITRU_FIRE");
  game_kit::holdBodyState(*a, BS_CASTING);
  a->aiExpectedInvest = 100;
  manaAnswers("MANA", {RECEIVEINVEST}, SENDCAST);
  EXPECT_TRUE(a->tickCast(16));
  EXPECT_EQ(a->attribute(ATR_MANA), 49);
  // The phase is set by hand, so this tick tests the missing cast animation apart from the
  // investing above.
  a->castLevel = Npc::CS_Cast_0;
  EXPECT_TRUE(a->tickCast(16));
  EXPECT_EQ(a->castLevel, Npc::CS_Emit_0) << "no cast animation: passed without";
  actorModel(*a);
  EXPECT_FALSE(a->tickCast(16));
  EXPECT_EQ(intVar("SPELL_CAST_FIREBOLT_RUNS"), 0) << "the first edition runs no spell hook";
  EXPECT_EQ(w->objects().bulletCount(), 1u);
}

// The first edition asks no script whether a spell hits: it hits the kinds of target it takes in.
TEST_F(NpcSpell, FirstEditionSpellsHitTheKindsOfTargetTheyTakeIn) {
  // The list is changed before start(), which takes the spells over. Spell 0 then takes in humans
  // and spell 1 orcs.
  std::vector<game_kit::SpellSpec> spells = game_kit::kitSpells();
  spells[0].collectType = TARGET_TYPE_HUMANS;
  spells[1].collectType = TARGET_TYPE_ORCS;
  start({.firstEdition = true, .spells = spells});
  // Guild 1 counts as human and guild 40 as orc, so a spell hits exactly one of the two: spell 0
  // gives 1 for guild 1 and 0 for guild 40.
  struct Case {
    int32_t spell;
    int32_t guild;
    int32_t collides;
  } const cases[] = {{0, 1, 1}, {0, 40, 0}, {1, 1, 0}, {1, 40, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spell " << c.spell << ", guild " << c.guild);
    b->hnpc->guild = c.guild;
    // Both guild values are set, so the result does not depend on which of them the check reads.
    b->setTrueGuild(c.guild);
    EXPECT_EQ(gs->canNpcCollideWithSpell(*b, a, c.spell), c.collides);
  }
}

// The setup matches the first edition's missing animation, but here the level stays at CS_Cast_0
// and the cast keeps running, so a later tick can try again.
TEST_F(NpcSpell, SecondEditionRetriesTheCastAnimation) {
  start();
  caster();
  model(*a, {"S_MAGRUN"});
  a->castLevel        = Npc::CS_Cast_0;
  a->currentSpellCast = cls("ITRU_FIRE");
  EXPECT_TRUE(a->tickCast(16));
  EXPECT_EQ(a->castLevel, Npc::CS_Cast_0);
}

TEST_F(NpcSpell, EffectSpellsAndTheLastScroll) {
  start({.spellFx = true});
  caster("ITSC_LIGHT", 2);
  actorModel(*a);
  model(*a, {"S_RUN"});
  // The helper below dereferences this effect, so the test has to stop here if it was not loaded.
  ASSERT_NE(gs->spellVfx(0), nullptr);
  a->castLevel        = Npc::CS_Emit_0;
  a->currentSpellCast = cls("ITSC_LIGHT");
  a->commitSpell();
  // The caster's model shows the spell's effect.
  EXPECT_TRUE(w->objects().runningEffects().empty());
  // The pointers lead into the caster's live effect slots, so the list is fetched anew after each
  // commit rather than kept.
  const auto casts = [this] {
    std::vector<const Effect*> r;
    for (const auto& s : a->visual.effectSlots())
      if (s.view.is(*gs->spellVfx(0))) r.push_back(&s.view);
    return r;
  };
  ASSERT_EQ(casts().size(), 1u);
  const Effect& e = *casts().front();
  EXPECT_EQ(e.targetNpc(), b);
  EXPECT_EQ(e.originNpc(), a);
  EXPECT_EQ(e.spellId(), 0);
  // The target remembers the spell's id even though no bullet hit it.
  EXPECT_EQ(b->lastHitSpell, 0);
  EXPECT_EQ(a->itemCount(cls("ITSC_LIGHT")), 1u);
  EXPECT_TRUE(a->isAiQueueEmpty());

  // The last scroll with nothing else in the magic slots puts the hands down; without a target the
  // effect falls on the caster.
  a->setTarget(nullptr);
  a->commitSpell();
  ASSERT_EQ(casts().size(), 2u);
  EXPECT_EQ(casts().back()->targetNpc(), a);
  EXPECT_EQ(a->itemCount(cls("ITSC_LIGHT")), 0u);
  EXPECT_FALSE(a->isAiQueueEmpty()) << "AI_RemoveWeapon";
}

// A mod's rune or scroll may name an id past the script's spell table (the kit's has two). The cast
// runs its whole course without throwing, releases nothing, and the id is logged once, not per tick.
TEST_F(NpcSpell, ASpellIdOutsideTheTableCastsNothing) {
  Options withFx;
  // Effects are switched on so that a null spellVfx below comes from the id and not from the
  // option.
  withFx.spellFx = true;
  start(withFx);
  // With two spells in the table, 2 is the first id past its end and -1 lies before its start.
  // 65536 would become the valid id 0 if it were cut to 16 bits. The ids differ because the log
  // line appears once per id.
  struct Case {
    const char* item;
    size_t count;
    int32_t id;
  } const cases[] = {{"ITRU_FIRE", 1, 2}, {"ITSC_LIGHT", 2, 9}, {"ITRU_FIRE", 1, -1}, {"ITSC_LIGHT", 1, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << " with spell " << c.id);
    Item* it = caster(c.item, c.count);
    // Ids past the table play the default cast animation.
    actorModel(*a, {}, {"T_MAGRUN_2_FIBCAST", "T_MAGRUN_2_FIBSHOOT"});
    it->handle().spell  = c.id;
    // No case uses -7, so finding it unchanged proves that nothing wrote to the field.
    b->lastHitSpell     = -7;
    a->aiExpectedInvest = 100;
    manaAnswers("MANA", {RECEIVEINVEST, NEXTLEVEL}, SENDCAST);
    game_kit::LogCapture log;
    EXPECT_NO_THROW({
      EXPECT_FALSE(it->isSpellShoot());
      ASSERT_EQ(a->beginCastSpell(), Npc::BC_Invest);
      game_kit::holdBodyState(*a, BS_CASTING);
      for (int i = 0; i < 200 && a->castLevel != Npc::CS_NoCast; ++i) tick(50);
    });
    EXPECT_EQ(a->castLevel, Npc::CS_NoCast);
    EXPECT_EQ(w->objects().bulletCount(), 0u);
    EXPECT_TRUE(w->objects().runningEffects().empty());
    EXPECT_EQ(intVar("SPELL_CAST_FIREBOLT_RUNS") + intVar("SPELL_CAST_LIGHT_RUNS"), 0);
    EXPECT_EQ(b->lastHitSpell, -7) << "the target took in no spell";
    // A valid cast would have taken one scroll from the count.
    EXPECT_EQ(a->itemCount(it->clsId()), c.count) << "nothing used up";
    EXPECT_TRUE(a->isAiQueueEmpty());
    EXPECT_EQ(gs->spellDesc(c.id).symbol_index(), uint32_t(-1)) << "the empty record";
    EXPECT_EQ(gs->spellVfx(c.id), nullptr);
    size_t lines = 0;
    // The space after the number belongs to the search: without it, id 2 would also match a line
    // about id 20.
    for (const auto& l : log.lines())
      lines += l.text.find("spell id " + std::to_string(c.id) + " ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u) << "once per id";
    // The item is removed so that the next case starts with its own count and a fresh handle.
    a->invent.delItem(it->clsId(), c.count, *a);
  }
}

TEST_F(NpcSpell, TheLastScrollDrawsTheNextSlot) {
  start();
  // The model comes before caster(), which adds one of its own only when none is there. Its two
  // sequences lead between the plain and the rune stance.
  model(*a, {"T_MAG_2_MAGRUN", "T_MAGRUN_2_MAG"});
  caster("ITSC_LIGHT", 1);
  give(*a, "ITRU_FIRE");
  a->useItem(cls("ITRU_FIRE"), 5, true);
  a->castLevel        = Npc::CS_Emit_0;
  a->currentSpellCast = cls("ITSC_LIGHT");
  // Cleared first, so the value 7 below must have been written by the commit.
  a->hnpc->weapon     = 0;
  a->commitSpell();
  // Unlike the case with no other magic item, nothing is queued to put the hands down: the rune
  // from slot 5 is in hand as soon as commitSpell returns.
  EXPECT_TRUE(a->isAiQueueEmpty());
  EXPECT_EQ(a->hnpc->weapon, 7);
  EXPECT_EQ(a->activeWeapon(), a->getItem(cls("ITRU_FIRE")));
}

TEST_F(NpcSpell, Transformation) {
  start();
  caster("ITSC_LIGHT", 3);
  a->hnpc->level = 12;
  const auto own = a->hnpc;
  a->castLevel        = Npc::CS_Emit_0;
  a->currentSpellCast = cls("ITSC_LIGHT");
  // spellInfo names the character instance to turn into, and commitSpell sets it back to 0 once
  // used.
  a->spellInfo        = int32_t(cls("NPC_B"));
  a->commitSpell();
  ASSERT_NE(a->transformSpl, nullptr);
  EXPECT_EQ(a->spellInfo, 0);
  // transformSpl keeps the old self while hnpc becomes the new creature. Both show level 12, so
  // the level was carried over.
  EXPECT_EQ(a->transformSpl->hnpc->level, 12);
  EXPECT_EQ(a->hnpc->level, 12) << "the creature keeps the level";
  EXPECT_EQ(a->hnpc->id, b->hnpc->id);
  EXPECT_TRUE(a->isAiQueueEmpty());

  // An instance of another class leaves the character as it is.
  Npc& c = *npc("NPC_A", {0, 0, 0});
  // caster() works on the member, so it is pointed at the new character before being called again.
  a      = &c;
  caster("ITSC_LIGHT", 3);
  // The handle is compared, not its contents: equality means that no new script object took its
  // place.
  const auto before = c.hnpc;
  c.castLevel        = Npc::CS_Emit_0;
  c.currentSpellCast = cls("ITSC_LIGHT");
  c.spellInfo        = int32_t(cls("ITMW_SWORD"));
  game_kit::LogCapture log;
  c.commitSpell();
  EXPECT_EQ(c.transformSpl, nullptr);
  EXPECT_EQ(c.hnpc, before);
  // The scroll is spent although the change failed, so 3 become 2.
  EXPECT_EQ(c.itemCount(cls("ITSC_LIGHT")), 2u);
  EXPECT_FALSE(log.lines().empty());
}

// Converting NaN or an out of range float to an integer is undefined in C++, so the limits have to
// apply before the conversion. The fraction is dropped, 250.7 giving 250. 4294967040 is the
// largest float below 2^32 and passes unchanged, while larger values stop at 4294967295.
TEST(NpcSpellTime, TimePerManaIsClamped) {
  struct Row {
    float ms;
    uint64_t expected;
  };
  const Row rows[] = {
      {250.7f, 250},
      {0, 0},
      {-5, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::infinity(), 4294967295u},
      {1e20f, 4294967295u},
      {4294967040.f, 4294967040u},
  };
  for (const Row& r : rows) EXPECT_EQ(spellTimePerMana(r.ms), r.expected) << r.ms;
}

// Levels count from 1 while investing and casting, so the first phase gives 1 and the last 16. In
// the emit phases, as with no cast, the answer is 0.
TEST(NpcSpellLevel, ActiveLevelByPhase) {
  World w("w");
  Npc npc(w, size_t(-1), "");
  const std::pair<Npc::CastState, int32_t> rows[] = {
      {Npc::CS_NoCast, 0},  {Npc::CS_Finalize, 0},     {Npc::CS_Invest_0, 1}, {Npc::CS_Invest_Last, 16},
      {Npc::CS_Cast_0, 1},  {Npc::CS_Cast_Last, 16},   {Npc::CS_Emit_0, 0},   {Npc::CS_Emit_Last, 0},
  };
  for (auto [st, lvl] : rows) {
    npc.castLevel = st;
    EXPECT_EQ(npc.activeSpellLevel(), lvl) << int(st);
  }
}

}  // namespace

/*
 * Runs tables of damage cases through DamageCalculator, once for each edition of the rules. The
 * fixture binds the combat script to a world holding one attacker and one victim; each row then
 * writes damage, protections and chances straight into the characters or a bullet and compares the
 * returned value, hit flag and immunity flag. Rows that differ by edition carry a q1 and a q2
 * result, picked by q2(). Nearly all chances are set to extremes, so the random rolls cannot
 * change the outcome.
 */
#include "../shell/gamescriptfixture.h"

#include "game/damagecalculator.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/world/combatscript.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace game_kit::combat;
using Dmg = DamageCalculator::Damage;

// One pair of characters in a world bound to the combat script, in the edition of the parameter.
class DamageCalculatorTest : public gamescriptfixture::GameScriptFixture, public ::testing::WithParamInterface<int> {
 protected:
  // The edition is chosen before the script is bound and the world is built, so both come up under
  // it. The world gets its script before any character is added.
  void SetUp() override {
    GameScriptFixture::SetUp();
    if (GetParam() == 1) firstEdition();
    gs = bind(combatScript());
    w  = std::make_unique<World>("DAMAGE.ZEN");
    w->setScript(gs.get());
    attacker = &character({0, 0, 0});
    victim   = &character({100, 0, 0});
  }
  // The world holds a plain pointer to the script, so it has to go first.
  void TearDown() override {
    w.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  bool q2() const { return GetParam() == 2; }
  // Starts as a human, so the fall rules that apply are known; tests for monsters overwrite the
  // guild.
  Npc& character(const Vantor::Vec3& at) {
    Npc& n       = *w->addNpc(size_t(-1), at);
    n.hnpc->guild = humanFall.guild;
    return n;
  }
  size_t cls(const std::string& name) { return gs->findSymbolIndex(name); }
  // Puts the item in the character's hand as its active melee weapon.
  void arm(Npc& n, const std::string& weapon) {
    // The item must be in the inventory before it can be equipped, and equipped before slot 1 can
    // be drawn. A failed ASSERT leaves only this helper, so the calling test still runs on.
    n.addItem(cls(weapon), 1);
    ASSERT_TRUE(n.invent.use(cls(weapon), n, Inventory::slotNone, true));
    n.invent.switchActiveWeapon(n, 1);
    ASSERT_NE(n.activeWeapon(), nullptr);
  }
  // Copies all eight entries. Rows that list fewer are padded with zeros, so nothing from an
  // earlier row survives in the target.
  static void setAll(int32_t* to, const std::array<int32_t, 8>& v) {
    for (size_t i = 0; i < 8; ++i) to[i] = v[i];
  }
  static Dmg record(const std::array<int32_t, 8>& v) {
    Dmg d;
    for (size_t i = 0; i < 8; ++i) d[i] = v[i];
    return d;
  }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
  // Borrowed from the world; both dangle once w is reset.
  Npc* attacker = nullptr;
  Npc* victim   = nullptr;
};

// Every TEST_P in this suite runs twice, with the edition number as its parameter.
INSTANTIATE_TEST_SUITE_P(DamageCalculatorEditions, DamageCalculatorTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "Q1" : "Q2"; });

TEST_P(DamageCalculatorTest, ProtectionsAgainstADamageRecord) {
  // Indices: 1 blunt, 2 edge, 3 fire.
  struct Row {
    const char* what;
    std::array<int32_t, 8> dmg, prot;
    int32_t mask;
    int32_t value;
    bool invincible;
  };
  // The mask changes the damage before protection is taken off: 30 doubled less 10 is 50, not 40.
  // Doubling comes before halving, so 31 becomes 62 and then 31, while the other order would lose
  // a point and give 30. A protection of -1 means immune, and the result counts as invincible when
  // no dealt index is left open. Several indices add up: 9 + 18 + 27 = 54.
  const std::vector<Row> rows = {
      {"damage less protection", {0, 0, 30}, {0, 0, 10}, COLL_DOEVERYTHING, 20, false},
      {"protection above the damage: nothing, yet not immune", {0, 0, 5}, {0, 0, 10}, COLL_DOEVERYTHING, 0, false},
      {"doubled", {0, 0, 30}, {0, 0, 10}, COLL_APPLYDOUBLEDAMAGE, 50, false},
      {"halved, truncating", {0, 0, 31}, {}, COLL_APPLYHALVEDAMAGE, 15, false},
      {"doubled, then halved", {0, 0, 31}, {}, COLL_APPLYDOUBLEDAMAGE | COLL_APPLYHALVEDAMAGE, 31, false},
      {"a negative value halves towards zero and deals nothing", {0, 0, -3}, {}, COLL_APPLYHALVEDAMAGE, 0, false},
      {"an immune index is skipped", {0, 0, 30, 20}, {0, 0, -1, 5}, COLL_DOEVERYTHING, 15, false},
      {"immune at every dealt index", {0, 0, 30, 20}, {0, 0, -1, -1}, COLL_DOEVERYTHING, 0, true},
      {"an index dealing 0 does not count as dealt", {0, 5, 0}, {0, -1, 0}, COLL_DOEVERYTHING, 0, true},
      {"several indices add up", {0, 10, 20, 30}, {0, 1, 2, 3}, COLL_DOEVERYTHING, 54, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    setAll(victim->hnpc->protection, r.prot);
    const auto v = DamageCalculator::rangeDamage(*attacker, *victim, record(r.dmg), r.mask);
    EXPECT_EQ(v.value, r.value);
    // Even a blow that deals nothing is a hit here, unlike in the fall rules.
    EXPECT_TRUE(v.hasHit);
    EXPECT_EQ(v.invincible, r.invincible);
  }
}

TEST_P(DamageCalculatorTest, SpellDamageHasTheSecondEditionsMinimum) {
  struct Row {
    const char* what;
    int32_t dmg, prot;
    int32_t q1, q2;
    bool invincible;
  };
  // The second edition raises the result to 5 after protection: 5 - 10 gives 0 and then 5.
  // Immunity is decided first, so an immune victim stays at 0.
  const std::vector<Row> rows = {
      {"below the minimum", 3, 0, 3, 5, false},
      {"fully parried by protection still hits for the minimum", 5, 10, 0, 5, false},
      {"above the minimum", 30, 0, 30, 30, false},
      {"immune: no minimum", 30, -1, 0, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    victim->hnpc->protection[PROT_FIRE] = r.prot;
    // No bullet and the spell flag set: the damage comes from the record passed in, not from the
    // attacker's own values.
    const auto v = DamageCalculator::damageValue(*attacker, *victim, nullptr, true, record({0, 0, 0, r.dmg}),
                                                 COLL_DOEVERYTHING);
    EXPECT_EQ(v.value, q2() ? r.q2 : r.q1);
    EXPECT_EQ(v.invincible, r.invincible);
  }
}

TEST_P(DamageCalculatorTest, MeleeBlowsOfBothEditions) {
  // The rolls are forced: a hit chance of 100 always hits, 0 never; a talent value of 100 always
  // makes the first edition's blow critical, 0 never. Damage in index 1 (blunt) unless said.
  enum Weapon { None, OneHanded, TwoHanded };
  struct Row {
    const char* what;
    int32_t guild;
    Weapon weapon;
    int32_t strength;
    std::array<int32_t, 8> dmg;
    int32_t mask;                   // the character's own damage type, used without weapon
    std::array<int32_t, 5> chance;  // hit chances by weapon kind
    std::array<int32_t, 3> talent;  // talent values of TALENT_UNKNOWN, 1H, 2H
    std::array<int32_t, 8> prot;
    int32_t q1, q2;
    bool invincible;
  };
  const int32_t monster = monsterFall.guild;
  // Each dealt index gives strength + damage - protection, so the plain blow is 10 + 20 - 5 = 25
  // and two dealt indices give 30 + 20 = 50. The first edition ignores the hit chance and
  // multiplies only the damage on a critical. The second turns a miss into (25 - 1) / 10 = 2,
  // which the minimum lifts to 5. That minimum is withheld when no dealt index can hurt the
  // victim.
  const std::vector<Row> rows = {
      {"a plain blow", 1, None, 10, {0, 20}, DAM_BLUNT, {100}, {0}, {0, 5}, 25, 25, false},
      {"a miss deals (a - 1) / 10, raised to 5", 1, None, 10, {0, 20}, DAM_BLUNT, {0}, {0}, {0, 5}, 25, 5, false},
      {"a miss of a = 10 deals 0, raised to 5", 1, None, 0, {0, 10}, DAM_BLUNT, {0}, {0}, {}, 10, 5, false},
      {"a critical first-edition blow multiplies the damage, not the strength", 1, None, 10, {0, 20}, DAM_BLUNT,
       {100}, {100}, {0, 5}, 10 + 20 * criticalMultiplier - 5, 25, false},
      {"an unarmed monster always hits", monster, None, 10, {0, 20}, DAM_BLUNT, {0}, {0}, {0, 5}, 25, 25, false},
      {"an armed monster rolls as anybody", monster, OneHanded, 10, {0, 20}, 0, {100, 0}, {0}, {0, 5}, 25, 5,
       false},
      {"a two-handed weapon uses the two-handed chance and talent", 1, TwoHanded, 10, {0, 20}, 0, {0, 0, 100},
       {0, 0, 100}, {0, 5}, 10 + 20 * criticalMultiplier - 5, 25, false},
      {"a one-handed weapon uses the one-handed chance and talent", 1, OneHanded, 10, {0, 20}, 0, {0, 100, 0},
       {0, 100, 0}, {0, 5}, 10 + 20 * criticalMultiplier - 5, 25, false},
      {"strength counts once per dealt index", 1, None, 10, {0, 20, 10}, DAM_BLUNT | DAM_EDGE, {100}, {0},
       {0, 0, 0}, 50, 50, false},
      {"an immune index is skipped", 1, None, 10, {0, 20, 10}, DAM_BLUNT | DAM_EDGE, {100}, {0}, {0, 0, -1}, 30,
       30, false},
      {"immune to all dealt: nothing, no minimum", 1, None, 10, {0, 20}, DAM_BLUNT, {100}, {0}, {0, -1}, 0, 0,
       true},
      {"no damage type: nothing, no minimum", 1, None, 10, {0, 20}, 0, {100}, {0}, {}, 0, 0, true},
      {"protection above the blow: nothing, then the minimum", 1, None, 0, {0, 3}, DAM_BLUNT, {100}, {0}, {0, 9},
       0, 5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new attacker for every row, so no weapon drawn for an earlier row is still in hand.
    Npc& a        = character({0, 0, 0});
    a.hnpc->guild = r.guild;
    if (r.weapon == OneHanded) arm(a, "ITMW_SWORD");
    if (r.weapon == TwoHanded) arm(a, "ITMW_2H");
    // Written after arming, so whatever equipping did to these fields is overwritten. Armed rows
    // leave the character's own damage type at 0, which shows that the weapon's type is used
    // instead.
    a.hnpc->damage_type               = r.mask;
    a.hnpc->attribute[ATR_STRENGTH]   = r.strength;
    setAll(a.hnpc->damage, r.dmg);
    for (size_t i = 0; i < 5; ++i) a.hnpc->hitchance[i] = r.chance[i];
    for (size_t i = 0; i < 3; ++i) a.setTalentValue(Talent(i), r.talent[i]);
    setAll(victim->hnpc->protection, r.prot);
    // Without a bullet and with the spell flag off, the blow is worked out from the attacker's own
    // values; the empty record plays no part.
    const auto v = DamageCalculator::damageValue(a, *victim, nullptr, false, Dmg(), COLL_DOEVERYTHING);
    EXPECT_EQ(v.value, q2() ? r.q2 : r.q1);
    EXPECT_TRUE(v.hasHit);
    EXPECT_EQ(v.invincible, r.invincible);
  }
}

TEST_P(DamageCalculatorTest, ShotsAndSpellProjectiles) {
  // Point damage 50 against protection 10. Distances at the edges of the fall-off, with hit
  // chances that leave the roll no say.
  const float ref = q2() ? 1500.f : 2000.f;
  struct Row {
    const char* what;
    bool spell;
    float dist, hitCh, critCh;
    int32_t prot, mask;
    bool hit;
    int32_t q1, q2;
    bool invincible;
  };
  // Criticals and halving act before protection: half of 50 less 10 is 15, not 20. For spells the
  // limit of 3500 is inclusive and the hit chance is ignored. An arrow's chance has already
  // dropped to 0 at 4500. Immunity is reported separately from the hit, so a spell can miss and
  // still come back as invincible.
  const std::vector<Row> rows = {
      {"at the bow an arrow always hits", false, 0, 0, 0, 10, COLL_DOEVERYTHING, true, 40, 40, false},
      {"just short of the reference range a sure shot hits", false, ref - 1, 1, 0, 10, COLL_DOEVERYTHING, true, 40,
       40, false},
      {"at the reference range the arrow's own chance holds", false, ref, 0, 0, 10, COLL_DOEVERYTHING, false, 0, 0,
       false},
      {"at 4500 even a sure shot misses", false, 4500, 1, 0, 10, COLL_DOEVERYTHING, false, 0, 0, false},
      {"a critical first-edition shot", false, 0, 1, 1, 10, COLL_DOEVERYTHING, true, 50 * criticalMultiplier - 10,
       40, false},
      {"a critical chance that rounds to 0 never strikes", false, 0, 1, 0.004f, 10, COLL_DOEVERYTHING, true, 40, 40,
       false},
      {"immune: a hit for nothing", false, 0, 1, 1, -1, COLL_DOEVERYTHING, true, 0, 0, true},
      {"a mask without damage bits: a hit for nothing", false, 0, 1, 0, 10, COLL_APPLYVICTIMSTATE, true, 0, 0, true},
      {"halved by the mask", false, 0, 1, 0, 10, COLL_APPLYHALVEDAMAGE, true, 15, 15, false},
      {"a spell at 3500 hits", true, 3500, 0, 0, 10, COLL_DOEVERYTHING, true, 40, 40, false},
      {"a spell beyond 3500 misses", true, 3500.5f, 1, 0, 10, COLL_DOEVERYTHING, false, 0, 0, false},
      {"a spell's missing immune victim is reported immune", true, 4000, 1, 0, -1, COLL_DOEVERYTHING, false, 0, 0,
       true},
  };
  Item* arrow = w->addItem(cls("ITRW_ARROW"), Vantor::Vec3{});
  Item* rune  = w->addItem(cls("ITRU_FIRE"), Vantor::Vec3{});
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(rune, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new bullet for every row, because addPathLen adds to the distance already flown.
    Bullet b(*w, r.spell ? *rune : *arrow, {});
    ASSERT_EQ(b.isSpell(), r.spell);
    // The distance is the path the bullet has flown, not the gap between the characters, who stay
    // 100 apart throughout.
    b.body().addPathLen(r.dist);
    b.setDamage(record({0, 0, 0, 0, 0, 0, 50}));
    b.setHitChance(r.hitCh);
    b.setCritChance(r.critCh);
    victim->hnpc->protection[PROT_POINT] = r.prot;
    const auto v = DamageCalculator::damageValue(*attacker, *victim, &b, false, Dmg(), r.mask);
    EXPECT_EQ(v.hasHit, r.hit);
    EXPECT_EQ(v.value, q2() ? r.q2 : r.q1);
    EXPECT_EQ(v.invincible, r.invincible);
  }
}

TEST_P(DamageCalculatorTest, ArrowChanceFallsOffInTwoStraightLines) {
  const bool e2 = q2();
  const float ref = e2 ? 1500.f : 2000.f;
  struct Row {
    float dist, hitCh, chance;
  };
  // The chance falls from 1 at the bow to the shooter's own chance at ref, then to 0 at 4500.
  // Half-way to ref with 0.2 it is 1 - 0.8 / 2 = 0.6; half-way through the second stretch 0.3 is
  // down to 0.15. Past 4500 it stays at 0 and does not turn negative.
  const std::vector<Row> rows = {
      {0, 0.3f, 1.f},
      {ref / 2, 0.2f, 0.6f},
      {ref, 0.3f, 0.3f},
      {ref + (4500 - ref) / 2, 0.3f, 0.15f},
      {4499.9f, 1.f, 0.0001f / (4500 - ref) * 1000.f},
      {4500, 1.f, 0.f},
      {9000, 1.f, 0.f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dist);
    EXPECT_NEAR(DamageCalculator::arrowHitChance(r.dist, r.hitCh, e2), r.chance, 1e-4f);
  }

  // Half-way between the reference range and 4500 a sure shot hits about half of the time: the
  // roll is compared against the chance, not against its complement.
  Item* arrow = w->addItem(cls("ITRW_ARROW"), Vantor::Vec3{});
  Bullet b(*w, *arrow, {});
  b.body().addPathLen(ref + (4500 - ref) / 2);
  b.setDamage(record({0, 0, 0, 0, 0, 0, 50}));
  int hits = 0;
  for (int i = 0; i < 1000; ++i)
    hits += DamageCalculator::rangeDamage(*attacker, *victim, b, COLL_DOEVERYTHING).hasHit ? 1 : 0;
  // At a chance of 0.5 about 500 hits are expected, with a standard deviation near 16. The bounds
  // lie 80 away, some five deviations, so chance alone hardly ever fails this test.
  EXPECT_GT(hits, 420);
  EXPECT_LT(hits, 580);
}

TEST_P(DamageCalculatorTest, FallsBelowTheGuildsHeightDoNothing) {
  // The fall height is v^2 / (2 g) with g = 0.00098 cm/ms^2: a landing at 1.5 cm/ms falls
  // 1147.96 cm, one at 0.9 cm/ms 413.27 cm.
  struct Row {
    const char* what;
    int32_t guild;
    float speed;
    int32_t prot;
    int32_t value;
    bool hit, invincible;
  };
  // Protection comes off the finished damage: 64 - 20 = 44, and with 80 nothing is left, which
  // counts as no hit. The two monster falls differ by 734.69 cm and 367 points, about half a point
  // per cm. Immunity is reported without a hit.
  const std::vector<Row> rows = {
      {"a human's fall", humanFall.guild, 1.5f, 0, 64, true, false},
      {"fall protection is taken off", humanFall.guild, 1.5f, 20, 44, true, false},
      {"protection above the damage: no hit", humanFall.guild, 1.5f, 80, 0, false, false},
      {"below the guild's height: no hit", humanFall.guild, 0.9f, 0, 0, false, false},
      {"standing still", humanFall.guild, 0.f, 0, 0, false, false},
      {"immune to falls", humanFall.guild, 1.5f, -1, 0, false, true},
      {"a monster's guild row", monsterFall.guild, 1.5f, 0, 473, true, false},
      {"a monster's low height", monsterFall.guild, 0.9f, 0, 106, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The guild selects the fall height and damage rate, so it has to be set for each row on the
    // shared victim.
    victim->hnpc->guild                 = r.guild;
    victim->hnpc->protection[PROT_FALL] = r.prot;
    const auto v = DamageCalculator::damageFall(*victim, r.speed);
    EXPECT_EQ(v.value, r.value);
    EXPECT_EQ(v.hasHit, r.hit);
    EXPECT_EQ(v.invincible, r.invincible);
  }
}

TEST_P(DamageCalculatorTest, AShotCarriesTheShootersDamage) {
  arm(*attacker, "ITMW_SWORD");
  // Puts the sword away while it stays equipped, so the character's own damage type decides the
  // mask.
  attacker->invent.switchActiveWeapon(*attacker, 255);
  attacker->hnpc->damage_type               = DAM_POINT | DAM_FIRE;
  attacker->hnpc->attribute[ATR_DEXTERITY]  = 7;
  setAll(attacker->hnpc->damage, {1, 2, 3, 4, 5, 6, 70, 8});
  const Dmg d = DamageCalculator::rangeDamageValue(*attacker);
  // The second edition adds dexterity to each kind the mask selects: 70 + 7 = 77 for point and 4 +
  // 7 = 11 for fire. The other kinds stay 0 although the character has damage values for them.
  const int32_t bonus = q2() ? 7 : 0;
  EXPECT_EQ(d.val[PROT_POINT], 70 + bonus);
  EXPECT_EQ(d.val[PROT_FIRE], 4 + bonus);
  for (size_t i : {0, 1, 2, 4, 5, 7}) EXPECT_EQ(d.val[i], 0) << i;

  // With a weapon in hand its damage kinds count, not the character's own.
  attacker->invent.switchActiveWeapon(*attacker, 1);
  EXPECT_EQ(DamageCalculator::damageTypeMask(*attacker), attacker->activeWeapon()->handle().damage_type);
}

}  // namespace

/*
 * Checks how a character draws, sheathes and shoots, by setting up a state, making one call and
 * comparing what it left behind. A weapon change shows in three places: the script record's weapon
 * number, the inventory's active slot, and the weapon state shared with the pose. A draw or
 * sheathe that plays an animation writes the first two at once, while the state follows when the
 * animation's fight mode event arrives at implSetFightMode. The tests therefore often expect a new
 * number beside an old state. Sheathing and shooting are also judged by what others perceive, the
 * arrows spent and the bullets in flight.
 */
#include "combatfixture.h"

#include <game_kit/meshes/actormodel.h>

#include "world/bullet/bullet.h"
#include "world/objects/npcweaponsound.h"

#include <game_kit/world/heardperceptions.h>
#include <skarda/addon/item.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Ws = WeaponState;

// The level is started with the handlers that note received perceptions, because
// ThePlayerPuttingAwayIsPerceived reads them back through heard.
class NpcWeapon : public CombatWorld {
 protected:
  void SetUp() override {
    CombatWorld::SetUp();
    Options o;
    o.extra = game_kit::addHeardHandlers;
    start(o);
  }
  // Draw and sheathe transitions of every weapon kind, stand and run.
  static std::vector<std::string> transitions() {
    std::vector<std::string> v;
    // Each kind yields a pair: 1H gives T_1H_2_1HRUN for one way and T_1HRUN_2_1H for the other,
    // so the six kinds make twelve names.
    for (const char* k : {"FIST", "1H", "2H", "BOW", "CBOW", "MAG"}) {
      const std::string s = k;
      v.push_back("T_" + s + "_2_" + s + "RUN");
      v.push_back("T_" + s + "RUN_2_" + s);
    }
    return v;
  }
  // Sets the pose and the character's state together, as if the event had already run. The
  // script's weapon number and the active slot stay as they were, so a test that needs them sets
  // them itself.
  void arm(Npc& n, Ws st) {
    n.visual.setToFightMode(st);
    n.weaponSt = st;
  }
};

TEST_F(NpcWeapon, SwitchingNeedsAFreeStance) {
  struct Row {
    BodyState bs;
    bool down, expected;
  };
  const Row rows[] = {
      {BS_STAND, false, true},  {BS_WALK, false, true},  {BS_RUN, false, true},   {BS_SNEAK, false, true},
      {BS_NONE, false, true},   {BS_HIT, false, false},  {BS_PARADE, false, false}, {BS_CASTING, false, false},
      {BS_FALL, false, false},  {BS_STAND, true, false},
  };
  // The model gets no transitions, so the answers come from the body state and the unconscious
  // flag and not from a draw animation.
  model(*a, {});
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(int(r.bs)) + (r.down ? " unconscious" : ""));
    // One character serves all rows, so both conditions are written anew on each pass and none is
    // left over from the row before.
    game_kit::holdBodyState(*a, r.bs);
    a->down   = r.down;
    EXPECT_EQ(a->canSwitchWeapon(), r.expected);
  }
}

// A draw answers true when it has begun or has nothing left to do, and false when it could not be
// done or when the call was spent on sheathing another weapon. With the bow in hand, a melee draw
// returns false, sets the script number to 0 and the slot to 255, and leaves the state at Bow
// until the event. Slot 1 is melee, 2 is ranged and 255 is none.
TEST_F(NpcWeapon, DrawAndSheatheRules) {
  struct Row {
    const char* what;
    Ws before;
    std::vector<std::string> items;  // equipped
    bool monster, withAnims;
    std::function<bool(Npc&)> call;
    bool result;
    Ws after;
    int32_t scriptWeapon;  // -1: untouched
    // The inventory's active slot; 1 without a melee weapon stands for the fists.
    uint8_t activeSlot;
  };
  auto melee = [](Npc& n) { return n.drawWeaponMelee(); };
  auto bow   = [](Npc& n) { return n.drawWeaponBow(); };
  const Row rows[] = {
      {"fists drawn: melee is there already", Ws::Fist, {"ITMW_SWORD"}, false, true, melee, true, Ws::Fist, -1, 255},
      {"one-handed sword", Ws::NoWeapon, {"ITMW_SWORD"}, false, true, melee, true, Ws::NoWeapon, 3, 1},
      {"two-handed sword", Ws::NoWeapon, {"ITMW_2H"}, false, true, melee, true, Ws::NoWeapon, 4, 1},
      {"bow drawn: melee sheathes it first", Ws::Bow, {"ITMW_SWORD", "ITRW_BOW"}, false, true, melee, false,
       Ws::Bow, 0, 255},
      {"no melee weapon: fists", Ws::NoWeapon, {}, false, true, melee, true, Ws::NoWeapon, 1, 1},
      {"a monster without the animation: fists at once", Ws::NoWeapon, {}, true, false, melee, true, Ws::Fist, 1,
       1},
      {"a human without the animation", Ws::NoWeapon, {}, false, false, melee, false, Ws::NoWeapon, -1, 255},
      {"no ranged weapon: bow is done", Ws::NoWeapon, {"ITMW_SWORD"}, false, true, bow, true, Ws::NoWeapon, -1, 255},
      {"bow", Ws::NoWeapon, {"ITRW_BOW"}, false, true, bow, true, Ws::NoWeapon, 5, 2},
      {"crossbow", Ws::NoWeapon, {"ITRW_CROSSBOW"}, false, true, bow, true, Ws::NoWeapon, 6, 2},
      {"bow drawn already", Ws::Bow, {"ITRW_BOW"}, false, true, bow, true, Ws::Bow, -1, 255},
      {"sword drawn: bow sheathes it first", Ws::W1H, {"ITMW_SWORD", "ITRW_BOW"}, false, true, bow, false, Ws::W1H,
       0, 255},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new character for each row, since the equipment of an earlier row would change the
    // outcome: the fists rows need one that carries no sword.
    Npc& n = *npc("NPC_A", {500, 0, 0});
    // Two rows go without the animations. There the guild decides: the monster takes the state
    // Fist at once, while the human's draw fails and writes nothing.
    if (r.withAnims) model(n, transitions());
    if (r.monster) n.hnpc->guild = 20;
    for (const std::string& it : r.items) {
      give(n, it);
      n.useItem(cls(it), 255, true);
    }
    arm(n, r.before);
    // Set last, after equipping, so that any other number afterwards was written by the call under
    // test. The rows expect 1 for fists, 3 and 4 for the swords, 5 for the bow and 6 for the
    // crossbow.
    n.hnpc->weapon = -1;
    EXPECT_EQ(r.call(n), r.result);
    EXPECT_EQ(n.weaponState(), r.after);
    EXPECT_EQ(n.hnpc->weapon, r.scriptWeapon);
    EXPECT_EQ(n.invent.activeSlot(), r.activeSlot);
  }
}

TEST_F(NpcWeapon, ScriptWeaponNeverReadsTwo) {
  // The event flips the state; the drawing set the script side before.
  const std::pair<skarda::MdsFightMode, Ws> modes[] = {
      {skarda::MdsFightMode::FIST, Ws::Fist},          {skarda::MdsFightMode::SINGLE_HANDED, Ws::W1H},
      {skarda::MdsFightMode::DUAL_HANDED, Ws::W2H},    {skarda::MdsFightMode::BOW, Ws::Bow},
      {skarda::MdsFightMode::CROSSBOW, Ws::CBow},      {skarda::MdsFightMode::MAGIC, Ws::Mage},
      {skarda::MdsFightMode::NONE, Ws::NoWeapon},
  };
  for (auto [code, st] : modes) {
    Animation::EvCount ev;
    ev.weaponCh = code;
    // One event must move the character's state and the pose's fight mode together, as later
    // checks read either of them.
    a->implSetFightMode(ev);
    EXPECT_EQ(a->weaponState(), st);
    EXPECT_EQ(a->visual.fightMode(), st);
  }
  // The event is left as constructed, without a fight mode. The last pair above ended in NoWeapon,
  // so that is the state to be kept.
  Animation::EvCount none;
  a->implSetFightMode(none);
  EXPECT_EQ(a->weaponState(), Ws::NoWeapon) << "an invalid code changes nothing";

  // The mirror the draws write: the state plus one, 0 sheathed.
  model(*a, transitions());
  give(*a, "ITMW_2H");
  a->useItem(cls("ITMW_2H"), 255, true);
  // No event is delivered here, so the 4 below can only come from the draw itself.
  ASSERT_TRUE(a->drawWeaponMelee());
  EXPECT_EQ(a->hnpc->weapon, 4);
}

TEST_F(NpcWeapon, DrawSpellAndMageSlots) {
  model(*a, transitions());
  Item* rune = give(*a, "ITRU_FIRE");
  // Slot 3 is the first of the numbered slots, which is why the rune turns up at numberedSlot(0)
  // and drawMage(3) finds it further down.
  a->useItem(cls("ITRU_FIRE"), 3, true);
  ASSERT_EQ(a->invent.numberedSlot(0), rune);

  a->mvAlgo.setState(MoveAlgo::Swim);
  EXPECT_FALSE(a->drawSpell(rune->spellId())) << "not while swimming";
  // Back on the ground, so that the next refusal is owed to the casting alone.
  a->mvAlgo.setState(MoveAlgo::Run);
  game_kit::holdBodyState(*a, BS_CASTING);
  EXPECT_FALSE(a->drawSpell(rune->spellId())) << "not while casting";

  // A stance that forbids switching does not stop a spell.
  game_kit::holdBodyState(*a, BS_PARADE);
  EXPECT_FALSE(a->canSwitchWeapon());
  // The draw writes 7 and slot 3 at once, even though canSwitchWeapon has just said no in the same
  // stance.
  EXPECT_TRUE(a->drawSpell(rune->spellId()));
  EXPECT_EQ(a->hnpc->weapon, 7);
  EXPECT_EQ(a->invent.activeSlot(), 3);

  // Through the slot, and an empty slot sheathes.
  game_kit::holdBodyState(*a, BS_STAND);
  // Clears the slot and the number that the first draw left, so the 7 below is proof of a second
  // draw through drawMage.
  a->invent.switchActiveWeapon(*a, Inventory::slotNone);
  a->hnpc->weapon = 0;
  EXPECT_TRUE(a->drawMage(3));
  EXPECT_EQ(a->hnpc->weapon, 7);
  // Only a drawn weapon can be put away, so the mage state is set as the event would have done
  // before slot 4, which holds nothing, is asked for.
  arm(*a, Ws::Mage);
  EXPECT_TRUE(a->drawMage(4));
  EXPECT_EQ(a->hnpc->weapon, 0) << "the empty slot put the spell away";

  // A drawn sword is sheathed first.
  arm(*a, Ws::W1H);
  // arm leaves the script side alone, so the sword's number is set by hand; otherwise the 0
  // expected below could not show the sheathing.
  a->hnpc->weapon = 3;
  // False, because this call was used up by putting the sword away; the spell needs another call.
  EXPECT_FALSE(a->drawSpell(rune->spellId()));
  EXPECT_EQ(a->hnpc->weapon, 0);
}

TEST_F(NpcWeapon, CloseWeapon) {
  give(*a, "ITMW_SWORD");
  a->useItem(cls("ITMW_SWORD"), 255, true);
  a->invent.switchActiveWeapon(*a, 1);
  arm(*a, Ws::W1H);
  // The cast fields start away from their resting values, so a reset and a refusal that touches
  // nothing can be told apart.
  a->castLevel        = Npc::CS_Invest_2;
  a->currentSpellCast = 5;
  a->castNextTime     = 77;
  a->hnpc->weapon     = 3;

  // Without a sheathe animation nothing changes.
  EXPECT_FALSE(a->closeWeapon(false));
  EXPECT_EQ(a->weaponState(), Ws::W1H);
  EXPECT_EQ(a->hnpc->weapon, 3);
  EXPECT_EQ(a->castLevel, Npc::CS_Invest_2);
  EXPECT_EQ(a->invent.activeSlot(), 1);

  // With it the state waits for the animation's event; the rest is done at once.
  model(*a, transitions());
  // The fight mode is set again on the model that has just been put on, so the sheathe animation
  // starts from a one-handed pose.
  arm(*a, Ws::W1H);
  EXPECT_TRUE(a->closeWeapon(false));
  EXPECT_EQ(a->weaponState(), Ws::W1H);
  EXPECT_EQ(a->hnpc->weapon, 0);
  EXPECT_EQ(a->castLevel, Npc::CS_NoCast);
  // The largest 64-bit value marks that no spell is being cast, since 0 could be a spell's number.
  EXPECT_EQ(a->currentSpellCast, uint64_t(-1));
  EXPECT_EQ(a->castNextTime, 0u);
  EXPECT_EQ(a->invent.activeSlot(), Inventory::slotNone);

  // With true the state and the pose change within the call and no event is awaited. The call
  // after it finds nothing drawn and still answers true.
  EXPECT_TRUE(a->closeWeapon(true));
  EXPECT_EQ(a->weaponState(), Ws::NoWeapon);
  EXPECT_EQ(a->visual.fightMode(), Ws::NoWeapon);
  EXPECT_TRUE(a->closeWeapon(false)) << "nothing drawn";
}

TEST_F(NpcWeapon, ThePlayerPuttingAwayIsPerceived) {
  w->setPlayer(a);
  b->setPosition({200, 0, 0});
  b->hnpc->senses_range = 2000;
  // It listens for drawing as well, so the single entry expected below also shows that putting
  // away is not reported as a draw.
  game_kit::listen(*b, *gs, {PERC_ASSESSREMOVEWEAPON, PERC_DRAWWEAPON});
  a->setTarget(b);
  // Fists count as a drawn weapon, so putting them away is announced like a sword.
  arm(*a, Ws::Fist);
  ASSERT_TRUE(a->closeWeapon(true));
  EXPECT_EQ(a->target(), nullptr) << "the player drops its target";
  // The perception is passive: it waits in the world until this tick delivers it.
  w->objects().tick(0, 0);
  EXPECT_EQ(game_kit::heard(*b), std::vector<int32_t>{PERC_ASSESSREMOVEWEAPON});

  // Another character keeps its target and is not perceived.
  arm(*b, Ws::Fist);
  b->setTarget(a);
  ASSERT_TRUE(b->closeWeapon(true));
  EXPECT_EQ(b->target(), a);
  Npc* c = npc("NPC_B", {150, 0, 0});
  // The listener is 150 from its origin-side neighbours and senses 2000, so distance is no reason
  // for its silence.
  c->hnpc->senses_range = 2000;
  game_kit::listen(*c, *gs, {PERC_ASSESSREMOVEWEAPON, PERC_DRAWWEAPON});
  w->objects().tick(0, 0);
  EXPECT_TRUE(game_kit::heard(*c).empty());
}

TEST_F(NpcWeapon, WeaponSounds) {
  Item* metal = give(*a, "ITMW_SWORD");
  Item* wood  = give(*a, "ITMW_AXE");
  // The material picks the ending of a melee sound: 2 gives ME and 0 gives WO.
  metal->handle().material = 2;
  wood->handle().material  = 0;
  using M = skarda::MdsFightMode;
  struct Row {
    M mode;
    Ws previous;
    const Item* melee;
    std::string sound;
  };
  // Drawing goes by the new mode and sheathing by the previous state, since NONE does not tell
  // what was put away. Melee sounds need the item for its material, so a null item gives the empty
  // name, while bow and crossbow share one fixed sound and need no item. Putting a bow away, fists
  // and magic are silent.
  const Row rows[] = {
      {M::SINGLE_HANDED, Ws::NoWeapon, metal, "DRAWSOUND_ME.WAV"},
      {M::DUAL_HANDED, Ws::NoWeapon, wood, "DRAWSOUND_WO.WAV"},
      {M::SINGLE_HANDED, Ws::NoWeapon, nullptr, ""},
      {M::BOW, Ws::NoWeapon, metal, "DRAWSOUND_BOW"},
      {M::CROSSBOW, Ws::NoWeapon, nullptr, "DRAWSOUND_BOW"},
      {M::NONE, Ws::W1H, metal, "UNDRAWSOUND_ME.WAV"},
      {M::NONE, Ws::W2H, wood, "UNDRAWSOUND_WO.WAV"},
      {M::NONE, Ws::Bow, metal, ""},
      {M::NONE, Ws::W1H, nullptr, ""},
      {M::FIST, Ws::NoWeapon, metal, ""},
      {M::MAGIC, Ws::NoWeapon, metal, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(int(r.mode)) + " after " + std::to_string(int(r.previous)));
    EXPECT_EQ(std::string(weaponDrawSound(r.mode, r.previous, r.melee)), r.sound);
  }
}

TEST_F(NpcWeapon, FightModeEventPutsTheTorchAway) {
  model(*a, {"S_RUN"});
  a->setTorch(true);
  ASSERT_TRUE(a->isUsingTorch());
  Animation::EvCount ev;
  ev.weaponCh = skarda::MdsFightMode::FIST;
  a->implSetFightMode(ev);
  EXPECT_FALSE(a->isUsingTorch());
  a->setTorch(true);
  // The first event already left the state at Fist, so this one brings no change and must return
  // before it reaches the torch.
  a->implSetFightMode(ev);
  EXPECT_TRUE(a->isUsingTorch()) << "no change of mode, nothing done";
}

}  // namespace

namespace {

using Ws = WeaponState;

// Unlike the fixture above, it does not start the level in SetUp: each test calls start itself,
// because the edition is chosen there.
class NpcWeaponShoot : public CombatWorld {
 protected:
  // The bowman's model lacks the sequences named in refused.
  void bowman(const std::string& weapon, const std::string& ammo, size_t count,
              const std::vector<std::string>& refused = {}) {
    give(*a, weapon);
    a->useItem(cls(weapon), 255, true);
    // The ranged weapon lies in slot 2, and shootBow refuses when no slot is active.
    a->invent.switchActiveWeapon(*a, 2);
    if (count > 0) give(*a, ammo, count);
    actorModel(*a, refused);
    a->weaponSt = weapon == "ITRW_CROSSBOW" ? Ws::CBow : Ws::Bow;
    // Set after the model is in place, so the pose that plays the shot is the one that receives
    // the fight mode.
    a->visual.setToFightMode(a->weaponSt);
    a->setTarget(b);
  }
};

TEST_F(NpcWeaponShoot, ReadinessAndMunition) {
  start();
  struct Row {
    const char* what;
    BodyState bs;
    size_t arrows;
    // Sequences the model lacks.
    std::vector<std::string> refused;
    // True means handled, not that an arrow flew: the running row returns true with no bullet and
    // all 3 arrows kept.
    bool result;
    size_t bullets, arrowsLeft;
    // What the pose plays afterwards: the held stance when nothing started.
    std::string played;
  };
  const Row rows[] = {
      {"aiming", BS_AIMNEAR, 3, {}, true, 1, 2, "S_BOWSHOOT"},
      // The shot leaves from the aim only: standing, or still in the last shot, it does not start.
      {"standing", BS_STAND, 1, {}, false, 0, 1, "S_HOLD"},
      {"in a hit", BS_HIT, 2, {}, false, 0, 2, "S_HOLD"},
      {"running: back to the stance, handled", BS_RUN, 3, {}, true, 0, 3, "S_BOWRUN"},
      {"no arrows, no animation", BS_STAND, 0, {}, false, 0, 0, "S_HOLD"},
      {"the shot does not start", BS_STAND, 3, {"S_BOWSHOOT"}, false, 0, 3, "S_HOLD"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // bowman works on the fixture's own character, so that is replaced for each row and arrows do
    // not add up between rows.
    a = npc("NPC_A", {0, 0, 0});
    bowman("ITRW_BOW", "ITRW_ARROW", r.arrows, r.refused);
    game_kit::holdBodyState(*a, r.bs);
    // Bullets of earlier rows may still be in the world, so only the difference is compared. For
    // the aiming row it is 1, and 2 of the 3 arrows remain.
    const size_t before = w->objects().bulletCount();
    EXPECT_EQ(a->shootBow(), r.result);
    EXPECT_EQ(w->objects().bulletCount() - before, r.bullets);
    EXPECT_EQ(a->itemCount(cls("ITRW_ARROW")), r.arrowsLeft);
    EXPECT_EQ(game_kit::playing(*a), r.played);
  }
  a->invent.switchActiveWeapon(*a, Inventory::slotNone);
  EXPECT_FALSE(a->shootBow()) << "nothing in hand";
}

// The second edition takes the chance to hit from the weapon's own hit chance, 30 giving 0.3, with
// no critical chance. The first takes it from dexterity, 55 giving 0.55 for both weapons, and the
// critical chance from the talent, 12 giving 0.12.
TEST_F(NpcWeaponShoot, ChancesByEdition) {
  struct Row {
    const char* what;
    bool firstEdition;
    std::string weapon, ammo;
    float hit, crit;
  };
  const Row rows[] = {
      {"bow, second edition", false, "ITRW_BOW", "ITRW_ARROW", 0.3f, 0},
      {"crossbow, second edition", false, "ITRW_CROSSBOW", "ITRW_BOLT", 0.4f, 0},
      {"bow, first edition", true, "ITRW_BOW", "ITRW_ARROW", 0.55f, 0.12f},
      {"crossbow, first edition", true, "ITRW_CROSSBOW", "ITRW_BOLT", 0.55f, 0.07f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The level is started anew for each row, and bowman must come after it because it equips that
    // level's character.
    start({.firstEdition = r.firstEdition});
    bowman(r.weapon, r.ammo, 2);
    game_kit::holdBodyState(*a, BS_AIMNEAR);
    // The five values all differ, so the chance found on the arrow tells which of them it was read
    // from.
    a->hnpc->hitchance[TALENT_BOW]      = 30;
    a->hnpc->hitchance[TALENT_CROSSBOW] = 40;
    a->hnpc->attribute[ATR_DEXTERITY]   = 55;
    a->setTalentValue(TALENT_BOW, 12);
    a->setTalentValue(TALENT_CROSSBOW, 7);
    ASSERT_TRUE(a->shootBow());
    // The newest bullet is at the back of the list.
    const Bullet& arrow = w->objects().flyingBullets().back();
    EXPECT_EQ(arrow.origin(), a);
    EXPECT_FLOAT_EQ(arrow.hitChance(), r.hit);
    EXPECT_FLOAT_EQ(arrow.critChance(), r.crit);
  }
}

TEST_F(NpcWeaponShoot, AimingStances) {
  start();
  bowman("ITRW_BOW", "ITRW_ARROW", 1);
  // After a shot (in the hit) the aim is the reload; out of a stance the archer goes back to it.
  const std::tuple<BodyState, bool, std::string> rows[] = {
      {BS_AIMNEAR, true, "S_BOWAIM"}, {BS_AIMFAR, true, "S_BOWAIM"}, {BS_HIT, true, "T_BOWRELOAD"},
      {BS_STAND, true, "S_BOWAIM"},   {BS_RUN, false, "S_BOWRUN"},   {BS_PARADE, false, "S_BOWRUN"}};
  // One archer goes through the rows in order, so the body state is set afresh for each.
  for (const auto& [bs, aims, played] : rows) {
    // Standing is the weapon's idle.
    game_kit::holdBodyState(*a, bs == BS_STAND ? BS_NONE : bs);
    if (bs == BS_STAND) ASSERT_TRUE(a->setAnim(AnimationSolver::Idle));
    EXPECT_EQ(a->aimBow(), aims) << int(bs);
    EXPECT_EQ(game_kit::playing(*a), played) << int(bs);
  }
  // The single arrow from bowman is still there after six aims: aiming spends none, only a shot
  // does.
  EXPECT_TRUE(a->hasAmmunition());
  a->delItem(cls("ITRW_ARROW"), 1);
  EXPECT_FALSE(a->hasAmmunition());
}

}  // namespace

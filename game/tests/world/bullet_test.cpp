/*
 * Checks how a bullet, either an arrow or a spell, behaves from launch to impact. The fixture
 * opens a world with a shooter and a target, and most tests fire through the world's object list
 * and then call the collision methods directly; one lets the physics carry the shot. Results are
 * read from the recorded sounds, the world's running effects and the victim's hit points. Spells
 * take their visual effect from definitions held by the fixture, so these have to outlive the
 * bullets that show them.
 */
#include "combatscriptfixture.h"

#include "graphics/visualfx.h"
#include "physics/dynamicworld.h"
#include "sound/soundfx.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/physics/scenes.h>
#include <game_kit/world/combatscript.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace game_kit::combat;
using Group = skarda::MaterialGroup;

// The combat world with a shooter and a target 3 m apart.
class BulletTest : public CombatScriptWorld {
 protected:
  // The base class is set up first and the world opened next, as the characters are placed in that
  // world. The 30 points of damage given to the shooter are what turns 100 hit points into 70 in
  // the tests below.
  void SetUp() override {
    CombatScriptWorld::SetUp();
    open("RANGE.ZEN", 1000);
    // The spell's effect has a collision stage and spawns a collision effect of its own.
    fx.hasKey[size_t(SpellFxKey::Collide)] = true;
    fx.emFXCollStat                        = &collFx;
    shooter = &character({0, 0, 0});
    target  = &character({300, 0, 0});
    shooter->hnpc->damage_type       = DAM_POINT;
    shooter->hnpc->damage[PROT_POINT] = 30;
  }
  // A bullet of the item with the shooter's damage, through the world's list; a spell shows the
  // test's own effect definition.
  Bullet& shot(const std::string& name, Npc* from) {
    Bullet& b = w->objects().shootBullet(item(name), {0, 100, 0});
    // The item's own spell has no effect definition here, so the bullet would fly unseen. The view
    // is put in place before the origin is set, and the effect is later expected to know that
    // origin.
    if (b.isSpell()) b.setView(Effect(fx, *w, {0, 100, 0}, SpellFxKey::Cast));
    b.setOrigin(from);
    // The damage is the shooter's even when from is someone else or null. A bullet without origin
    // therefore still carries 30 points, and a victim left unhurt shows that the origin decides.
    b.setDamage(DamageCalculator::rangeDamageValue(*shooter));
    return b;
  }
  Bullet& spell(Npc* from) { return shot("ITRU_FIRE", from); }

  VisualFx collFx;
  VisualFx fx;
  Npc* shooter = nullptr;
  Npc* target  = nullptr;
};

TEST_F(BulletTest, AFreshShotAndASpell) {
  Item& arrow                = item("ITRW_ARROW");
  // Has to be set before the bullet is built, as the bullet reads the material then.
  arrow.handle().material    = MAT_METAL;
  const Bullet a(*w, arrow, {1, 2, 3});
  EXPECT_FALSE(a.isSpell());
  EXPECT_EQ(a.spellId(), DynamicWorld::BulletBody::noSpell);
  // A new bullet is certain to hit and never critical until told otherwise.
  EXPECT_EQ(a.hitChance(), 1.f);
  EXPECT_EQ(a.critChance(), 0.f);
  EXPECT_EQ(a.flags(), Bullet::NoFlags);
  EXPECT_EQ(a.itemMaterial(), MAT_METAL);
  EXPECT_EQ(a.position(), (Vantor::Vec3{1, 2, 3}));
  EXPECT_EQ(a.origin(), nullptr);

  const Bullet s(*w, item("ITRU_FIRE"), {});
  EXPECT_TRUE(s.isSpell());
  EXPECT_EQ(s.spellId(), 1);
  EXPECT_EQ(s.itemMaterial(), MAT_WOOD) << "a spell reads as wood";
  EXPECT_EQ(s.effectView().handle(), nullptr) << "no spellFX_ definition: it flies unseen";
}

// The effect is tied to its bullet, and the origin and target given to the bullet reach the effect
// too.
TEST_F(BulletTest, TheEffectFliesWithTheSpell) {
  Bullet& b = spell(shooter);
  EXPECT_TRUE(b.effectView().isActive());
  EXPECT_TRUE(b.effectView().isLooped());
  EXPECT_TRUE(b.effectView().isPhysicsDisabled());
  EXPECT_EQ(b.effectView().boundBullet(), &b);
  EXPECT_EQ(b.effectView().originNpc(), shooter);
  b.setTarget(target);
  EXPECT_EQ(b.effectView().targetNpc(), target);
}

// Hits on the level's surface. An arrow makes a sound named after both materials, its own first:
// metal on stone gives CS_IHL_ME_ST. A spell stays silent and leaves two effects with the world
// instead.
TEST_F(BulletTest, WorldHits) {
  struct Row {
    const char* what;
    bool isSpell;
    int32_t material;
    Group group;
    std::vector<std::string> sounds;
    size_t effects;
  };
  const std::vector<Row> rows = {
      {"an iron arrow on stone", false, MAT_METAL, Group::STONE, {"CS_IHL_ME_ST"}, 0},
      {"a wooden arrow on earth", false, MAT_WOOD, Group::EARTH, {"CS_IHL_WO_EA"}, 0},
      {"a surface without group makes no sound", false, MAT_WOOD, Group::NONE, {}, 0},
      // The collision effect and the bullet's own, played out.
      {"a spell makes no land-hit sound but its collision", true, 0, Group::STONE, {}, 2},
      {"a spell on a surface without group", true, 0, Group::NONE, {}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The recorded sounds and the running effects pile up over the rows, so the first are cleared
    // and the second counted from here.
    sounds.clear();
    const size_t before = w->objects().runningEffects().size();
    if (r.isSpell) {
      Bullet& b = spell(shooter);
      b.onCollide(r.group);
      // The bullet gives up its effect on impact, so that the effect can end in the world
      // independently of the bullet.
      EXPECT_EQ(b.effectView().handle(), nullptr) << "handed to the world";
    } else {
      // The material is read when the bullet is made.
      Item& it             = item("ITRW_ARROW");
      it.handle().material = r.material;
      Bullet& b            = w->objects().shootBullet(it, {0, 100, 0});
      b.setOrigin(shooter);
      b.onCollide(r.group);
    }
    EXPECT_EQ(sounds, r.sounds);
    const auto fxs = w->objects().runningEffects();
    // Guards the two indices below: the new effects start at before, the collision effect first
    // and the bullet's own after it.
    ASSERT_EQ(fxs.size() - before, r.effects);
    if (r.effects == 2) {
      EXPECT_EQ(fxs[before]->handle(), &collFx) << "the collision effect";
      EXPECT_FALSE(fxs[before + 1]->isLooped()) << "the bullet's own effect ends";
    }
  }
}

// onCollide() tells whether the bullet stops, which is separate from whether it hurts: friendly
// fire and a shot without origin stop but leave all 100 hit points, while the shooter's own body
// is passed through.
TEST_F(BulletTest, CharacterHits) {
  enum From { Shooter, Nobody, Target };
  struct Row {
    const char* what;
    bool isSpell;
    From from;
    bool stoppedBefore;
    bool friendly;
    bool stops;
    int32_t hpAfter;
  };
  const std::vector<Row> rows = {
      {"an arrow hits", false, Shooter, false, false, true, 70},
      {"a spell hits with the damage it carries", true, Shooter, false, false, true, 70},
      {"the shooter itself: flies on", false, Target, false, false, false, 100},
      {"after the stop nothing more", false, Shooter, true, false, false, 100},
      {"no shooter hurts nobody", false, Nobody, false, false, true, 100},
      {"a spell without shooter hurts nobody", true, Nobody, false, false, true, 100},
      {"friendly fire stops without harm", false, Shooter, false, true, true, 100},
  };
  // The script allows the full effect of a collision, so a row without harm owes that to its own
  // circumstances and not to the script's answer.
  gs->findSymbol("COLLIDE_ANSWER")->set_int(COLL_DOEVERYTHING);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new victim per row starts with full hit points, so the damage of one row cannot leak into
    // the next.
    Npc& victim = character({300, 0, 0});
    Npc* from   = r.from == Shooter ? shooter : r.from == Target ? &victim : nullptr;
    if (r.friendly) {
      // A party member does not hurt the player.
      w->setPlayer(&victim);
      shooter->hnpc->aivar[15] = 1;
    }
    Bullet& b = r.isSpell ? spell(from) : shot("ITRW_ARROW", from);
    // A bullet that has already stopped must ignore further contacts, or one shot could wound
    // twice.
    if (r.stoppedBefore) b.onStop();
    const size_t before = w->objects().runningEffects().size();
    EXPECT_EQ(b.onCollide(victim), r.stops);
    EXPECT_EQ(hp(victim), r.hpAfter);
    if (r.isSpell) {
      const auto fxs = w->objects().runningEffects();
      ASSERT_FALSE(fxs.empty());
      // The bullet's own effect is the last one added, also in the rows where nobody is hurt.
      EXPECT_EQ(fxs.back()->activeKey(), fx.key(SpellFxKey::Collide)) << "switched to its collision stage in every case";
      EXPECT_GT(fxs.size(), before);
    }
    // The shooter serves all rows, so the party mark must not carry over.
    shooter->hnpc->aivar[15] = 0;
  }
}

// A contact reported by the spell's effect counts like one of the bullet itself: the caster is
// ignored, and the target takes the damage and finishes the bullet.
TEST_F(BulletTest, TheEffectsOwnHitStopsTheBullet) {
  gs->findSymbol("COLLIDE_ANSWER")->set_int(COLL_DOEVERYTHING);
  Bullet& b = spell(shooter);
  b.onEffectCollide(*shooter);
  EXPECT_FALSE(b.isFinished()) << "its own caster";
  b.onEffectCollide(*target);
  EXPECT_TRUE(b.isFinished());
  EXPECT_EQ(hp(*target), 100 - 30);
}

TEST_F(BulletTest, AShotFliesThroughThePhysicsAndIsGoneAfterItLands) {
  // Earth: an arrow sticks in it rather than glancing off as off stone.
  game_kit::physics::SceneBuilder scene;
  scene.floor(scene.material(Group::EARTH), -2000, -2000, 2000, 2000, 0);
  // The physics world is replaced before the shot, because the ticks below run on this one and
  // have to move the bullet.
  w->setPhysic(std::make_unique<DynamicWorld>(*w, scene.mesh()));
  Item& arrow          = item("ITRW_ARROW");
  arrow.handle().material = MAT_WOOD;
  Bullet& b = w->objects().shootBullet(arrow, {0, 100, 0});
  b.setDirection({1.f, -1.f, 0});
  // Falling 1 cm per ms from a height of 100, the arrow needs about 100 ms, or seven ticks of 16
  // ms, even without gravity. Twenty ticks leave room and keep the loop finite if it never lands.
  // The slanted path is about 141 long, hence the bound of 100 below.
  for (int i = 0; i < 20 && !b.isFinished(); ++i) w->physic()->tick(16);
  ASSERT_TRUE(b.isFinished());
  EXPECT_EQ(sounds, (std::vector<std::string>{"CS_IHL_WO_EA"}));
  EXPECT_GT(b.pathLength(), 100.f);
  EXPECT_LT(b.position().y, 1.f);
  // Landing marks the bullet as finished, and this tick takes it off the list, so b must not be
  // used afterwards.
  w->objects().tick(0, 0);
  EXPECT_EQ(w->objects().bulletCount(), 0u);
}

// The world's own launch functions set the direction, whose length is the speed: 3 for arrows and
// 1 for spells. The target stands at x = 300 and the shooter at 0, so x must be positive.
TEST_F(BulletTest, LaunchedFromTheWorld) {
  Item& arrow = item("ITRW_ARROW");
  Bullet& b   = w->shootBullet(arrow, *shooter, target, nullptr);
  EXPECT_NEAR(b.direction().length(), 3.f, 1e-4f) << "arrows leave at 3 cm/ms";
  EXPECT_GT(b.direction().x, 0.f) << "towards the target";
  Bullet& s = w->shootSpell(item("ITRU_FIRE"), *shooter, target);
  EXPECT_NEAR(s.direction().length(), 1.f, 1e-4f);
  EXPECT_TRUE(s.isSpell());
}

}  // namespace

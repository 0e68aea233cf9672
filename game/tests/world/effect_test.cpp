/*
 * Checks an Effect alone and on a character: what it stores, what a collision spawns and where,
 * and how an invest level picks a key. Each test calls start() before it uses the world, the
 * script or the characters a and b.
 */
#include "combatfixture.h"

#include "graphics/effect.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/visualfx.h"

#include <gtest/gtest.h>

namespace {

class EffectVisual : public CombatWorld {};

TEST_F(EffectVisual, KeepsWhatItIsTold) {
  start({.spellFx = true});
  const VisualFx* fx = gs->spellVfx(1);
  ASSERT_NE(fx, nullptr);
  Effect e(*fx, *w, {1, 2, 3}, SpellFxKey::Cast);
  EXPECT_EQ(e.handle(), fx);
  EXPECT_TRUE(e.is(*fx));
  // The position ends up at index 3 of the matrix: x at (3, 0) and z at (3, 2).
  EXPECT_EQ(e.objMatrix().at(3, 0), 1.f);
  EXPECT_EQ(e.objMatrix().at(3, 2), 3.f);
  e.setOrigin(a);
  e.setTarget(b);
  e.setSpellId(1, *w);
  e.setLooped(true);
  e.setPhysicsDisable();
  EXPECT_EQ(e.originNpc(), a);
  EXPECT_EQ(e.targetNpc(), b);
  EXPECT_EQ(e.spellId(), 1);
  EXPECT_TRUE(e.isLooped());
  EXPECT_TRUE(e.isPhysicsDisabled());
}

TEST_F(EffectVisual, CollisionEffectOnTheVictim) {
  start({.spellFx = true});
  model(*b, {"S_RUN"});
  VisualFx fx, hit;
  fx.emFXCollDyn = &hit;
  Effect::onCollide(*w, nullptr, {}, b, a, 0);
  EXPECT_TRUE(b->visual.effectSlots().empty()) << "no effect, nothing spawned";
  // The effect shown is the one emFXCollDyn points to, not fx itself.
  Effect::onCollide(*w, &fx, {5, 0, 0}, b, a, 3);
  // The victim's model shows it, not the world.
  EXPECT_TRUE(w->objects().runningEffects().empty());
  ASSERT_EQ(b->visual.effectSlots().size(), 1u);
  EXPECT_TRUE(b->visual.effectSlots()[0].noSlot);
  const Effect& e = b->visual.effectSlots()[0].view;
  EXPECT_EQ(e.handle(), &hit);
  EXPECT_EQ(e.originNpc(), a);
  EXPECT_EQ(e.spellId(), 3);
  EXPECT_TRUE(e.isActive());
}

TEST_F(EffectVisual, TheHandEffectFollowsTheInvestLevels) {
  start();
  VisualFx hand;
  hand.investKeys.resize(2);
  a->setMagicWeapon(Effect(hand, *w, Vantor::Vec3{}));
  // Invest levels count from 1, so level 2 selects investKeys[1], the last of the two.
  a->visual.setMagicWeaponKey(*w, SpellFxKey::Invest, 2);
  EXPECT_EQ(a->visual.magicWeapon().activeKey(), &hand.investKeys[1]);
}

}  // namespace

/*
 * Drives the item side of a character through the ItemWorld fixture: trade, dropping, picking up,
 * containers, timed animation events and interaction objects. A test sets up inventories or world
 * items, makes one call on a character, then reads back counts, world slots or the playing
 * sequence. Dropping and taking also depend on the model a character wears, so three shared models
 * are kept here, two of them lacking one sequence. Where a test makes several calls, later
 * expectations build on the stock left by earlier ones, so the steps can't be reordered freely.
 */
#include "itemfixture.h"

#include "game/inventory.h"
#include "graphics/mesh/animationsequence.h"
#include "world/objects/interactive.h"

#include <game_kit/meshes/actormodel.h>
#include <skarda/model_script.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NpcItemTrade : public ItemWorld {
 protected:
  size_t gold() { return cls("ITMI_GOLD"); }
};

// The actor model, and the same without one sequence: a request for it starts nothing.
const game_kit::ActorModel& actor() {
  // Built on the first call and then shared, so the returned reference stays valid for the rest of
  // the run.
  static const game_kit::ActorModel m;
  return m;
}
const game_kit::ActorModel& withoutDrop() {
  static const game_kit::ActorModel m({}, {"S_IDROP"});
  return m;
}
const game_kit::ActorModel& withoutPickUp() {
  static const game_kit::ActorModel m({}, {"S_IGET"});
  return m;
}

TEST_F(NpcItemTrade, BuyingByPriceAndGold) {
  struct Case {
    const char* name;
    int32_t price;
    size_t gold, want;
    size_t bought, goldLeft;
    int cannotBuy;
  };
  // The purchase is cut to what the gold covers: at price 10, 23 gold buys 2 of the 5 wanted and
  // leaves 3. A negative price adds gold instead: 1 + 3 x 4 = 13. Asking for nothing counts as a
  // failed purchase even at price 0.
  const Case cases[] = {
      {"5 at 10 with 23 gold", 10, 23, 5, 2, 3, 0},
      {"nothing affordable", 10, 9, 5, 0, 9, 1},
      {"free", 0, 0, 3, 3, 0, 0},
      {"a negative price pays the buyer", -4, 1, 3, 3, 13, 0},
      {"nothing asked at price 0", 0, 0, 0, 0, 0, 1},
  };
  // The script's counter isn't reset between cases, so the expected value is a running total: 0,
  // 1, 1, 1, 2.
  int cannot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Npc* buyer  = npc("NPC_A");
    Npc* seller = npc("NPC_B");
    // Ten in stock exceeds every amount wanted, so only the buyer's gold can limit a purchase.
    Item* wares = seller->addItem(cls("ITPO_HEAL"), 10);
    wares->handle().value = c.price;
    seller->addItem(gold(), 100);
    if (c.gold > 0) buyer->addItem(gold(), c.gold);
    buyer->buyItem(cls("ITPO_HEAL"), *seller, c.want);
    EXPECT_EQ(buyer->itemCount(cls("ITPO_HEAL")), c.bought);
    EXPECT_EQ(buyer->itemCount(gold()), c.goldLeft);
    EXPECT_EQ(seller->itemCount(gold()), 100u) << "the seller's gold never changes on a buy";
    cannot += c.cannotBuy;
    EXPECT_EQ(runs("PLAYER_TRADE_NOT_ENOUGH_GOLD"), cannot);
  }
}

// Tries both directions, a selling and b buying, because they are separate calls; the ten gold
// must stay with a after both.
TEST_F(NpcItemTrade, GoldIsNeitherSoldNorBought) {
  a->addItem(gold(), 10);
  a->sellItem(gold(), *b, 5);
  b->buyItem(gold(), *a, 5);
  EXPECT_EQ(a->itemCount(gold()), 10u);
  EXPECT_EQ(b->itemCount(gold()), 0u);
}

// Rounding happens for each item before multiplying: 7 x 0.5 = 3.5 becomes 4, and two make 8.
// Rounding the sum would give 7. The buyer is given no gold here, yet the seller is paid.
TEST_F(NpcItemTrade, SellingPaysTheSellPrice) {
  a->addItem(cls("ITFO_APPLE"), 3);
  a->sellItem(cls("ITFO_APPLE"), *b, 2);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 1u);
  EXPECT_EQ(b->itemCount(cls("ITFO_APPLE")), 2u);
  EXPECT_EQ(a->itemCount(gold()), 8u) << "two at 7 x 0.5 rounded up";
}

TEST_F(NpcItemTrade, DroppingNeedsTheModel) {
  a->addItem(cls("ITFO_APPLE"), 3);
  a->dropItem(cls("ITFO_APPLE"), 5);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 3u) << "no skeleton: nothing happens";
  // The largest size_t is no class index, and asking for it must leave the inventory as it was.
  a->dropItem(size_t(-1), 1);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 3u);
}

TEST_F(NpcItemTrade, DroppingAllThatIsHeldAtTheRightHand) {
  actor().dress(*a);
  a->updateAnimation(0, true);
  a->addItem(cls("ITFO_APPLE"), 3);
  // Asks for five while holding three: the amount is cut to the stock, and one world item carries
  // the whole count.
  a->dropItem(cls("ITFO_APPLE"), 5);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 0u);
  EXPECT_EQ(game_kit::playing(*a), "S_IDROP");
  Item* dropped = w->itmById(0);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->clsId(), cls("ITFO_APPLE"));
  EXPECT_EQ(dropped->count(), 3u);
  EXPECT_EQ(size_t(dropped->handle().owner), a->instanceSymbol());

  // With the drop sequence absent the apple must neither leave the inventory nor appear in the
  // world, so slot 1 stays empty.
  withoutDrop().dress(*a);
  a->addItem(cls("ITFO_APPLE"), 1);
  a->dropItem(cls("ITFO_APPLE"), 1);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 1u) << "no drop animation";
  EXPECT_EQ(w->itmById(1), nullptr);
}

// The same apple stays in world slot 0 through every refusal and is taken only at the end. Each
// refusal must therefore have a single cause, which is why the bench is cleared and the model
// changed between them.
TEST_F(NpcItemTrade, TakingIsRefusedAtAnObjectAndOutsideStandingStates) {
  Item* apple = w->addItem(cls("ITFO_APPLE"), Vantor::Vec3{10, 0, 0});
  Interactive bench;
  a->currentInteract = &bench;
  EXPECT_EQ(a->takeItem(*apple), nullptr);
  a->currentInteract = nullptr;
  // A walker whose model could pick it up.
  actor().dress(*a);
  a->setWalkMode(WM_Walk);
  ASSERT_TRUE(a->setAnim(AnimationSolver::Move));
  ASSERT_EQ(a->bodyStateMasked(), BS_WALK);
  EXPECT_EQ(a->takeItem(*apple), nullptr);
  a->setWalkMode(WM_Run);
  withoutPickUp().dress(*a);
  ASSERT_TRUE(a->setAnim(AnimationSolver::Idle));
  EXPECT_EQ(a->takeItem(*apple), nullptr) << "no pick-up animation";
  EXPECT_EQ(w->itmById(0), apple) << "the item stays in the world";

  actor().dress(*a);
  // Read from the sequence itself, so the waits below follow the model's own length.
  const uint64_t pickUp = uint64_t(actor().poseModel().seq("S_IGET")->totalTime());
  for (BodyState st : {BS_SWIM, BS_DIVE, BS_SNEAK}) {
    SCOPED_TRACE(int(st));
    // Each pick-up has played out before the next.
    w->setTickCount(w->tickCount() + 2 * pickUp);
    // Swimming, diving and sneaking allow a pick-up, unlike the walk above. Each round adds one
    // apple to the inventory, three in all.
    game_kit::holdBodyState(*a, st);
    Item* more = w->addItem(cls("ITFO_APPLE"), Vantor::Vec3{10, 0, 0});
    EXPECT_NE(a->takeItem(*more), nullptr);
    EXPECT_EQ(game_kit::playing(*a), "S_IGET");
  }
  w->setTickCount(w->tickCount() + 2 * pickUp);
  ASSERT_TRUE(a->setAnim(AnimationSolver::Idle));
  const uint64_t now = w->tickCount();
  // The returned item is the inventory stack, not the world item: 3 held + 1 taken = 4.
  Item* stack        = a->takeItem(*apple);
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->count(), 4u) << "merged with the three taken before";
  EXPECT_EQ(w->itmById(0), nullptr) << "the world item went";
  EXPECT_EQ(a->aniWaitTime, now + pickUp) << "the character waits for the pick-up";
}

// Three of the four apples go to the character. Moving back asks for ten but is cut to the three
// held, so the chest ends with 1 + 3 = 4.
TEST_F(NpcItemTrade, ContainerMoves) {
  Interactive chest;
  chest.inventory().addItem(cls("ITFO_APPLE"), 4, *w);
  a->addItem(cls("ITFO_APPLE"), chest, 3);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 3u);
  EXPECT_EQ(chest.inventory().itemCount(cls("ITFO_APPLE")), 1u);
  a->moveItem(cls("ITFO_APPLE"), chest, 10);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 0u);
  EXPECT_EQ(chest.inventory().itemCount(cls("ITFO_APPLE")), 4u);
}

TEST_F(NpcItemTrade, TimedEventsRunInTimeOrder) {
  // Delivered remove-before-create but timed create-before-remove: the created item must end
  // up out of the slot again, not left in it.
  std::string item = "ITFO_APPLE", slot = "ZS_RIGHTHAND";
  Animation::EvCount ev;
  Animation::EvTimed remove;
  remove.def  = skarda::MdsEventType::ITEM_REMOVE;
  remove.time = 20;
  Animation::EvTimed create;
  create.def     = skarda::MdsEventType::ITEM_CREATE;
  create.item    = item;
  create.slot[0] = slot;
  create.time    = 10;
  ev.timed = {remove, create};
  // Run by time, the create at 10 puts an apple in the slot and the remove at 20 empties it. The
  // apple itself stays in the inventory, hence a count of 1.
  a->tickTimedEvt(ev);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 1u);
  EXPECT_TRUE(a->invent.modelSlots().empty());

  ev.timed = {create};
  a->tickTimedEvt(ev);
  ASSERT_EQ(a->invent.modelSlots().size(), 1u);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 2u);
  // Unlike a remove, a destroy also takes the item out of the inventory, so the count falls from 2
  // to 1.
  Animation::EvTimed destroy;
  destroy.def = skarda::MdsEventType::ITEM_DESTROY;
  ev.timed    = {destroy};
  a->tickTimedEvt(ev);
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 1u);
  EXPECT_TRUE(a->invent.modelSlots().empty());
}

// Changing objects takes two calls: the first only leaves the old object, though it returns true,
// and the second attaches to the new one. A caller can't take true to mean attached.
TEST_F(NpcItemTrade, InteractionEntryWithAPlainObject) {
  Interactive bench, other;
  EXPECT_TRUE(a->setInteraction(&bench));
  EXPECT_EQ(a->currentInteract, &bench);
  EXPECT_TRUE(bench.isAttached(*a));
  EXPECT_TRUE(a->setInteraction(&bench)) << "the same object";
  EXPECT_TRUE(a->setInteraction(&other)) << "leaves the first";
  EXPECT_EQ(a->currentInteract, nullptr) << "the new one is not attached in the same call";
  EXPECT_FALSE(bench.isAttached(*a));
  EXPECT_TRUE(a->setInteraction(&other));
  EXPECT_EQ(a->currentInteract, &other);
  EXPECT_FALSE(b->setInteraction(&other)) << "taken";
}

// The limit itself is already outside: at 9.9 the object is kept, at 10 it is forgotten. The check
// is made after updateTransform, which follows each move.
TEST_F(NpcItemTrade, DetectedMobWithinTenCentimetres) {
  Interactive bench;
  a->setDetectedMob(&bench);
  EXPECT_EQ(a->detectedMob(), &bench);
  a->setPosition(9.9f, 0, 0);
  a->updateTransform();
  EXPECT_EQ(a->detectedMob(), &bench);
  a->setPosition(10, 0, 0);
  a->updateTransform();
  EXPECT_EQ(a->detectedMob(), nullptr);
}

}  // namespace

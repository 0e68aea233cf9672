/*
 * Runs single queued AI actions on one character and checks what they do to its inventory, its
 * equipment, the world's items and the objects it can use. A test builds an action, puts the
 * character into the pose the action needs and passes both to the shared helper, which tells a
 * finished action from one put back for a later tick. The table tests run their rows one after
 * another in the same world, so a row asks for its character anew and objects shared between rows
 * are released at its end. The last test skips the queue and calls the return to the routine point
 * directly.
 */
#include "itemfixture.h"

#include "game/inventory.h"
#include "world/objects/interactive.h"
#include "world/waypoint.h"

#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Act = AiQueue::AiAction;

// The AI actions that go through the inventory, world items and usable objects, run by the
// consumer on NPC_A of the kit's item world.
class NpcAiItem : public ItemWorld {
 protected:
  // Sets the kind and leaves the other fields at their defaults, so a row fills in just the
  // operands its action reads.
  static Act action(AiQueue::Action k) {
    Act a;
    a.act = k;
    return a;
  }
  // Queues the action before a marker, consumes once; true when the action went back to the front.
  bool consume(Npc& n, Act&& a) {
    // Read before the move on the next line, since the action's contents belong to the queue
    // afterwards.
    const AiQueue::Action kind = a.act;
    n.aiQueue.pushBack(std::move(a));
    // The marker makes the outcome countable: a finished action leaves one entry, an action put
    // back leaves two.
    n.aiQueue.pushBack(action(AiQueue::AI_None));
    n.nextAiAction(n.aiQueue, 20);
    EXPECT_GE(n.aiQueue.size(), 1u);
    const bool retried = n.aiQueue.size() == 2;
    // Popping takes the front entry, so this also shows that the action went back before the
    // marker and not behind it, which would change the order of the script's actions.
    if (retried) EXPECT_EQ(n.aiQueue.pop().act, kind) << "back at the front";
    // Drops the marker, so that the next call on the same character starts from an empty queue;
    // the pick-up test calls this three times on one character.
    n.aiQueue.clear();
    return retried;
  }
  // An object whose model, named after the scheme, has no attach points: one user, its state set
  // by the test.
  std::unique_ptr<Interactive> mob(const game_kit::PoseModel& model, const Vantor::Vec3& at,
                                   int32_t state = 0) {
    auto m = std::make_unique<Interactive>();
    m->setVisual(model.skeleton());
    m->state = state;
    m->setPosition(at);
    // The world gets a plain pointer while the caller owns the object, so the result has to be
    // kept alive as long as actions search the world for it.
    w->addInteractive(m.get());
    return m;
  }
  // The empty list gives the object no animations and the single node gives it no place to attach
  // to. The scheme is the name that an action's s0 is matched with.
  static game_kit::PoseModel objectModel(const std::string& scheme) {
    return game_kit::PoseModel({}, game_kit::namedHierarchy({"BIP01"}), scheme);
  }
  // The character wears that model and stands.
  static void standing(Npc& n, const game_kit::ActorModel& m) {
    m.dress(n);
    // A failed ASSERT leaves just this helper, not the calling test, which runs on with the
    // failure recorded.
    ASSERT_TRUE(n.setAnim(AnimationSolver::Idle));
    ASSERT_EQ(n.bodyStateMasked(), BS_STAND);
  }

  const game_kit::ActorModel actor;
  // A character that cannot pick anything up.
  const game_kit::ActorModel withoutPickUp{{}, {"S_IGET"}};
};

// Each row prepares the inventory and the action's operands in setup, runs one consume and
// compares its result with retried. An action that cannot succeed may still count as done, such as
// armour that is not carried, while an item that is not carried keeps its action queued.
TEST_F(NpcAiItem, InventoryKindsWithTheirEffectAndRetry) {
  struct Row {
    AiQueue::Action kind;
    const char* what;
    std::function<void(Npc&, Act&)> setup;
    bool retried;
    std::function<void(Npc&)> check;
  };
  const std::vector<Row> rows = {
      {AiQueue::AI_EquipArmor, "armour carried", [&](Npc& n, Act& x) {
         n.addItem(cls("ITAR_LEATHER"), 1);
         // i0 carries the class id of the item, the same number that cls returns and clsId is
         // compared with.
         x.i0 = int32_t(cls("ITAR_LEATHER"));
       }, false, [&](Npc& n) {
         ASSERT_NE(n.currentArmor(), nullptr);
         EXPECT_EQ(n.currentArmor()->clsId(), cls("ITAR_LEATHER"));
         // The 10 comes from the worn armour; the row that takes it off expects 0 again.
         EXPECT_EQ(n.protection(PROT_EDGE), 10);
       }},
      {AiQueue::AI_EquipArmor, "armour not carried", [&](Npc&, Act& x) { x.i0 = int32_t(cls("ITAR_LEATHER")); },
       false, [](Npc& n) { EXPECT_EQ(n.currentArmor(), nullptr); }},
      {AiQueue::AI_EquipBestArmor, "the best armour", [&](Npc& n, Act&) { n.addItem(cls("ITAR_LEATHER"), 1); },
       false, [](Npc& n) { EXPECT_NE(n.currentArmor(), nullptr); }},
      {AiQueue::AI_EquipMelee, "the best melee weapon", [&](Npc& n, Act&) {
         n.addItem(cls("ITMW_SWORD"), 1);
         // Something that is no weapon lies next to the sword, so the choice has to go by kind of
         // item.
         n.addItem(cls("ITFO_APPLE"), 1);
       }, false, [&](Npc& n) {
         ASSERT_NE(n.currentMeleeWeapon(), nullptr);
         EXPECT_EQ(n.currentMeleeWeapon()->clsId(), cls("ITMW_SWORD"));
         EXPECT_EQ(n.currentRangedWeapon(), nullptr);
       }},
      {AiQueue::AI_EquipRange, "a bow with its arrows", [&](Npc& n, Act&) {
         n.addItem(cls("ITRW_BOW"), 1);
         // Ammunition is a condition for the choice: the longbow row below carries none and ends
         // without a ranged weapon.
         n.addItem(cls("ITRW_ARROW"), 10);
         // A melee weapon is at hand as well, and the check shows that equipping for range leaves
         // it in the bag.
         n.addItem(cls("ITMW_SWORD"), 1);
       }, false, [&](Npc& n) {
         ASSERT_NE(n.currentRangedWeapon(), nullptr);
         EXPECT_EQ(n.currentRangedWeapon()->clsId(), cls("ITRW_BOW"));
         EXPECT_EQ(n.currentMeleeWeapon(), nullptr);
       }},
      {AiQueue::AI_EquipRange, "a bow without arrows", [&](Npc& n, Act&) { n.addItem(cls("ITRW_LONGBOW"), 1); },
       false, [](Npc& n) { EXPECT_EQ(n.currentRangedWeapon(), nullptr); }},
      {AiQueue::AI_UnEquipWeapons, "weapons and shield come off", [&](Npc& n, Act&) {
         n.addItem(cls("ITMW_SWORD"), 1);
         n.addItem(cls("ITRW_BOW"), 1);
         n.addItem(cls("ITRW_ARROW"), 10);
         n.addItem(cls("ITAR_LEATHER"), 1);
         // Equips through the inventory directly, so the queue has nothing to run but the action
         // that takes things off.
         n.invent.equipBestMeleeWeapon(n);
         n.invent.equipBestRangedWeapon(n);
         n.invent.equipBestArmor(n);
       }, false, [](Npc& n) {
         EXPECT_EQ(n.currentMeleeWeapon(), nullptr);
         EXPECT_EQ(n.currentRangedWeapon(), nullptr);
         EXPECT_NE(n.currentArmor(), nullptr) << "armour stays on";
       }},
      {AiQueue::AI_UnEquipArmor, "armour comes off", [&](Npc& n, Act&) {
         n.addItem(cls("ITAR_LEATHER"), 1);
         n.addItem(cls("ITMW_SWORD"), 1);
         n.invent.equipBestArmor(n);
         n.invent.equipBestMeleeWeapon(n);
       }, false, [](Npc& n) {
         EXPECT_EQ(n.currentArmor(), nullptr);
         EXPECT_EQ(n.protection(PROT_EDGE), 0);
         EXPECT_NE(n.currentMeleeWeapon(), nullptr) << "weapons stay on";
       }},
      {AiQueue::AI_UseItemToState, "no item: nothing", [](Npc& n, Act& x) {
         x.i0 = 0;
         x.i1 = 1;
         // A state item is already set, and an action with item 0 has to finish at once all the
         // same.
         n.invent.setStateItem(7);
       }, false, {}},
      {AiQueue::AI_UseItemToState, "an item whose scheme plays no animation", [&](Npc& n, Act& x) {
         n.addItem(cls("ITMW_SWORD"), 1);
         x.i0 = int32_t(cls("ITMW_SWORD"));
         x.i1 = 0;
       }, false, {}},
      {AiQueue::AI_UseItemToState, "an item the model cannot animate", [&](Npc& n, Act& x) {
         n.addItem(cls("ITFO_APPLE"), 1);
         x.i0 = int32_t(cls("ITFO_APPLE"));
         // State 1 needs an animation that this model lacks, so the action waits; the same apple
         // with state -1 further down is finished in one go.
         x.i1 = 1;
       }, true, {}},
      {AiQueue::AI_UseItemToState, "an item not carried", [&](Npc&, Act& x) {
         x.i0 = int32_t(cls("ITFO_APPLE"));
         x.i1 = 0;
       }, true, {}},
      {AiQueue::AI_UseItemToState, "a negative state puts it away and is done", [&](Npc& n, Act& x) {
         n.addItem(cls("ITFO_APPLE"), 1);
         x.i0 = int32_t(cls("ITFO_APPLE"));
         x.i1 = -1;
       }, false, {}},
      {AiQueue::AI_TakeItem, "without an item", {}, false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(int(r.kind)) + ": " + r.what);
    Npc& n = *npc("NPC_A");
    standing(n, actor);
    Act x = action(r.kind);
    // Rows may leave setup and check empty, and calling an empty std::function throws, hence the
    // tests before both calls.
    if (r.setup) r.setup(n, x);
    EXPECT_EQ(consume(n, std::move(x)), r.retried);
    if (r.check) r.check(n);
  }
}

// The same action is tried in three situations on one character. Each call gets a copy, because
// consume moves its argument away and x is needed again.
TEST_F(NpcAiItem, TakingAWorldItemWaitsForThePickUp) {
  Item* apple = w->addItem(cls("ITFO_APPLE"), Vantor::Vec3{30, 0, 0});
  Act x       = action(AiQueue::AI_TakeItem);
  x.item      = apple;
  actor.dress(*a);
  a->setWalkMode(WM_Walk);
  ASSERT_TRUE(a->setAnim(AnimationSolver::Move));
  ASSERT_EQ(a->bodyStateMasked(), BS_WALK);
  EXPECT_TRUE(consume(*a, Act(x))) << "walking: not yet";
  // Run mode comes back before the next attempt, so that the missing S_IGET is the one obstacle
  // left.
  a->setWalkMode(WM_Run);
  standing(*a, withoutPickUp);
  EXPECT_TRUE(consume(*a, Act(x))) << "no pick-up animation";
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 0u);
  standing(*a, actor);
  EXPECT_FALSE(consume(*a, Act(x)));
  EXPECT_EQ(a->itemCount(cls("ITFO_APPLE")), 1u);
  // Looks at the world's side too: the apple has moved into the inventory and was not merely
  // copied there.
  EXPECT_EQ(w->itmById(0), nullptr) << "the world item went";
  EXPECT_EQ(game_kit::playing(*a), "S_IGET");
}

TEST_F(NpcAiItem, UsingAnObjectStepByStep) {
  struct Row {
    const char* what;
    // Becomes i0 of the action: -1 leaves the object, 0 and above is the state the object should
    // reach.
    int32_t wanted;
    std::function<void(Npc&, Interactive& wanted, Interactive& other)> setup;
    bool retried;
    std::function<void(Npc&, Interactive& wanted, Interactive& other)> check;
  };
  const std::vector<Row> rows = {
      {"leaving while not attached", -1, {}, false, {}},
      {"leaving an object", -1, [](Npc& n, Interactive& m, Interactive&) { ASSERT_TRUE(n.setInteraction(&m)); },
       false, [](Npc& n, Interactive& m, Interactive&) {
         EXPECT_EQ(n.currentInteract, nullptr);
         EXPECT_TRUE(m.isAvailable());
       }},
      {"no object of the scheme within reach", 0, [](Npc& n, Interactive&, Interactive&) {
         // From here the bench at x = 100 is about 1204 cm away. The action ends without setting a
         // walk target instead of waiting for an object to turn up.
         n.setPosition({0, 0, 1200});
       }, false, [](Npc& n, Interactive&, Interactive&) { EXPECT_TRUE(n.go2.empty()); }},
      {"the only one is taken", 0, [&](Npc&, Interactive& m, Interactive&) { ASSERT_TRUE(b->setInteraction(&m)); },
       false, [](Npc& n, Interactive&, Interactive&) { EXPECT_EQ(n.currentInteract, nullptr); }},
      {"far away: walk to its point", 0, [](Npc& n, Interactive&, Interactive&) { n.setPosition({-200, 0, 0}); },
       true, [](Npc& n, Interactive&, Interactive&) {
         EXPECT_EQ(n.go2.flag, Npc::GT_Point);
         // The bench has no attach points, so its own position is the point to walk to.
         EXPECT_EQ(n.go2.pos, (Vantor::Vec3{100, 0, 0}));
         EXPECT_EQ(n.currentInteract, nullptr);
       }},
      {"close, already in the wanted state: done once attached", 0, [](Npc& n, Interactive&, Interactive&) {
         // A walk target is set beforehand, so the check can show that attaching clears it.
         n.go2.set(Vantor::Vec3{100, 0, 0});
       }, false, [](Npc& n, Interactive& m, Interactive&) {
         EXPECT_EQ(n.currentInteract, &m);
         EXPECT_TRUE(n.go2.empty()) << "the walk is over";
       }},
      {"close, another state: attached, waits for the object", 3, {}, true,
       [](Npc& n, Interactive& m, Interactive&) { EXPECT_EQ(n.currentInteract, &m); }},
      {"at another object: leaves it first", 0, [](Npc& n, Interactive&, Interactive& c) {
         ASSERT_TRUE(n.setInteraction(&c));
       }, true, [](Npc& n, Interactive& m, Interactive& c) {
         EXPECT_EQ(n.currentInteract, nullptr);
         EXPECT_TRUE(c.isAvailable());
         EXPECT_TRUE(m.isAvailable()) << "the new one comes on a later tick";
       }},
  };
  // One bench and one chair in the world's index for every row; each row leaves them free.
  const game_kit::PoseModel benchModel = objectModel("BENCH"), chairModel = objectModel("CHAIR");
  // The bench starts in state 0, so a row wanting 0 is done once attached and the row wanting 3
  // has to wait. The chair is closer to the origin than the bench, which makes the scheme name
  // decide and not the distance.
  auto bench = mob(benchModel, {100, 0, 0}, 0);
  auto chair = mob(chairModel, {0, 0, 50}, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n     = *npc("NPC_A");
    if (r.setup) r.setup(n, *bench, *chair);
    Act x = action(AiQueue::AI_UseMob);
    x.s0  = "BENCH";
    x.i0  = r.wanted;
    EXPECT_EQ(consume(n, std::move(x)), r.retried);
    if (r.check) r.check(n, *bench, *chair);
    if (n.currentInteract != nullptr) n.setInteraction(nullptr, true);
    // Frees both objects from the fixture's two characters as well, since a row may have seated
    // someone other than its own character.
    for (Interactive* m : {bench.get(), chair.get()})
      for (Npc* other : {a, b}) m->detach(*other, true);
    // A bench still in use would spoil each later row, so the test stops here.
    ASSERT_TRUE(bench->isAvailable());
  }
}

TEST_F(NpcAiItem, StandingUpFromAnObject) {
  struct Row {
    const char* what;
    bool ladder, player, retried;
  };
  const Row rows[] = {
      {"a bench", false, false, false},
      {"a ladder, for a character", true, false, true},
      {"a ladder, for the player", true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Lives for one row while the character belongs to the world, so the row has to end with the
    // character detached, or it would keep a pointer to a destroyed object.
    Interactive obj;
    if (r.ladder) obj.vobType = int32_t(skarda::VirtualObjectType::oCMobLadder);
    Npc& n = *npc("NPC_A");
    if (r.player) n.setProcessPolicy(NpcProcessPolicy::Player);
    ASSERT_TRUE(n.setInteraction(&obj));
    EXPECT_EQ(consume(n, action(AiQueue::AI_StandUp)), r.retried);
    // The retried action and the attachment go together: the character still on the ladder has its
    // action back in the queue, the others are off their object.
    EXPECT_EQ(n.currentInteract != nullptr, r.retried);
    if (n.currentInteract != nullptr) n.setInteraction(nullptr, true);
  }
}

TEST_F(NpcAiItem, BackAtTheRoutinePointTheModelSlotsAreEmpty) {
  w->addFreePoint({500, 0, 0}, {1, 0, 0}, "FP_TA");
  struct Row {
    const char* what;
    bool attached;
    // Two apples are carried and one of them is shown in the hand. Standing, the slot is just
    // emptied and both remain; at an object the one in the hand is used up, 2 - 1 = 1.
    size_t applesLeft;
  };
  const Row rows[] = {
      {"standing", false, 2},
      {"at an object, whose props go with it", true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& n       = *npc("NPC_A");
    // Names the free point added above, which is where the position check at the end expects the
    // character.
    n.spawnPoint = "FP_TA";
    n.hnpc->wp   = "";
    n.addItem(cls("ITFO_APPLE"), 2);
    n.invent.putToSlot(n, cls("ITFO_APPLE"), "ZS_LEFTHAND");
    ASSERT_EQ(n.invent.modelSlots().size(), 1u);
    // Ends with the row, so the reset has to have detached the character by then; the check of
    // currentInteract covers that.
    Interactive bench;
    if (r.attached) ASSERT_TRUE(n.setInteraction(&bench));
    EXPECT_TRUE(n.resetPositionToTA());
    EXPECT_TRUE(n.invent.modelSlots().empty());
    EXPECT_EQ(n.itemCount(cls("ITFO_APPLE")), r.applesLeft);
    EXPECT_EQ(n.currentInteract, nullptr) << "left at once";
    EXPECT_EQ(n.position(), (Vantor::Vec3{500, 0, 0}));
  }
}

}  // namespace

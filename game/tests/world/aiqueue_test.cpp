/*
 * Exercises the action queue of a character, from building single actions to storing whole queues
 * in saves. Most tests set up a fresh Level, whose characters, item and points the actions refer
 * to by pointer, push actions made by the factories and pop them again to see what the queue did
 * with them. The save tests send a queue through saved() and loadInto(), both of which hand the
 * world to the serializer as context, so that the pointers can be stored as numbers and names and
 * looked up again. Actions are compared by the text describe() gives for them.
 */
#include <game/serialize.h>
#include <game_kit/aiactions.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/waynets.h>
#include <world/aiqueue.h>
#include <world/objects/item.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace {

using A = AiQueue::AiAction;

// Two characters, an item and the way points "WP_A", "WP_B" with a free point "FP_BENCH".
struct Level {
  // The world is declared before the pointers because they come out of it in the constructor body;
  // they are meant for use while this Level lives.
  World w{"AIQUEUE.ZEN"};
  Npc* a;
  Npc* b;
  Item* item;
  Level() {
    w.setWayNet(WorldKit::makeNet({{"WP_A", 0, 0, 0}, {"WP_B", 100, 0, 0}}, {{0, 1}}));
    w.addFreePoint({50, 0, 0}, {}, "FP_BENCH");
    // The order of these two calls counts: the byte layout checked in the save test expects b as
    // target 1, its place counted from zero, although it is made with the number 2.
    a    = w.addNpc(1, {0, 0, 0});
    b    = w.addNpc(2, {10, 0, 0});
    item = w.addItem(7, Vantor::Vec3{});
  }
  // The result of the search is dereferenced unchecked, so the name has to be one of the three
  // points above. A reference is returned because the actions keep the address of the point, and
  // comparisons need that same address.
  const WayPoint& pt(const char* n) const { return *w.findPoint(n, false); }
};

using game_kit::describe;

// Starts from a default action and sets just the kind and what fill writes, so a factory that
// touches a further field differs from it. Without fill the std::function is empty and tests
// false, which leaves the bare kind.
A expect(AiQueue::Action act, const std::function<void(A&)>& fill = {}) {
  A a;
  a.act = act;
  if (fill) fill(a);
  return a;
}

// Each row pairs the action a factory made with one put together field by field. Arguments within
// a row mostly have different values, so that two swapped fields show up.
TEST(AiQueue, EveryFactoryFillsItsFieldsAndNothingElse) {
  Level l;
  Npc* a          = l.a;
  Npc* b          = l.b;
  Item* it        = l.item;
  const WayPoint* wa = &l.pt("WP_A");
  struct Row {
    A made;
    A want;
  } rows[] = {
      {AiQueue::aiLookAtNpc(a), expect(AiQueue::AI_LookAtNpc, [&](A& x) { x.target = a; })},
      {AiQueue::aiLookAtNpc(nullptr), expect(AiQueue::AI_LookAtNpc)},
      {AiQueue::aiStopLookAt(), expect(AiQueue::AI_StopLookAt)},
      {AiQueue::aiRemoveWeapon(), expect(AiQueue::AI_RemoveWeapon)},
      {AiQueue::aiTurnToNpc(a), expect(AiQueue::AI_TurnToNpc, [&](A& x) { x.target = a; })},
      {AiQueue::aiGoToNpc(b), expect(AiQueue::AI_GoToNpc, [&](A& x) { x.target = b; })},
      {AiQueue::aiGoToNextFp("BENCH"), expect(AiQueue::AI_GoToNextFp, [&](A& x) { x.s0 = "BENCH"; })},
      {AiQueue::aiGoToPoint(*wa), expect(AiQueue::AI_GoToPoint, [&](A& x) { x.point = wa; })},
      {AiQueue::aiStartState(ScriptFn(42), 1, a, b, "WP_B"), expect(AiQueue::AI_StartState,
                                                                     [&](A& x) {
                                                                       // Both characters are passed, and they must not
                                                                       // change places: the third argument becomes target
                                                                       // and the fourth victim. The plain number goes to
                                                                       // i0.
                                                                       x.func   = ScriptFn(42);
                                                                       x.i0     = 1;
                                                                       x.target = a;
                                                                       x.victim = b;
                                                                       x.s0     = "WP_B";
                                                                     })},
      {AiQueue::aiPlayAnim("T_JUMP"), expect(AiQueue::AI_PlayAnim, [&](A& x) { x.s0 = "T_JUMP"; })},
      {AiQueue::aiPlayAnimBs("T_SIT", BS_SIT), expect(AiQueue::AI_PlayAnimBs,
                                                       [&](A& x) {
                                                         x.s0 = "T_SIT";
                                                         // The body state has no field of its own; it travels
                                                         // as a signed number in i0.
                                                         x.i0 = int32_t(BS_SIT);
                                                       })},
      // Only the low 32 bits of the milliseconds.
      {AiQueue::aiWait((uint64_t(1) << 32) + 250), expect(AiQueue::AI_Wait, [&](A& x) { x.i0 = 250; })},
      {AiQueue::aiStandup(), expect(AiQueue::AI_StandUp)},
      {AiQueue::aiStandupQuick(), expect(AiQueue::AI_StandUpQuick)},
      {AiQueue::aiEquipArmor(9), expect(AiQueue::AI_EquipArmor, [&](A& x) { x.i0 = 9; })},
      {AiQueue::aiEquipBestArmor(), expect(AiQueue::AI_EquipBestArmor)},
      {AiQueue::aiEquipBestMeleeWeapon(), expect(AiQueue::AI_EquipMelee)},
      {AiQueue::aiEquipBestRangedWeapon(), expect(AiQueue::AI_EquipRange)},
      {AiQueue::aiUseMob("BENCH", -1), expect(AiQueue::AI_UseMob,
                                              [&](A& x) {
                                                // A negative state has to survive as it is, hence -1
                                                // here.
                                                x.s0 = "BENCH";
                                                x.i0 = -1;
                                              })},
      {AiQueue::aiUseItem(11), expect(AiQueue::AI_UseItem, [&](A& x) { x.i0 = 11; })},
      {AiQueue::aiUseItemToState(11, 3), expect(AiQueue::AI_UseItemToState,
                                                [&](A& x) {
                                                  // The item number comes first and the state second;
                                                  // 11 and 3 differ so that an exchange would be
                                                  // noticed.
                                                  x.i0 = 11;
                                                  x.i1 = 3;
                                                })},
      {AiQueue::aiTeleport(*wa), expect(AiQueue::AI_Teleport, [&](A& x) { x.point = wa; })},
      {AiQueue::aiReadyMeleeWeapon(), expect(AiQueue::AI_DrawWeaponMelee)},
      {AiQueue::aiReadyRangedWeapon(), expect(AiQueue::AI_DrawWeaponRange)},
      {AiQueue::aiReadySpell(5, 20), expect(AiQueue::AI_DrawSpell,
                                            [&](A& x) {
                                              x.i0 = 5;
                                              x.i1 = 20;
                                            })},
      {AiQueue::aiAttack(), expect(AiQueue::AI_Attack)},
      {AiQueue::aiFlee(), expect(AiQueue::AI_Flee)},
      {AiQueue::aiDodge(), expect(AiQueue::AI_Dodge)},
      {AiQueue::aiUnEquipWeapons(), expect(AiQueue::AI_UnEquipWeapons)},
      {AiQueue::aiUnEquipArmor(), expect(AiQueue::AI_UnEquipArmor)},
      {AiQueue::aiOutput(*b, "DIA_1", 3), expect(AiQueue::AI_Output,
                                                 [&](A& x) {
                                                   // The three output kinds share this layout: the
                                                   // listener in target, the text name in s0 and the
                                                   // order id in i0, which is where aiOutputOrderId()
                                                   // reads it.
                                                   x.target = b;
                                                   x.s0     = "DIA_1";
                                                   x.i0     = 3;
                                                 })},
      {AiQueue::aiOutputSvm(*b, "$HELLO", 4), expect(AiQueue::AI_OutputSvm,
                                                     [&](A& x) {
                                                       x.target = b;
                                                       x.s0     = "$HELLO";
                                                       x.i0     = 4;
                                                     })},
      {AiQueue::aiOutputSvmOverlay(*b, "$HEY", 5), expect(AiQueue::AI_OutputSvmOverlay,
                                                          [&](A& x) {
                                                            x.target = b;
                                                            x.s0     = "$HEY";
                                                            x.i0     = 5;
                                                          })},
      {AiQueue::aiProcessInfo(*b), expect(AiQueue::AI_ProcessInfo, [&](A& x) { x.target = b; })},
      {AiQueue::aiStopProcessInfo(6), expect(AiQueue::AI_StopProcessInfo, [&](A& x) { x.i0 = 6; })},
      {AiQueue::aiContinueRoutine(), expect(AiQueue::AI_ContinueRoutine)},
      {AiQueue::aiAlignToFp(), expect(AiQueue::AI_AlignToFp)},
      {AiQueue::aiAlignToWp(), expect(AiQueue::AI_AlignToWp)},
      {AiQueue::aiSetNpcsToState(ScriptFn(17), 800), expect(AiQueue::AI_SetNpcsToState,
                                                            [&](A& x) {
                                                              // The function goes to func, as with a started
                                                              // state, while the radius takes i0.
                                                              x.func = ScriptFn(17);
                                                              x.i0   = 800;
                                                            })},
      {AiQueue::aiSetWalkMode(WM_Sneak), expect(AiQueue::AI_SetWalkMode, [&](A& x) { x.i0 = 2; })},
      {AiQueue::aiFinishingMove(*b), expect(AiQueue::AI_FinishingMove, [&](A& x) { x.target = b; })},
      {AiQueue::aiDrawWeapon(), expect(AiQueue::AI_DrawWeapon)},
      {AiQueue::aiTakeItem(*it), expect(AiQueue::AI_TakeItem, [&](A& x) { x.item = it; })},
      {AiQueue::aiGotoItem(*it), expect(AiQueue::AI_GotoItem, [&](A& x) { x.item = it; })},
      {AiQueue::aiPointAtNpc(*b), expect(AiQueue::AI_PointAtNpc, [&](A& x) { x.target = b; })},
      {AiQueue::aiPointAt(*wa), expect(AiQueue::AI_PointAt, [&](A& x) { x.point = wa; })},
      {AiQueue::aiStopPointAt(), expect(AiQueue::AI_StopPointAt)},
      {AiQueue::aiPrintScreen(3, "FONT_OLD_20.TGA", 10, 20, "Hello"), expect(AiQueue::AI_PrintScreen,
                                                                           [&](A& x) {
                                                                             // The arguments are not stored in the order they are
                                                                             // passed: the position fills i0 and i1, the message
                                                                             // s0, and the leading 3 and the font end up in i2
                                                                             // and s1. Those last two are the fields the save
                                                                             // record carries for this kind but not for the
                                                                             // others tested below.
                                                                             x.i0 = 10;
                                                                             x.i1 = 20;
                                                                             x.s0 = "Hello";
                                                                             x.i2 = 3;
                                                                             x.s1 = "FONT_OLD_20.TGA";
                                                                           })},
      {AiQueue::aiLookAt(wa), expect(AiQueue::AI_LookAt, [&](A& x) { x.point = wa; })},
      {AiQueue::aiLookAt(nullptr), expect(AiQueue::AI_LookAt)},
      {AiQueue::aiWhirlToNpc(a), expect(AiQueue::AI_WhirlToNpc, [&](A& x) { x.target = a; })},
      {AiQueue::aiTurnAway(a), expect(AiQueue::AI_TurnAway, [&](A& x) { x.target = a; })},
  };
  // Comparing texts rather than structures makes a failing row print both descriptions.
  for (auto& r : rows) EXPECT_EQ(describe(r.made), describe(r.want));
  // Carried as unsigned 32 bits; the walk modes are one byte.
  static_assert(sizeof(AiQueue::Action) == 4 && std::is_unsigned_v<std::underlying_type_t<AiQueue::Action>>);
  // Apart from running, which is zero, the modes are separate bits (1, 2, 4, 8, 16), so they can
  // be combined in one byte. The row for sneaking above relies on the value 2.
  static_assert(sizeof(WalkBit) == 1 && WM_Run == 0 && WM_Walk == 1 && WM_Sneak == 2 && WM_Water == 4 &&
                WM_Swim == 8 && WM_Dive == 16);
  // The number of a kind is written into saves, so a kind inserted in the middle of the
  // enumeration would shift the later ones and make existing saves load as different actions.
  // These two values catch such a shift.
  EXPECT_EQ(int(AiQueue::AI_TurnAway), 50);
  EXPECT_EQ(int(AiQueue::AI_PrintScreen), 47);
}

// Takes the queue by value and empties the copy, so the caller's queue keeps its actions and can
// be used further.
std::vector<AiQueue::Action> kinds(AiQueue q) {
  std::vector<AiQueue::Action> out;
  while (q.size() > 0) out.push_back(q.pop().act);
  return out;
}

// Pushing a look at a character while the last action is also one overwrites that last action
// instead of appending. A look at a followed by a look at b thus leaves one action, aimed at b.
TEST(AiQueue, LookAtCharacterRunsCollapseIntoTheLatest) {
  Level l;
  AiQueue q;
  q.pushBack(AiQueue::aiLookAtNpc(l.a));
  EXPECT_EQ(q.size(), 1u) << "appended onto an empty queue";
  A second = AiQueue::aiLookAtNpc(l.b);
  // The factory leaves i1 and s1 alone, so setting them by hand shows that the whole action is
  // replaced and not merely its target.
  second.i1 = 9;
  second.s1 = "x";
  q.pushBack(std::move(second));
  // Stops the test on a wrong size, since the pop below needs an action to take.
  ASSERT_EQ(q.size(), 1u);
  A only = q.pop();
  EXPECT_EQ(only.target, l.b);
  EXPECT_EQ(only.i1, 9) << "every field is overwritten";
  EXPECT_EQ(only.s1, "x");

  // Cases around the edge of the merging rule. What counts is the last action alone: in look,
  // wait, look the second look meets a wait at the end and is appended, which gives three.
  struct Case {
    const char* what;
    std::vector<A> pushed;
    size_t size;
  } cases[] = {
      {"look, wait, look stays three",
       {AiQueue::aiLookAtNpc(l.a), AiQueue::aiWait(5), AiQueue::aiLookAtNpc(l.b)},
       3},
      {"another kind after a look is appended", {AiQueue::aiLookAtNpc(l.a), AiQueue::aiTurnToNpc(l.b)}, 2},
      {"a look after another kind is appended", {AiQueue::aiTurnToNpc(l.a), AiQueue::aiLookAtNpc(l.b)}, 2},
      {"no other kind merges", {AiQueue::aiTurnToNpc(l.a), AiQueue::aiTurnToNpc(l.a)}, 2},
      {"look at a point does not merge", {AiQueue::aiLookAt(nullptr), AiQueue::aiLookAt(nullptr)}, 2},
  };
  for (auto& c : cases) {
    AiQueue q2;
    // Pushes a copy, which leaves the action in the table as it was, and uses a new queue per case
    // so that no earlier action can take part in a merge.
    for (auto& a : c.pushed) q2.pushBack(A(a));
    EXPECT_EQ(q2.size(), c.size) << c.what;
  }

  // Putting back never merges either.
  AiQueue f;
  f.pushFront(AiQueue::aiLookAtNpc(l.a));
  f.pushFront(AiQueue::aiLookAtNpc(l.b));
  EXPECT_EQ(f.size(), 2u);
}

// A popped action that is put back regains its place ahead of actions appended in the meantime,
// which lets a consumer postpone what it could not finish.
TEST(AiQueue, PutBackComesOutFirstAndClearEmpties) {
  Level l;
  AiQueue q;
  q.pushBack(AiQueue::aiPlayAnim("T_ONE"));
  q.pushBack(AiQueue::aiWait(1));
  A first = q.pop();
  EXPECT_EQ(first.s0, "T_ONE");
  q.pushBack(AiQueue::aiDodge());
  q.pushFront(std::move(first));
  // The animation was taken out, the dodge appended behind the wait, and the animation put back in
  // front. kinds() works on a copy, so the queue still holds three actions for clear() to remove.
  EXPECT_EQ(kinds(q), (std::vector<AiQueue::Action>{AiQueue::AI_PlayAnim, AiQueue::AI_Wait, AiQueue::AI_Dodge}));
  q.clear();
  EXPECT_EQ(q.size(), 0u);
}

TEST(AiQueue, OutputOrderIdIsTheSmallestOfTheSpeechKinds) {
  Level l;
  // The largest 32-bit number stands for a queue without speech. As the starting value of a
  // minimum it gives way to any smaller id, and it compares as later than the ids of other queues.
  const int none = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* what;
    std::vector<A> queued;
    int id;
  } cases[] = {
      {"empty", {}, none},
      {"no speech", {AiQueue::aiWait(3), AiQueue::aiEquipArmor(1), AiQueue::aiUseMob("X", 2)}, none},
      {"line 7 and stop 5", {AiQueue::aiOutput(*l.b, "A", 7), AiQueue::aiStopProcessInfo(5)}, 5},
      {"voice messages count", {AiQueue::aiOutputSvm(*l.b, "A", 4), AiQueue::aiOutput(*l.b, "B", 9)}, 4},
      {"overlay counts", {AiQueue::aiOutputSvmOverlay(*l.b, "A", 2), AiQueue::aiOutput(*l.b, "B", 9)}, 2},
      {"other kinds' i0 is ignored", {AiQueue::aiWait(1), AiQueue::aiOutput(*l.b, "B", 9)}, 9},
      {"negative ids", {AiQueue::aiOutput(*l.b, "B", -3), AiQueue::aiStopProcessInfo(0)}, -3},
  };
  for (auto& c : cases) {
    AiQueue q;
    // Some of these lists would merge if they held looks at characters; they hold none, so the
    // queue has as many actions as the case lists.
    for (auto& a : c.queued) q.pushBack(A(a));
    EXPECT_EQ(q.aiOutputOrderId(), c.id) << c.what;
  }
}

// When an item leaves the world, the actions naming it stay queued with a null item, so consumers
// must expect a null there. The number and order of actions do not change.
TEST(AiQueue, RemovedItemsLeaveTheirActionsInPlace) {
  Level l;
  Item* other = l.w.addItem(8, Vantor::Vec3{});
  AiQueue q;
  q.pushBack(AiQueue::aiTakeItem(*l.item));
  q.pushBack(AiQueue::aiGotoItem(*other));
  q.pushBack(AiQueue::aiGotoItem(*l.item));
  // The first and third action name this item and lose it; the one in the middle names another
  // item and must keep it.
  q.onWldItemRemoved(*l.item);
  ASSERT_EQ(q.size(), 3u);
  A t = q.pop();
  EXPECT_EQ(t.act, AiQueue::AI_TakeItem);
  EXPECT_EQ(t.item, nullptr);
  EXPECT_EQ(q.pop().item, other);
  EXPECT_EQ(q.pop().item, nullptr);
}

// Here the removal goes through the world, which has to reach the queues of both characters.
// Otherwise they would go on holding a pointer to an item the world has given up.
TEST(AiQueue, ItemsTakenFromTheWorldLeaveEveryCharactersQueues) {
  Level l;
  l.a->aiPush(AiQueue::aiTakeItem(*l.item));
  l.b->aiPush(AiQueue::aiGotoItem(*l.item));
  l.w.removeItem(*l.item);
  ASSERT_EQ(l.a->aiQueue.size(), 1u);
  EXPECT_EQ(l.a->aiQueue.pop().item, nullptr);
  ASSERT_EQ(l.b->aiQueue.size(), 1u);
  EXPECT_EQ(l.b->aiQueue.pop().item, nullptr);
}

// Writes the queue as the single entry "q" of an archive in memory. The context is set before
// save() runs, and loadInto() opens the same entry name.
std::vector<uint8_t> saved(World& w, const AiQueue& q) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(&w);
    s.setEntry("q");
    q.save(s);
  });
}

// Returns void because ASSERT_TRUE requires it, and a failed assertion leaves just this helper,
// not the calling test. Exceptions from load() pass through to the caller, which the test of
// damaged records depends on. The bytes must outlive the reader, so zip has to stay alive during
// the call.
void loadInto(World& w, const std::vector<uint8_t>& zip, AiQueue& q) {
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(&w);
  ASSERT_TRUE(fin.setEntry("q"));
  q.load(fin);
}

// Queues six actions that between them use characters, points, texts, a missing point and extreme
// numbers, then pops the loaded queue in the same order.
TEST(AiQueue, SaveRecordRoundTripsEveryStoredField) {
  Level l;
  AiQueue q;
  A start = AiQueue::aiStartState(ScriptFn(42), 1, l.a, l.b, "WP_B");
  q.pushBack(std::move(start));
  q.pushBack(AiQueue::aiPrintScreen(3, "FONT_OLD_20.TGA", 10, 20, "Hello"));
  A plain = AiQueue::aiGoToPoint(l.pt("FP_BENCH"));
  plain.i2 = 77;  // not part of the record for other kinds
  plain.s1 = "lost";
  plain.item = l.item;
  q.pushBack(std::move(plain));
  q.pushBack(AiQueue::aiLookAt(nullptr));
  // The record gives a function four bytes. The low 32 bits of 1 << 33 are zero, and zero is also
  // what the layout below shows for an action without a function. The following i0 of -8 proves
  // that the fields behind it keep their place.
  A wide = AiQueue::aiSetNpcsToState(ScriptFn(size_t(1) << 33), -8);
  q.pushBack(std::move(wide));
  // A negative number and the largest positive one, to show that i0 and i1 come back signed and
  // uncut.
  q.pushBack(AiQueue::aiUseItemToState(-1, 2147483647));

  AiQueue back;
  back.pushBack(AiQueue::aiWait(1));  // loading replaces what the queue held
  loadInto(l.w, saved(l.w, q), back);
  // Six and not seven: the wait pushed before loading is gone.
  ASSERT_EQ(back.size(), 6u);

  A s = back.pop();
  EXPECT_EQ(describe(s), describe(AiQueue::aiStartState(ScriptFn(42), 1, l.a, l.b, "WP_B")));
  EXPECT_EQ(describe(back.pop()), describe(AiQueue::aiPrintScreen(3, "FONT_OLD_20.TGA", 10, 20, "Hello")));
  EXPECT_EQ(describe(back.pop()), describe(AiQueue::aiGoToPoint(l.pt("FP_BENCH"))))
      << "no i2, s1 or item come back for other kinds";
  EXPECT_EQ(describe(back.pop()), describe(AiQueue::aiLookAt(nullptr)));
  // Checked field by field, because its function is expected to differ from the one that was
  // saved.
  A w = back.pop();
  EXPECT_EQ(w.func, ScriptFn()) << "an index wider than 32 bits reads back as none";
  EXPECT_EQ(w.i0, -8);
  EXPECT_EQ(describe(back.pop()), describe(AiQueue::aiUseItemToState(-1, 2147483647)));

  // The exact layout: count, then act, target, victim, point name, func, i0, i1, s0.
  AiQueue one;
  one.pushBack(AiQueue::aiTurnToNpc(l.b));
  // encoded() gives the bytes of the record without an archive around them, so they can be
  // compared one to one.
  const auto bytes = SavesKit::encoded([&](Serialize& s) {
    s.setContext(&l.w);
    one.save(s);
  });
  // Nine little-endian numbers of four bytes: one action, kind 4, target 1 for b, all bits set for
  // the missing victim, then zeros for the empty point name, func, i0, i1 and the empty s0. A
  // change to these 36 bytes means that saves already written no longer load.
  const std::vector<uint8_t> want = {1, 0, 0, 0,          4, 0, 0, 0,          1, 0, 0, 0,
                                     0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0,          0, 0, 0, 0,
                                     0, 0, 0, 0,          0, 0, 0, 0,          0, 0, 0, 0};
  EXPECT_EQ(bytes, want);
}

// A point is stored by name and searched for in the world that loads it, so the pointer must
// belong to that world and not to the one that saved.
TEST(AiQueue, LoadedPointsAreFoundByTheirExactName) {
  Level l;
  AiQueue q;
  q.pushBack(AiQueue::aiGoToPoint(l.pt("WP_A")));
  q.pushBack(AiQueue::aiTeleport(l.pt("WP_B")));
  const auto zip = saved(l.w, q);

  // A level whose net lost "WP_B" and has a point whose name merely holds "WP_A".
  World other("AIQUEUE.ZEN");
  // The longer name is listed first, so a search content with part of a name would stop at the
  // wrong point. WP_A also lies elsewhere than before, at 5 instead of 0, which does not matter to
  // a search by name.
  other.setWayNet(WorldKit::makeNet({{"WP_A_FAR", 0, 0, 0}, {"WP_A", 5, 0, 0}}, {{0, 1}}));
  AiQueue back;
  loadInto(other, zip, back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.pop().point, other.findPoint("WP_A", false));
  EXPECT_EQ(back.pop().point, nullptr) << "a point that is gone loads as none";
}

// Records that end too early must raise the save-game error instead of giving a half-filled action
// or a crash.
TEST(AiQueue, DamagedRecordsFailCleanly) {
  Level l;
  AiQueue q;
  q.pushBack(AiQueue::aiPrintScreen(3, "F", 1, 2, "M"));
  q.pushBack(AiQueue::aiWait(5));
  const auto good = SavesKit::encoded([&](Serialize& s) {
    s.setContext(&l.w);
    q.save(s);
  });
  // Wraps raw bytes into an intact archive, so that opening the entry succeeds and just the record
  // within it is damaged.
  auto entry = [&](std::vector<uint8_t> bytes) {
    return SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("q");
      s.writeBytes(bytes.data(), bytes.size());
    });
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cuts follow from the layout. Count, eight fixed fields and the letter "M" take 4 + 32 + 1
  // = 37 bytes and i2 four more, so 44 bytes end within the length of the font. The wait ends with
  // i0, i1 and an empty s0 of four bytes each, so dropping 10 bytes ends the record within i0.
  std::vector<Case> cases = {
      {"a count far past the entry", {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0}},
      {"one action more than stored", [&] {
         auto b = good;
         // The lowest byte of the count comes first, so this turns two actions into three and
         // sends the loader past the end.
         b[0]   = 3;
         return b;
       }()},
      {"cut inside the print-screen font", std::vector<uint8_t>(good.begin(), good.begin() + 44)},
      {"cut inside the last action", std::vector<uint8_t>(good.begin(), good.end() - 10)},
  };
  for (auto& c : cases) {
    AiQueue back;
    try {
      loadInto(l.w, entry(c.bytes), back);
      // Reached when load() returns normally, which is a failure for each of these records.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::exception& e) {
      // The text matters as well as the throw: reserving memory for the claimed 2147483647 actions
      // could also throw a std::exception, but with a different message.
      EXPECT_NE(std::string(e.what()).find("unable to read save-game file"), std::string::npos) << c.what;
    }
  }

  // An unknown kind is kept for the consumer, which drops it.
  AiQueue waits;
  waits.pushBack(AiQueue::aiWait(5));
  auto odd = SavesKit::encoded([&](Serialize& s) {
    s.setContext(&l.w);
    waits.save(s);
  });
  // Bytes 0 to 3 hold the count, so byte 4 is the lowest of the kind; 99 lies beyond the last
  // kind, 50.
  odd[4] = 99;
  AiQueue back;
  loadInto(l.w, entry(odd), back);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(uint32_t(back.pop().act), 99u);
}

// aiPush() chooses between two queues: overlay voice messages go to aiQueueOverlay, the ordinary
// voice message and the wait to aiQueue.
TEST(AiQueue, CharactersRouteOverlayVoiceMessagesToTheirOwnQueue) {
  Level l;
  l.a->aiPush(AiQueue::aiOutputSvmOverlay(*l.b, "$HEY", 4));
  l.a->aiPush(AiQueue::aiOutputSvm(*l.b, "$HELLO", 6));
  l.a->aiPush(AiQueue::aiWait(10));
  EXPECT_EQ(l.a->aiQueueOverlay.size(), 1u);
  EXPECT_EQ(l.a->aiQueue.size(), 2u);
  // The overlay message has the smaller id 4, so an answer of 6 shows that it is left out.
  EXPECT_EQ(l.a->aiOutputOrderId(), 6) << "the order id reads the ordinary queue";
  l.a->clearAiQueue();
  // Sizes are unsigned, so their sum is zero just when both queues are empty.
  EXPECT_EQ(l.a->aiQueue.size() + l.a->aiQueueOverlay.size(), 0u);
}

}  // namespace

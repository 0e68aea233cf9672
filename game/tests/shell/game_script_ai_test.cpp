/*
 * Runs the game script's AI externals by name and checks which action lands on which character's
 * queue. The fixture builds a small script and a world, then characters whose script records point
 * back at them; a test pushes arguments onto the VM, calls the external and compares the queue
 * with the expected actions in text form. Two things outlast a single call and tie the steps of a
 * test together: the dialogue order id and the script's globals SELF, OTHER and VICTIM. Building
 * again replaces script, world and characters, so pointers and VM references taken earlier must be
 * fetched anew.
 */
#include "gamescriptfixture.h"

#include "resources.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <game_kit/aiactions.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/world/waynets.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using A    = AiQueue::AiAction;
using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;
using game_kit::describe;
using game_kit::describeQueue;

// One script argument of an external, pushed as the script would.
using Arg = std::function<void(skarda::DaedalusVm&)>;

// Receives the game's print-screen callback and keeps the last call's values. The font starts as
// null, so a null font afterwards means that the callback did not run.
struct ScreenSeen {
  std::string text;
  int x = 0, y = 0, seconds = 0;
  const VykFont* font = nullptr;
  void screen(std::string_view t, int px, int py, int s, const VykFont& f) {
    // The text is copied because a string_view need not outlive the call; the font is kept by
    // address, so a test can check which font object was used.
    text    = t;
    x       = px;
    y       = py;
    seconds = s;
    font    = &f;
  }
};

// The game script with the externals and callers of them, characters NPC_1 to NPC_4 (NPC_4 the
// player, NPC_5 a record without a character), an item and two state functions; a level whose net names "WP_NEAR", "WP_HELD" and
// free points "FP_BENCH_1", "FP_BENCH_2"; the player is put in at its start point "START".
class AiExternals : public gamescriptfixture::GameScriptFixture {
 protected:
  // With `withPlayer` false nobody plays: the hero is not put in.
  void build(bool withPlayer = true) {
    // The order matters: npc() reads both gs and the session's world, so the script is bound and
    // the world handed over before the first character is made.
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    // The bodies return at once, since the tests look at what is queued and not at what a state
    // does. ZS_SIT has loop and end functions beside it, ZS_STAND has neither, which the last test
    // relies on.
    for (const char* fn : {"ZS_SIT", "ZS_SIT_LOOP", "ZS_SIT_END", "ZS_STAND"}) {
      s.function(fn);
      s.code().label(fn).op(Op::RSR);
    }
    s.instance("IT_APPLE", "C_ITEM", "IT_APPLE");
    s.code().label("IT_APPLE").op(Op::RSR);
    // Five records are declared, but build() makes characters from 1 to 4 only; the fifth is left
    // for lostNpc().
    for (int id = 1; id <= 5; ++id) {
      const std::string name = "NPC_" + std::to_string(id);
      s.instance(name, "C_NPC", name);
      s.code().label(name).op(Op::RSR);
    }
    gs = bind(s);
    auto w = std::make_unique<World>("AI.ZEN");
    w->setWayNet(WorldKit::makeNet({{"WP_NEAR", 0, 0, 0}, {"WP_HELD", 100, 0, 0}, {"WP_FAR", 900, 0, 0}},
                                   {{0, 1}, {1, 2}}));
    // Both free points contain "BENCH", so a search by that part of the name has two candidates,
    // at 50 and 70 from the origin.
    w->addFreePoint({50, 0, 0}, {}, "FP_BENCH_1");
    w->addFreePoint({70, 0, 0}, {}, "FP_BENCH_2");
    w->addStartPoint({0, 0, 0}, {0, 0, 1}, "START");
    session.setWorld(std::move(w));
    a     = npc(1);
    b     = npc(2);
    c     = npc(3);
    // insertPlayer takes over the unique_ptr, so only a plain pointer is kept here. It is null
    // when nobody plays, and code that walks the characters has to allow for that.
    hero  = withPlayer ? world().insertPlayer(npc(4), "START") : nullptr;
    item  = world().addItem(gs->findSymbolIndex("NPC_1"), Vantor::Vec3{});
    hitem = std::make_shared<skarda::IItem>();
    gs->initializeInstanceItem(hitem, gs->findSymbolIndex("IT_APPLE"));
    // The script only sees the record, so this back pointer is what leads from the pushed argument
    // to the world's item that the expected actions name.
    hitem->user_ptr = item;
  }
  void SetUp() override {
    GameScriptFixture::SetUp();
    build();
  }

  World& world() { return *session.world(); }
  // Makes a character and its script record and links them both ways: hnpc owns the record,
  // user_ptr points back. The back pointer stays right when the unique_ptr is moved, for instance
  // into the world, because the object itself does not move.
  std::unique_ptr<Npc> npc(int32_t id) {
    auto n  = std::make_unique<Npc>(world(), size_t(-1), "");
    n->hnpc = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, gs->findSymbolIndex("NPC_" + std::to_string(id)));
    // The instance bodies in the script return without setting anything, so the id has to be given
    // here.
    n->hnpc->id       = id;
    n->hnpc->user_ptr = n.get();
    // Free points are found only within sight.
    n->hnpc->senses_range = 2000;
    return n;
  }
  const WayPoint* pt(const char* n) { return world().findPoint(n, false); }

  Arg npcArg(Npc* n) {
    // Only the plain pointer is captured and the record is read when the argument is pushed, so
    // the character must still exist at that time. A null character pushes a null instance.
    return [n](skarda::DaedalusVm& vm) { vm.push_instance(n != nullptr ? n->hnpc : nullptr); };
  }
  // A record of NPC_5 without a character behind it.
  Arg lostNpc() {
    // user_ptr is left unset, which is the whole difference from npc(): the script holds a valid
    // record, yet no character can be reached from it. The lambda shares ownership, so the record
    // lives as long as the argument does.
    auto h = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(h, gs->findSymbolIndex("NPC_5"));
    return [h](skarda::DaedalusVm& vm) { vm.push_instance(h); };
  }
  static Arg nullArg() {
    return [](skarda::DaedalusVm& vm) { vm.push_instance(nullptr); };
  }
  Arg itemArg() {
    // The local copy lets the lambda share the record itself instead of capturing the fixture,
    // whose hitem a later build() replaces.
    auto h = hitem;
    return [h](skarda::DaedalusVm& vm) { vm.push_instance(h); };
  }

  // An empty optional does not compare equal to 0, so a check against 0 also demands that the
  // external gave a result at all.
  std::optional<int> run(const std::string& name, const std::vector<Arg>& args) {
    return runExternal(*gs, name, args);
  }

  // Empties the queues only. The dialogue order id and the script's globals keep their values, and
  // the table test counts on the order id running on.
  void clearAll() {
    for (Npc* n : {a.get(), b.get(), c.get(), hero}) {
      if (n == nullptr) continue;
      n->aiQueue.clear();
      n->aiQueueOverlay.clear();
    }
  }
  // Counts both queues of all four characters, so an action that went to the wrong character or
  // the wrong queue shows up in the sum.
  size_t queuedAnywhere() {
    size_t n = 0;
    for (Npc* x : {a.get(), b.get(), c.get(), hero})
      if (x != nullptr) n += x->aiQueue.size() + x->aiQueueOverlay.size();
    return n;
  }

  // Declared before the characters, so that it is destroyed after them.
  std::unique_ptr<GameScript> gs;
  std::unique_ptr<Npc> a, b, c;
  // The world's player, which the world owns.
  Npc* hero  = nullptr;
  // Owned by the world like the player, and replaced together with it by build().
  Item* item = nullptr;
  std::shared_ptr<skarda::IItem> hitem;
};

// Builds an expected action: the kind, plus whatever the filler sets. Everything else keeps its
// default, so a row without a filler expects an action with no target, point or text.
A act(AiQueue::Action k, const std::function<void(A&)>& fill = {}) {
  A x;
  x.act = k;
  if (fill) fill(x);
  return x;
}

// Goes through the table twice: first with the acting character present, then with it null or
// without a character behind its record.
TEST_F(AiExternals, EachExternalQueuesItsActionOnTheActingCharacter) {
  // The function's symbol index serves twice: as the integer the script passes and, wrapped in
  // ScriptFn, as the function expected in the action. The rows passing 0 or -4 instead expect
  // nothing to be queued.
  const size_t sit = gs->findSymbolIndex("ZS_SIT");
  Npc* A_ = a.get();
  Npc* B  = b.get();
  Npc* H  = hero;
  Item* I = item;
  const WayPoint* near = pt("WP_NEAR");
  const WayPoint* held = pt("WP_HELD");
  // The expected answer for "BENCH" in ai_gotofp, being the nearer of the two matches.
  // ai_gotonextfp stores the name itself and no point, while ai_gotowp finds nothing for the bare
  // prefix "WP_".
  const WayPoint* fp1  = pt("FP_BENCH_1");
  // WP_HELD is held by another character: the nearest free one of that name is none, but the name
  // still finds it.
  c->attachToPoint(held);
  // An empty queued means that the call must leave all queues empty. An empty result means that
  // the return value is not checked, not that there must be none.
  struct Row {
    const char* ext;
    std::vector<Arg> args;
    std::optional<A> queued;  // on A's ordinary queue (overlay for the overlay voice message)
    std::optional<int> result = std::nullopt;
    bool overlay              = false;
  };
  // The order of the speech rows counts, as each takes the next order id: 0, 1, 2, then 3 for the
  // stop. Waits are given in seconds and stored in whole milliseconds, cut off and capped: 0.5
  // gives 500, 0.0019 gives 1, 1e12 the largest int32; zero, negative and NaN queue nothing. Walk
  // mode 129 is stored as 1 (129 - 128), but 257 is refused rather than cut down to 1. A null
  // target still queues a look, turn, whirl or walk, but not pointing at someone.
  const std::vector<Row> rows = {
      // The dialogue's order ids start at 0 with ai_processinfos and grow with each line.
      {"ai_processinfos", {npcArg(A_)}, act(AiQueue::AI_ProcessInfo, [&](A& x) { x.target = H; })},
      {"ai_output", {npcArg(A_), npcArg(B), s("DIA_1")},
       act(AiQueue::AI_Output, [&](A& x) { x.target = B, x.s0 = "DIA_1", x.i0 = 0; })},
      {"ai_outputsvm", {npcArg(A_), npcArg(B), s("$HELLO")},
       act(AiQueue::AI_OutputSvm, [&](A& x) { x.target = B, x.s0 = "$HELLO", x.i0 = 1; })},
      {"ai_outputsvm_overlay", {npcArg(A_), npcArg(B), s("$HEY")},
       act(AiQueue::AI_OutputSvmOverlay, [&](A& x) { x.target = B, x.s0 = "$HEY", x.i0 = 2; }), std::nullopt, true},
      {"ai_stopprocessinfos", {npcArg(A_)}, act(AiQueue::AI_StopProcessInfo, [&](A& x) { x.i0 = 3; })},
      {"ai_standup", {npcArg(A_)}, act(AiQueue::AI_StandUp)},
      {"ai_standupquick", {npcArg(A_)}, act(AiQueue::AI_StandUpQuick)},
      {"ai_continueroutine", {npcArg(A_)}, act(AiQueue::AI_ContinueRoutine)},
      {"ai_stoplookat", {npcArg(A_)}, act(AiQueue::AI_StopLookAt)},
      {"ai_lookat", {npcArg(A_), s("WP_NEAR")}, act(AiQueue::AI_LookAt, [&](A& x) { x.point = near; })},
      {"ai_lookat", {npcArg(A_), s("NOWHERE")}, act(AiQueue::AI_LookAt)},
      {"ai_lookatnpc", {npcArg(A_), npcArg(B)}, act(AiQueue::AI_LookAtNpc, [&](A& x) { x.target = B; })},
      {"ai_lookatnpc", {npcArg(A_), nullArg()}, act(AiQueue::AI_LookAtNpc)},
      {"ai_removeweapon", {npcArg(A_)}, act(AiQueue::AI_RemoveWeapon)},
      {"ai_unreadyspell", {npcArg(A_)}, act(AiQueue::AI_RemoveWeapon)},
      {"ai_turnaway", {npcArg(A_), npcArg(B)}, act(AiQueue::AI_TurnAway, [&](A& x) { x.target = B; })},
      {"ai_turnaway", {npcArg(A_), lostNpc()}, act(AiQueue::AI_TurnAway)},
      {"ai_turntonpc", {npcArg(A_), npcArg(B)}, act(AiQueue::AI_TurnToNpc, [&](A& x) { x.target = B; })},
      {"ai_turntonpc", {npcArg(A_), nullArg()}, act(AiQueue::AI_TurnToNpc)},
      {"ai_whirlaround", {npcArg(A_), npcArg(B)}, act(AiQueue::AI_WhirlToNpc, [&](A& x) { x.target = B; })},
      {"ai_whirlaround", {npcArg(A_), nullArg()}, act(AiQueue::AI_WhirlToNpc)},
      {"ai_startstate", {npcArg(A_), i(int(sit)), i(1), s("WP_NEAR")},
       act(AiQueue::AI_StartState, [&](A& x) { x.func = ScriptFn(sit), x.i0 = 1, x.s0 = "WP_NEAR"; })},
      {"ai_startstate", {npcArg(A_), i(0), i(1), s("WP_NEAR")}, std::nullopt},
      {"ai_startstate", {npcArg(A_), i(-4), i(1), s("")}, std::nullopt},
      {"ai_playani", {npcArg(A_), s("T_JUMP")}, act(AiQueue::AI_PlayAnim, [&](A& x) { x.s0 = "T_JUMP"; })},
      {"ai_playanibs", {npcArg(A_), s("T_SIT"), i(int(BS_SIT))},
       act(AiQueue::AI_PlayAnimBs, [&](A& x) { x.s0 = "T_SIT", x.i0 = int(BS_SIT); })},
      {"ai_setwalkmode", {npcArg(A_), i(129)}, act(AiQueue::AI_SetWalkMode, [&](A& x) { x.i0 = 1; })},
      {"ai_setwalkmode", {npcArg(A_), i(3)}, act(AiQueue::AI_SetWalkMode, [&](A& x) { x.i0 = 3; })},
      {"ai_setwalkmode", {npcArg(A_), i(0)}, act(AiQueue::AI_SetWalkMode)},
      {"ai_setwalkmode", {npcArg(A_), i(4)}, std::nullopt},
      {"ai_setwalkmode", {npcArg(A_), i(-1)}, std::nullopt},
      {"ai_setwalkmode", {npcArg(A_), i(256 + 1)}, std::nullopt},
      {"ai_wait", {npcArg(A_), f(0.5f)}, act(AiQueue::AI_Wait, [&](A& x) { x.i0 = 500; })},
      {"ai_wait", {npcArg(A_), f(0.0019f)}, act(AiQueue::AI_Wait, [&](A& x) { x.i0 = 1; })},
      {"ai_wait", {npcArg(A_), f(1e12f)},
       act(AiQueue::AI_Wait, [&](A& x) { x.i0 = std::numeric_limits<int32_t>::max(); })},
      {"ai_wait", {npcArg(A_), f(0.f)}, std::nullopt},
      {"ai_wait", {npcArg(A_), f(-2.f)}, std::nullopt},
      {"ai_wait", {npcArg(A_), f(std::numeric_limits<float>::quiet_NaN())}, std::nullopt},
      {"ai_waitms", {npcArg(A_), i(250)}, act(AiQueue::AI_Wait, [&](A& x) { x.i0 = 250; })},
      {"ai_waitms", {npcArg(A_), i(0)}, std::nullopt},
      {"ai_aligntowp", {npcArg(A_)}, act(AiQueue::AI_AlignToWp)},
      {"ai_aligntofp", {npcArg(A_)}, act(AiQueue::AI_AlignToFp)},
      {"ai_gotowp", {npcArg(A_), s("WP_NEAR")}, act(AiQueue::AI_GoToPoint, [&](A& x) { x.point = near; })},
      {"ai_gotowp", {npcArg(A_), s("WP_HELD")}, act(AiQueue::AI_GoToPoint, [&](A& x) { x.point = held; })},
      {"ai_gotowp", {npcArg(A_), s("WP_")}, std::nullopt},
      {"ai_gotofp", {npcArg(A_), s("BENCH")}, act(AiQueue::AI_GoToPoint, [&](A& x) { x.point = fp1; })},
      {"ai_gotofp", {npcArg(A_), s("THRONE")}, std::nullopt},
      {"ai_gotonextfp", {npcArg(A_), s("BENCH")}, act(AiQueue::AI_GoToNextFp, [&](A& x) { x.s0 = "BENCH"; })},
      {"ai_gotonpc", {npcArg(A_), npcArg(B)}, act(AiQueue::AI_GoToNpc, [&](A& x) { x.target = B; })},
      {"ai_gotonpc", {npcArg(A_), nullArg()}, act(AiQueue::AI_GoToNpc)},
      {"ai_gotoitem", {npcArg(A_), itemArg()}, act(AiQueue::AI_GotoItem, [&](A& x) { x.item = I; })},
      {"ai_gotoitem", {npcArg(A_), nullArg()}, std::nullopt},
      {"ai_takeitem", {npcArg(A_), itemArg()}, act(AiQueue::AI_TakeItem, [&](A& x) { x.item = I; })},
      {"ai_takeitem", {npcArg(A_), nullArg()}, std::nullopt},
      {"ai_equiparmor", {npcArg(A_), i(77)}, act(AiQueue::AI_EquipArmor, [&](A& x) { x.i0 = 77; })},
      {"ai_equipbestarmor", {npcArg(A_)}, act(AiQueue::AI_EquipBestArmor)},
      {"ai_equipbestmeleeweapon", {npcArg(A_)}, act(AiQueue::AI_EquipMelee), 0},
      {"ai_equipbestrangedweapon", {npcArg(A_)}, act(AiQueue::AI_EquipRange), 0},
      {"ai_unequipweapons", {npcArg(A_)}, act(AiQueue::AI_UnEquipWeapons)},
      {"ai_unequiparmor", {npcArg(A_)}, act(AiQueue::AI_UnEquipArmor)},
      {"ai_usemob", {npcArg(A_), s("BENCH"), i(-1)}, act(AiQueue::AI_UseMob, [&](A& x) { x.s0 = "BENCH", x.i0 = -1; }),
       0},
      {"ai_useitem", {npcArg(A_), i(12)}, act(AiQueue::AI_UseItem, [&](A& x) { x.i0 = 12; })},
      {"ai_useitemtostate", {npcArg(A_), i(12), i(2)},
       act(AiQueue::AI_UseItemToState, [&](A& x) { x.i0 = 12, x.i1 = 2; })},
      {"ai_teleport", {npcArg(A_), s("WP_NEAR")}, act(AiQueue::AI_Teleport, [&](A& x) { x.point = near; })},
      {"ai_teleport", {npcArg(A_), s("NOWHERE")}, std::nullopt},
      {"ai_pointat", {npcArg(A_), s("WP_NEAR")}, act(AiQueue::AI_PointAt, [&](A& x) { x.point = near; })},
      {"ai_pointat", {npcArg(A_), s("NOWHERE")}, std::nullopt},
      {"ai_pointatnpc", {npcArg(A_), npcArg(B)}, act(AiQueue::AI_PointAtNpc, [&](A& x) { x.target = B; })},
      {"ai_pointatnpc", {npcArg(A_), nullArg()}, std::nullopt},
      {"ai_stoppointat", {npcArg(A_)}, act(AiQueue::AI_StopPointAt)},
      {"ai_drawweapon", {npcArg(A_)}, act(AiQueue::AI_DrawWeapon)},
      {"ai_readymeleeweapon", {npcArg(A_)}, act(AiQueue::AI_DrawWeaponMelee)},
      {"ai_readyrangedweapon", {npcArg(A_)}, act(AiQueue::AI_DrawWeaponRange)},
      {"ai_readyspell", {npcArg(A_), i(5), i(20)}, act(AiQueue::AI_DrawSpell, [&](A& x) { x.i0 = 5, x.i1 = 20; })},
      {"ai_readyspell", {npcArg(A_), i(5), i(0)}, std::nullopt},
      {"ai_attack", {npcArg(A_)}, act(AiQueue::AI_Attack)},
      {"ai_flee", {npcArg(A_)}, act(AiQueue::AI_Flee)},
      {"ai_dodge", {npcArg(A_)}, act(AiQueue::AI_Dodge)},
      {"ai_finishingmove", {npcArg(A_), npcArg(B)}, act(AiQueue::AI_FinishingMove, [&](A& x) { x.target = B; })},
      {"ai_finishingmove", {npcArg(A_), lostNpc()}, std::nullopt},
      {"ai_setnpcstostate", {npcArg(A_), i(int(sit)), i(800)},
       act(AiQueue::AI_SetNpcsToState, [&](A& x) { x.func = ScriptFn(sit), x.i0 = 800; })},
      {"ai_setnpcstostate", {npcArg(A_), i(0), i(800)}, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.ext) + " " + (r.queued ? describe(*r.queued) : "nothing"));
    clearAll();
    const auto res = run(r.ext, r.args);
    if (r.result) EXPECT_EQ(res, r.result);
    std::vector<std::string> want;
    if (r.queued) want.push_back(describe(*r.queued));
    // The list holds one action or none, so this also fails when the right action was queued
    // twice.
    EXPECT_EQ(describeQueue(r.overlay ? a->aiQueueOverlay : a->aiQueue), want);
    EXPECT_EQ(queuedAnywhere(), want.size()) << "nothing else was queued anywhere";
  }

  // Without the acting character nothing is queued, and the order id stands still.
  const std::vector<std::string> speech = {"ai_output", "ai_outputsvm", "ai_outputsvm_overlay",
                                           "ai_stopprocessinfos"};
  // Rows that queued nothing before run here too; whatever the other arguments are, the first one
  // alone must now stop the call.
  for (const Row& r : rows) {
    for (const Arg& missing : {nullArg(), lostNpc()}) {
      SCOPED_TRACE(std::string(r.ext) + " without its character");
      clearAll();
      // The table is const, so the acting character is swapped in a copy.
      std::vector<Arg> args = r.args;
      args[0]               = missing;
      const auto res        = run(r.ext, args);
      // The return value is expected even without a character: the equip calls, for example, still
      // give 0.
      if (r.result) EXPECT_EQ(res, r.result);
      EXPECT_EQ(queuedAnywhere(), 0u);
    }
  }
  clearAll();
  run("ai_stopprocessinfos", {npcArg(A_)});
  // The first pass used up ids 0 to 3, so the next is 4. A larger number would mean that a call
  // without its character took an id, and 0 that such an ai_processinfos started the count again.
  EXPECT_EQ(a->aiQueue.pop().i0, 4) << "the calls that queued nothing left the order id alone";
}

// The order id is one count for the whole conversation, not one per speaker: the hero's line gets
// 0, the answer 1 and the stop 2, although they sit on two queues.
TEST_F(AiExternals, DialogueOrderIdsRunAcrossBothPartners) {
  auto& vm = gs->getVm();
  // OTHER is deliberately someone else than the player: the dialogue must still open with the hero
  // as its target.
  vm.global_other()->set_instance(b->hnpc);
  run("ai_processinfos", {npcArg(a.get())});
  run("ai_output", {npcArg(hero), npcArg(a.get()), s("DIA_HERO")});
  run("ai_output", {npcArg(a.get()), npcArg(hero), s("DIA_NPC")});
  run("ai_stopprocessinfos", {npcArg(a.get())});
  EXPECT_EQ(describeQueue(a->aiQueue),
            (std::vector<std::string>{describe(AiQueue::aiProcessInfo(*hero)),
                                      describe(AiQueue::aiOutput(*hero, "DIA_NPC", 1)),
                                      describe(AiQueue::aiStopProcessInfo(2))}));
  EXPECT_EQ(describeQueue(hero->aiQueue), (std::vector<std::string>{describe(AiQueue::aiOutput(*a, "DIA_HERO", 0))}));
  // A new dialogue starts again from 0.
  run("ai_processinfos", {npcArg(b.get())});
  run("ai_output", {npcArg(b.get()), npcArg(hero), s("DIA_B")});
  EXPECT_EQ(b->aiQueue.size(), 2u);
  // Drops the action that opened the dialogue, so that the next pop gives the spoken line with its
  // order id.
  b->aiQueue.pop();
  EXPECT_EQ(b->aiQueue.pop().i0, 0);
  // Without a player no dialogue opens.
  build(false);
  // This is the new character from the rebuild. The opening action has the player as its target,
  // so with no player there is nothing to queue.
  run("ai_processinfos", {npcArg(c.get())});
  EXPECT_EQ(c->aiQueue.size(), 0u);
}

TEST_F(AiExternals, ListenerOfTheSpeechExternalsPerEdition) {
  // The second edition (the kit folder's own): no listener, no line, no new order id.
  auto& vm = gs->getVm();
  // With OTHER set there would be someone to fall back on, so the empty queues below show that
  // this edition does not do so.
  vm.global_other()->set_instance(b->hnpc);
  run("ai_processinfos", {npcArg(a.get())});
  // Removes the opening action, so that the sizes below count speech alone; the order id stays at
  // 0.
  a->aiQueue.clear();
  for (const char* ext : {"ai_output", "ai_outputsvm", "ai_outputsvm_overlay"}) run(ext, {npcArg(a.get()), nullArg(), s("X")});
  EXPECT_EQ(a->aiQueue.size() + a->aiQueueOverlay.size(), 0u);
  run("ai_stopprocessinfos", {npcArg(a.get())});
  // Still 0, so the three refused lines took no id.
  EXPECT_EQ(a->aiQueue.pop().i0, 0);

  // The first edition speaks to OTHER instead.
  firstEdition();
  // The edition is chosen before building, because the rebuild makes the game object whose version
  // is checked next.
  build();
  ASSERT_EQ(Morrak::inst()->version().game, 1);
  // The vm reference above belongs to the script that build() replaced, so the VM is asked for
  // again.
  gs->getVm().global_other()->set_instance(b->hnpc);
  run("ai_processinfos", {npcArg(a.get())});
  a->aiQueue.clear();
  run("ai_output", {npcArg(a.get()), nullArg(), s("DIA_1")});
  // A record without a character falls back to OTHER just as a null listener does. The ids run 0,
  // 1, 2 over both queues, the overlay line taking the last.
  run("ai_outputsvm", {npcArg(a.get()), lostNpc(), s("$SVM")});
  run("ai_outputsvm_overlay", {npcArg(a.get()), nullArg(), s("$OV")});
  EXPECT_EQ(describeQueue(a->aiQueue), (std::vector<std::string>{describe(AiQueue::aiOutput(*b, "DIA_1", 0)),
                                                                  describe(AiQueue::aiOutputSvm(*b, "$SVM", 1))}));
  EXPECT_EQ(describeQueue(a->aiQueueOverlay), (std::vector<std::string>{describe(AiQueue::aiOutputSvmOverlay(*b, "$OV", 2))}));
  // With OTHER empty too there is no one to speak to.
  gs->getVm().global_other()->set_instance(nullptr);
  a->aiQueue.clear();
  run("ai_output", {npcArg(a.get()), nullArg(), s("DIA_2")});
  EXPECT_EQ(a->aiQueue.size(), 0u);
}

TEST_F(AiExternals, PrintScreenGoesToSelfThePlayerOrTheScreen) {
  auto& vm = gs->getVm();
  // The script's order is text, x, y, font, seconds, while aiPrintScreen below takes seconds,
  // font, x, y, text.
  const std::vector<Arg> args = {s("Hello"), i(10), i(20), s("FONT_OLD_10_WHITE.TGA"), i(3)};
  const std::string want = describe(AiQueue::aiPrintScreen(3, "FONT_OLD_10_WHITE.TGA", 10, 20, "Hello"));
  ScreenSeen seen;
  // The callback is bound to a local object, so seen has to live for as long as the game may
  // print.
  morrak->onPrintScreen.bind(&seen, &ScreenSeen::screen);

  vm.global_self()->set_instance(a->hnpc);
  EXPECT_EQ(run("ai_printscreen", args), 0);
  EXPECT_EQ(describeQueue(a->aiQueue), std::vector<std::string>{want});
  clearAll();

  // With SELF empty the text goes to the player's queue, the second choice.
  vm.global_self()->set_instance(nullptr);
  EXPECT_EQ(run("ai_printscreen", args), 0);
  EXPECT_EQ(describeQueue(hero->aiQueue), std::vector<std::string>{want});
  EXPECT_EQ(seen.font, nullptr) << "a queued text is not shown at once";
  clearAll();

  // Nobody plays: the screen shows it at once. (The rebuild makes a new game object.)
  build(false);
  // Binding again is needed because the first binding was made on the earlier game object. SELF is
  // then emptied as well, so that neither a speaker nor a player is left to queue on.
  morrak->onPrintScreen.bind(&seen, &ScreenSeen::screen);
  gs->getVm().global_self()->set_instance(nullptr);
  EXPECT_EQ(run("ai_printscreen", args), 0);
  EXPECT_EQ(queuedAnywhere(), 0u);
  EXPECT_EQ(seen.text, "Hello");
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(seen.y, 20);
  EXPECT_EQ(seen.seconds, 3);
  // Compares addresses: the text must be drawn with the very object that Resources returns for
  // this name, size and scale.
  EXPECT_EQ(seen.font, &Resources::font("FONT_OLD_10_WHITE.TGA", Resources::Normal, 1.0f));
}

// The external has no parameters for the other two characters; they are read from the script's
// globals when it is called and stored in the action, OTHER as b and VICTIM as c.
TEST_F(AiExternals, StartStateTakesOtherAndVictimOfTheScript) {
  auto& vm = gs->getVm();
  vm.global_other()->set_instance(b->hnpc);
  vm.global_victim()->set_instance(c->hnpc);
  // ZS_STAND has no loop function in the script, so the recorded state is expected to hold
  // size_t(-1) in its place.
  const size_t stand = gs->findSymbolIndex("ZS_STAND");
  run("ai_startstate", {npcArg(a.get()), i(int(stand)), i(0), s("WP_FAR")});
  EXPECT_EQ(describeQueue(a->aiQueue),
            std::vector<std::string>{describe(AiQueue::aiStartState(ScriptFn(stand), 0, b.get(), c.get(), "WP_FAR"))});
  // The state is recorded for later use.
  EXPECT_EQ(gs->aiState(ScriptFn(stand)).funcLoop, size_t(-1));
}

}  // namespace

/*
 * Assembles a small script in memory, binds it to a world and calls the npc_ externals through the
 * script VM, then compares their results and side effects with the state of the character objects.
 * The fixture pairs each script record with its Npc through user_ptr, so an external that is
 * handed a record can reach the character behind it. A record without that pointer stands for a
 * missing character. The clock, the script globals and the characters keep their changes within a
 * test, so the calls there build on one another and their order matters.
 */
#include "gamescriptfixture.h"

#include "world/world.h"

#include <game_kit/dialoguescript.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/meshes/characterfixture.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

// NPC_1 (id 1234) and NPC_2, the player NPC_4; state functions, a routine "Rtn_Start_1234"
// written in another case, and NPC_1's dialogue entries for npc_checkinfo.
class NpcExternals : public gamescriptfixture::GameScriptFixture {
 protected:
  // Order matters here. Externals and character symbols come first, and every function must be in
  // idx before addDialogueEntries, whose entries name their character and functions as text. Only
  // after bind is there a GameScript for initDialogs, the world and the npc helper to use.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    game_kit::SymbolIndexes idx = game_kit::addCharacters(s, 4);
    // Each of these returns at once, since the tests need only their symbol indexes, as states or
    // as the information function of an entry.
    for (const char* fn : {"ZS_DEAD", "ZS_SIT", "ZS_STAND", "INFO_A"}) {
      idx[fn] = s.function(fn);
      s.code().label(fn).op(Op::RSR);
    }
    // The routine counts its runs in RTN_RUNS, so an exchange shows in the script.
    s.int_var("RTN_RUNS");
    idx["RTN_START_1234"] = s.function("RTN_START_1234");
    // MOVI takes its target from the top of the stack, so the sum is pushed first and RTN_RUNS
    // again after it: RTN_RUNS = RTN_RUNS + 1.
    s.code().label("RTN_START_1234").pushv("RTN_RUNS").pushi(1).op(Op::ADD).pushv("RTN_RUNS").op(Op::MOVI).op(Op::RSR);
    s.int_var("GATE");
    // COND_GATE passes while GATE is set: the condition sees the globals as they stand.
    idx["COND_GATE"] = s.function("COND_GATE", Type::INT);
    s.code().label("COND_GATE").pushv("GATE").op(Op::RSR);
    idx["COND_NO"] = s.function("COND_NO", Type::INT);
    s.code().label("COND_NO").pushi(0).op(Op::RSR);
    // The second number of an entry is what the last argument of npc_checkinfo selects on:
    // DIA_GATE has 0 and is asked with i(0), the other three have 1 and are asked with i(1).
    game_kit::addDialogueEntries(s,
                                 {
                                     {"DIA_NOCOND", "NPC_1", 1, 1, 0, 0, "", "INFO_A", "a"},
                                     {"DIA_MISSINGCOND", "NPC_1", 2, 1, 0, 0, "-", "INFO_A", "b"},
                                     {"DIA_NO", "NPC_1", 3, 1, 1, 0, "COND_NO", "INFO_A", "c"},
                                     {"DIA_GATE", "NPC_1", 4, 0, 0, 0, "COND_GATE", "INFO_A", "d"},
                                 },
                                 idx);
    gs = bind(s);
    gs->initDialogs();
    // The characters' world runs its functions, such as an exchanged routine, in this script.
    world.setScript(gs.get());
    // The id 1234 is the suffix of RTN_START_1234, so of the three characters only this one has a
    // routine to exchange to.
    a    = npc(1, 1234);
    b    = npc(2, 2);
    hero = npc(4, 4, NpcProcessPolicy::Player);
  }

  // The world holds a plain pointer to the script, and gs is destroyed before world, so the
  // pointer is cleared while both still exist.
  void TearDown() override {
    world.setScript(nullptr);
    GameScriptFixture::TearDown();
  }

  // Makes a character and its script record and links them both ways. The id is set after the
  // instance has been initialized, so the value passed here stands whatever the script assigned.
  // user_ptr is a plain pointer; it stays valid when the unique_ptr is moved, because the Npc
  // itself does not move.
  std::unique_ptr<Npc> npc(int sym, int32_t id, NpcProcessPolicy p = NpcProcessPolicy::AiNormal) {
    auto n  = std::make_unique<Npc>(world, size_t(-1), "", p);
    n->hnpc = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, gs->findSymbolIndex("NPC_" + std::to_string(sym)));
    n->hnpc->id       = id;
    n->hnpc->user_ptr = n.get();
    return n;
  }
  // The push is delayed until the external is called. A null Npc pushes an empty instance, which
  // is how the tests pass no character at all.
  static Arg npcArg(Npc* n) {
    return [n](skarda::DaedalusVm& vm) { vm.push_instance(n != nullptr ? n->hnpc : nullptr); };
  }
  std::optional<int> run(const std::string& name, const std::vector<Arg>& args) {
    return runExternal(*gs, name, args);
  }
  int fn(const char* name) { return int(gs->findSymbolIndex(name)); }
  int routineRuns() { return gs->findSymbol("RTN_RUNS")->get_int(0); }

  // Declared first so that it is destroyed last: the characters are constructed with a reference
  // to it.
  World world{"NPC.ZEN"};
  std::unique_ptr<GameScript> gs;
  std::unique_ptr<Npc> a, b, hero;
};

// Runs the rows top to bottom on one character, so a row may rely on what earlier ones left.
// Strength, for example, goes from 10 to 15, then to 16 through index 256 + ATR_STRENGTH, and
// stays at 16 for index -1.
TEST_F(NpcExternals, EachExternalWithItsCharacterAndWithout) {
  Npc& A = *a;
  A.aiState.funcIni = ScriptFn(size_t(fn("ZS_SIT")));
  A.aiPrevState  = ScriptFn(size_t(fn("ZS_STAND")));
  A.addRoutine(0, 0, ScriptFn(size_t(fn("ZS_SIT"))), "");
  A.hnpc->guild  = 7;
  A.hnpc->attribute[ATR_STRENGTH] = 10;
  A.setTalentSkill(TALENT_BOW, 2);
  A.setTalentValue(TALENT_BOW, 60);
  A.aiQueue.pushBack(AiQueue::aiWait(5));
  // The body state comes from the layers of the character's model; the script's gesture plays
  // over the sitting on a layer of its own.
  static const game_kit::PoseModel sitting(
      [] {
        auto anims = game_kit::loopAnims({"S_SIT"});
        anims.push_back({.name = "T_STRETCH", .layer = 2});
        return anims;
      }(),
      game_kit::namedHierarchy(game_kit::characterNodes()));
  auto layers = [&A] {
    std::vector<std::pair<std::string, BodyState>> r;
    for (const auto& l : A.visual.pose().layers()) r.emplace_back(l.seq->name, l.bs);
    return r;
  };
  using Layers = std::vector<std::pair<std::string, BodyState>>;
  A.setVisual(sitting.skeleton());
  A.visual.startAnimAndGet(A, "S_SIT", 0, BodyState(BS_SIT | BS_FLAG_INTERRUPTABLE));
  world.setTickCount(10'000);
  // 4'999 ms are cut to 4 whole seconds, which the first npc_getstatetime row expects.
  A.setStateTime(4'999);

  // An empty present leaves the result of the normal call unchecked, and an empty missing means
  // the value of missingFallback for that external. check looks at side effects and runs once,
  // after the call with the real character and before the calls without one.
  struct Row {
    const char* ext;
    std::vector<Arg> args;  // after the character
    std::optional<int> present;
    std::optional<int> missing;
    std::function<void()> check = {};
  };
  // Talent numbers count by their low eight bits, as attribute numbers do: 256 + 3 is 259, whose
  // low byte is 3, so it reads the bow skill of 2 set above.
  const std::vector<Row> rows = {
      {"npc_isplayer", {}, 0, 0},
      {"npc_isdead", {}, 0, 1},
      {"npc_isinstate", {i(fn("ZS_SIT"))}, 1, 0},
      {"npc_isinstate", {i(fn("ZS_STAND"))}, 0, 0},
      {"npc_wasinstate", {i(fn("ZS_STAND"))}, 1, 0},
      {"npc_wasinstate", {i(fn("ZS_SIT"))}, 0, 0},
      {"npc_isinroutine", {i(fn("ZS_SIT"))}, 1, 0},
      {"npc_isinroutine", {i(fn("ZS_STAND"))}, 0, 0},
      {"npc_getstatetime", {}, 4, 0},
      {"npc_getbodystate", {}, int(BS_SIT | BS_FLAG_INTERRUPTABLE), 0},
      // A flag test compares all flag bits of a layer: sitting interruptably carries both.
      {"npc_hasbodyflag", {i(int(BS_FLAG_INTERRUPTABLE | BS_FLAG_FREEHANDS))}, 1, 0},
      {"npc_hasbodyflag", {i(int(BS_FLAG_INTERRUPTABLE))}, 0, 0},
      {"npc_hasbodyflag", {i(int(BS_FLAG_FREEHANDS))}, 0, 0},
      {"npc_hasbodyflag", {i(int(BS_MOD_BURNING))}, 0, 0},
      {"npc_gettalentskill", {i(3)}, 2, 0},
      {"npc_gettalentskill", {i(256 + 3)}, 2, 0},
      {"npc_gettalentvalue", {i(3)}, 60, 0},
      {"npc_gettalentvalue", {i(22)}, 0, 0},
      {"npc_gettrueguild", {}, 7, 0},
      {"npc_refusetalk", {}, 0, 0},
      {"npc_knowsinfo", {i(fn("DIA_NOCOND"))}, 0, 0},
      {"npc_settrueguild", {i(9)}, 0, 0, [&] { EXPECT_EQ(A.trueGuild(), 9); }},
      {"npc_gettrueguild", {}, 9, 0},
      {"npc_settalentskill", {i(256 + 5), i(4)}, std::nullopt, std::nullopt, [&] { EXPECT_EQ(A.talentSkill(TALENT_PICKLOCK), 4); }},
      {"npc_settalentvalue", {i(5), i(33)}, std::nullopt, std::nullopt, [&] { EXPECT_EQ(A.talentValue(TALENT_PICKLOCK), 33); }},
      {"npc_changeattribute", {i(ATR_STRENGTH), i(5)}, std::nullopt, std::nullopt,
       [&] { EXPECT_EQ(A.attribute(ATR_STRENGTH), 15); }},
      {"npc_changeattribute", {i(256 + ATR_STRENGTH), i(1)}, std::nullopt, std::nullopt,
       [&] { EXPECT_EQ(A.attribute(ATR_STRENGTH), 16) << "the low eight bits"; }},
      {"npc_changeattribute", {i(-1), i(10)}, std::nullopt, std::nullopt,
       [&] { EXPECT_EQ(A.attribute(ATR_STRENGTH), 16) << "a negative index changes nothing"; }},
      {"npc_setattitude", {i(ATT_FRIENDLY)}, std::nullopt, std::nullopt, [&] { EXPECT_EQ(A.permAttitude, ATT_FRIENDLY); }},
      {"npc_settempattitude", {i(ATT_HOSTILE)}, std::nullopt, std::nullopt,
       [&] { EXPECT_EQ(A.tempAttitude(), ATT_HOSTILE); }},
      {"npc_playani", {s("T_STRETCH")}, std::nullopt, std::nullopt,
       [&] {
         EXPECT_EQ(layers(), (Layers{{"S_SIT", BodyState(BS_SIT | BS_FLAG_INTERRUPTABLE)}, {"T_STRETCH", BS_NONE}}));
       }},
      {"npc_stopani", {s("T_STRETCH")}, std::nullopt, std::nullopt,
       [&] { EXPECT_EQ(layers(), (Layers{{"S_SIT", BodyState(BS_SIT | BS_FLAG_INTERRUPTABLE)}})) << "only that one"; }},
      {"npc_isincutscene", {}, 0, 0},
      {"npc_clearaiqueue", {}, std::nullopt, std::nullopt, [&] { EXPECT_EQ(A.aiQueue.size(), 0u); }},
      {"npc_setstatetime", {i(5)}, std::nullopt, std::nullopt, [&] { EXPECT_EQ(A.stateTime(), 5000u); }},
      {"npc_getstatetime", {}, 5, 0},
      {"npc_exchangeroutine", {s("Start")}, std::nullopt, std::nullopt,
       [&] { EXPECT_EQ(routineRuns(), 1) << "the routine of the character's id ran"; }},
      {"npc_getattitude", {npcArg(b.get())}, std::nullopt, 2},
      {"npc_getpermattitude", {npcArg(b.get())}, std::nullopt, 2},
      {"npc_checkinfo", {i(1)}, 0, 0},
  };
  // This record is initialized from the script like the others but never gets a user_ptr, so there
  // is no Npc behind it.
  auto lost = std::make_shared<skarda::INpc>();
  gs->initializeInstanceNpc(lost, size_t(fn("NPC_3")));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ext);
    std::vector<Arg> args = {npcArg(a.get())};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const auto got = run(r.ext, args);
    if (r.present) EXPECT_EQ(got, r.present);
    if (r.check) r.check();
    // Missing: a null record, and a record without a character.
    for (const Arg& missing : {npcArg(nullptr), Arg([lost](skarda::DaedalusVm& vm) { vm.push_instance(lost); })}) {
      // The missing calls follow each row with the same remaining arguments, so a change leaking
      // into the real character could upset a later row.
      std::vector<Arg> m = {missing};
      m.insert(m.end(), r.args.begin(), r.args.end());
      const auto res = run(r.ext, m);
      if (res) EXPECT_EQ(res, r.missing.value_or(game_kit::missingFallback(r.ext)));
    }
  }
  // npc_exchangeroutine was called three times, once with the character and twice without, and
  // only the first may count.
  EXPECT_EQ(routineRuns(), 1) << "missing characters reached nothing";
}

TEST_F(NpcExternals, AScriptTakingTheLastHitPointsKillsEvenWhereABlowWouldKnockOut) {
  // The player's friend at 10 hit points, in a fight with the player: a blow taking them would
  // leave him unconscious; the script's change kills him.
  Npc& A        = *a;
  A.hnpc->guild = 7;
  A.hnpc->attribute[ATR_HITPOINTSMAX] = 100;
  A.hnpc->attribute[ATR_HITPOINTS]    = 10;
  A.permAttitude = ATT_FRIENDLY;
  A.currentOther = hero.get();
  // 10 - 20 would be -10, but hit points stop at 0.
  run("npc_changeattribute", {npcArg(a.get()), i(ATR_HITPOINTS), i(-20)});
  EXPECT_EQ(A.attribute(ATR_HITPOINTS), 0);
  EXPECT_TRUE(A.isDead());
}

TEST_F(NpcExternals, StateTimeAndRefusalOnTheWorldClock) {
  world.setTickCount(20'000);
  run("npc_setstatetime", {npcArg(a.get()), i(5)});
  EXPECT_EQ(run("npc_getstatetime", {npcArg(a.get())}), 5) << "same tick";
  // The state time was set to 5 s at 20'000, so 1'999 ms later it is 6'999 ms, which reads as 6.
  world.setTickCount(21'999);
  EXPECT_EQ(run("npc_getstatetime", {npcArg(a.get())}), 6) << "milliseconds are cut";
  // Far beyond the int range in milliseconds: 64-bit arithmetic.
  run("npc_setstatetime", {npcArg(a.get()), i(2'000'000'000)});
  EXPECT_EQ(run("npc_getstatetime", {npcArg(a.get())}), 2'000'000'000);

  EXPECT_EQ(run("npc_refusetalk", {npcArg(a.get())}), 0);
  // A negative duration counts as zero, and the end tick itself still refuses: set at 21'999, the
  // refusal holds there and is over at 22'000.
  run("npc_setrefusetalk", {npcArg(a.get()), i(-3)});
  EXPECT_EQ(run("npc_refusetalk", {npcArg(a.get())}), 1) << "refuses for this tick";
  world.setTickCount(22'000);
  EXPECT_EQ(run("npc_refusetalk", {npcArg(a.get())}), 0);
  // Two seconds from 22'000 end at 24'000, which is still refused; 24'001 is the first free tick.
  run("npc_setrefusetalk", {npcArg(a.get()), i(2)});
  world.setTickCount(24'000);
  EXPECT_EQ(run("npc_refusetalk", {npcArg(a.get())}), 1);
  world.setTickCount(24'001);
  EXPECT_EQ(run("npc_refusetalk", {npcArg(a.get())}), 0);
  // In milliseconds this is far more than 32 bits hold; a wrapped end time could lie in the past
  // and give 0.
  run("npc_setrefusetalk", {npcArg(a.get()), i(2'147'483'647)});
  EXPECT_EQ(run("npc_refusetalk", {npcArg(a.get())}), 1);
}

TEST_F(NpcExternals, ExchangedRoutinesByName) {
  struct Case {
    const char* what;
    int32_t id;
    std::string routine;
    bool found;
  } cases[] = {
      {"found whatever its case", 1234, "Start", true},
      {"another id", 12, "Start", false},
      {"an unknown routine", 1234, "Guard", false},
      {"a very long name", 1234, std::string(5000, 'X'), false},
  };
  for (const Case& c : cases) {
    // RTN_RUNS keeps growing over the cases, so each one is judged by the difference: 1 if the
    // routine was found and ran, otherwise 0.
    const int before = routineRuns();
    a->hnpc->id      = c.id;
    run("npc_exchangeroutine", {npcArg(a.get()), s(c.routine)});
    EXPECT_EQ(routineRuns() - before, c.found ? 1 : 0) << c.what;
  }
}

TEST_F(NpcExternals, AttitudesComeFromThePersonAttitude) {
  a->permAttitude = ATT_FRIENDLY;
  a->setTempAttitude(ATT_HOSTILE);
  for (const char* ext : {"npc_getattitude", "npc_getpermattitude"}) {
    // The first check ties both externals to personAttitude; the second pins the value, showing
    // that the hostile temporary attitude does not come through. Without a second character the
    // answer is 2.
    EXPECT_EQ(run(ext, {npcArg(a.get()), npcArg(hero.get())}), int(gs->personAttitude(*a, *hero))) << ext;
    EXPECT_EQ(run(ext, {npcArg(a.get()), npcArg(hero.get())}), int(ATT_FRIENDLY)) << ext;
    EXPECT_EQ(run(ext, {npcArg(a.get()), npcArg(nullptr)}), 2) << ext;
  }
}

TEST_F(NpcExternals, CheckInfoAsksTheConditionsAsTheGlobalsStand) {
  auto& vm = gs->getVm();
  // No hearer: OTHER is empty.
  EXPECT_EQ(run("npc_checkinfo", {npcArg(a.get()), i(0)}), 0);
  // OTHER is the hearer, and it is his record that is later marked as knowing DIA_GATE.
  vm.global_other()->set_instance(hero->hnpc);
  // Important entries: no condition, a missing one, and one that fails.
  EXPECT_EQ(run("npc_checkinfo", {npcArg(a.get()), i(1)}), 0);
  EXPECT_EQ(run("npc_checkinfo", {npcArg(a.get()), i(0)}), 0) << "GATE is 0";
  // Nothing is initialized again after this change, so the 1 that follows shows the condition runs
  // anew on each call.
  gs->findSymbol("GATE")->set_int(1);
  EXPECT_EQ(run("npc_checkinfo", {npcArg(a.get()), i(0)}), 1);
  EXPECT_EQ(run("npc_checkinfo", {npcArg(b.get()), i(0)}), 0) << "another character's entries";
  // Known and not permanent: passed over.
  gs->setNpcInfoKnown(*hero->hnpc, *gs->findInfo(gs->findSymbolIndex("DIA_GATE")));
  EXPECT_EQ(run("npc_checkinfo", {npcArg(a.get()), i(0)}), 0);
}

}  // namespace

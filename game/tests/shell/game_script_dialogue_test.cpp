/*
 * Builds a small script program in memory, binds it to a GameScript and checks which dialogue
 * choices a character offers the player, in what order, and what running one changes. The tests
 * take the offered list from choices(), run a choice with exec() and ask updateDialog() for the
 * sub-choices it left. Script functions leave traces in integer variables such as RAN and KNEW,
 * which var() reads back. Running a choice also makes its entry known and creates its sub-choices,
 * so the order of calls within a test matters.
 */
#include "gamescriptfixture.h"

#include "world/world.h"

#include <game_kit/dialoguescript.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/meshes/characterfixture.h>
#include <skarda/addon/info.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;
using game_kit::DialogueEntry;

// Characters NPC_1 to NPC_4 (NPC_4 the player) and their entries: NPC_1 a mix of ordinary ones,
// NPC_2 an important entry that never holds and an ordinary one, NPC_3 two important ones.
class DialogueChoices : public gamescriptfixture::GameScriptFixture {
 protected:
  // The order matters: symbols are declared first, then the entries that name them, then the
  // function bodies, and binding follows once the code is complete. The characters come last
  // because npc() looks their symbols up through gs.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    game_kit::SymbolIndexes idx = game_kit::addCharacters(s, 4);
    s.int_var("RAN");
    s.int_var("KNEW");
    s.int_var("SEEN_SELF");
    s.int_var("SEEN_OTHER");
    s.string_const("TXT_ONE", {"one"});
    s.string_const("TXT_TWO", {"two"});
    s.string_const("TXT_AGAIN", {"again"});
    idx["COND_YES"]  = s.function("COND_YES", Type::INT);
    idx["COND_NO"]   = s.function("COND_NO", Type::INT);
    idx["COND_VOID"] = s.function("COND_VOID");
    // Declared before INFO_HELLO, so it sorts first among equal sort numbers.
    for (const char* fn : {"INFO_TRADE", "INFO_HELLO", "INFO_EXIT", "INFO_MISSING", "INFO_PROTO", "INFO_FAULT",
                           "INFO_NO", "INFO_VOID", "INFO_ODD", "INFO_IMP_NO", "INFO_PLAIN", "INFO_IMP",
                           "INFO_IMP2", "INFO_SUB", "SUB_A", "SUB_B"})
      idx[fn] = s.function(fn);
    // After the character a row gives the sort number, the important, permanent and trade values,
    // the condition, the information function and the title; two optional flags mark the prototype
    // and the faulting initialiser. DIA_TRADE thus reads as sort 1, ordinary, permanent, trading,
    // without a condition. Adding or moving a row shifts the count of 14 and the positions 5 and 6
    // that EntriesAreCollectedInScriptOrder relies on.
    game_kit::addDialogueEntries(s, {
                              {"DIA_HELLO", "NPC_1", 1, 0, 0, 0, "COND_YES", "INFO_HELLO", "Hello"},
                              {"DIA_TRADE", "NPC_1", 1, 0, 1, 1, "", "INFO_TRADE", "Trade"},
                              {"DIA_NO", "NPC_1", 2, 0, 1, 0, "COND_NO", "INFO_NO", "No"},
                              {"DIA_MISSING", "NPC_1", 3, 0, 1, 0, "-", "INFO_MISSING", "Missing"},
                              {"DIA_VOID", "NPC_1", 4, 0, 1, 0, "COND_VOID", "INFO_VOID", "Void"},
                              {"DIA_PROTO", "NPC_1", 5, 0, 1, 0, "", "INFO_PROTO", "Proto", true},
                              {"DIA_FAULT", "NPC_1", 6, 0, 1, 0, "", "INFO_FAULT", "Fault", false, true},
                              {"DIA_ODD", "NPC_1", 7, 2, 1, 0, "", "INFO_ODD", "Odd"},
                              {"DIA_EXIT", "NPC_1", 999, 0, 1, 0, "", "INFO_EXIT", "End"},
                              {"DIA_SUB", "NPC_1", 8, 0, 1, 0, "", "INFO_SUB", "Sub"},
                              {"DIA_IMP_NO", "NPC_2", 1, 1, 1, 0, "COND_NO", "INFO_IMP_NO", "ImpNo"},
                              {"DIA_PLAIN", "NPC_2", 2, 0, 1, 0, "", "INFO_PLAIN", "Plain"},
                              {"DIA_IMP", "NPC_3", 1, 1, 1, 0, "", "INFO_IMP", "Imp"},
                              {"DIA_IMP2", "NPC_3", 2, 1, 0, 0, "", "INFO_IMP2", "Imp2"},
                          },
                       idx);
    const int32_t sub = int32_t(idx.at("DIA_SUB"));
    auto& c           = s.code();
    // COND_YES records whom SELF and OTHER name.
    c.label("COND_YES").gmovi("SELF").pushv("C_NPC.ID").pushv("SEEN_SELF").op(Op::MOVI);
    // GMOVI makes the named global the current instance, so the same member C_NPC.ID was read from
    // SELF above and is read from OTHER here. The final 1 is the return value that lets the entry
    // pass.
    c.gmovi("OTHER").pushv("C_NPC.ID").pushv("SEEN_OTHER").op(Op::MOVI).pushi(1).op(Op::RSR);
    c.label("COND_NO").pushi(0).op(Op::RSR);
    c.label("COND_VOID").op(Op::RSR);
    // Numbers follow the list, so the value in RAN tells which function ran: INFO_TRADE stores 1,
    // INFO_EXIT 2, and so on up to SUB_B with 13. SUB_A stores 100 and cannot be confused with
    // them.
    int code = 1;
    for (const char* fn : {"INFO_TRADE", "INFO_EXIT", "INFO_MISSING", "INFO_PROTO", "INFO_FAULT", "INFO_NO",
                           "INFO_VOID", "INFO_ODD", "INFO_IMP_NO", "INFO_PLAIN", "INFO_IMP", "INFO_IMP2", "SUB_B"})
      c.label(fn).pushi(code++).pushv("RAN").op(Op::MOVI).op(Op::RSR);
    // INFO_HELLO asks whether OTHER knows its own entry.
    c.label("INFO_HELLO").pushvi("OTHER").pushi(int32_t(idx.at("DIA_HELLO"))).be("NPC_KNOWSINFO");
    c.pushv("KNEW").op(Op::MOVI).op(Op::RSR);
    // INFO_SUB offers one, two and one again (each goes first); SUB_A offers itself anew.
    c.label("INFO_SUB");
    for (auto [txt, fn] : {std::pair{"TXT_ONE", "SUB_A"}, {"TXT_TWO", "SUB_B"}, {"TXT_ONE", "SUB_A"}})
      c.pushi(sub).pushv(txt).pushi(int32_t(idx.at(fn))).be("INFO_ADDCHOICE");
    c.op(Op::RSR);
    c.label("SUB_A").pushi(100).pushv("RAN").op(Op::MOVI);
    c.pushi(sub).pushv("TXT_AGAIN").pushi(int32_t(idx.at("SUB_A"))).be("INFO_ADDCHOICE").op(Op::RSR);
    gs = bind(s);
    gs->initDialogs();
    for (int id = 1; id <= 4; ++id) npcs.push_back(npc(id));
  }

  // The id is written after the instance initialiser has run, so it stands whatever that stored,
  // and COND_YES can report it. user_ptr leads from the script record back to the engine
  // character.
  std::unique_ptr<Npc> npc(int32_t id) {
    auto n  = std::make_unique<Npc>(world, size_t(-1), "");
    n->hnpc = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, gs->findSymbolIndex("NPC_" + std::to_string(id)));
    n->hnpc->id       = id;
    n->hnpc->user_ptr = n.get();
    return n;
  }
  Npc& at(int id) { return *npcs[size_t(id - 1)]; }
  Npc& hero() { return at(4); }
  uint32_t fn(const char* name) { return uint32_t(gs->findSymbolIndex(name)); }
  int var(const char* name) { return gs->findSymbol(name)->get_int(0); }

  std::vector<GameScript::DlgChoice> choices(int id, std::vector<uint32_t> except = {}, bool imp = false) {
    return gs->dialogChoices(hero().hnpc, at(id).hnpc, except, imp);
  }
  static std::vector<std::string> titles(const std::vector<GameScript::DlgChoice>& v) {
    std::vector<std::string> out;
    for (auto& c : v) out.push_back(c.title);
    return out;
  }
  // Searches a freshly computed list, so it sees what has become known so far, and returns a copy
  // of the first match. With no match it records a failure and hands back a default choice, with
  // which the test goes on.
  GameScript::DlgChoice choice(int id, const std::string& title, bool imp = false) {
    for (auto& c : choices(id, {}, imp))
      if (c.title == title) return c;
    ADD_FAILURE() << "no choice " << title;
    return {};
  }

  // Members are destroyed in reverse order, so the characters go first, then the script, then the
  // world the characters were constructed with.
  World world{"TEST.ZEN"};
  std::unique_ptr<GameScript> gs;
  std::vector<std::unique_ptr<Npc>> npcs;
};

using Titles = std::vector<std::string>;

TEST_F(DialogueChoices, EntriesAreCollectedInScriptOrder) {
  const auto& all = gs->dialogEntries();
  ASSERT_EQ(all.size(), 14u);
  EXPECT_EQ(all.front()->description, "Hello");
  EXPECT_EQ(all.back()->description, "Imp2");
  // The prototype's entry is there, and the faulting initialiser's entry keeps what it set.
  EXPECT_EQ(all[5]->description, "Proto");
  EXPECT_EQ(all[6]->nr, 6);
  EXPECT_EQ(all[6]->description, "Fault");
  EXPECT_EQ(gs->findInfo(gs->findSymbolIndex("DIA_TRADE")), all[1].get());
  // SELF and the current instance are put back after the initialisers.
  EXPECT_EQ(gs->getVm().global_self()->get_instance(), nullptr);
  EXPECT_EQ(gs->getVm().unsafe_get_gi(), nullptr);
}

TEST_F(DialogueChoices, OfferedChoicesAndTheirOrder) {
  auto& vm  = gs->getVm();
  // A record put into SELF beforehand makes the restoring visible: SELF must hold this same object
  // again after a condition ran with NPC_1 in it.
  auto keep = std::make_shared<skarda::INpc>();
  vm.global_self()->set_instance(keep);
  // Of NPC_1's ten entries seven pass; No, Void and Odd drop out. The sort numbers left are 1, 1,
  // 3, 5, 6, 8 and 999, and COND_YES belongs to DIA_HELLO alone, so SEEN_SELF and SEEN_OTHER come
  // from that entry.
  const auto c = choices(1);
  // Equal sort numbers go by the information function's index; conditions of 0 and a missing
  // function pass, a failing or uncallable one does not, and an important value of 2 never holds.
  EXPECT_EQ(titles(c), (Titles{"Trade", "Hello", "Missing", "Proto", "Fault", "Sub", "End"}));
  ASSERT_FALSE(c.empty());
  EXPECT_TRUE(c[0].isTrade);
  EXPECT_FALSE(c[1].isTrade);
  EXPECT_EQ(c[0].scriptFn, fn("INFO_TRADE"));
  EXPECT_EQ(c[0].sort, 1);
  EXPECT_EQ(c[0].handle, gs->findInfo(gs->findSymbolIndex("DIA_TRADE")));
  EXPECT_EQ(var("SEEN_SELF"), 1) << "SELF is the character";
  EXPECT_EQ(var("SEEN_OTHER"), 4) << "OTHER is the player";
  EXPECT_EQ(vm.global_self()->get_instance(), keep);
  EXPECT_EQ(vm.global_other()->get_instance(), nullptr);
  EXPECT_TRUE(choices(1, {}, true).size() == c.size()) << "no important entry: the ordinary ones instead";
  EXPECT_TRUE(choices(4).empty());
}

TEST_F(DialogueChoices, KnownEntriesImportanceAndExceptions) {
  const uint32_t imp = fn("INFO_IMP"), imp2 = fn("INFO_IMP2"), ex = fn("INFO_EXIT");
  struct Case {
    const char* what;
    int npc;
    std::vector<uint32_t> except;
    bool includeImp;
    Titles want;
  };
  const auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(titles(choices(c.npc, c.except, c.includeImp)), c.want) << c.what;
  };
  // Nothing is known yet. The exception list drops DIA_IMP, which is permanent, but not DIA_IMP2,
  // which is not. NPC_2's important entry fails its condition, so the ordinary one is offered.
  // Without the important pass NPC_3 offers nothing, since both its entries are important.
  check({
      {"important ones", 3, {}, true, {"Imp", "Imp2"}},
      {"unknown, important and permanent is excepted", 3, {imp}, true, {"Imp2"}},
      {"unknown, important, not permanent ignores except", 3, {imp2}, true, {"Imp", "Imp2"}},
      {"no valid important entry falls back to the ordinary", 2, {}, true, {"Plain"}},
      {"ordinary ones only", 2, {}, false, {"Plain"}},
      {"nothing ordinary and no second pass", 3, {}, false, {}},
  });
  gs->exec(choice(3, "Imp", true), hero(), at(3));
  gs->exec(choice(3, "Imp2", true), hero(), at(3));
  gs->exec(choice(1, "End"), hero(), at(1));
  // This table depends on the three runs above, which made Imp, Imp2 and End known to the player.
  // With INFO_IMP excepted, NPC_3 has no important entry left and no ordinary one to fall back on,
  // hence the empty list. Hello was not run and is still offered.
  check({
      {"known permanent stays, known non-permanent goes", 3, {}, true, {"Imp"}},
      {"known and important is excepted", 3, {imp}, true, {}},
      {"known ordinary ignores except", 1, {ex}, false, {"Trade", "Hello", "Missing", "Proto", "Fault", "Sub", "End"}},
  });
  EXPECT_TRUE(gs->doesNpcKnowInfo(*hero().hnpc, gs->findSymbolIndex("DIA_IMP")));
  EXPECT_FALSE(gs->doesNpcKnowInfo(*at(1).hnpc, gs->findSymbolIndex("DIA_IMP")));
  gs->setNpcInfoKnown(*at(1).hnpc, *gs->findInfo(gs->findSymbolIndex("DIA_PLAIN")));
  EXPECT_TRUE(gs->doesNpcKnowInfo(*at(1).hnpc, gs->findSymbolIndex("DIA_PLAIN")));
}

TEST_F(DialogueChoices, RunningAChoice) {
  // The player walks up; speaking to someone stops the walk, and the model stands.
  static const game_kit::PoseModel model(game_kit::loopAnims({"S_RUN", "S_WALK"}),
                                         game_kit::namedHierarchy(game_kit::characterNodes()));
  auto playing = [this] {
    std::vector<std::string> r;
    for (const auto& l : hero().visual.pose().layers()) r.push_back(l.seq->name);
    return r;
  };
  hero().setVisual(model.skeleton());
  hero().playAnimByName("S_WALK", BS_WALK);
  gs->exec(choice(1, "Hello"), hero(), at(1));
  EXPECT_EQ(var("KNEW"), 1) << "known before its function runs";
  EXPECT_EQ(playing(), std::vector<std::string>{"S_RUN"});
  EXPECT_EQ(titles(choices(1)), (Titles{"Trade", "Missing", "Proto", "Fault", "Sub", "End"}));
  // Talking to oneself leaves the animation.
  hero().playAnimByName("S_WALK", BS_WALK);
  gs->exec(choice(1, "Trade"), hero(), hero());
  EXPECT_EQ(var("RAN"), 1);
  EXPECT_EQ(playing(), std::vector<std::string>{"S_WALK"});
  EXPECT_EQ(gs->getVm().global_self()->get_instance(), nullptr) << "SELF is put back";
}

TEST_F(DialogueChoices, SubChoices) {
  const auto sub = choice(1, "Sub");
  EXPECT_TRUE(gs->updateDialog(sub, hero(), at(1)).empty());
  gs->exec(sub, hero(), at(1));
  auto list = gs->updateDialog(sub, hero(), at(1));
  ASSERT_EQ(titles(list), (Titles{"one", "two", "one"})) << "latest added first";
  // A sub-choice's sort is its position in the list, so the second one has 1. Its handle is still
  // the parent entry, which is where the remaining sub-choices are looked up after one has run.
  EXPECT_EQ(list[1].sort, 1);
  EXPECT_EQ(list[1].scriptFn, fn("SUB_B"));
  EXPECT_EQ(list[1].handle, sub.handle);
  // Both copies of SUB_A go before it runs, and it offers itself again.
  gs->exec(list[0], hero(), at(1));
  EXPECT_EQ(var("RAN"), 100);
  // From one, two, one both SUB_A choices are removed, which leaves two; SUB_A then adds again in
  // front, giving again, two.
  EXPECT_EQ(titles(gs->updateDialog(sub, hero(), at(1))), (Titles{"again", "two"}));
  EXPECT_FALSE(gs->doesNpcKnowInfo(*hero().hnpc, fn("SUB_A")));
  EXPECT_TRUE(gs->updateDialog(GameScript::DlgChoice{}, hero(), at(1)).empty());
}

TEST_F(DialogueChoices, ChoiceExternalsAndInfoLookups) {
  const size_t dia = gs->findSymbolIndex("DIA_SUB");
  skarda::IInfo* info = gs->findInfo(dia);
  ASSERT_NE(info, nullptr);
  // Nothing for what is not a bound entry: a missing symbol, a non-instance, a character.
  for (size_t id : {gs->symbolsCount() + 5, size_t(gs->findSymbolIndex("RAN")), size_t(gs->findSymbolIndex("NPC_1")),
                    size_t(gs->findSymbolIndex("DIA_NO")) + 1000})
    EXPECT_EQ(gs->findInfo(id), nullptr) << id;
  auto& vm = gs->getVm();
  vm.push_int(int(dia));
  vm.push_string("first");
  vm.push_int(int(fn("SUB_B")));
  call(vm, "INFO_ADDCHOICE");
  vm.push_int(int(dia));
  vm.push_string("second");
  vm.push_int(int(fn("SUB_A")));
  call(vm, "INFO_ADDCHOICE");
  ASSERT_EQ(info->choices.size(), 2u);
  EXPECT_EQ(info->choices[0].text, "second");
  // An unbound index changes nothing.
  vm.push_int(int(gs->findSymbolIndex("RAN")));
  call(vm, "INFO_CLEARCHOICES");
  EXPECT_EQ(info->choices.size(), 2u);
  vm.push_int(int(dia));
  call(vm, "INFO_CLEARCHOICES");
  EXPECT_TRUE(info->choices.empty());
}

TEST_F(DialogueChoices, HeldChoicesOutliveARebuildOfTheEntries) {
  // sub and held are taken before the rebuild and keep referring to the old entry afterwards.
  const auto sub = choice(1, "Sub");
  gs->exec(sub, hero(), at(1));
  const auto held = gs->updateDialog(sub, hero(), at(1));
  // The language changes: the entries are collected anew.
  gs->initDialogs();
  EXPECT_NE(gs->findInfo(gs->findSymbolIndex("DIA_SUB")), sub.handle);
  EXPECT_EQ(titles(gs->updateDialog(sub, hero(), at(1))), (Titles{"one", "two", "one"}));
  // held[1] is the choice for SUB_B, which adds nothing itself, so one, two, one becomes one, one
  // on the old entry.
  gs->exec(held[1], hero(), at(1));
  EXPECT_EQ(titles(gs->updateDialog(sub, hero(), at(1))), (Titles{"one", "one"}));
  EXPECT_TRUE(gs->updateDialog(choice(1, "Sub"), hero(), at(1)).empty()) << "the new entry has no sub-choices";
}

}  // namespace

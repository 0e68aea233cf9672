// A script trigger calls its function of the game script as the level fires it, binding no
// character; whatever goes wrong is logged and the level goes on.
#include "shell/gamescriptfixture.h"

#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/triggers/triggerrecords.h>
#include <world/triggers/triggerscript.h>
#include <world/world.h>

#include <skarda/addon/npc.h>
#include <skarda/vobs/trigger.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;
using Mode = Vantor::Log::Mode;

class TriggerScriptCalls : public gamescriptfixture::GameScriptFixture {
 protected:
  // TRG_OPEN counts its calls and records the id SELF held; TRG_RESULT gives an int, which
  // nobody takes; TRG_PARAM wants an argument the trigger never passes. NPC_7 is a character's
  // record with id 7.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    s.int_var("CALLS");
    s.int_var("SEEN_SELF");
    const auto count = [&s](const std::string& label) -> skarda_kit::ScriptAssembler& {
      return s.code().label(label).pushv("CALLS").pushi(1).op(Op::ADD).pushv("CALLS").op(Op::MOVI);
    };
    s.function("TRG_OPEN");
    count("TRG_OPEN").gmovi("SELF").pushv("C_NPC.ID").pushv("SEEN_SELF").op(Op::MOVI).op(Op::RSR);
    s.function("TRG_RESULT", Type::INT);
    count("TRG_RESULT").pushi(5).op(Op::RSR);
    s.function("TRG_PARAM", Type::VOID, {{"A", Type::INT}});
    count("TRG_PARAM").pushv("TRG_PARAM.A").op(Op::MOVI).op(Op::RSR);
    s.instance("NPC_7", "C_NPC", "NPC_7");
    s.code().label("NPC_7").pushi(7).pushv("C_NPC.ID").op(Op::MOVI).op(Op::RSR);
    gs = bind(s);
    kept = std::make_shared<skarda::INpc>();
    gs->getVm().init_instance(kept, gs->findSymbol("NPC_7"));
  }

  void TearDown() override {
    // The binding leaves the game object's signals before the game object goes.
    gs.reset();
    GameScriptFixture::TearDown();
  }

  static std::shared_ptr<skarda::VTriggerScript> record(const std::string& function) {
    auto base = game_kit::triggerRecord("SCRIPTED", "");
    auto r    = std::make_shared<skarda::VTriggerScript>();
    static_cast<skarda::VTrigger&>(*r) = *base;
    r->type                            = skarda::VirtualObjectType::oCTriggerScript;
    r->id                              = 5;
    r->function                        = function;
    return r;
  }
  int seen(const char* name) { return gs->findSymbol(name)->get_int(0); }

  std::unique_ptr<GameScript> gs;
  std::shared_ptr<skarda::INpc> kept;
};

TEST_F(TriggerScriptCalls, CallsItsFunctionWithNoCharacterBound) {
  struct Case {
    const char* function;
    int calls;
    bool error;
  } cases[] = {
      {"TRG_OPEN", 1, false},
      {"trg_open", 1, false},  // the script's lookup ignores the letter case
      {"TRG_RESULT", 1, false},
      {"TRG_PARAM", 0, true},
      {"NO_SUCH_FUNCTION", 0, true},
      {"", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    World w("S.ZEN");
    w.setScript(gs.get());
    // A player in the level: a trigger that bound it would show its id instead of SELF's.
    Npc* hero = w.insertPlayer(std::make_unique<Npc>(w, size_t(-1), ""), "");
    hero->hnpc->id = 4;
    auto& vm       = gs->getVm();
    vm.global_self()->set_instance(kept);
    vm.global_other()->set_instance(nullptr);
    gs->findSymbol("CALLS")->set_int(0);
    gs->findSymbol("SEEN_SELF")->set_int(-1);

    auto rec = record(c.function);
    TriggerScript t(nullptr, w, *rec, Vob::Static);
    EXPECT_EQ(t.function, c.function);
    game_kit::LogCapture log;
    t.processEvent(TriggerEvent("SCRIPTED", "", TriggerEvent::T_Trigger));
    EXPECT_EQ(seen("CALLS"), c.calls);
    if (std::string(c.function) == "TRG_OPEN") {
      EXPECT_EQ(seen("SEEN_SELF"), 7) << "SELF is whatever the script held";
    }
    EXPECT_EQ(vm.global_self()->get_instance(), kept);
    EXPECT_EQ(vm.global_other()->get_instance(), nullptr);
    if (c.error) {
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(log.lines()[0].mode, Mode::Error);
      EXPECT_TRUE(log.lines()[0].text.starts_with("exception in trigger-script: ")) << log.lines()[0].text;
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    }
  }
}

TEST_F(TriggerScriptCalls, FiresAsOftenAsItsCountAllows) {
  World w("S.ZEN");
  w.setScript(gs.get());
  gs->findSymbol("CALLS")->set_int(0);
  auto rec                  = record("TRG_RESULT");
  rec->max_activation_count = 2;
  rec->retrigger_delay_sec  = 0;
  rec->fire_delay_sec       = 0;
  TriggerScript t(nullptr, w, *rec, Vob::Static);
  for (int i = 0; i < 4; ++i) {
    w.setTickCount(uint64_t(1000 * (i + 1)));
    t.processEvent(TriggerEvent("SCRIPTED", "", TriggerEvent::T_Trigger));
  }
  EXPECT_EQ(seen("CALLS"), 2);
}

}  // namespace

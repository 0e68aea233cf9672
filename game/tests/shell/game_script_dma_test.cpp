#include "morrakfixture.h"

#include "game/gamescript.h"
#include "game/gamesession.h"

#include <game_kit/gamescripts.h>

#include <gtest/gtest.h>

namespace {

using morrakfixture::MorrakFixture;
using Op = skarda::DaedalusOpcode;

// The game script's binding with the engine-memory packages: it builds the layer over its own
// machine, ticks it and lets it read the program's settings.
class GameScriptDmaTest : public MorrakFixture {
 protected:
  GameSession session;
};

TEST_F(GameScriptDmaTest, TheBindingTicksTheLayerAndShowsSettings) {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  game_kit::addEngineMemoryMarkers(s);
  s.int_var("FRAMES");
  s.function("_FF_HOOK");
  s.code().label("_FF_HOOK").pushi(1).pushv("FRAMES").op(Op::ADDMOVI).op(Op::RSR);
  put("_work/Data/Scripts/_compiled/MORRAK.DAT", s.build());
  make();
  Morrak::settingsSetS("INTERNAL", "dmaProbe", "visible");
  GameScript gs(session);

  gs.tick(16);
  EXPECT_EQ(gs.findSymbol("FRAMES")->get_int(0), 1);

  skarda::DaedalusVm& vm = gs.getVm();
  vm.push_string("INTERNAL");
  vm.push_string("dmaProbe");
  vm.unsafe_call(vm.find_symbol_by_name("CALL_MEM_GETMORROPT"));
  EXPECT_EQ(vm.pop_string(), "visible");
  EXPECT_EQ(gs.menuMain(), "MENU_MAIN");
}

}  // namespace

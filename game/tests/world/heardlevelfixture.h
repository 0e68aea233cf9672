#pragma once

#include "../shell/gamescriptfixture.h"

#include "game/gamescript.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/world/heardperceptions.h>

#include <memory>

namespace heardlevelfixture {

// A level made in code, bound to a script with one character instance, NPC_1, and the handlers
// that write down on each character what perceptions reached it.
class HeardLevel : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::addCharacters(s, 1);
    game_kit::addHeardHandlers(s);
    addToScript(s);
    gs = bind(s);
    w  = std::make_unique<World>("HEARD.ZEN");
    w->setScript(gs.get());
  }
  void TearDown() override {
    // The world first: its characters point at the binding.
    w.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // A fixture's own functions and constants.
  virtual void addToScript(skarda_kit::ScriptBuilder&) {}

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
};

}  // namespace heardlevelfixture

#pragma once

#include "morrakfixture.h"

#include "game/gamescript.h"
#include "game/gamesession.h"

#include <game_kit/logcapture.h>
#include <skarda_kit/script_builder.h>

#include <memory>
#include <string>

namespace gamescriptfixture {

// A game object whose game script is the built script, and the binding over it.
class GameScriptFixture : public morrakfixture::MorrakFixture {
 protected:
  std::unique_ptr<GameScript> bind(const skarda_kit::ScriptBuilder& s) {
    put("_work/Data/Scripts/_compiled/MORRAK.DAT", s.build());
    // A fresh game object each time: the resource manager keeps what it has read.
    morrak.reset();
    res.reset();
    cmd.reset();
    make();
    return std::make_unique<GameScript>(session);
  }

  static bool logged(const game_kit::LogCapture& log, const std::string& text) {
    for (const auto& l : log.lines())
      if (l.text.find(text) != std::string::npos) return true;
    return false;
  }

  // Marks the game folder as the first edition's; it cannot be unmarked again.
  void firstEdition() { put("_work/Data/Scripts/content/CUTSCENE/OU.BIN", "x"); }

  GameSession session;
};

}  // namespace gamescriptfixture

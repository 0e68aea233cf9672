#pragma once

#include "morrakfixture.h"

#include "game/gamescript.h"
#include "game/gamesession.h"

#include <game_kit/externaltable.h>
#include <game_kit/logcapture.h>
#include <skarda_kit/script_builder.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  // An argument an external's caller pushes.
  using Arg = std::function<void(skarda::DaedalusVm&)>;
  static Arg i(int v) {
    return [v](skarda::DaedalusVm& vm) { vm.push_int(v); };
  }
  static Arg f(float v) {
    return [v](skarda::DaedalusVm& vm) { vm.push_float(v); };
  }
  static Arg s(std::string v) {
    return [v](skarda::DaedalusVm& vm) { vm.push_string(v); };
  }

  // Runs the game external's caller with those arguments; the int result where it has one.
  static std::optional<int> runExternal(GameScript& gs, const std::string& name, const std::vector<Arg>& args) {
    auto& vm = gs.getVm();
    for (auto& p : args) p(vm);
    std::string upper;
    for (char ch : name) upper.push_back(char(std::toupper(static_cast<unsigned char>(ch))));
    call(vm, upper);
    for (auto& e : game_kit::gameExternals())
      if (e.name == name && e.result != game_kit::Kind::Void) return vm.pop_int();
    return std::nullopt;
  }

  // Marks the game folder as the first edition's; it cannot be unmarked again.
  void firstEdition() { put("_work/Data/Scripts/content/CUTSCENE/OU.BIN", "x"); }

  GameSession session;
};

}  // namespace gamescriptfixture

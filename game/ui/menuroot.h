#pragma once

#include "utils/keycodec.h"

#include <Vantor/ui/event.h>
#include <Vantor/ui/widget.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GameMenu;
class Npc;

namespace skarda {
class DaedalusVm;
}

// The host of the script menus: owns the menu script's machine, shows one menu at a time over a
// stack of covered ones and turns keys, wheel and buttons into menu actions.
class MenuRoot : public Vantor::Widget {
 public:
  // The keys typed into a menu that switch developer mode on, and the tail that switches it off.
  static constexpr std::array<Vantor::Event::KeyType, 6> kDevSequence = {
      Vantor::Event::K_B, Vantor::Event::K_R, Vantor::Event::K_I,
      Vantor::Event::K_S, Vantor::Event::K_V, Vantor::Event::K_D};
  static constexpr std::array<Vantor::Event::KeyType, 2> kDevOff = {Vantor::Event::K_O, Vantor::Event::K_F};
  static constexpr std::string_view kDevOnMessage  = "Developer mode on";
  static constexpr std::string_view kDevOffMessage = "Developer mode off";

  explicit MenuRoot(KeyCodec& keyCodec);
  ~MenuRoot() override;

  void setMainMenu();
  void setMenu(std::string_view menuEv, KeyCodec::Action key = KeyCodec::Escape);
  void setMenu(GameMenu* w);
  void pushMenu(GameMenu* w);
  void popMenu();
  void closeAll();
  bool isActive() const { return current != nullptr; }

  void setPlayer(const Npc& pl);
  void processMusicTheme();
  void showVersion(bool s);
  bool hasVersionLine() const { return showVersionHint; }

  GameMenu* openMenu() const { return current; }
  size_t stackDepth() const { return menuStack.size(); }
  const GameMenu* coveredMenu(size_t i) const { return menuStack[i].get(); }
  skarda::DaedalusVm* menuVm() const { return vm.get(); }
  int32_t menuLanguage() const { return vmLang; }
  // The player last handed to the menus.
  const Npc* menuPlayer() const { return player; }

  void initSettings();

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyRepeatEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseUpEvent(Vantor::MouseEvent& e) override;
  void mouseWheelEvent(Vantor::MouseEvent& e) override;

 private:
  bool mayCloseLast() const;
  void watchDevKeys(Vantor::Event::KeyType k);
  void printDevMessage(std::string_view text);

  std::unique_ptr<skarda::DaedalusVm> vm;
  int32_t vmLang   = -1;
  GameMenu* current = nullptr;
  std::vector<std::unique_ptr<GameMenu>> menuStack;
  KeyCodec& keyCodec;
  std::array<Vantor::Event::KeyType, 6> keyRing{};
  bool showVersionHint = false;
  const Npc* player    = nullptr;
};

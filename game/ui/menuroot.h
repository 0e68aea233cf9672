#pragma once

#include "utils/keycodec.h"

#include <Vantor/ui/widget.h>

#include <string>
#include <string_view>
#include <vector>

class Npc;

// The root of the script menus. In its least form it keeps the stack of menus asked for, by name,
// and what it was told about the version line and the player; no menu script runs yet.
class MenuRoot : public Vantor::Widget {
 public:
  explicit MenuRoot(KeyCodec& keyCodec);

  void setMainMenu();
  void setMenu(std::string_view name, KeyCodec::Action closeKey = KeyCodec::Escape);
  void popMenu();
  bool isActive() const { return !menus.empty(); }
  void processMusicTheme() {}
  void showVersion(bool s) { versionShown = s; }
  void setPlayer(const Npc& pl) { player = &pl; }

  const std::vector<std::string>& menuStack() const { return menus; }
  bool isVersionShown() const { return versionShown; }
  const Npc* menuPlayer() const { return player; }

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyRepeatEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;

 private:
  KeyCodec& keyCodec;
  std::vector<std::string> menus;
  bool versionShown = false;
  const Npc* player = nullptr;
};

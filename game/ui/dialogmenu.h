#pragma once

#include <Vantor/ui/widget.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor {
class Painter;
}

class AiOuputPipe;
class Camera;
class InventoryMenu;
class Npc;
class VykFont;

// Dialogue choices, subtitles and printed messages. In its least form no dialogue ever opens; it
// keeps the last printed texts so the window's routing can be seen. Tests make it active.
class DialogMenu : public Vantor::Widget {
 public:
  explicit DialogMenu(InventoryMenu& inv);

  bool isActive() const { return active; }
  bool isMobsiDialog() const { return mobsi; }
  bool hasContent() const { return content; }
  bool isNpcInDialog(const Npc* /*npc*/) const { return false; }
  void openPipe(Npc& player, Npc& npc, AiOuputPipe*& pipe);
  void print(std::string_view msg);
  void printScreen(std::string_view msg, int x, int y, int time, const VykFont& font);
  void drawMsg(Vantor::Painter& /*p*/, int y) { lastMsgY = y; }
  void dialogCamera(Camera& /*camera*/) { ++dialogCameraCalls; }
  void tick(uint64_t /*dt*/) {}
  void onWorldChanged() {}

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;

  // Test seams.
  bool active  = false;
  bool mobsi   = false;
  bool content = false;
  // Keys the open dialogue takes; every other key is ignored.
  bool takesKeys = true;
  std::string lastPrint;
  std::string lastPrintScreen;
  int lastMsgY          = -1;
  int dialogCameraCalls = 0;

 private:
  InventoryMenu& inventory;
};

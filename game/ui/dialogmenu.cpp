#include "dialogmenu.h"

DialogMenu::DialogMenu(InventoryMenu& inv) : inventory(inv) {}

void DialogMenu::openPipe(Npc& /*player*/, Npc& /*npc*/, AiOuputPipe*& pipe) {
  (void)inventory;
  pipe = nullptr;
}

void DialogMenu::print(std::string_view msg) {
  lastPrint = msg;
}

void DialogMenu::printScreen(std::string_view msg, int /*x*/, int /*y*/, int /*time*/,
                             const VykFont& /*font*/) {
  lastPrintScreen = msg;
}

void DialogMenu::keyDownEvent(Vantor::KeyEvent& e) {
  if (active && takesKeys)
    e.accept();
  else
    e.ignore();
}

void DialogMenu::keyUpEvent(Vantor::KeyEvent& e) {
  if (active && takesKeys)
    e.accept();
  else
    e.ignore();
}

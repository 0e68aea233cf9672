#include "inventorymenu.h"

InventoryMenu::InventoryMenu(const KeyCodec& keyCodec) : keyCodec(keyCodec) {}

void InventoryMenu::open(Npc& pl) {
  (void)keyCodec;
  player = &pl;
  state  = State::Equip;
  update();
}

void InventoryMenu::close() {
  player = nullptr;
  state  = State::Closed;
  update();
}

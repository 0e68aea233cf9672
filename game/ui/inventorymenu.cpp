#include "inventorymenu.h"

#include "world/objects/npc.h"

InventoryMenu::InventoryMenu(const KeyCodec& keyCodec) : keyCodec(keyCodec) {}

void InventoryMenu::open(Npc& pl) {
  (void)keyCodec;
  player = &pl;
  state  = State::Equip;
  update();
}

void InventoryMenu::trade(Npc& pl, Npc& tr) {
  if (pl.isDown()) return;
  player = &pl;
  trader = &tr;
  state  = State::Trade;
  update();
}

void InventoryMenu::close() {
  player = nullptr;
  trader = nullptr;
  state  = State::Closed;
  update();
}

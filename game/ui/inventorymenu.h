#pragma once

#include <Vantor/ui/widget.h>

#include <cstdint>

class KeyCodec;
class Npc;

// The inventory and trade screen. In its least form it only knows whether it is open and how.
class InventoryMenu : public Vantor::Widget {
 public:
  enum class State : uint8_t {
    Closed      = 0,
    Equip       = 1,
    Chest       = 2,
    Trade       = 3,
    Ransack     = 4,
    LockPicking = 5,
  };

  explicit InventoryMenu(const KeyCodec& keyCodec);

  void open(Npc& pl);
  // Trading between the player and a trader.
  void trade(Npc& pl, Npc& tr);
  void close();
  bool isActive() const { return state != State::Closed; }
  State isOpen() const { return state; }
  // Test seam: the trade and loot screens open from characters and chests that do not exist yet.
  void setState(State s) { state = s; }

  void tick(uint64_t /*dt*/) {}
  void onWorldChanged() {}
  void paintNumOverlay(Vantor::PaintEvent& /*e*/) {}

  void keyDownEvent(Vantor::KeyEvent& e) override { e.ignore(); }
  void keyRepeatEvent(Vantor::KeyEvent& e) override { e.ignore(); }
  void keyUpEvent(Vantor::KeyEvent& e) override { e.ignore(); }

 private:
  const KeyCodec& keyCodec;
  State state = State::Closed;
  Npc* player = nullptr;
  Npc* trader = nullptr;
};

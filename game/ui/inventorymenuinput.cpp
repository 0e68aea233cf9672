/*
 * Turns keys, mouse buttons and the wheel into moves of the selection and into item transfers. The
 * move methods change the selection of the active page, and adjustScroll then brings selection and
 * scroll back in step with the list. In the Equip state an action uses or unequips the item at
 * once; in Chest, Trade and Ransack it starts a taking run, which sets the loot mode and the timer
 * and makes its first transfer through onTakeStuff. Letting go of a key or button ends the run.
 */
#include "inventorymenu.h"

#include "utils/keycodec.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"

#include <Vantor/ui/event.h>

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kTakeInterval = 200;
// The slot hint of an action that names no quick slot; the number keys pass 3 to 10 instead.
constexpr uint8_t kNoSlot        = 255;

}  // namespace

// The amount grows tenfold with every ten takes: counts 0 to 9 give 1, 10 to 19 give 10, and 25
// gives 100.
size_t InventoryMenu::normalTakeAmount(size_t takeCount) {
  size_t amount = 1;
  for (size_t i = 0; i < takeCount / 10; ++i) {
    // Tested before the multiplication, so a very long run stays at the largest value instead of
    // wrapping round; onTakeStuff then cuts it to the stack.
    if (amount > std::numeric_limits<size_t>::max() / 10) return std::numeric_limits<size_t>::max();
    amount *= 10;
  }
  return amount;
}

void InventoryMenu::moveUp() {
  PageLocal& s = activePageSel();
  // The top row has nothing above it, so the step goes to the previous entry there: with 5
  // columns, 7 goes to 2, 2 goes to 1 and 0 stays.
  if (s.sel >= columsCount)
    s.sel -= columsCount;
  else if (s.sel > 0)
    s.sel -= 1;
}

void InventoryMenu::moveDown() {
  PageLocal& s = activePageSel();
  // Goes a row down only if an entry lies there, otherwise one step right on the same page: with 5
  // columns and 8 entries, 2 goes to 7 but 4 goes to 5.
  if (!activePage().is(nullptr) && s.sel + columsCount < activeCount())
    s.sel += columsCount;
  else
    moveRight(false);
}

void InventoryMenu::moveLeft(bool usePage) {
  PageLocal& s = activePageSel();
  if (usePage) {
    // In column 0 the second page hands over to the first; on the first page the step falls
    // through to the end of the row above, and entry 0 stays.
    if (s.sel % columsCount != 0) {
      s.sel -= 1;
      return;
    }
    if (page == 1) {
      page = 0;
      return;
    }
  }
  if (s.sel > 0) s.sel -= 1;
}

void InventoryMenu::moveRight(bool usePage) {
  const size_t n = activeCount();
  PageLocal& s   = activePageSel();
  // The page changes at the right edge, at the last entry or on an empty list, provided another
  // page follows. Without one the step runs on into the next row.
  if (usePage && ((s.sel + 1) % columsCount == 0 || n == s.sel + 1 || n == 0) && size_t(page) + 1 < pagesCount()) {
    page = 1;
    return;
  }
  if (s.sel + 1 < n) s.sel += 1;
}

void InventoryMenu::adjustScroll() {
  const size_t n    = activeCount();
  const size_t rows = rowsCount();
  PageLocal& s      = activePageSel();
  // The list may have shrunk since the last call, so the selection is first pulled back onto the
  // last entry, or to 0 when nothing is left.
  if (s.sel >= n) s.sel = n == 0 ? 0 : n - 1;
  // Scroll counts rows: with 5 columns, scroll 3 and entry 7, it drops to 1, because row 1 starts
  // at entry 5.
  while (s.sel < s.scroll * columsCount) {
    if (s.scroll <= 1) {
      s.scroll = 0;
      return;
    }
    s.scroll -= 1;
  }
  // A window without a visible row keeps the scroll as it is rather than growing it forever.
  if (rows == 0) return;
  while (s.sel >= (rows + s.scroll) * columsCount) s.scroll += 1;
}

void InventoryMenu::processMove(Vantor::KeyEvent& e) {
  switch (keycodec.tr(e)) {
    case KeyCodec::Forward:
      moveUp();
      break;
    case KeyCodec::Back:
      moveDown();
      break;
    case KeyCodec::Left:
    case KeyCodec::RotateL:
      moveLeft(true);
      break;
    case KeyCodec::Right:
    case KeyCodec::RotateR:
      moveRight(true);
      break;
    default:
      break;
  }
}

void InventoryMenu::startTaking(LootMode m) {
  // The mode has to be set before onTakeStuff, which reads it for the amount of the first
  // transfer.
  lootMode = m;
  takeTimer.start(kTakeInterval);
  taking = true;
  onTakeStuff();
}

void InventoryMenu::keyDownEvent(Vantor::KeyEvent& e) {
  // Without a player there is nothing to act on, as for the mouse buttons.
  if (player == nullptr || state == State::Closed || state == State::LockPicking) {
    e.ignore();
    return;
  }
  processMove(e);
  const KeyCodec::Action a = keycodec.tr(e);
  using Event              = Vantor::Event;
  // The order of the tests matters: a Space key bound to Jump takes whole stacks and does not
  // reach the K_Space branch below.
  if (a == KeyCodec::Jump) {
    startTaking(LootMode::Stack);
  } else if (a == KeyCodec::ActionGeneric || e.key == Event::K_Return) {
    onItemAction(kNoSlot);
  } else if (e.key >= Event::K_3 && e.key <= Event::K_9) {
    // Relies on consecutive key codes: K_5 gives 3 + 2 = 5.
    onItemAction(uint8_t(3 + (e.key - Event::K_3)));
  } else if (e.key == Event::K_0) {
    onItemAction(10);
  } else if (e.key == Event::K_ESCAPE || a == KeyCodec::Inventory) {
    close();
  } else if (e.key == Event::K_Space) {
    startTaking(LootMode::Normal);
  } else if (e.key == Event::K_Z) {
    startTaking(LootMode::Ten);
  } else if (e.key == Event::K_X) {
    startTaking(LootMode::Hundred);
  }
  adjustScroll();
  update();
}

void InventoryMenu::keyRepeatEvent(Vantor::KeyEvent& e) {
  if (state == State::Closed || state == State::LockPicking) return;
  // Only movement repeats. Calling startTaking here would make a transfer with each repeat event.
  processMove(e);
  adjustScroll();
  update();
}

void InventoryMenu::keyUpEvent(Vantor::KeyEvent& /*e*/) {
  takeTimer.stop();
  taking   = false;
  lootMode = LootMode::Normal;
}

void InventoryMenu::mouseDownEvent(Vantor::MouseEvent& e) {
  if (player == nullptr || state == State::Closed) {
    e.ignore();
    return;
  }
  if (state == State::LockPicking) return;
  if (e.button == Vantor::Event::ButtonLeft) onItemAction(kNoSlot);
  if (e.button == Vantor::Event::ButtonRight) close();
  adjustScroll();
}

void InventoryMenu::mouseUpEvent(Vantor::MouseEvent& /*e*/) {
  takeTimer.stop();
  taking    = false;
  // The next click starts again with single items.
  takeCount = 0;
}

void InventoryMenu::mouseWheelEvent(Vantor::MouseEvent& e) {
  if (state == State::Closed) {
    e.ignore();
    return;
  }
  if (state == State::LockPicking) return;
  // Deltas beyond any real wheel are cut so the sum cannot overflow.
  const int32_t d = std::clamp(e.delta, -1200000, 1200000);
  scrollDelta     = std::clamp(scrollDelta + d, -1200000, 1200000);
  // One step takes 120 units, and smaller deltas add up: three events of 50 give one step and
  // leave 30.
  while (scrollDelta >= 120) {
    moveUp();
    scrollDelta -= 120;
  }
  while (scrollDelta <= -120) {
    moveDown();
    scrollDelta += 120;
  }
  adjustScroll();
  update();
}

void InventoryMenu::onItemAction(uint8_t slotHint) {
  const std::vector<Entry> list = entries(activePage());
  const size_t sel              = activePageSel().sel;
  if (sel >= list.size() || player == nullptr) return;
  const Entry e = list[sel];
  switch (state) {
    case State::Equip: {
      // Read before the action, since the item may be gone afterwards; the check below needs only
      // this number.
      const size_t cls = e.item->clsId();
      // Only a plain action takes worn gear off; a number key on a worn item still uses it with
      // that slot.
      if (slotHint == kNoSlot && e.equipped) {
        if (actions.unequip) actions.unequip(*player, cls);
      } else if (actions.use) {
        actions.use(*player, cls, slotHint);
      } else {
        player->useItem(cls, slotHint, false);
      }
      // After the last item of a stack was used up, stay on a neighbour.
      const std::vector<Entry> after = entries(activePage());
      PageLocal& s                   = activePageSel();
      if ((s.sel >= after.size() || after[s.sel].item->clsId() != cls) && s.sel > 0) s.sel -= 1;
      break;
    }
    case State::Chest:
    case State::Trade:
    case State::Ransack:
      startTaking(LootMode::Normal);
      break;
    case State::Closed:
    case State::LockPicking:
      break;
  }
}

void InventoryMenu::onTakeStuff() {
  if (player == nullptr) return;
  const Page& pg                = activePage();
  const std::vector<Entry> list = entries(pg);
  const size_t sel              = activePageSel().sel;
  if (pg.is(nullptr) || sel >= list.size()) return;
  const Entry& e = list[sel];
  const size_t c = e.count;

  size_t amount = c;
  switch (lootMode) {
    case LootMode::Normal:
      // Counted first, so takes 1 to 9 move one item each. From a stack of 25 they leave 16, the
      // tenth moves 10, and the eleventh takes the last 6 and resets the count for the next entry.
      takeCount += 1;
      amount = normalTakeAmount(takeCount);
      if (amount >= c) {
        amount    = c;
        takeCount = 0;
      }
      break;
    case LootMode::Stack:
      amount = c;
      break;
    case LootMode::Ten:
      amount = std::min<size_t>(10, c);
      break;
    case LootMode::Hundred:
      amount = std::min<size_t>(100, c);
      break;
  }

  // The side the active page shows decides the direction of the transfer.
  const bool own   = pg.is(&player->invent);
  const size_t cls = e.item->clsId();
  Transfer how     = Transfer::Drop;
  switch (state) {
    case State::Chest:
      how = own ? Transfer::PutIntoChest : Transfer::TakeFromChest;
      break;
    case State::Trade:
      how = own ? Transfer::Sell : Transfer::Buy;
      break;
    // Nothing can be given to a victim, and in Equip only the player's own items can be dropped,
    // so the wrong page ends the call.
    case State::Ransack:
      if (own) return;
      how = Transfer::TakeFromVictim;
      break;
    case State::Equip:
      if (!own) return;
      how = Transfer::Drop;
      break;
    case State::Closed:
    case State::LockPicking:
      return;
  }
  if (actions.transfer) actions.transfer(*player, how, trader, chest, cls, amount);
  // The transfer may have removed the entry, so the selection must be brought back into range.
  adjustScroll();
}

/*
 * Moves the selection of a quest list and opens the chosen topic, working directly on the value of
 * the menu item and asking the owner to redraw. Key releases, key repeats and the wheel share one
 * bounded step, so the selection cannot leave the list by any of them.
 */
#include "listviewdialog.h"

#include <skarda/addon/menu_item.h>

// The status that picks the topics is read once and stays fixed. Owner and list are references and
// must outlive the dialog.
ListViewDialog::ListViewDialog(GameMenu& owner, GameMenu::Item& list)
    : owner(owner), list(list), status(GameMenu::toStatus(list.handle ? list.handle->user_string[0] : "")) {
  setFocusPolicy(Vantor::ClickFocus);
  setCursorShape(Vantor::CursorShape::Hidden);
}

void ListViewDialog::showQuest() {
  owner.showQuest(list, status);
}

void ListViewDialog::move(int dir) {
  // Signed on purpose: with no quests n - 1 is -1 and the value stays at 0, where an unsigned
  // count would wrap round.
  const int64_t n = int64_t(GameMenu::numQuests(owner.questLog(), status));
  if (dir < 0 && list.value > 0) --list.value;
  if (dir > 0 && int64_t(list.value) < n - 1) ++list.value;
  owner.update();
}

void ListViewDialog::keyDownEvent(Vantor::KeyEvent& e) {
  e.accept();
}

void ListViewDialog::keyUpEvent(Vantor::KeyEvent& e) {
  switch (e.key) {
    case Vantor::Event::K_ESCAPE:
      close();
      break;
    case Vantor::Event::K_Up:
    case Vantor::Event::K_W:
      move(-1);
      break;
    case Vantor::Event::K_Down:
    case Vantor::Event::K_S:
      move(+1);
      break;
    case Vantor::Event::K_Return:
      showQuest();
      break;
    default:
      break;
  }
}

void ListViewDialog::keyRepeatEvent(Vantor::KeyEvent& e) {
  keyUpEvent(e);
}

void ListViewDialog::mouseDownEvent(Vantor::MouseEvent& e) {
  if (e.button == Vantor::Event::ButtonLeft) showQuest();
  if (e.button == Vantor::Event::ButtonRight) close();
}

void ListViewDialog::mouseWheelEvent(Vantor::MouseEvent& e) {
  if (e.delta > 0) move(-1);
  if (e.delta < 0) move(+1);
}

void ListViewDialog::paintEvent(Vantor::PaintEvent&) {}

void ListViewDialog::paintShadow(Vantor::PaintEvent&) {}

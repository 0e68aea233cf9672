#pragma once

#include "gamemenu.h"

#include <Vantor/ui/dialog.h>
#include <Vantor/ui/event.h>

// The invisible dialog in which the player moves through the topics of a quest list; the menu
// draws the list with the selected row.
class ListViewDialog : public Vantor::Dialog {
 public:
  ListViewDialog(GameMenu& owner, GameMenu::Item& list);

  void showQuest();

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;
  void keyRepeatEvent(Vantor::KeyEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseWheelEvent(Vantor::MouseEvent& e) override;

  GameMenu& owner;
  GameMenu::Item& list;
  const GameMenu::QuestStat status;

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;
  void paintShadow(Vantor::PaintEvent& e) override;

 private:
  void move(int dir);
};

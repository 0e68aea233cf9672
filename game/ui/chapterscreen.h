#pragma once

#include <Vantor/system/timer.h>
#include <Vantor/ui/widget.h>

#include <string>

namespace Vantor {
class Texture2d;
}

// The chapter announcement: a picture in the middle of the screen with a title above and a
// subtitle below, a sound played once, and the game paused until the screen closes after its time
// or on Escape.
class ChapterScreen : public Vantor::Widget {
 public:
  struct Show {
    std::string title;
    std::string subtitle;
    std::string img;
    std::string sound;
    int time = 0;
  };

  ChapterScreen();
  ~ChapterScreen() override;

  void show(const Show& s);
  void close();
  bool isActive() const { return active; }

  const Vantor::Texture2d* picture() const { return back; }
  const std::string& titleText() const { return title; }
  const std::string& subTitleText() const { return subTitle; }

  // The main window routes keys to the open screen itself.
  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;

 private:
  const Vantor::Texture2d* back = nullptr;
  bool active                   = false;
  Vantor::Timer timer;
  std::string title;
  std::string subTitle;
};

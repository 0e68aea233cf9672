#pragma once

#include <Vantor/ui/widget.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace Vantor {
class Device;
}

// The video player. In its least form it keeps the queue of videos asked for and drops one per
// tick; nothing plays yet, so it paints nothing.
class VideoWidget : public Vantor::Widget {
 public:
  VideoWidget();

  void pushVideo(std::string_view name);
  bool isActive() const { return !queue.empty(); }
  void tick();
  void paint(Vantor::Device& device, uint8_t cmdId);

  const std::deque<std::string>& queued() const { return queue; }

  void paintEvent(Vantor::PaintEvent& e) override;
  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;

 private:
  std::deque<std::string> queue;
};

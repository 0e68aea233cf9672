#include "videowidget.h"

VideoWidget::VideoWidget() {}

void VideoWidget::pushVideo(std::string_view name) {
  queue.emplace_back(name);
}

void VideoWidget::tick() {
  // Without a decoder behind it a video ends as soon as it starts.
  if (!queue.empty()) queue.pop_front();
}

void VideoWidget::paint(Vantor::Device& /*device*/, uint8_t /*cmdId*/) {}

void VideoWidget::paintEvent(Vantor::PaintEvent& /*e*/) {}

void VideoWidget::keyDownEvent(Vantor::KeyEvent& e) {
  if (isActive())
    e.accept();
  else
    e.ignore();
}

void VideoWidget::keyUpEvent(Vantor::KeyEvent& e) {
  if (isActive())
    e.accept();
  else
    e.ignore();
}

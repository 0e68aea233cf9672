/*
 * Shows a chapter picture with a title and subtitle, and keeps the game paused until the timer
 * runs out or Escape is pressed. The flag active ties show and close together, so one pause is
 * taken when the screen appears and one is given back when it goes. Painting needs both the flag
 * and a loaded picture.
 */
#include "chapterscreen.h"

#include "morrak.h"
#include "resources.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/ui/event.h>

ChapterScreen::ChapterScreen() {
  timer.timeout.bind(this, &ChapterScreen::close);
}

ChapterScreen::~ChapterScreen() {
  // The pause belongs to the game object; a screen that goes while shown gives it back.
  close();
}

void ChapterScreen::show(const Show& s) {
  back = Resources::loadTexture(s.img, false);
  // A second show while the screen is up replaces its content without pausing again, since close
  // gives back just one pause.
  if (!active) {
    if (Morrak* m = Morrak::inst()) m->pushPause();
    active = true;
  }
  title    = s.title;
  subTitle = s.subtitle;
  // Starting a running timer only changes its interval, so a new countdown starts from a stop.
  timer.stop();
  // With a time of zero or less no countdown runs, and the screen stays until Escape or
  // destruction.
  if (s.time > 0) timer.start(uint64_t(s.time));
  if (Morrak* m = Morrak::inst()) m->emitGlobalSoundWav(s.sound);
  update();
}

void ChapterScreen::close() {
  timer.stop();
  // The timer, Escape and the destructor can all lead here; a repeated call must not release a
  // pause held by something else.
  if (!active) return;
  active = false;
  if (Morrak* m = Morrak::inst()) m->popPause();
  update();
}

void ChapterScreen::keyDownEvent(Vantor::KeyEvent& e) {
  if (active && e.key == Vantor::KeyEvent::K_ESCAPE) {
    close();
    return;
  }
  e.ignore();
}

void ChapterScreen::keyUpEvent(Vantor::KeyEvent&) {}

void ChapterScreen::paintEvent(Vantor::PaintEvent& e) {
  if (!active || back == nullptr) return;
  const float s           = Morrak::interfaceScale(this);
  const Vantor::Size size = Morrak::options().newChapterSize;
  const int pw = int(float(size.w) * s), ph = int(float(size.h) * s);
  const int x = (w() - pw) / 2, y = (h() - ph) / 2;
  const int d = int(50.f * s);

  Vantor::Painter p(e, Vantor::Painter::Preserve);
  p.setBrush(Vantor::Brush(*back, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
  p.drawRect(x, y, pw, ph, 0.f, 0.f, float(back->w()), float(back->h()));

  const VykFont& big = Resources::font("font_old_20_white.tga", Resources::Normal, s);
  const int tw       = big.textSize(title).w;
  big.drawText(p, x + (pw - tw) / 2, y + d + big.pixelSize(), title);

  const VykFont& small = Resources::font(s);
  const int sw         = small.textSize(subTitle).w;
  small.drawText(p, x + (pw - sw) / 2, y + ph - d, subTitle);
}

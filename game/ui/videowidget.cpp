/*
 * Runs a queue of videos through one playing context at a time. `pushVideo` fills the queue under
 * the mutex, and an atomic flag tells `tick` and `isActive` without locking that something waits.
 * `tick` moves a name from the queue into `startVideo`, `paint` has the context produce a picture,
 * and `paintEvent` draws it. Both a failed start and a finished video end in `stopVideo`, which
 * closes the run once nothing is queued.
 */
#include "ui/videowidget.h"

#include "gamemusic.h"
#include "morrak.h"
#include "resources.h"
#include "ui/videowidgetcontext.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texturecast.h>
#include <Vantor/utility/log.h>
#include <skarda/vfs.h>

VideoWidget::VideoWidget() {
  setCursorShape(Vantor::CursorShape::Hidden);
}

VideoWidget::~VideoWidget() = default;

void VideoWidget::pushVideo(std::string_view name) {
  if (Morrak::settingsGetI("GAME", "scaleVideos") < 0) return;
  std::lock_guard<std::mutex> guard(syncVideo);
  pendingVideo.emplace(name);
  hasPendingVideo.store(true);
}

bool VideoWidget::isActive() const {
  return ctx != nullptr || hasPendingVideo.load();
}

std::deque<std::string> VideoWidget::queued() const {
  std::lock_guard<std::mutex> guard(syncVideo);
  // A std::queue cannot be iterated, so a copy is drained and the real queue stays untouched.
  std::queue<std::string> copy = pendingVideo;
  std::deque<std::string> out;
  for (; !copy.empty(); copy.pop()) out.push_back(copy.front());
  return out;
}

void VideoWidget::tick() {
  if (ctx != nullptr) {
    if (ctx->isFinished()) stopVideo();
    // `stopVideo` clears the context, so a finished video falls through and the next one can start
    // in the same tick.
    if (ctx != nullptr) return;
  }
  if (!hasPendingVideo.load()) return;

  std::string name;
  {
    std::lock_guard<std::mutex> guard(syncVideo);
    if (pendingVideo.empty()) return;
    name = std::move(pendingVideo.front());
    pendingVideo.pop();
    // Cleared before `startVideo` runs, so that if the last name fails to start, `stopVideo` sees
    // an empty queue and ends the run.
    if (pendingVideo.empty()) hasPendingVideo.store(false);
  }
  startVideo(name);
}

void VideoWidget::startVideo(const std::string& name) {
  const skarda::Vfs& vfs      = Resources::vdfsIndex();
  const skarda::VfsNode* node = vfs.find(name);
  if (node == nullptr) node = vfs.find(name + ".bik");
  if (node == nullptr) {
    Vantor::Log::e("unable to locate video file: \"", name, "\"");
    stopVideo();
    return;
  }

  std::unique_ptr<Context> next;
  try {
    next = std::make_unique<Context>(node->open_read());
  } catch (...) {
    Vantor::Log::e("unable to play video: \"", name, "\"");
    stopVideo();
    return;
  }

  // The old picture belongs to the old context, so the pointer has to go before that context is
  // destroyed.
  frame = nullptr;
  ctx   = std::move(next);
  // Only the first video of a run records the music state; a later one would record the music as
  // already off.
  if (!active) {
    active       = true;
    restoreMusic = GameMusic::inst().isEnabled();
    GameMusic::inst().setEnabled(false);
  }
}

void VideoWidget::stopVideo() {
  frame = nullptr;
  ctx.reset();
  if (!hasPendingVideo.load()) {
    // Only a run that switched the music off turns it back on: a request that fails outside a
    // run leaves the music as it is.
    if (active && restoreMusic && !GameMusic::inst().isEnabled()) GameMusic::inst().setEnabled(true);
    active = false;
  }
  update();
}

void VideoWidget::paint(Vantor::Device& device, uint8_t slot) {
  if (ctx == nullptr) return;
  try {
    ctx->advance(device, slot);
    frame = &Vantor::textureCast(ctx->frameImage());
    update();
  } catch (const Bink::VideoDecodingException& e) {
    // A damaged frame is only logged and the context stays, so the next call goes on with the
    // following frame.
    Vantor::Log::e("video decoding error. frame: ", ctx->currentFrame(), ", what: \"", e.what(), "\"");
  } catch (...) {
    Vantor::Log::e("video decoding error. frame: ", ctx->currentFrame());
    stopVideo();
  }
}

void VideoWidget::paintEvent(Vantor::PaintEvent& e) {
  if (ctx == nullptr || frame == nullptr) return;
  const int pw = frame->w(), ph = frame->h();
  if (pw < 1) return;

  Vantor::Painter p(e, Vantor::Painter::Preserve);
  p.setBrush(Vantor::Brush(Vantor::Color(0, 0, 0, 1), Vantor::Painter::Alpha));
  p.drawRect(0, 0, w(), h());

  // Fits the width and keeps the proportions: 1280x544 in a 1920x1080 widget gives a height of
  // 816, drawn from y 132.
  const int vh = int(float(w()) / float(pw) * float(ph));
  p.setBrush(Vantor::Brush(*frame, Vantor::Painter::NoBlend, Vantor::ClampMode::ClampToEdge));
  p.drawRect(0, (h() - vh) / 2, w(), vh, 0.f, 0.f, float(pw), float(ph));
}

void VideoWidget::mouseDownEvent(Vantor::MouseEvent& e) {
  if (active)
    e.accept();
  else
    e.ignore();
}

void VideoWidget::keyDownEvent(Vantor::KeyEvent& e) {
  e.accept();
  if (e.key == Vantor::Event::K_ESCAPE) stopVideo();
}

void VideoWidget::keyUpEvent(Vantor::KeyEvent& e) {
  e.accept();
}

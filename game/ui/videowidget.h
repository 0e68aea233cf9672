#pragma once

#include <Vantor/ui/widget.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <string_view>

namespace Vantor {
class Device;
class Texture2d;
}  // namespace Vantor

// Plays the game's videos full-screen over everything else. Any thread may ask for a video by
// name; the main thread starts them one after another in `tick`, produces their pictures in
// `paint` and shows them letterboxed on black. The game music stays off for a whole run of videos.
class VideoWidget : public Vantor::Widget {
 public:
  class Input;
  class Context;
  class SoundContext;
  class Sound;

  VideoWidget();
  ~VideoWidget() override;

  // Queues a video; nothing happens while videos are switched off in the settings. Any thread.
  void pushVideo(std::string_view name);
  bool isActive() const;
  // Ends a finished video and starts the next queued one.
  void tick();
  // Decodes, converts and paces the next picture, using the frame-in-flight slot's resources.
  void paint(Vantor::Device& device, uint8_t slot);
  void stopVideo();

  // The names waiting to be played, oldest first.
  std::deque<std::string> queued() const;

  void paintEvent(Vantor::PaintEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;

 private:
  std::unique_ptr<Context> ctx;
  // The picture paintEvent shows: always the current context's frame image, or none.
  const Vantor::Texture2d* frame = nullptr;
  // A run of videos is in progress and has switched the music off.
  bool active = false;
  // The music was on when the current (or last) run began.
  bool restoreMusic = false;
  std::atomic_bool hasPendingVideo{false};
  mutable std::mutex syncVideo;
  std::queue<std::string> pendingVideo;

  void startVideo(const std::string& name);

  friend struct VideoWidgetAccess;  // the tests look at the playing context
};

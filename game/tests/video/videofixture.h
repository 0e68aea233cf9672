#pragma once

#include "../shell/morrakfixture.h"

#include "gamemusic.h"
#include "graphics/shaders.h"
#include "ui/videowidget.h"
#include "ui/videowidgetcontext.h"
#include "ui/videowidgetsound.h"

#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/pictures.h>
#include <game_kit/logcapture.h>
#include <skarda/stream.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/windowdriver.h>

#include <Vantor/graphics/device.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The insides of the video window and its playing context.
struct VideoWidgetAccess {
  static VideoWidget::Context* ctx(VideoWidget& w) { return w.ctx.get(); }
  static const Vantor::Texture2d* frame(VideoWidget& w) { return w.frame; }
  static bool active(VideoWidget& w) { return w.active; }

  static std::vector<std::unique_ptr<VideoWidget::SoundContext>>& tracks(VideoWidget::Context& c) {
    return c.sndCtx;
  }
  static Vantor::StorageBuffer& staging(VideoWidget::Context& c, int slot) { return c.staging[slot]; }
  static Vantor::Fence& fence(VideoWidget::Context& c, int slot) { return c.sync[slot]; }
  static uint64_t frameTime(VideoWidget::Context& c) { return c.frameTime; }
  // What advance decodes before it converts the next picture.
  static void decodeAhead(VideoWidget::Context& c) { c.decodeAhead(); }

  // Stops every track's stream, so nothing but the test moves the audio clock: the output then
  // has played nothing, and what the stream took before (silence, the queue was empty) is
  // forgotten.
  static void silence(VideoWidget::Context& c) {
    for (auto& sc : c.sndCtx) {
      sc->snd = Vantor::SoundEffect();
      std::lock_guard<std::mutex> guard(sc->syncSamples);
      sc->blocks.clear();
      sc->handedFrames  = 0;
      sc->heardBefore   = 0;
      sc->mostHeld      = 0;
      sc->requestFrames = 0;
    }
  }
};

namespace videofixture {

inline std::vector<std::byte> bytesOf(const std::vector<uint8_t>& v) {
  std::vector<std::byte> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = std::byte(v[i]);
  return out;
}

inline std::unique_ptr<skarda::Read> readerOf(const std::vector<uint8_t>& v) {
  return skarda::Read::from(bytesOf(v));
}

// A game object with its music director and GPU pipelines over a kit game folder, on the shared
// device; time stands still on a fake clock and pacing sleeps move it on.
class VideoTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    music   = std::make_unique<GameMusic>();
    shaders = std::make_unique<Shaders>();
    VideoWidget::Context::setSleeper([this](uint32_t ms) {
      sleeps.push_back(ms);
      clock.advance(ms);
    });
  }
  void TearDown() override {
    VideoWidget::Context::setSleeper({});
    dev->waitIdle();
    shaders.reset();
    music.reset();
    MorrakFixture::TearDown();
  }

  // A video file of the game's loose files, found by the archive index once mounted.
  void putVideo(const std::string& name, const std::vector<uint8_t>& bytes) {
    put("_work/Data/Video/" + name, bytesOf(bytes));
  }
  void mount() { Resources::mountWork(folder.host() / "_work"); }

  std::unique_ptr<VideoWidget::Context> context(const BinkKit::FileLayout& layout) {
    return std::make_unique<VideoWidget::Context>(readerOf(BinkKit::writeFile(layout)));
  }

  // The frame image's pixels, RGBA, once the GPU is done.
  std::vector<uint8_t> picture(const VideoWidget::Context& c) {
    dev->waitIdle();
    const Vantor::Pixmap pm = dev->readPixels(c.frameImage());
    const auto* p           = static_cast<const uint8_t*>(pm.data());
    return std::vector<uint8_t>(p, p + pm.dataSize());
  }

  vantor_kit::DisplayLock displayLock;
  vantor_kit::FakeClock clock;
  game_kit::LogCapture log;
  std::unique_ptr<GameMusic> music;
  std::unique_ptr<Shaders> shaders;
  std::vector<uint32_t> sleeps;
};

}  // namespace videofixture

#include "../shell/mainwindowfixture.h"

#include "ui/videowidgetcontext.h"

#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/pictures.h>

#include <Vantor/graphics/device.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class VideoMainWindow : public mainwindowfixture::MainWindowTest {
 protected:
  void TearDown() override {
    VideoWidget::Context::setSleeper({});
    MainWindowTest::TearDown();
  }

  // The centre pixel of what the window showed last, RGBA.
  std::vector<int> shownCentre() {
    dev->waitIdle();
    const Vantor::Attachment img = probe->renderer().shownFrame(uint8_t(probe->cmdId() ^ 1));
    const Vantor::Pixmap pm      = dev->readPixels(img);
    const auto* p = static_cast<const uint8_t*>(pm.data()) + (size_t(pm.h() / 2) * pm.w() + pm.w() / 2) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST_F(VideoMainWindow, AVideoPlaysThroughTheFrameLoopAndEnds) {
  // Four frames of luma 10, 11, 12, 13 with grey chroma: the picture's red is 1.164 (Y - 16) clamped.
  BinkKit::FileLayout layout = BinkKit::filledVideo(64, 48, 4);
  for (int f = 0; f < 4; ++f) layout.frames[f].video = BinkKit::filledSection(64, 48, 60 + 40 * f, 128, 128);
  const std::vector<uint8_t> bytes = BinkKit::writeFile(layout);
  put("_work/Data/Video/INTRO.BIK", std::string(bytes.begin(), bytes.end()));
  open();
  std::vector<uint32_t> videoSleeps;
  VideoWidget::Context::setSleeper([&](uint32_t ms) {
    videoSleeps.push_back(ms);
    clock.advance(ms);
  });
  ASSERT_TRUE(music->isEnabled());

  morrak->onVideo("intro");
  EXPECT_TRUE(probe->video().isActive());
  clock.advance(10);
  EXPECT_EQ(probe->tick(), 0u) << "a video gives the game no step";
  EXPECT_FALSE(music->isEnabled());

  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    frame();
    const std::vector<int> px = shownCentre();
    const int want            = int(std::lround(std::clamp(1.164 * (60 + 40 * f - 16), 0.0, 255.0)));
    EXPECT_NEAR(px[0], want, 1);
    EXPECT_NEAR(px[1], want, 1);
    EXPECT_NEAR(px[2], want, 1);
  }
  // 25 frames a second on a still clock: each frame waited for its 40 ms.
  EXPECT_EQ(videoSleeps, (std::vector<uint32_t>{40, 40, 40, 40}));

  clock.advance(10);
  probe->tick();
  EXPECT_FALSE(probe->video().isActive());
  EXPECT_TRUE(music->isEnabled());
  // Escape during a video reaches the video first and is not the game's.
  morrak->onVideo("INTRO.BIK");
  clock.advance(10);
  probe->tick();
  ASSERT_TRUE(probe->video().isActive());
  const bool menuOpen = probe->menu().isActive();
  auto esc            = key(Vantor::Event::K_ESCAPE);
  probe->keyDown(esc);
  EXPECT_FALSE(probe->video().isActive());
  EXPECT_EQ(probe->uiKeyUp(), &probe->video());
  EXPECT_EQ(probe->menu().isActive(), menuOpen);
}

}  // namespace

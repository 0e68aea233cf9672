/*
 * A chapter screen is shown, timed out, closed and painted against a fake clock and a paint device
 * that records vertices. Showing the screen takes one pause of the game and ending it, by time,
 * Escape, close or destruction, gives that one back. The fixture holds a second pause from outside
 * throughout, so a release too many or too few can be told apart. Time moves only through fire,
 * which advances the clock and then runs the timers.
 */
#include "ui/chapterscreen.h"
#include "morrakfixture.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/system/applicationimpl.h>
#include <Vantor/ui/event.h>
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Vantor {
// Lets the tests run the application's timer pass by hand, without an event loop.
struct ApplicationTestAccess {
  static std::uint32_t onTimer() { return Application::impl.onTimer(); }
};
}  // namespace Vantor

namespace {

using morrakfixture::MorrakFixture;

// The using declarations make the two handlers public, so that tests can call them directly
// instead of sending events through a window.
struct TestScreen : ChapterScreen {
  using ChapterScreen::keyDownEvent;
  using ChapterScreen::paintEvent;
};

// Two glyphs, the second 8 texels wide, so a title of byte 1 is 8 pixels wide.
std::vector<std::byte> glyphs(uint32_t height) {
  return skarda_kit::FntWriter().height(height).glyph({0, 0, 0, 0, 0}).glyph({8, 0, 0, 1, 1}).build();
}

class ChapterScreenTest : public MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    put("_work/Data/CHAPTER.TGA", gamegpu::tga(2, 2, std::vector<uint8_t>(16, 200)));
    put("_work/Data/font_old_20_white.fnt", glyphs(20));
    put("_work/Data/font_old_20_white.tga", gamegpu::tga(1, 1, {1, 1, 1, 1}));
    put("_work/Data/font_old_10_white.fnt", glyphs(10));
    put("_work/Data/font_old_10_white.tga", gamegpu::tga(1, 1, {1, 1, 1, 1}));
    make();
    Resources::mountWork(folder.host() / "_work");
    // An outside pause that the screen must leave alone.
    morrak->pushPause();
  }
  // Whether the screen still holds a pause of its own besides the outside one.
  bool screenPause() {
    // Pauses nest, so the outside one is lifted for the moment of the question; what remains is
    // the screen's. It is pushed again afterwards to leave the state as it was.
    morrak->popPause();
    const bool p = morrak->isPause();
    morrak->pushPause();
    return p;
  }
  void fire(vantor_kit::FakeClock& clock, uint64_t ms) {
    clock.advance(ms);
    // One pass may not finish the work, so the pass is repeated until it reports 0.
    while (Vantor::ApplicationTestAccess::onTimer() > 0) {
    }
  }
  // The time is in milliseconds, and 0 shows the screen without a countdown.
  static ChapterScreen::Show request(int time, std::string img = "CHAPTER.TGA") {
    return ChapterScreen::Show{"\x01", "\x01", std::move(img), "NONE.WAV", time};
  }
  static Vantor::KeyEvent key(Vantor::KeyEvent::KeyType k) {
    return Vantor::KeyEvent(k, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
  }
};

TEST_F(ChapterScreenTest, ShowTakesOnePauseAndTheTimeCloses) {
  vantor_kit::FakeClock clock(5000);
  TestScreen s;
  s.show(request(5000));
  EXPECT_TRUE(s.isActive());
  EXPECT_TRUE(screenPause());
  EXPECT_EQ(s.picture(), Resources::loadTexture("CHAPTER.TGA", false));
  EXPECT_EQ(s.titleText(), "\x01");
  fire(clock, 3000);
  EXPECT_TRUE(s.isActive());
  s.show(request(5000));  // while active: no second pause, and the countdown starts again
  // 7000 ms have now passed since the first show, 2000 more than its countdown, so only the
  // restarted one can keep the screen up. The next 1000 ms complete its 5000.
  fire(clock, 4000);
  EXPECT_TRUE(s.isActive());
  fire(clock, 1000);
  EXPECT_FALSE(s.isActive());
  EXPECT_FALSE(screenPause());
  fire(clock, 10000);
  EXPECT_FALSE(screenPause());  // no second release
}

TEST_F(ChapterScreenTest, KeysAndUntimedScreens) {
  vantor_kit::FakeClock clock(5000);
  TestScreen s;
  auto esc = key(Vantor::KeyEvent::K_ESCAPE);
  s.keyDownEvent(esc);
  EXPECT_FALSE(esc.isAccepted());  // inactive: reaches the game
  EXPECT_FALSE(screenPause());

  s.show(request(0));
  fire(clock, 100000);
  EXPECT_TRUE(s.isActive());
  auto other = key(Vantor::KeyEvent::K_A);
  s.keyDownEvent(other);
  EXPECT_FALSE(other.isAccepted());
  EXPECT_TRUE(s.isActive());
  EXPECT_TRUE(screenPause());
  auto esc2 = key(Vantor::KeyEvent::K_ESCAPE);
  s.keyDownEvent(esc2);
  EXPECT_TRUE(esc2.isAccepted());
  EXPECT_FALSE(s.isActive());
  EXPECT_FALSE(screenPause());

  // A timed screen closed by Escape: its countdown ends with it and releases nothing later.
  s.show(request(1000));
  auto esc3 = key(Vantor::KeyEvent::K_ESCAPE);
  s.keyDownEvent(esc3);
  // The same screen is shown again without a time. Had the 1000 ms countdown survived the Escape,
  // it would close this one within the 2000 ms below.
  s.show(request(0));
  fire(clock, 2000);
  EXPECT_TRUE(s.isActive());
  EXPECT_TRUE(screenPause());
  s.close();
  s.close();
  EXPECT_FALSE(screenPause());

  // Destroyed while shown: the pause goes back.
  {
    TestScreen t;
    t.show(request(0));
    EXPECT_TRUE(screenPause());
  }
  EXPECT_FALSE(screenPause());
}

TEST_F(ChapterScreenTest, PaintsPictureAndTexts) {
  for (bool picture : {true, false}) {
    TestScreen s;
    s.resize(1920, 1080);
    s.show(request(0, picture ? "CHAPTER.TGA" : "MISSING.TGA"));
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, 1920u, 1080u);
    s.paintEvent(e);
    // Without its picture the screen draws nothing, not even the texts, but it stays active and so
    // still has to be closed.
    if (!picture) {
      EXPECT_TRUE(dev.points.empty());
      EXPECT_TRUE(s.isActive());
      continue;
    }
    // Three rectangles of two triangles with three points each: picture, title and subtitle, in
    // that order.
    ASSERT_EQ(dev.points.size(), 18u);
    // Turns a device coordinate from -1 to 1 into a pixel: 0 on a width of 1920 becomes 960.
    const auto px   = [](float v, float size) { return int(std::lround((v + 1.f) * size / 2.f)); };
    const auto rect = [&](size_t i) {
      // Of the six points of a rectangle, the first and the third are opposite corners, which is
      // enough to recover its position and size.
      const auto& a = dev.points[i * 6];
      const auto& b = dev.points[i * 6 + 2];
      return Vantor::Rect(px(a.x, 1920), px(a.y, 1080), px(b.x, 1920) - px(a.x, 1920),
                          px(b.y, 1080) - px(a.y, 1080));
    };
    // The 2 x 2 texture is stretched to 800 x 600 and centred: (1920 - 800) / 2 = 560 and (1080 -
    // 600) / 2 = 240. The texts are centred in it, 560 + (800 - 8) / 2 = 956; the title starts at
    // 240 + 50 = 290 and the subtitle ends at 840 - 50 = 790.
    EXPECT_EQ(rect(0), Vantor::Rect(560, 240, 800, 600));
    EXPECT_EQ(rect(1), Vantor::Rect(956, 290, 8, 20));  // title: top 50 below the picture's
    EXPECT_EQ(rect(2), Vantor::Rect(956, 780, 8, 10));  // subtitle: bottom 50 above the picture's
  }
}

}  // namespace

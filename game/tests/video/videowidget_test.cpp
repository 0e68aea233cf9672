/*
 * Drives a video window by hand and checks what it queues, plays, draws and logs. Names pushed
 * into the queue are taken by tick, which opens a video or ends a finished one; paint then decodes
 * and converts the next picture, and paintEvent draws it. The tests call these steps in that order
 * themselves, so the state between two steps can be checked. The music's enabled flag is shared
 * with the rest of the game, so several tests follow it from the start of a run of videos to its
 * end.
 */
#include "videofixture.h"

#include <game_kit/bink/planewriter.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <Vantor/graphics/textureatlas.h>
#include <Vantor/graphics/texturecast.h>
#include <Vantor/ui/event.h>

#include <thread>
#include <tuple>

using namespace BinkKit;
using Vantor::Event;
using videofixture::VideoTest;

namespace {

// No frame loop runs here: a video moves on by explicit paint calls and is closed by a later tick,
// a key or an error.
class VideoWindow : public VideoTest {
 protected:
  static Vantor::KeyEvent key(Event::KeyType k) {
    return Vantor::KeyEvent(k, Event::M_NoModifier, Event::KeyDown);
  }

  // Paints until the video has decoded all its frames.
  void playOut(VideoWidget& w) {
    // The context is looked up anew on each pass because a paint that fails can close the video
    // and leave none. The limit of 1000 keeps a video that never finishes from hanging the test,
    // and i & 1 alternates the two frame slots.
    for (int i = 0;
         i < 1000 && VideoWidgetAccess::ctx(w) != nullptr && !VideoWidgetAccess::ctx(w)->isFinished(); ++i)
      w.paint(*dev, uint8_t(i & 1));
  }

  bool logged(const std::string& text) const { return log.has(Vantor::Log::Error, text); }

  // The luma the frame image shows, read back from its first pixel (all fill blocks).
  int shownRed(VideoWidget& w) {
    // The GPU must be done with the last paint's conversion before the image is read. Callers need
    // a playing video, since the context is used without a null check.
    dev->waitIdle();
    const Vantor::Pixmap pm = dev->readPixels(VideoWidgetAccess::ctx(w)->frameImage());
    return static_cast<const uint8_t*>(pm.data())[0];
  }
};

TEST_F(VideoWindow, SwitchedOffVideosAreNotQueued) {
  Morrak::settingsSetI("GAME", "scaleVideos", -1);
  VideoWidget w;
  w.pushVideo("INTRO.BIK");
  EXPECT_FALSE(w.isActive());
  EXPECT_TRUE(w.queued().empty());
  Morrak::settingsSetI("GAME", "scaleVideos", 0);
  w.pushVideo("INTRO.BIK");
  EXPECT_TRUE(w.isActive());
  // One entry, not two: the name pushed while videos were off was dropped, not kept for later.
  EXPECT_EQ(w.queued(), (std::deque<std::string>{"INTRO.BIK"}));
}

TEST_F(VideoWindow, TwoThreadsQueueAtOnce) {
  VideoWidget w;
  constexpr int count = 200;
  // Names carry their thread's tag and a running number, A0 to A199 and B0 to B199, so a lost,
  // doubled or reordered push shows up.
  auto push           = [&w](char tag) {
    for (int i = 0; i < count; ++i) w.pushVideo(std::string(1, tag) + std::to_string(i));
  };
  std::thread a(push, 'A'), b(push, 'B');
  a.join();
  b.join();
  const std::deque<std::string> q = w.queued();
  ASSERT_EQ(q.size(), size_t(2 * count));
  // Each thread's names keep their order.
  int next[2] = {0, 0};
  // The two threads may interleave in any way, so each tag has its own counter: after A0, B0, A1
  // the next A name must be A2 and the next B name B1.
  for (const std::string& n : q) {
    const int t = n[0] == 'A' ? 0 : 1;
    EXPECT_EQ(n.substr(1), std::to_string(next[t]));
    ++next[t];
  }
}

TEST_F(VideoWindow, TickFindsStartsOrDropsOneNamePerCall) {
  putVideo("INTRO.BIK", writeFile(filledVideo(16, 16, 2)));
  putVideo("EXACT", writeFile(filledVideo(16, 16, 2)));
  // Found by name but not a Bink file, so it fails at opening and not at the lookup.
  putVideo("BROKEN.BIK", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
  mount();
  struct Case {
    std::vector<std::string> names;
    // After each tick: whether a video plays, and the error line logged by it (or none).
    std::vector<std::pair<bool, std::string>> ticks;
  };
  // Lookup ignores case and manages with or without the extension: "intro" finds INTRO.BIK, while
  // "exact" finds a file that has none. Errors quote the name as it was pushed.
  const Case cases[] = {
      {{"intro"}, {{true, ""}}},
      {{"Intro.Bik"}, {{true, ""}}},
      {{"exact"}, {{true, ""}}},
      {{"MISSING"}, {{false, "unable to locate video file: \"MISSING\""}}},
      {{"BROKEN"}, {{false, "unable to play video: \"BROKEN\""}}},
      {{"MISSING", "INTRO"}, {{false, "unable to locate video file: \"MISSING\""}, {true, ""}}},
      {{"BROKEN.BIK", "MISSING", "EXACT"},
       {{false, "unable to play video: \"BROKEN.BIK\""},
        {false, "unable to locate video file: \"MISSING\""},
        {true, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    VideoWidget w;
    for (const auto& n : c.names) w.pushVideo(n);
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      SCOPED_TRACE(i);
      // Cleared before each tick, so an error is matched to the tick that logged it.
      log.clear();
      w.tick();
      EXPECT_EQ(VideoWidgetAccess::ctx(w) != nullptr, c.ticks[i].first);
      std::vector<std::string> errors;
      for (const auto& l : log.lines())
        if (l.mode == Vantor::Log::Error) errors.push_back(l.text);
      EXPECT_EQ(errors, c.ticks[i].second.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{c.ticks[i].second});
      // A failed name uses up its tick as well: three names leave 2, 1 and then 0 in the queue.
      EXPECT_EQ(w.queued().size(), c.names.size() - i - 1);
    }
    EXPECT_EQ(w.isActive(), c.ticks.back().first);
    // A playing video keeps the next tick from taking a name; it ends once decoded.
    playOut(w);
    w.tick();
    EXPECT_FALSE(w.isActive());
  }
}

TEST_F(VideoWindow, ARunOfVideosSwitchesTheMusicOffOnce) {
  putVideo("A.BIK", writeFile(filledVideo(16, 16, 2)));
  putVideo("B.BIK", writeFile(filledVideo(16, 16, 3)));
  mount();
  for (bool musicBefore : {true, false}) {
    SCOPED_TRACE(musicBefore);
    // Both starting states are tried, because the end of a run must bring back what was there
    // before and not simply switch the music on.
    music->setEnabled(musicBefore);
    VideoWidget w;
    w.pushVideo("A");
    w.pushVideo("B");
    std::vector<bool> on;
    const auto note = [&] { on.push_back(music->isEnabled()); };
    w.tick();  // A starts
    note();
    playOut(w);
    // Ending A and starting B take separate ticks. In the tick between them no video plays, yet
    // the run goes on and the music must stay off.
    w.tick();  // A ends, B waits
    note();
    w.tick();  // B starts
    note();
    playOut(w);
    w.tick();  // B ends, the run is over
    note();
    EXPECT_EQ(on, (std::vector<bool>{false, false, false, musicBefore}));
    EXPECT_FALSE(w.isActive());
    EXPECT_FALSE(VideoWidgetAccess::active(w));
  }
}

TEST_F(VideoWindow, EscapeSkipsToTheNextVideoAndTheMusicStaysOff) {
  // Twenty frames keep A unfinished after one paint, and the differing frame counts tell below
  // which video is open.
  putVideo("A.BIK", writeFile(filledVideo(16, 16, 20)));
  putVideo("B.BIK", writeFile(filledVideo(16, 16, 2)));
  mount();
  VideoWidget w;
  w.pushVideo("A");
  w.pushVideo("B");
  w.tick();
  w.paint(*dev, 0);
  Vantor::KeyEvent esc = key(Event::K_ESCAPE);
  w.keyDownEvent(esc);
  EXPECT_TRUE(esc.isAccepted());
  EXPECT_EQ(VideoWidgetAccess::ctx(w), nullptr);
  EXPECT_EQ(VideoWidgetAccess::frame(w), nullptr);
  // Still active without a context, because B waits in the queue.
  EXPECT_TRUE(w.isActive());
  EXPECT_FALSE(music->isEnabled());
  w.tick();
  ASSERT_NE(VideoWidgetAccess::ctx(w), nullptr);
  EXPECT_EQ(VideoWidgetAccess::ctx(w)->video().frameCount(), 2u) << "B plays";
  EXPECT_FALSE(music->isEnabled());
  // Escape in the last one ends the run.
  Vantor::KeyEvent esc2 = key(Event::K_ESCAPE);
  w.keyDownEvent(esc2);
  EXPECT_FALSE(w.isActive());
  EXPECT_TRUE(music->isEnabled());
}

// A whole run is played first, so the window has already seen the music on once; restoring that
// old state after the failed request would be the mistake caught here.
TEST_F(VideoWindow, AFailedRequestOutsideARunLeavesTheMusicAlone) {
  putVideo("A.BIK", writeFile(filledVideo(16, 16, 1)));
  mount();
  VideoWidget w;
  w.pushVideo("A");
  w.tick();
  playOut(w);
  w.tick();
  ASSERT_TRUE(music->isEnabled());
  // The player switches the music off afterwards; a video that cannot be found does not undo it.
  music->setEnabled(false);
  w.pushVideo("MISSING");
  w.tick();
  EXPECT_FALSE(w.isActive());
  EXPECT_FALSE(music->isEnabled());
}

TEST_F(VideoWindow, KeysAreTakenAndTheMouseOnlyDuringARun) {
  putVideo("A.BIK", writeFile(filledVideo(16, 16, 5)));
  mount();
  VideoWidget w;
  EXPECT_EQ(w.cursorShape(), Vantor::CursorShape::Hidden);
  const auto mouse = [&w] {
    Vantor::MouseEvent m(10, 10, Event::ButtonLeft);
    // Accepted beforehand, so a false result means that the window itself refused the press. The
    // key events below start out ignored for the opposite reason.
    m.accept();
    w.mouseDownEvent(m);
    return m.isAccepted();
  };
  EXPECT_FALSE(mouse()) << "idle: the press goes to the widgets below";
  w.pushVideo("A");
  w.tick();
  ASSERT_NE(VideoWidgetAccess::ctx(w), nullptr);
  EXPECT_TRUE(mouse());
  for (Event::KeyType k : {Event::K_Return, Event::K_Space, Event::K_A, Event::K_F1}) {
    Vantor::KeyEvent e = key(k);
    e.ignore();
    w.keyDownEvent(e);
    EXPECT_TRUE(e.isAccepted());
    Vantor::KeyEvent up(k, Event::M_NoModifier, Event::KeyUp);
    up.ignore();
    w.keyUpEvent(up);
    EXPECT_TRUE(up.isAccepted());
  }
  EXPECT_NE(VideoWidgetAccess::ctx(w), nullptr) << "only Escape stops";
}

TEST_F(VideoWindow, ADecodingErrorSkipsItsFrameAndOtherErrorsEndTheVideo) {
  // Luma is 10 plus the frame index and red is 1.164 (Y - 16) clamped at 0, so frames 0 to 6 all
  // look black. The break comes late enough for its neighbours to differ: frame 9 gives about 3,
  // frame 11 about 6.
  FileLayout broken       = filledVideo(16, 16, 13);
  broken.frames[10].video = brokenSection(16, 16);
  FileLayout cut          = filledVideo(16, 16, 5, {{22050, 0}});
  // A frame without its video section is not a block decoding error, so it takes the path that
  // ends the video.
  cut.frames[2].video.clear();
  putVideo("BROKEN.BIK", writeFile(broken));
  putVideo("CUT.BIK", writeFile(cut));
  mount();

  VideoWidget w;
  w.pushVideo("BROKEN");
  w.tick();
  // Shows frames 0 to 9. The last one used slot 1, so the failing paint goes on with slot 0.
  for (int i = 0; i < 10; ++i) w.paint(*dev, uint8_t(i & 1));
  const Vantor::Texture2d* shown = VideoWidgetAccess::frame(w);
  ASSERT_NE(shown, nullptr);
  const int tenth = shownRed(w);
  log.clear();
  w.paint(*dev, 0);
  // The number logged is already one past the broken frame's index of 10; the cut video further
  // down reports its index 2 unchanged.
  EXPECT_TRUE(logged("video decoding error. frame: 11, what: \"not implemented block type\""))
      << (log.lines().empty() ? "" : log.lines().front().text);
  EXPECT_EQ(VideoWidgetAccess::frame(w), shown) << "the last good picture stays";
  EXPECT_EQ(shownRed(w), tenth);
  w.paint(*dev, 1);
  EXPECT_EQ(VideoWidgetAccess::ctx(w)->video().currentFrame(), 12u);
  // Frame 11 shows luma 21 where frame 9 showed 19.
  EXPECT_GT(shownRed(w), tenth);
  // Twelve of 13 frames are through, so this tick must not close the video.
  w.tick();
  EXPECT_NE(VideoWidgetAccess::ctx(w), nullptr);

  w.stopVideo();
  ASSERT_TRUE(music->isEnabled());
  w.pushVideo("CUT");
  w.tick();
  w.paint(*dev, 0);
  w.paint(*dev, 1);
  log.clear();
  w.paint(*dev, 0);
  // The whole log is compared, so a second line would fail the test too.
  EXPECT_EQ(
      log.lines(),
      (std::vector<game_kit::LogCapture::Line>{{Vantor::Log::Error, "video decoding error. frame: 2"}}));
  EXPECT_EQ(VideoWidgetAccess::ctx(w), nullptr);
  EXPECT_EQ(VideoWidgetAccess::frame(w), nullptr);
  EXPECT_FALSE(w.isActive());
  EXPECT_TRUE(music->isEnabled());
}

// The painter clips the rectangles it draws to the device.
using Quad = vantor_kit::RecordingPaintDevice::Quad;

TEST_F(VideoWindow, ThePictureIsLetterboxedOnBlack) {
  struct Case {
    uint32_t vw, vh;
    int ww, wh;
    // Where the whole picture goes, before the device clips it.
    int y, h;
  };
  // The picture takes the full width and its height follows: 640x480 on 1920x1080 gives 1920 / 640
  // * 480 = 1440 rows, starting at (1080 - 1440) / 2 = -180. A tall window gets black bars, a wide
  // one cuts the top and bottom.
  const Case cases[] = {
      {640, 480, 1920, 1080, -180, 1440},
      {64, 32, 640, 480, 80, 320},
      // 100 / 48 * 16 is 33.33: truncated, and so is the half of the 67 rows left.
      {48, 16, 100, 100, 33, 33},
      // (20 - 33) / 2 truncates toward zero.
      {16, 16, 33, 20, -6, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vw << "x" << c.vh << " on " << c.ww << "x" << c.wh);
    VideoWidget w;
    w.resize(c.ww, c.wh);
    const auto paintInto = [&](vantor_kit::RecordingPaintDevice& pd) {
      Vantor::TextureAtlas atlas;
      Vantor::PaintEvent e(pd, atlas, uint32_t(c.ww), uint32_t(c.wh));
      w.paintEvent(e);
    };
    {
      vantor_kit::RecordingPaintDevice pd;
      paintInto(pd);
      EXPECT_TRUE(pd.points.empty()) << "nothing without a context";
    }
    const std::string name = "V" + std::to_string(c.vw) + "X" + std::to_string(c.vh) + ".BIK";
    putVideo(name, writeFile(filledVideo(c.vw, c.vh, 2)));
    // Mounted again for each case, so that the file just written gets into the index.
    mount();
    w.pushVideo(name);
    w.tick();
    ASSERT_NE(VideoWidgetAccess::ctx(w), nullptr);
    {
      vantor_kit::RecordingPaintDevice pd;
      paintInto(pd);
      // tick only opens the video; there is no picture to draw until paint has converted one.
      EXPECT_TRUE(pd.points.empty()) << "no picture before the first paint";
    }
    w.paint(*dev, 0);
    vantor_kit::RecordingPaintDevice pd;
    paintInto(pd);
    const std::vector<Quad> q = pd.quads(c.ww, c.wh);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(std::make_tuple(q[0].x, q[0].y, q[0].w, q[0].h), std::make_tuple(0, 0, c.ww, c.wh));
    EXPECT_EQ(std::make_tuple(q[0].r, q[0].g, q[0].b, q[0].a), std::make_tuple(0.f, 0.f, 0.f, 1.f));

    // The clipped part keeps its share of the texture: in the first case rows 0 to 1080 of a
    // picture at -180 give v from 180 / 1440 = 0.125 to 1260 / 1440 = 0.875.
    const int top = std::max(c.y, 0), bottom = std::min(c.y + c.h, c.wh);
    EXPECT_EQ(std::make_tuple(q[1].x, q[1].y, q[1].w, q[1].h), std::make_tuple(0, top, c.ww, bottom - top));
    EXPECT_NEAR(q[1].v1, float(top - c.y) / float(c.h), 1e-4);
    EXPECT_NEAR(q[1].v2, float(bottom - c.y) / float(c.h), 1e-4);
    // Black blends; the picture (an RGBA8 image) does not, and stays inside its edges.
    std::vector<std::string> state;
    for (const std::string& s : pd.stateCalls())
      if (s.rfind("blend", 0) == 0 || s.rfind("texture", 0) == 0) state.push_back(s);
    EXPECT_EQ(state, (std::vector<std::string>{"blend 1", "texture 1 frm 4 clamp 1", "blend 0"}));

    // The next picture of the same size comes in the same image: the device sees no new texture.
    w.paint(*dev, 1);
    // Only the recorded calls are cleared. The device is kept, so its texture numbers still
    // compare with those of the first picture.
    pd.calls.clear();
    paintInto(pd);
    EXPECT_EQ(std::count(pd.calls.begin(), pd.calls.end(), "texture 1 frm 4 clamp 1"), 1);
  }
}

}  // namespace

/*
 * Feeds hand-made key, mouse and paint events to a console widget and checks the log, cursor,
 * history and painted rectangles that result. The fixture writes a script, a font and textures
 * into a work folder and mounts it before a test creates its console. The last log entry doubles
 * as the input line, so typing, completion and history are all read back from there. Most tests
 * call the event handlers directly; the exec test runs the real event loop and lets a timer press
 * the keys.
 */
#include "ui/consolewidget.h"
#include "morrakfixture.h"

#include "game/gamescript.h"
#include "game/gamesession.h"
#include "world/world.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/event.h>
#include <game_kit/gamescripts.h>
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using K = Vantor::KeyEvent;

struct TestConsole : ConsoleWidget {
  using ConsoleWidget::ConsoleWidget;
  using ConsoleWidget::keyDownEvent;
  using ConsoleWidget::paintEvent;

  // Calls the handler directly, so no focus or event loop is involved. The event is discarded, so
  // a test that needs its accepted flag has to build its own.
  void press(K::KeyType k, uint32_t code = 0, Vantor::Event::Modifier m = Vantor::Event::M_NoModifier) {
    K e(k, code, m, Vantor::Event::KeyDown);
    keyDownEvent(e);
  }
  void type(std::string_view s) {
    // The character travels in the code alone. Going through uint8_t first keeps a byte above 127
    // from sign-extending into a huge code.
    for (char c : s) press(K::K_NoKey, uint32_t(uint8_t(c)));
  }
  // After Return this is the new, empty input line; the entered one has moved up.
  const std::string& line() const { return logLines().back(); }
};

class ConsoleWidgetTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    // A game script with one variable, for a command that prints.
    auto s = game_kit::gameScript();
    s.int_var("COUNTER");
    put("_work/Data/Scripts/_compiled/MORRAK.DAT", s.build());
    // Byte 'a' is 5 wide, every other glyph 2; lines 10 high.
    skarda_kit::FntWriter w;
    w.height(10);
    // Giving 'a' its own width makes text offsets visible: in the paint test the cursor after one
    // 'a' must stand at 8 + 5 = 13.
    for (int i = 0; i < 128; ++i) w.glyph({uint8_t(i == 'a' ? 5 : 2), 0, 0, 1, 1});
    put("_work/Data/font_old_10_white.fnt", w.build());
    put("_work/Data/font_old_10_white.tga", gamegpu::tga(1, 1, {1, 1, 1, 1}));
    put("_work/Data/CONSOLE.TGA", gamegpu::tga(2, 2, std::vector<uint8_t>(16, 100)));
    make();
    Resources::mountWork(folder.host() / "_work");
  }
  // As a fixture member it outlives the console each test creates on the stack.
  Vantor::Widget mainWindow;
};

TEST_F(ConsoleWidgetTest, Construction) {
  TestConsole c(mainWindow);
  EXPECT_EQ(c.sizeHint(), Vantor::Size(1024, 256));
  EXPECT_EQ(c.margins().left, 8);
  EXPECT_EQ(c.margins().bottom, 8);
  EXPECT_EQ(c.sizePolicy().typeH, Vantor::Fixed);
  EXPECT_EQ(c.logLines(), (std::vector<std::string>{"Brisveldan v1.0.3756", ""}));
  EXPECT_EQ(c.historyPos(), ConsoleWidget::NotBrowsing);
  EXPECT_FALSE(c.isOpen());
  // Printed text goes in above the input line, which stays last.
  c.devConsole().print("hello");
  EXPECT_EQ(c.logLines(), (std::vector<std::string>{"Brisveldan v1.0.3756", "hello", ""}));
}

TEST_F(ConsoleWidgetTest, EditingKeys) {
  TestConsole c(mainWindow);
  c.type("a-b.9_Z z:\"");
  EXPECT_EQ(c.line(), "a-b.9_Z z");  // ':' and '"' dropped
  EXPECT_EQ(c.cursor(), 9u);
  c.press(K::K_Right);
  EXPECT_EQ(c.cursor(), 9u);
  c.press(K::K_Delete);
  EXPECT_EQ(c.line(), "a-b.9_Z z");
  // Twelve steps from position 9 overshoot on purpose, to show that the cursor stops at 0.
  for (int i = 0; i < 12; ++i) c.press(K::K_Left);
  EXPECT_EQ(c.cursor(), 0u);
  c.press(K::K_Back);
  EXPECT_EQ(c.line(), "a-b.9_Z z");
  c.press(K::K_Delete);
  EXPECT_EQ(c.line(), "-b.9_Z z");
  // Typing inserts at the cursor, here in front of the remaining text, and moves it one on.
  c.type("x");
  EXPECT_EQ(c.line(), "x-b.9_Z z");
  EXPECT_EQ(c.cursor(), 1u);
  c.press(K::K_Back);
  EXPECT_EQ(c.line(), "-b.9_Z z");
  EXPECT_EQ(c.cursor(), 0u);
  for (K::KeyType f : {K::K_F1, K::K_F5, K::K_F12}) {
    K e(f, 0, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
    c.keyDownEvent(e);
    EXPECT_FALSE(e.isAccepted());
  }
  EXPECT_EQ(c.line(), "-b.9_Z z");

  // Completion: a single known command completes and the cursor goes to the end.
  c.press(K::K_C, 'c', Vantor::Event::M_Command);
  EXPECT_EQ(c.line(), "");
  EXPECT_EQ(c.logLines()[c.logLines().size() - 2], "-b.9_Z z");  // abandoned, still in the log
  c.press(K::K_Tab);
  EXPECT_EQ(c.line(), "");
  c.type("ins");
  // Moves the cursor to 2, inside "ins", to show that completion works on the whole line and then
  // puts the cursor after the added space, at 7.
  c.press(K::K_Left);
  c.press(K::K_Tab);
  EXPECT_EQ(c.line(), "insert ");
  EXPECT_EQ(c.cursor(), 7u);
  c.type("q");
  c.press(K::K_Left);
  c.press(K::K_Tab);  // no change: the cursor stays
  EXPECT_EQ(c.cursor(), 7u);
}

TEST_F(ConsoleWidgetTest, HistoryAndReturn) {
  TestConsole c(mainWindow);
  c.press(K::K_Up);
  EXPECT_EQ(c.line(), "");
  EXPECT_EQ(c.historyPos(), ConsoleWidget::NotBrowsing);
  c.press(K::K_Return);  // empty: nothing
  EXPECT_EQ(c.logLines().size(), 2u);

  auto game = std::make_unique<GameSession>();
  // Takes the game by reference, so it is built before the pointer is moved into morrak below.
  GameScript script(*game);
  game->setWorld(std::make_unique<World>("CONSOLE.ZEN"));
  game->world()->setScript(&script);
  morrak->setGame(std::move(game));
  c.type("abc");
  c.press(K::K_Return);
  // For an unknown command the message replaces the typed line, so the log grows by one entry, not
  // two.
  EXPECT_EQ(c.logLines(), (std::vector<std::string>{"Brisveldan v1.0.3756", "Unknown command : abc", ""}));
  EXPECT_EQ(c.cursor(), 0u);
  c.type("p counter");
  c.press(K::K_Return);
  c.type("p counter");
  c.press(K::K_Return);
  // History keeps unknown commands and repeats alike, oldest first.
  EXPECT_EQ(c.history(), (std::vector<std::string>{"abc", "p counter", "p counter"}));
  EXPECT_EQ(c.logLines()[2], "p counter");  // a known command keeps its line
  EXPECT_EQ(c.logLines()[3], "COUNTER = 0") << "what the command prints follows its line";

  // An unfinished line, which must come back once browsing moves down past the newest entry.
  c.type("ab");
  c.press(K::K_Up);
  EXPECT_EQ(c.line(), "p counter");
  EXPECT_EQ(c.cursor(), 9u);
  c.press(K::K_Up);
  c.press(K::K_Up);
  EXPECT_EQ(c.line(), "abc");
  c.press(K::K_Up);  // the oldest stays
  EXPECT_EQ(c.line(), "abc");
  // Positions count back from the newest entry: 0 and 1 are the two "p counter" lines, 2 is "abc".
  // Three Downs therefore go 1, 0, NotBrowsing.
  EXPECT_EQ(c.historyPos(), 2u);
  c.press(K::K_Down);
  c.press(K::K_Down);
  c.press(K::K_Down);
  EXPECT_EQ(c.line(), "ab");
  EXPECT_EQ(c.historyPos(), ConsoleWidget::NotBrowsing);
  c.press(K::K_Down);
  EXPECT_EQ(c.line(), "ab");
  morrak->clearGame();  // the world goes before the script it calls
}

TEST_F(ConsoleWidgetTest, PaintsTheLowestLinesAndTheCursor) {
  vantor_kit::FakeClock clock(1000000 + 500);
  TestConsole c(mainWindow);
  c.resize(300, 40);  // room for the input line and two above it
  // More lines than fit, so the painter has to choose the lowest ones.
  for (int i = 0; i < 5; ++i) c.printLine("b");
  c.type("aa");
  c.press(K::K_Left);
  vantor_kit::RecordingPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::PaintEvent e(dev, atlas, 300u, 40u);
  c.paintEvent(e);
  std::vector<std::string> rects;
  // Maps device coordinates from -1..1 to pixels: with size 300, -1 gives 0 and 1 gives 300.
  // Rounding absorbs float error.
  const auto px = [](float v, float size) { return int(std::lround((v + 1.f) * size / 2.f)); };
  // A rectangle is two triangles, six points; points 0 and 2 are its opposite corners.
  for (size_t i = 0; i + 5 < dev.points.size(); i += 6) {
    const auto& a = dev.points[i];
    const auto& b = dev.points[i + 2];
    rects.push_back(std::to_string(px(a.x, 300)) + "," + std::to_string(px(a.y, 40)) + "," +
                    std::to_string(px(b.x, 300) - px(a.x, 300)) + "," +
                    std::to_string(px(b.y, 40) - px(a.y, 40)));
  }
  // Background, input "aa" at the bottom (y 32), the cursor after one 'a', then "b" lines upwards
  // until a step goes above the top.
  EXPECT_EQ(rects, (std::vector<std::string>{"0,0,300,40", "8,22,5,10", "13,22,5,10", "13,22,1,10",
                                             "8,12,2,10", "8,2,2,10", "8,0,2,2"}));
  // The cursor's alpha follows the clock.
  const auto& cur = dev.points[3 * 6];
  EXPECT_NEAR(cur.a, float((Vantor::Application::tickCount()) % 2000) / 2000.f, 1e-6);
}

TEST_F(ConsoleWidgetTest, ExecRunsUntilEscape) {
  TestConsole c(mainWindow);
  Vantor::Timer t;
  int passes                 = 0;
  // Runs inside exec(). The first pass enters a command, each later one presses Escape; the timer
  // may fire again before the loop ends, hence the check for at least two passes.
  std::function<void()> step = [&] {
    ++passes;
    if (passes == 1) {
      EXPECT_TRUE(c.isOpen());
      c.type("ab");
      c.press(K::K_Return);
    } else {
      c.press(K::K_ESCAPE);
    }
  };
  // The timer signal is bound to an object and a method, so this wraps the function.
  struct Slot {
    std::function<void()>* f;
    void run() { (*f)(); }
  } slot{&step};
  t.timeout.bind(&slot, &Slot::run);
  // Must start before exec(), which blocks until Escape is handled.
  t.start(1);
  EXPECT_EQ(c.exec(), 0);
  t.stop();
  EXPECT_FALSE(c.isOpen());
  EXPECT_EQ(c.history(), (std::vector<std::string>{"ab"}));
  EXPECT_GE(passes, 2);
  // The widget survives its overlay and opens again.
  EXPECT_EQ(c.owner(), nullptr);
}

struct TestOverlay : ConsoleWidget::Overlay {
  using Overlay::closeEvent;
  using Overlay::keyDownEvent;
  using Overlay::keyUpEvent;
  using Overlay::mouseDownEvent;
  using Overlay::mouseMoveEvent;
  using Overlay::mouseWheelEvent;
  using Overlay::Overlay;
};

TEST_F(ConsoleWidgetTest, OverlayTakesEveryEventAndCannotBeClosed) {
  TestConsole c(mainWindow);
  TestOverlay o(c);
  using Vantor::Event;
  for (Event::Type t : {Event::MouseDown, Event::MouseMove, Event::MouseWheel}) {
    Vantor::MouseEvent m(1, 2, Event::ButtonLeft, Event::M_NoModifier, 0, 0, t);
    // Cleared first, so that an accepted event proves the handler accepted it.
    m.ignore();
    if (t == Event::MouseDown) o.mouseDownEvent(m);
    if (t == Event::MouseMove) o.mouseMoveEvent(m);
    if (t == Event::MouseWheel) o.mouseWheelEvent(m);
    EXPECT_TRUE(m.isAccepted()) << int(t);
  }
  // The console ignores F keys; the overlay still takes them from the game.
  K f5(K::K_F5, 0, Event::M_NoModifier, Event::KeyDown);
  o.keyDownEvent(f5);
  EXPECT_TRUE(f5.isAccepted());
  K a(K::K_A, 'a', Event::M_NoModifier, Event::KeyDown);
  // Accepting is not enough: the key must also be passed on to the console.
  o.keyDownEvent(a);
  EXPECT_EQ(c.line(), "a");
  K up(K::K_A, 'a', Event::M_NoModifier, Event::KeyUp);
  up.ignore();
  o.keyUpEvent(up);
  EXPECT_TRUE(up.isAccepted());
  Vantor::CloseEvent ce;
  o.closeEvent(ce);
  EXPECT_FALSE(ce.isAccepted());
}

}  // namespace

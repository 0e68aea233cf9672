/*
 * Tests the window's frame counters and preview size on their own, then the whole window from
 * start-up to teardown. Fixture tests put files into the game folder before open() or reopen(),
 * because the objects are built over the folder as it then stands. The probe reaches the window's
 * private members to stage a state and read the outcome. Where the command line starts a load,
 * finishLoad has to run before the session or the menus show how it ended.
 */
#include "mainwindowfixture.h"

#include "commandline.h"
#include "ui/stacklayout.h"

#include <game_kit/gamescripts.h>

#include <Vantor/system/systemapi.h>
#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using mainwindowfixture::MainWindowTest;

// The rate is 1000 times the number of non-zero entries divided by their sum, cut to two decimals.
// With nothing pushed there is no sum to divide by, and the answer is 60.
TEST(MainWindowFps, AveragesTheNonZeroFramesOfTheRing) {
  MainWindow::Fps fps;
  EXPECT_DOUBLE_EQ(fps.get(), 60.0);
  for (int i = 0; i < 10; ++i) fps.push(16);
  EXPECT_DOUBLE_EQ(fps.get(), 62.5);
  // The eleventh frame pushes the oldest out: nine of 16 and one of 40 over 184 ms.
  fps.push(40);
  // The newest frame stands at index 0 and the oldest at 9. The rate is 10 x 1000 / 184 =
  // 54.347..., cut and not rounded to 54.34.
  EXPECT_EQ(fps.dt[0], 40u);
  EXPECT_EQ(fps.dt[9], 16u);
  EXPECT_DOUBLE_EQ(fps.get(), 54.34);
  // A ring of zeros but one counts that one frame alone.
  MainWindow::Fps one;
  one.push(3);
  EXPECT_DOUBLE_EQ(one.get(), 333.33);
}

// The list holds one entry for each started hundred of frames: one up to 100 frames, two from 101,
// three from 201. A longer frame pushes out the shortest entry once the list is full.
TEST(MainWindowBenchmark, KeepsTheSlowestHundredthSortedFromLongest) {
  MainWindow::BenchmarkData b;
  b.clear();
  // At one entry per hundred frames, this room lasts for more than 12,000 frames before the list
  // has to grow.
  EXPECT_GE(b.low1procent.capacity(), 128u);
  for (int i = 0; i < 100; ++i) b.push(10);
  b.push(50);
  EXPECT_EQ(b.numFrames, 101u);
  EXPECT_EQ(b.low1procent, (std::vector<uint64_t>{50, 10}));
  // The sum adds up rates and not times: a frame of 10 ms adds 100 and the one of 50 ms adds 20.
  EXPECT_DOUBLE_EQ(b.fpsSum, 100 * 100.0 + 20.0);

  // A frame time of 0 counts as 60 fps and stands as a 0 entry.
  MainWindow::BenchmarkData z;
  z.clear();
  z.push(0);
  EXPECT_DOUBLE_EQ(z.fpsSum, 60.0);
  EXPECT_EQ(z.low1procent, (std::vector<uint64_t>{0}));

  // The list follows the frame count: 201 frames keep three, longest first.
  MainWindow::BenchmarkData c;
  c.clear();
  for (uint64_t t : {5, 30, 7, 30, 9}) c.push(t);
  EXPECT_EQ(c.low1procent, (std::vector<uint64_t>{30}));
  // Frame 101 has i = 95 and so 15 ms, which takes the new second place until the first 19 pushes
  // it out. Frame 201 has i = 195, again 15 ms, and fills the third. The second 30 was lost while
  // there was room for one.
  for (int i = 0; i < 196; ++i) c.push(uint64_t(i % 20));
  EXPECT_EQ(c.numFrames, 201u);
  // Only what stood in the list when it was cut survives: the 19s came after the cut to one.
  EXPECT_EQ(c.low1procent, (std::vector<uint64_t>{30, 19, 15}));
  c.clear();
  EXPECT_TRUE(c.low1procent.empty());
  EXPECT_EQ(c.numFrames, 0u);
  EXPECT_EQ(c.fpsSum, 0.0);
}

// The height is scaled by 800 / width and rounded down: 1920 x 1080 gives 1080 x 800 / 1920 = 450.
// A picture no wider than 800, or one whose height comes to 0, gives 0 x 0.
TEST(MainWindowPreview, ShrinksWidePicturesToEightHundred) {
  struct Case {
    uint32_t w, h;
    Vantor::Size want;
  };
  const Case cases[] = {
      {1920, 1080, {800, 450}}, {1024, 768, {800, 600}}, {800, 600, {0, 0}}, {640, 480, {0, 0}},
      {0, 600, {0, 0}},         {1600, 2, {800, 1}},     {1601, 1, {0, 0}},  // 1 x 800 / 1601 is 0
      {4000, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(MainWindow::previewSize(c.w, c.h), c.want);
  }
}

TEST_F(MainWindowTest, BuildsItsScreensInOrderAndOpensTheMainMenu) {
  putHud();
  open();
  EXPECT_EQ(window->widgetsCount(), 6u);
  EXPECT_EQ(&window->widget(0), &probe->document());
  EXPECT_EQ(&window->widget(1), &probe->dialogs());
  EXPECT_EQ(&window->widget(2), &probe->inventory());
  EXPECT_EQ(&window->widget(3), &probe->chapter());
  EXPECT_EQ(&window->widget(4), &probe->video());
  EXPECT_EQ(&window->widget(5), &probe->menu());
  EXPECT_NE(dynamic_cast<const StackLayout*>(&window->layout()), nullptr);
  EXPECT_EQ(probe->menus(), (std::vector<std::string>{"MENU_MAIN"}));
  // These are set only because putHud() ran before open(); the next test opens without the files
  // and finds null.
  EXPECT_NE(probe->barBack(), nullptr);
  EXPECT_NE(probe->focusImg(), nullptr);
  EXPECT_NE(probe->loadVal(), nullptr);

  // The screens' signals reach them.
  morrak->onPrint("hello");
  EXPECT_EQ(printed().back(), "hello");
  morrak->onVideo("INTRO.BIK");
  EXPECT_EQ(probe->video().queued(), (std::deque<std::string>{"INTRO.BIK"}));
  EXPECT_FALSE(morrak->isInDialog());
  EXPECT_FALSE(Vantor::SystemApi::isFullscreen(probe->hwnd()));
}

TEST_F(MainWindowTest, MissingHudTexturesStayNull) {
  open();
  EXPECT_EQ(probe->barBack(), nullptr);
  EXPECT_EQ(probe->barHp(), nullptr);
  EXPECT_EQ(probe->loadBox(), nullptr);
  EXPECT_EQ(probe->focusImg(), nullptr);
}

TEST_F(MainWindowTest, TitleFollowsTheEdition) {
  // The second edition comes first: the file that marks the first edition stays in the folder once
  // written, so the reverse order would find it in both rounds.
  for (bool first : {false, true}) {
    SCOPED_TRACE(first ? "first edition" : "second edition");
    if (first) put("_work/Data/Scripts/content/CUTSCENE/OU.BIN", "x");
    reopen();
    vantor_kit::WindowDriver x;
    EXPECT_EQ(x.title(probe->hwnd()), first ? "Morrak" : "Morrak II");
  }
}

TEST_F(MainWindowTest, FrameLimitFromTheOptionOrTheSetting) {
  struct Case {
    const char* systemPack;
    int zMaxFps;
    uint64_t want;
  };
  // The result is the shortest frame time in whole milliseconds. A non-zero option beats the
  // setting: 1000 / 30 = 33 although the setting says 200. Otherwise the setting counts: 1000 / 60
  // = 16, while 1000 / 2000 rounds down to 0, the same as no limit given.
  const Case cases[] = {
      {"[PARAMETERS]\nFPS_Limit=30\n", 200, 33}, {"[PARAMETERS]\nFPS_Limit=0\n", 0, 0},
      {"[PARAMETERS]\nFPS_Limit=0\n", 200, 5},   {"[PARAMETERS]\nFPS_Limit=0\n", 60, 16},
      {"[PARAMETERS]\nFPS_Limit=0\n", 2000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.systemPack) + " zMaxFps " + std::to_string(c.zMaxFps));
    folder.file("system/SystemPack.ini", c.systemPack);
    reopen();
    // The option is in the file before the window is built, whereas the setting changes under the
    // open window, which has to work out its limit again.
    Morrak::settingsSetI("ENGINE", "zMaxFps", c.zMaxFps);
    EXPECT_EQ(probe->maxFpsInv(), c.want);
  }
  // A setting change applies at once.
  Morrak::settingsSetI("ENGINE", "zMaxFps", 40);
  // The last round left the option at 0, so the setting decides: 1000 / 40 = 25.
  EXPECT_EQ(probe->maxFpsInv(), 25u);
}

TEST_F(MainWindowTest, NoMenuStartsTheDefaultWorld) {
  // A new game builds its script binding: the least script it accepts.
  put("_work/Data/Scripts/_compiled/MORRAK.DAT", game_kit::gameScript().build());
  open({"-window", "-nomenu"});
  EXPECT_TRUE(probe->menus().empty());
  EXPECT_TRUE(probe->background().isEmpty());
  finishLoad();
  ASSERT_NE(morrak->gameSession(), nullptr);
  EXPECT_EQ(morrak->gameSession()->startWorld(), morrak->defaultWorld());
  EXPECT_NE(morrak->gameSession()->script(), nullptr) << "the session binds its own script";
  ASSERT_NE(morrak->world(), nullptr) << "an empty level stands in for a world file that is not there";
  EXPECT_EQ(morrak->world()->script(), morrak->gameSession()->script());
  EXPECT_EQ(morrak->gameSession()->tickCount(), 1u);
  // Game time is in milliseconds: 8 x 60 x 60 x 1000 = 28800000.
  EXPECT_EQ(morrak->gameSession()->time(), 28800000) << "day 0, 08:00";
}

TEST_F(MainWindowTest, SaveOnTheCommandLineWinsOverNoMenu) {
  // The save does not exist: the load fails, ends in the main menu and no world is created.
  open({"-window", "-nomenu", "-save", "missing.sav"});
  // The menu stays closed while the load is pending; it opens only when the failure is handled in
  // finishLoad.
  EXPECT_TRUE(probe->menus().empty());
  finishLoad();
  EXPECT_EQ(morrak->gameSession(), nullptr);
  EXPECT_EQ(probe->menus(), (std::vector<std::string>{"MENU_MAIN"}));
}

TEST_F(MainWindowTest, ResizeRebuildsTheSwapchainAndSetsTheCameraViewport) {
  open();
  // Without a camera only the swapchain and the cursor.
  probe->dMouse() = {5, 7};
  // The event carries the size the window already has, so the effects below do not depend on a
  // real change of size.
  Vantor::SizeEvent e(window->w(), window->h());
  probe->resize(e);
  EXPECT_EQ(probe->dMouse(), Vantor::Point());
  EXPECT_EQ(window->cursorShape(), Vantor::CursorShape::Arrow);
  EXPECT_EQ(probe->renderer().width(), probe->swapchain().w());

  // The same event is sent again, now with a session whose camera can take the viewport.
  stageGame();
  probe->resize(e);
  EXPECT_EQ(morrak->camera()->viewportWidth(), probe->swapchain().w());
  EXPECT_EQ(morrak->camera()->viewportHeight(), probe->swapchain().h());
}

TEST_F(MainWindowTest, InterfaceScaleInsideTheWindowTakesItsSystemScale) {
  folder.file("system/SystemPack.ini", "[INTERFACE]\nScale=1.5\n");
  open();
  const float sys = window->uiScale();
  // A widget inside the window gets the option times the system scale: with a system scale of 2
  // that would be 3. A widget outside it, or null, gets the plain 1.5.
  EXPECT_FLOAT_EQ(Morrak::interfaceScale(&probe->dialogs()), 1.5f * sys);
  EXPECT_FLOAT_EQ(Morrak::interfaceScale(window.get()), 1.5f * sys);
  Vantor::Widget outside;
  EXPECT_FLOAT_EQ(Morrak::interfaceScale(&outside), 1.5f);
  EXPECT_FLOAT_EQ(Morrak::interfaceScale(nullptr), 1.5f);
}

TEST_F(MainWindowTest, TeardownLeavesNoBindingBehind) {
  open();
  // The probe still refers to the window, so nothing after this may go through it.
  window.reset();
  // The global object outlives the window: what it emits now reaches nothing that is gone.
  morrak->onPrint("after");
  morrak->onVideo("INTRO.BIK");
  morrak->onSessionExit();
  morrak->onWorldLoaded();
  Morrak::settingsSetI("ENGINE", "zMaxFps", 30);
  // With no window left to ask, the query still has to answer, and the answer is false.
  EXPECT_FALSE(morrak->isNpcInDialogFn(nullptr));
}

}  // namespace

/*
 * Checks saving and loading, first through the save job alone and then through the window. The job
 * takes the session, writes a temporary file, renames it over the slot and returns the same
 * session; injected file faults show that a failure throws and leaves the old slot. In the window
 * tests the work runs on another thread, so checks of its result wait for finishLoad, which polls
 * the state and then ticks once. The last two tests read a downscaled picture back from the GPU
 * and take a benchmark from the loaded world to its report.
 */
#include "mainwindowfixture.h"

#include "game/saveslotwriter.h"
#include "world/triggers/abstracttrigger.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/system/application.h>
#include <game_kit/childprocess.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/saves/faultyfilecalls.h>
#include <skarda/world/vob.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace {

using mainwindowfixture::MainWindowTest;
using SavesKit::FaultyFileCalls;

std::string bytesOf(const std::filesystem::path& p) {
  return game_kit::readFile(p).value_or("<none>");
}

// What a finished save holds: a ZIP archive, so it starts with a local file header or, empty,
// with the end record.
bool isArchive(const std::string& bytes) {
  // With the backward search starting at 0, position 0 is the one place it can match, so this is a
  // prefix test and an empty string gives false.
  return bytes.rfind("PK", 0) == 0;
}

TEST(MainWindowSaveJob, FailuresLeaveTheOldSlotAndNoTemporaryFile) {
  skarda_kit::HostFolder dir;
  const std::string slot = (dir / "save_slot_1.sav").string();
  struct Case {
    const char* what;
    FaultyFileCalls::Step step;
    FaultyFileCalls::Action action;
  };
  // The faults follow the order of a save: write, sync, rename. The slot may change at the rename
  // and no sooner, so its old bytes must outlive a fault at each step.
  const Case cases[] = {
      {"a write failing halfway", FaultyFileCalls::Step::Write, FaultyFileCalls::Action::Short},
      {"a failing write", FaultyFileCalls::Step::Write, FaultyFileCalls::Action::Fail},
      {"a failing sync", FaultyFileCalls::Step::Fsync, FaultyFileCalls::Action::Fail},
      {"a failing rename", FaultyFileCalls::Step::Rename, FaultyFileCalls::Action::Fail},
  };
  // The old save is written anew in each round, and the inner block closes the stream before the
  // job touches the same path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(slot, std::ios::binary) << "the old save"; }
    FaultyFileCalls calls(c.step, c.action);
    auto job = MainWindow::saveFactory(slot, "Name", Vantor::Pixmap(), calls);
    auto s   = std::make_unique<GameSession>();
    EXPECT_ANY_THROW(job(std::move(s)));
    EXPECT_EQ(bytesOf(slot), "the old save");
    EXPECT_FALSE(std::filesystem::exists(slot + ".tmp"));
  }

  // A good save replaces the slot and hands the session back.
  auto job           = MainWindow::saveFactory(slot, "Name", Vantor::Pixmap(), SaveFileCalls::host());
  auto s             = std::make_unique<GameSession>();
  // The move empties s, so the raw pointer is kept to show that the same object comes back and not
  // a copy.
  GameSession* whose = s.get();
  auto back          = job(std::move(s));
  EXPECT_EQ(back.get(), whose);
  EXPECT_TRUE(isArchive(bytesOf(slot)));
  EXPECT_FALSE(std::filesystem::exists(slot + ".tmp"));
  // Without a session there is nothing to save.
  EXPECT_EQ(job(nullptr), nullptr);
}

TEST_F(MainWindowTest, SaveWritesTheSlotAndKeepsTheGame) {
  open();
  stageGame();
  GameSession* session = morrak->gameSession();
  window->saveGame("save_slot_3.sav", "Third");
  EXPECT_EQ(morrak->checkLoading(), Morrak::Saving);
  EXPECT_FALSE(morrak->loadingBanner().isEmpty()) << "the screenshot backs the saving screen";
  // The result is installed by the tick at the end of finishLoad, so the session can be compared
  // only after it.
  finishLoad();
  EXPECT_EQ(morrak->gameSession(), session);
  EXPECT_TRUE(isArchive(bytesOf(cwd / "save_slot_3.sav")));
}

TEST_F(MainWindowTest, NoSaveDuringADialogueOrACutscene) {
  open();
  stageGame();
  startDialogue(addCharacter({100, 0, 0}));
  window->saveGame("save_slot_4.sav", "x");
  EXPECT_EQ(morrak->checkLoading(), Morrak::Idle);
  // The dialogue must end here, or it could still be what refuses the second save and the cutscene
  // would go untested.
  probe->dialogs().close();
  int cs = 0;
  // A non-null current cutscene is what matters here, so the address of a local int serves as one.
  morrak->world()->setCurrentCs(reinterpret_cast<CsCamera*>(&cs));
  window->saveGame("save_slot_4.sav", "x");
  EXPECT_EQ(morrak->checkLoading(), Morrak::Idle);
  // The world outlives this function's locals, so the pointer to cs is cleared before cs goes out
  // of scope.
  morrak->world()->setCurrentCs(nullptr);
  EXPECT_FALSE(std::filesystem::exists(cwd / "save_slot_4.sav"));
}

TEST_F(MainWindowTest, LoadingASaveEndsTheBenchmarkAndReadsTheSlot) {
  // A load builds the session's script binding: the least script it accepts.
  put("_work/Data/Scripts/_compiled/MORRAK.DAT", game_kit::gameScript().build());
  open();
  stageGame();
  window->saveGame("save_slot_5.sav", "Fifth");
  // The save has to be complete and its session back in place before the slot can be loaded.
  finishLoad();

  morrak->setBenchmarkMode(Morrak::Benchmark::Normal);
  window->loadGame("save_slot_5.sav");
  EXPECT_FALSE(morrak->isBenchmarkMode());
  EXPECT_EQ(morrak->gameSession(), nullptr) << "the old game ends on the main thread";
  finishLoad();
  ASSERT_NE(morrak->gameSession(), nullptr);
  EXPECT_EQ(morrak->gameSession()->startWorld(), "");
  ASSERT_NE(morrak->world(), nullptr) << "the saved world is back";
  EXPECT_NE(morrak->gameSession()->script(), nullptr);
}

TEST_F(MainWindowTest, NewGameDuringASaveChangesOnlyTheStartImage) {
  put("_work/Data/STARTSCREEN.TGA", gamegpu::tga(4, 4, std::vector<uint8_t>(64, 30)));
  open();
  stageGame();
  GameSession* session = morrak->gameSession();
  std::promise<void> release;
  // A shared_future can be copied, so the lambda that captures it can be copied too.
  auto gate = release.get_future().share();
  morrak->startSave(Vantor::Texture2d(), [gate](std::unique_ptr<GameSession>&& s) {
    gate.wait();
    return std::move(s);
  });
  // The job is still held at the gate, so this request is certain to arrive during the save.
  window->startGame("other.zen");
  EXPECT_EQ(morrak->checkLoading(), Morrak::Saving);
  // The gate opens before finishLoad; the other way round, the state would stay at Saving until
  // the ten-second limit fails the test.
  release.set_value();
  finishLoad();
  EXPECT_EQ(morrak->gameSession(), session) << "the save's game is back, no new game started";
  EXPECT_EQ(morrak->gameSession()->startWorld(), "");
}

TEST_F(MainWindowTest, DownscaleAveragesTheTexelsEachPixelCovers) {
  open();
  // 1600 x 2: red twice the column within each hundred, green 40 per row, blue fixed.
  Vantor::Pixmap pm(1600, 2, Vantor::TextureFormat::RGBA8);
  auto* px = static_cast<uint8_t*>(const_cast<void*>(pm.data()));
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 1600; ++x) {
      uint8_t* p = px + 4 * (y * 1600 + x);
      // Red runs from 0 to 198 within a hundred columns and then starts again, so a pixel taken
      // from the wrong column shows up as a wrong value.
      p[0]       = uint8_t(2 * (x % 100));
      p[1]       = uint8_t(40 * y);
      p[2]       = 200;
      p[3]       = 255;
    }
  const Vantor::Texture2d src = dev->texture(pm, false);
  const Vantor::Size target   = MainWindow::previewSize(1600, 2);
  ASSERT_EQ(target, Vantor::Size(800, 1));
  const Vantor::Attachment out = MainWindow::downscale(*dev, src, target);
  const Vantor::Pixmap got     = dev->readPixels(out);
  // The loop below reads 800 pixels of one row straight from memory, so a wrong size has to stop
  // the test first.
  ASSERT_EQ(got.w(), 800u);
  ASSERT_EQ(got.h(), 1u);
  const auto* g = static_cast<const uint8_t*>(got.data());
  for (uint32_t x = 0; x < 800; ++x) {
    SCOPED_TRACE(x);
    // Output pixel x covers source columns 2x and 2x + 1. For x = 10 these hold 40 and 42, with
    // mean 41. The pair starts on an even column, so it never straddles the restart at 100. Green
    // averages rows of 0 and 40 to 20.
    EXPECT_NEAR(g[4 * x + 0], 2 * ((2 * x) % 100) + 1, 1);
    EXPECT_NEAR(g[4 * x + 1], 20, 1);
    EXPECT_NEAR(g[4 * x + 2], 200, 1);
    EXPECT_EQ(g[4 * x + 3], 255);
    // One bad pixel is enough; without the break a systematic error would be reported up to 800
    // times.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(MainWindowTest, BenchmarkStartsOnTheLoadedWorldAndReportsAtTheEnd) {
  open();
  morrak->setBenchmarkMode(Morrak::Benchmark::Normal);
  // Without a world the statistics are still cleared.
  probe->benchmark().push(10);
  // The frame pushed above makes the count 1, so a 0 afterwards proves the clearing.
  probe->onWorldLoaded();
  EXPECT_EQ(probe->benchmark().numFrames, 0u);

  // Nothing measured: no report.
  game_kit::LogCapture log;
  probe->onBenchmarkFinished();
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(consoleRuns, 0);

  Npc& pl = stageGame();
  // Speed, mouse offset and focus get values that differ from the expected ones, so the checks
  // below can tell a reset from an untouched default.
  pl.multSpeed(3.f);
  morrak->world()->setTickCount(1234);
  probe->dMouse() = {3, 4};
  probe->player().setFocus(Focus(pl));
  // The level's trigger of that name receives the message the loaded world gets.
  auto timedemo      = std::make_shared<skarda::VirtualObject>();
  timedemo->type     = skarda::VirtualObjectType::zCTrigger;
  timedemo->vob_name = "TIMEDEMO";
  game_kit::RecordingTrigger trigger(nullptr, *morrak->world(), *timedemo, Vob::Static);
  probe->onWorldLoaded();
  // This stops the test unless there is exactly one message, as the next line takes a reference to
  // the first.
  ASSERT_EQ(trigger.received.size(), 1u);
  const TriggerEvent& e = trigger.received[0];
  EXPECT_EQ(e.target, "TIMEDEMO");
  EXPECT_EQ(e.emitter, "");
  EXPECT_EQ(e.type, TriggerEvent::T_Trigger);
  EXPECT_EQ(e.timeBarrier, 1234u);
  EXPECT_EQ(probe->dMouse(), Vantor::Point());
  EXPECT_FALSE(probe->player().focus());
  EXPECT_EQ(pl.speedMultiplier(), 1.f);
  EXPECT_EQ(probe->menu().menuPlayer(), &pl);
  EXPECT_EQ(morrak->camera()->viewportWidth(), uint32_t(window->w()));

  for (int i = 0; i < 100; ++i) probe->benchmark().push(10);
  probe->benchmark().push(50);
  probe->onBenchmarkFinished();
  // Both figures are means of frame rates, not of frame times. Of 101 frames the slowest two
  // count, 50 and 10 ms: (20 + 100) / 2 = 60. Over the whole run it is (100 x 100 + 20) / 101 =
  // 99.207921.
  const std::string line = "Benchmark: low 1% = 60.000000 fps = 99.207921";
  EXPECT_TRUE(log.has(Vantor::Log::Info, line));
  ASSERT_FALSE(probe->console().logLines().empty());
  EXPECT_NE(std::find(probe->console().logLines().begin(), probe->console().logLines().end(), line),
            probe->console().logLines().end());
  EXPECT_EQ(consoleRuns, 1) << "the normal kind shows the console";
  EXPECT_EQ(probe->benchmark().numFrames, 0u);
  EXPECT_FALSE(log.has(Vantor::Log::Info, "Exiting benchmark"));

  morrak->setBenchmarkMode(Morrak::Benchmark::CiTooling);
  // Videos are skipped during a run.
  morrak->onVideo("INTRO.BIK");
  EXPECT_FALSE(probe->video().isActive());

  // The CI kind ends the event loop instead; that end is for good, so it runs in a child.
  if (!game_kit::canRunInChild())
    GTEST_SKIP() << "the CI kind's end of the event loop runs in a forked copy of this process, which "
                    "Windows cannot make";
  // The child works on its own copy of memory: its frame and the ended loop leave this process
  // alone, and consoleRuns starts there at 1 from the normal run.
  const auto r = game_kit::runInChild(cwd.path(), [&] {
    probe->benchmark().push(20);
    probe->onBenchmarkFinished();
    // _Exit does not flush the C streams, so without this the report could be missing from the
    // captured output.
    std::fflush(stdout);
    // A count still at 1 means that the CI kind did not run the console again.
    std::_Exit(!Vantor::Application::isRunning() && consoleRuns == 1 ? 0 : 1);
  });
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The report before it cleared the statistics, so the single frame of 20 ms gives 50 for both
  // figures.
  EXPECT_NE(r.out.find("Benchmark: low 1% = 50.000000 fps = 50.000000\nExiting benchmark"), std::string::npos)
      << r.out;
}

}  // namespace

#include "mainwindowfixture.h"

#include "world/objects/interactive.h"

#include <Vantor/system/application.h>
#include <game_kit/logcapture.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>

#include <future>
#include <optional>
#include <string>

namespace {

using mainwindowfixture::MainWindowTest;

// A loading job that runs until the test lets it end.
struct HeldJob {
  std::promise<void> release;
  Morrak::SessionFactory factory() {
    auto gate = std::make_shared<std::shared_future<void>>(release.get_future().share());
    return [gate](std::unique_ptr<GameSession>&& s) -> std::unique_ptr<GameSession> {
      gate->wait();
      return std::move(s);
    };
  }
};

TEST_F(MainWindowTest, PacingStretchesMenuFramesAndHoldsTheFrameLimit) {
  struct Case {
    const char* what;
    bool inGame;
    uint64_t maxFpsInv;
    uint64_t frame;  // what the frame took before pacing
    std::vector<uint32_t> sleeps;
    uint64_t recorded;
  };
  const Case cases[] = {
      {"menu frame within 16 ms", false, 0, 5, {11}, 16},
      {"menu frame within 16 ms, limit 40", false, 40, 5, {11}, 16},
      {"menu frame of 20 ms, limit 40", false, 40, 20, {20}, 40},
      {"menu frame of 20 ms, no limit", false, 0, 20, {}, 20},
      {"game frame of 20 ms, limit 33", true, 33, 20, {13}, 33},
      {"game frame of 5 ms, no limit", true, 0, 5, {}, 5},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morrak->setGame(c.inGame ? std::make_unique<GameSession>() : nullptr);
    probe->maxFpsInv() = c.maxFpsInv;
    frame();  // the frame before: its end is where the measured frame starts
    sleeps.clear();
    const uint64_t start = probe->frameTime();
    clock.advance(c.frame);
    frame();
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(probe->fps().dt[0], c.recorded);
    EXPECT_EQ(probe->frameTime(), start + c.recorded);
  }
}

TEST_F(MainWindowTest, FramesAlternateSlotsAndRepaintOnlyWhenAsked) {
  open();
  // The sleeps move no time here, so no tick runs between the frames and nothing asks to repaint.
  probe->setSleeper([this](uint32_t ms) { sleeps.push_back(ms); });
  frame();
  EXPECT_EQ(probe->uiRepaints(), 1u) << "a new window asks for its first paint";
  EXPECT_EQ(probe->cmdId(), 1u);
  frame();
  EXPECT_EQ(probe->uiRepaints(), 1u) << "nothing asked for a repaint";
  EXPECT_EQ(probe->cmdId(), 0u);
  window->update();
  frame();
  EXPECT_EQ(probe->uiRepaints(), 2u);

  // While a load runs the interface is painted every frame.
  HeldJob job;
  morrak->startLoad("", job.factory());
  frame();
  frame();
  EXPECT_EQ(probe->uiRepaints(), 4u);
  job.release.set_value();
  finishLoad();
}

TEST_F(MainWindowTest, CiBenchmarkDrawsNothingWhileLoading) {
  open();
  HeldJob job;
  morrak->setBenchmarkMode(Morrak::Benchmark::CiTooling);
  frame();
  const uint64_t repaints = probe->uiRepaints();
  const uint8_t slot      = probe->cmdId();
  morrak->startLoad("", job.factory());
  sleeps.clear();
  clock.advance(30);
  frame();
  EXPECT_EQ(probe->uiRepaints(), repaints);
  EXPECT_EQ(probe->cmdId(), slot);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(probe->fps().dt[1], 0u) << "no second frame was recorded";
  job.release.set_value();
  finishLoad();
}

TEST_F(MainWindowTest, BenchmarkMeasuresFramesOnlyUnderACutsceneCamera) {
  open();
  stageGame();
  morrak->setBenchmarkMode(Morrak::Benchmark::Normal);
  frame();
  clock.advance(20);
  frame();
  EXPECT_EQ(probe->benchmark().numFrames, 0u);

  int anyCamera = 0;
  morrak->world()->setCurrentCs(reinterpret_cast<CsCamera*>(&anyCamera));
  clock.advance(20);
  frame();
  EXPECT_EQ(probe->benchmark().numFrames, 1u);
  EXPECT_EQ(probe->benchmark().low1procent, (std::vector<uint64_t>{20}));

  morrak->setBenchmarkMode(Morrak::Benchmark::None);
  clock.advance(20);
  frame();
  EXPECT_EQ(probe->benchmark().numFrames, 1u);
  morrak->world()->setCurrentCs(nullptr);
}

TEST_F(MainWindowTest, TickAccumulatesShortIntervalsAndCapsLongOnes) {
  open();
  stageGame();
  probe->closeMenus();  // an open menu pauses the game
  probe->lastTick() = Vantor::Application::tickCount();

  clock.advance(3);
  EXPECT_EQ(probe->tick(), 0u);
  clock.advance(3);
  EXPECT_EQ(probe->tick(), 6u) << "the whole interval since the last tick";
  clock.advance(2000);
  EXPECT_EQ(probe->tick(), 50u);

  // A step in suspended mode runs 16 ms once and falls back.
  probe->runtimeMode() = MainWindow::R_Step;
  clock.advance(100);
  EXPECT_EQ(probe->tick(), 16u);
  EXPECT_EQ(probe->runtimeMode(), MainWindow::R_Suspended);
  clock.advance(100);
  EXPECT_EQ(probe->tick(), 0u);

  // Suspended: no game time passes, but the free camera still turns with the mouse.
  Morrak::settingsSetI("GAME", "enableMouse", 1);
  Morrak::settingsSetF("GAME", "mouseSensitivity", 1.f);
  Camera& cam = *morrak->camera();
  cam.setDevMode(Camera::M_Free);
  probe->dMouse() = {window->w() / 4, 0};
  clock.advance(100);
  EXPECT_EQ(probe->tick(), 0u);
  EXPECT_NE(cam.spin().y, 0.f);
  EXPECT_EQ(probe->dMouse(), Vantor::Point());
  probe->runtimeMode() = MainWindow::R_Normal;

  // A pause or a video gives no step.
  morrak->pushPause();
  clock.advance(10);
  EXPECT_EQ(probe->tick(), 0u);
  morrak->popPause();
  probe->video().pushVideo("A.BIK");
  probe->video().pushVideo("B.BIK");
  clock.advance(10);
  EXPECT_EQ(probe->tick(), 0u);
  EXPECT_EQ(probe->video().queued().size(), 1u);
  clock.advance(10);
  EXPECT_EQ(probe->tick(), 10u) << "the last video ended in this tick";

  // An open document drops the held input and buttons.
  DocumentMenu::Show doc;
  probe->document().show(doc);
  probe->player().onKeyPressed(KeyCodec::Forward, Vantor::Event::K_W, KeyCodec::Primary);
  probe->mouseP()[Vantor::Event::ButtonLeft] = true;
  clock.advance(10);
  probe->tick();
  EXPECT_FALSE(probe->player().isPressed(KeyCodec::Forward));
  EXPECT_FALSE(probe->mouseP()[Vantor::Event::ButtonLeft]);
}

TEST_F(MainWindowTest, TickFinishesLoadsAndReportsFailures) {
  open();
  probe->closeMenus();
  morrak->startLoad("", [](std::unique_ptr<GameSession>&&) -> std::unique_ptr<GameSession> {
    throw std::runtime_error("damaged");
  });
  finishLoad();
  EXPECT_EQ(morrak->checkLoading(), Morrak::Idle);
  EXPECT_EQ(probe->menus(), (std::vector<std::string>{"MENU_MAIN"}));

  stageGame();
  morrak->startSave(Vantor::Texture2d(), [](std::unique_ptr<GameSession>&&) -> std::unique_ptr<GameSession> {
    throw std::runtime_error("disk full");
  });
  finishLoad();
  EXPECT_EQ(printed().back(), "unable to write savegame file");
  EXPECT_NE(morrak->gameSession(), nullptr) << "a failed save keeps the game";
}

TEST_F(MainWindowTest, CameraModeFollowsTheSituation) {
  // A deep fall is the long fall animation in the air.
  const auto fallDeep = [](Npc& n) {
    static const game_kit::PoseModel model(game_kit::loopAnims({"S_FALL"}),
                                           game_kit::namedHierarchy(game_kit::characterNodes()));
    n.setVisual(model.skeleton());
    n.visual.startAnimAndGet(n, "S_FALL", 0, BS_FALL);
    n.mvAlgo.setState(MoveAlgo::Falling);
  };
  struct Case {
    const char* what;
    std::function<void(MainWindowProbe&, Npc*, Camera*)> stage;
    bool player;
    Camera::Mode want;
  };
  const Case cases[] = {
      {"free flight", [](auto&, Npc*, Camera* c) { c->setDevMode(Camera::M_Free); }, true, Camera::Normal},
      {"dialogue", [this](auto&, Npc*, Camera*) { startDialogue(addCharacter({100, 0, 0})); }, true, Camera::Dialog},
      {"first person", [](auto&, Npc*, Camera* c) { c->setFirstPerson(true); }, true, Camera::FirstPerson},
      {"inventory", [](auto& p, Npc* n, Camera*) { p.inventory().open(*n); }, true, Camera::Inventory},
      {"looting",
       [this](auto& p, Npc* n, Camera*) {
         Npc& victim = addCharacter({100, 0, 0});
         victim.down = true;
         victim.addItem(200, 1);
         ASSERT_TRUE(p.inventory().ransack(*n, victim));
       },
       true, Camera::Inventory},
      {"trading", [this](auto& p, Npc* n, Camera*) { p.inventory().trade(*n, addCharacter({100, 0, 0})); }, true,
       Camera::Normal},
      {"using an object",
       [](auto&, Npc* n, Camera*) {
         // The camera asks the object its scheme and side, so it must be a real one, with a model
         // to name the scheme.
         static const game_kit::PoseModel model({}, game_kit::namedHierarchy({"BIP01"}), "BENCH");
         static Interactive bench;
         bench.setVisual(model.skeleton());
         n->currentInteract = &bench;
       },
       true,
       Camera::Mobsi},
      {"no player", [](auto&, Npc*, Camera*) {}, false, Camera::Normal},
      {"dead and diving", [](auto&, Npc* n, Camera*) {
         n->dead = true;
         n->mvAlgo.setState(MoveAlgo::Dive);
       }, true, Camera::Death},
      {"diving", [](auto&, Npc* n, Camera*) { n->mvAlgo.setState(MoveAlgo::Dive); }, true, Camera::Dive},
      {"swimming with the fall still playing",
       [&](auto&, Npc* n, Camera*) {
         fallDeep(*n);
         n->mvAlgo.setState(MoveAlgo::Swim);
       },
       true, Camera::Swim},
      {"falling", [&](auto&, Npc* n, Camera*) { fallDeep(*n); }, true, Camera::Fall},
      {"fist", [](auto&, Npc* n, Camera*) { n->weaponSt = WeaponState::Fist; }, true, Camera::Melee},
      {"two hands", [](auto&, Npc* n, Camera*) { n->weaponSt = WeaponState::W2H; }, true, Camera::Melee},
      {"bow", [](auto&, Npc* n, Camera*) { n->weaponSt = WeaponState::Bow; }, true, Camera::Ranged},
      {"crossbow", [](auto&, Npc* n, Camera*) { n->weaponSt = WeaponState::CBow; }, true, Camera::Ranged},
      {"spell", [](auto&, Npc* n, Camera*) { n->weaponSt = WeaponState::Mage; }, true, Camera::Ranged},
      {"nothing drawn", [](auto&, Npc*, Camera*) {}, true, Camera::Normal},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Npc& pl = stageGame(10, 20, c.player);
    probe->inventory().close();
    c.stage(*probe, &pl, morrak->camera());
    EXPECT_EQ(probe->solveCameraMode(), c.want);
    // The mode is set on a tick with a time step while automatic switching is on.
    probe->tickCamera(16);
    EXPECT_EQ(morrak->camera()->mode(), c.want);
    pl.currentInteract = nullptr;
    // Before the next case's game replaces the speakers.
    probe->dialogs().close();
  }
}

TEST_F(MainWindowTest, CameraModeOfRangedWeaponsInTheFirstEdition) {
  put("_work/Data/Scripts/content/CUTSCENE/OU.BIN", "x");
  open();
  const std::pair<WeaponState, Camera::Mode> cases[] = {
      {WeaponState::Bow, Camera::Normal},
      {WeaponState::CBow, Camera::Normal},
      {WeaponState::Mage, Camera::Melee},
      {WeaponState::W1H, Camera::Melee},
  };
  for (auto [ws, want] : cases) {
    SCOPED_TRACE(int(ws));
    stageGame().weaponSt = ws;
    EXPECT_EQ(probe->solveCameraMode(), want);
  }
}

TEST_F(MainWindowTest, CameraFollowsThePlayerByTheRules) {
  // The camera starts at spin (5, 7); the player stands at (1, 2, 3), heads 90 degrees and looks
  // 30 degrees up. A case's target is where the camera aims after the step, none where it is
  // left as it was; a range is the dialogue distance it is given, none where it keeps its own.
  const Vantor::Vec3 at(1, 2, 3);
  struct Case {
    const char* what;
    std::function<void(MainWindowProbe&, Npc&, Camera&)> stage;
    Vantor::PointF wantSpin;
    std::optional<Vantor::Vec3> target;
    std::optional<float> range = std::nullopt;
  };
  const Case cases[] = {
      {"left button held in a window",
       [](auto& p, Npc&, Camera&) { p.mouseP()[Vantor::Event::ButtonLeft] = true; },
       {5, 7},
       at},
      // Aimed 50 above the speakers' middle at their distance; while the player chooses, the view
      // is 45 degrees off the character's heading of 200.
      {"dialogue",
       [this](auto&, Npc&, Camera&) {
         Npc& npc = addCharacter({1, 2, 7});
         npc.setRotation(200);
         startDialogue(npc);
       },
       {0, 155},
       Vantor::Vec3(1, 52, 5),
       4.f},
      // Talking to oneself at an object keeps the camera of the object in use.
      {"dialogue with oneself at an object",
       [this](auto&, Npc& n, Camera&) {
         static Interactive bench;
         n.currentInteract = &bench;
         startDialogue(n);
       },
       {5, 7},
       at},
      {"inventory",
       [](auto& p, Npc& n, Camera&) { p.inventory().open(n); },
       {5, 7},
       at},
      {"character in focus, sword drawn",
       [](auto& p, Npc& n, Camera&) {
         p.player().setFocus(Focus(n));
         n.weaponSt = WeaponState::W1H;
       },
       {5, 90},
       at},
      {"character in focus, nothing drawn",
       [](auto& p, Npc& n, Camera&) { p.player().setFocus(Focus(n)); },
       {5, 90},
       at},
      {"walking", [](auto&, Npc&, Camera&) {}, {5, 90}, at},
      {"using an object",
       [](auto&, Npc& n, Camera&) { n.currentInteract = reinterpret_cast<Interactive*>(&n); },
       {5, 7},
       at},
      {"down", [](auto&, Npc& n, Camera&) { n.down = true; }, {5, 7}, at},
      // A dive starts pitched down; the diver looks up again by 30 degrees.
      {"diving",
       [](auto&, Npc& n, Camera&) {
         n.mvAlgo.setState(MoveAlgo::Dive);
         n.setRotationY(30);
       },
       {-30, 90},
       at},
      {"diving in a developer mode",
       [](auto&, Npc& n, Camera& c) {
         n.mvAlgo.setState(MoveAlgo::Dive);
         n.setRotationY(30);
         c.setDevMode(Camera::M_Pinned);
       },
       {5, 90},
       at},
      // Entering these modes re-aims the camera itself; the spin is set again after it.
      {"free flight",
       [](auto&, Npc&, Camera& c) {
         c.setDevMode(Camera::M_Free);
         c.setSpin({5, 7});
       },
       {5, 7},
       std::nullopt},
      {"cutscene",
       [](auto&, Npc&, Camera& c) {
         c.setMode(Camera::Cutscene);
         c.setSpin({5, 7});
       },
       {5, 7},
       std::nullopt},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Npc& pl = stageGame();
    pl.setRotation(90);
    pl.setRotationY(30);
    pl.setPosition(at.x, at.y, at.z);
    Camera& cam = *morrak->camera();
    cam.setSpin({5, 7});
    probe->inventory().close();
    probe->player().clearFocus();
    probe->mouseP()[Vantor::Event::ButtonLeft] = false;
    c.stage(*probe, pl, cam);
    const Vantor::Vec3 targetBefore = cam.destTarget();
    const float rangeBefore         = cam.dialogDistance();
    probe->tickCamera(0);
    EXPECT_EQ(cam.spin(), c.wantSpin);
    EXPECT_EQ(cam.destTarget(), c.target.value_or(targetBefore));
    EXPECT_FLOAT_EQ(cam.dialogDistance(), c.range.value_or(rangeBefore));
    EXPECT_EQ(cam.mode(), std::string(c.what) == "cutscene" ? Camera::Cutscene : Camera::Normal)
        << "no mode change without a time step";
    // Nothing to leave: the objects are no real ones in a world.
    pl.currentInteract = nullptr;
    // Before the next case's game replaces the speakers.
    probe->dialogs().close();
  }
}

TEST_F(MainWindowTest, MouseTurnsByTheWindowShareAndIsClamped) {
  open();
  stageGame();
  probe->closeMenus();  // an open menu pauses the game
  Morrak::settingsSetI("GAME", "enableMouse", 1);
  Morrak::settingsSetF("GAME", "mouseSensitivity", 1.f);
  Morrak::settingsSetI("GAME", "camLookaroundInverse", 0);
  Camera& cam = *morrak->camera();
  struct Case {
    uint64_t dt;
    float want;
  };
  for (const Case& c : {Case{1000, 135.f}, Case{50, 36.f}}) {
    SCOPED_TRACE(c.dt);
    cam.setSpin({0, 0});
    probe->player().rotMouse = probe->player().rotMouseY = 0;
    probe->dMouse()                                      = {window->w() / 2, 0};
    probe->tickMouse(c.dt);
    const float turn = float(window->w() / 2) / float(window->w()) * 270.f;
    EXPECT_FLOAT_EQ(cam.spin().y, -std::min(turn, c.want));
    EXPECT_FLOAT_EQ(probe->player().rotMouse, -std::min(turn, c.want));
    EXPECT_EQ(probe->dMouse(), Vantor::Point());
  }
  // Down and inverted; the inventory keeps the player still.
  Morrak::settingsSetI("GAME", "camLookaroundInverse", 1);
  probe->inventory().open(*morrak->player());
  ASSERT_EQ(probe->inventory().isOpen(), InventoryMenu::State::Equip);
  cam.setSpin({0, 0});
  probe->player().rotMouseY = 0;
  probe->dMouse()           = {0, window->h() / 10};
  probe->tickMouse(1000);
  EXPECT_LT(cam.spin().x, 0.f);
  EXPECT_EQ(probe->player().rotMouseY, 0.f);

  // Disabled mouse or a cutscene drop the movement.
  for (int off = 0; off < 2; ++off) {
    cam.setSpin({0, 0});
    Morrak::settingsSetI("GAME", "enableMouse", off == 0 ? 0 : 1);
    if (off == 1) cam.setMode(Camera::Cutscene);
    probe->dMouse() = {50, 50};
    probe->tickMouse(1000);
    EXPECT_EQ(probe->dMouse(), Vantor::Point());
    EXPECT_EQ(cam.spin(), Vantor::PointF(0, 0));
  }
}

}  // namespace

namespace {

using mainwindowfixture::MainWindowTest;

TEST_F(MainWindowTest, OutdatedSwapchainIsRebuiltAndTheFrameLost) {
  open();
  frame();
  const uint64_t before = probe->frameTime();
  // The native window changes size behind the swapchain's back; presenting then fails.
  vantor_kit::WindowDriver x;
  ASSERT_TRUE(x.showAndFocus(probe->hwnd()));
  const uint32_t oldW = probe->swapchain().w();
  x.resizeWindow(probe->hwnd(), oldW / 2, probe->swapchain().h() / 2);
  game_kit::LogCapture log;
  bool outdated   = false;
  uint64_t atFail = 0;
  for (int i = 0; i < 20 && !outdated; ++i) {
    clock.advance(20);
    atFail = probe->frameTime();
    frame();
    outdated = log.has(Vantor::Log::Error, "swapchain is outdated - reset renderer");
  }
  ASSERT_TRUE(outdated) << "presenting never failed";
  EXPECT_EQ(probe->frameTime(), atFail) << "the failed frame does not count";
  EXPECT_GE(atFail, before);
  EXPECT_EQ(probe->swapchain().w(), oldW / 2);
  EXPECT_EQ(probe->renderer().width(), oldW / 2);
  // The frame after the rebuild draws again.
  const uint64_t lost = probe->frameTime();
  clock.advance(20);
  frame();
  EXPECT_GT(probe->frameTime(), lost);
}

TEST_F(MainWindowTest, StartingALoadResetsTheInput) {
  open();
  probe->player().onKeyPressed(KeyCodec::Forward, Vantor::Event::K_W, KeyCodec::Primary);
  window->startGame("a.zen");
  EXPECT_FALSE(probe->player().isPressed(KeyCodec::Forward));
  finishLoad();
}

}  // namespace

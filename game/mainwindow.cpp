/*
 * Ties the game object to the screen: the window owns the renderer, the menus and the player's
 * input, and the game reaches them through signals bound here. The constructor prepares settings,
 * widgets and bindings before it starts a save, a world or the main menu. Loading then comes back
 * through onStartLoading and onWorldLoaded, which clear input and refresh everything that refers
 * to the old world. The destructor stops the game's work, detaches the widgets and removes the
 * bindings, because the game object outlives the window.
 */
#include "mainwindow.h"

#include "commandline.h"
#include "game/gamesession.h"
#include "gamemusic.h"
#include "morrak.h"
#include "resources.h"
#include "ui/stacklayout.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/graphics/device.h>
#include <Vantor/system/application.h>
#include <Vantor/system/systemapi.h>

#include <cstdlib>

MainWindow::MainWindow(Vantor::Device& device)
    : Vantor::Window(Vantor::Window::ShowMode::Maximized),
      device(device),
      swapchain(device, hwnd()),
      atlas(device),
      renderer(swapchain),
      rootMenu(keycodec),
      inventory(keycodec),
      dialogs(inventory),
      document(keycodec),
      console(*this),
      player(dialogs, inventory),
      sleeper([](uint32_t ms) { Vantor::Application::sleep(ms); }),
      consoleExec([this] { console.exec(); }) {
  for (auto& c : commands) c = device.commandBuffer();

  Morrak& game = *Morrak::inst();
  // Reading the GPU clock between passes makes a software GPU finish each pass before the next: only
  // a benchmark, whose report says where a frame's time goes, pays for that.
  if (game.isBenchmarkMode())
    for (auto& t : frameTimer) t = device.gpuTimer(kFrameTimerMarks);
  game.onSettingsChanged.bind(this, &MainWindow::onSettings);
  // Called once by hand, because the binding only reacts to later changes and the frame limit is
  // needed from the start.
  onSettings();

  setWindowTitle(game.version().game == 2 ? "Morrak II" : "Morrak");
  if (!CommandLine::inst().isWindowMode()) setFullscreen(true);

  setupUi();

  barBack  = Resources::loadTexture("BAR_BACK.TGA", false);
  barHp    = Resources::loadTexture("BAR_HEALTH.TGA", false);
  barMisc  = Resources::loadTexture("BAR_MISC.TGA", false);
  barMana  = Resources::loadTexture("BAR_MANA.TGA", false);
  focusImg = Resources::loadTexture("FOCUS_HIGHLIGHT.TGA", false);
  loadBox  = Resources::loadTexture("PROGRESS.TGA", false);
  loadVal  = Resources::loadTexture("PROGRESS_BAR.TGA", false);

  // These are bound before the choice of start below, so a signal raised while a save or world is
  // being started already finds its handler.
  game.onStartGame.bind(this, &MainWindow::startGame);
  game.onLoadGame.bind(this, &MainWindow::loadGame);
  game.onSaveGame.bind(this, &MainWindow::saveGame);
  game.onStartLoading.bind(this, &MainWindow::onStartLoading);
  game.onWorldLoaded.bind(this, &MainWindow::onWorldLoaded);
  game.onSessionExit.bind(this, &MainWindow::onSessionExit);
  game.onVideo.bind(this, &MainWindow::onVideo);
  game.onBenchmarkFinished.bind(this, &MainWindow::onBenchmarkFinished);
  if (const char* picture = std::getenv("BRISVELDAN_BENCHMARK_PICTURE")) benchmarkPicture = picture;

  // A default save wins over the default world, and the start menu stays open only if there is no
  // save and the command line asks for it. The other two branches close the menu that setupUi
  // opened.
  if (!game.defaultSave().empty()) {
    game.load(game.defaultSave());
    rootMenu.popMenu();
  } else if (!CommandLine::inst().doStartMenu()) {
    startGame(game.defaultWorld());
    rootMenu.popMenu();
  } else {
    rootMenu.processMusicTheme();
  }

  using Vantor::Event;
  // F8 is left out, so funcKey[8] gets no shortcut here.
  const Event::KeyType keys[] = {Event::K_F2, Event::K_F3, Event::K_F4, Event::K_F5,
                                 Event::K_F6, Event::K_F7, Event::K_F9, Event::K_F10};
  for (Event::KeyType k : keys) {
    // The slot equals the number on the key: F2 gives 1 + 1 = 2 and F10 gives 9 + 1 = 10. Slots 0
    // and 1 stay unused by this loop.
    const uint8_t i = uint8_t(k - Event::K_F1 + 1);
    funcKey[i]      = Vantor::Shortcut(*this, Event::M_NoModifier, k);
  }
  funcKey[2].onActivated.bind(this, &MainWindow::onDevKeyConsole);
  funcKey[3].onActivated.bind(this, &MainWindow::onDevKeyFullscreen);
  funcKey[4].onActivated.bind(this, &MainWindow::onDevKeyCameraReset);
  funcKey[5].onActivated.bind(this, &MainWindow::onDevKeyFreeze);
  funcKey[6].onActivated.bind(this, &MainWindow::onDevKeyFree);
  funcKey[7].onActivated.bind(this, &MainWindow::onDevKeyPinned);
  funcKey[9].onActivated.bind(this, &MainWindow::onDevKeyPause);
  funcKey[10].onActivated.bind(this, &MainWindow::onDevKeyStep);
  displayPos = Vantor::Shortcut(*this, Event::M_Alt, Event::K_P);
  displayPos.onActivated.bind(this, &MainWindow::onDisplayPos);
}

MainWindow::~MainWindow() {
  GameMusic::inst().stopMusic();
  Morrak& game = *Morrak::inst();
  // Loading is cancelled before the wait; in the other order, a load still running could give the
  // device new work after it went idle.
  game.cancelLoading();
  device.waitIdle();

  // These widgets are members of the window, so they are taken out one by one before
  // removeAllWidgets deals with whatever else was added.
  takeWidget(&dialogs);
  takeWidget(&inventory);
  takeWidget(&chapter);
  takeWidget(&document);
  takeWidget(&video);
  takeWidget(&rootMenu);
  removeAllWidgets();

  // The session is dropped while the bindings still stand, so signals raised on the way out reach
  // widgets that are still alive.
  game.setGame(nullptr);
  // The global object outlives the window: nothing of it may call into the window's members once
  // they are gone.
  undoBindings();
}

void MainWindow::setupUi() {
  setLayout(new StackLayout());
  addWidget(&document);
  addWidget(&dialogs);
  addWidget(&inventory);
  addWidget(&chapter);
  addWidget(&video);
  addWidget(&rootMenu);
  rootMenu.setMainMenu();

  Morrak& game = *Morrak::inst();
  game.onDialogPipe.bind(&dialogs, &DialogMenu::openPipe);
  // This is a single replaceable function and not a signal. It captures the window, so
  // undoBindings has to overwrite it.
  game.isNpcInDialogFn = [this](const Npc* npc) { return dialogs.isNpcInDialog(npc); };
  game.onPrintScreen.bind(&dialogs, &DialogMenu::printScreen);
  game.onPrint.bind(&dialogs, &DialogMenu::print);
  game.onIntroChapter.bind(&chapter, &ChapterScreen::show);
  game.onShowDocument.bind(&document, &DocumentMenu::show);
}

// Mirrors the bindings made in the constructor and in setupUi. A new binding to the game object
// needs its counterpart here, or the game would call into a destroyed window.
void MainWindow::undoBindings() {
  Morrak& game = *Morrak::inst();
  game.onSettingsChanged.ubind(this, &MainWindow::onSettings);
  game.onDialogPipe.ubind(&dialogs, &DialogMenu::openPipe);
  // Replaced and not emptied, so the game can go on calling it and is told that no one is in a
  // dialog.
  game.isNpcInDialogFn = [](const Npc*) { return false; };
  game.onPrintScreen.ubind(&dialogs, &DialogMenu::printScreen);
  game.onPrint.ubind(&dialogs, &DialogMenu::print);
  game.onIntroChapter.ubind(&chapter, &ChapterScreen::show);
  game.onShowDocument.ubind(&document, &DocumentMenu::show);
  game.onStartGame.ubind(this, &MainWindow::startGame);
  game.onLoadGame.ubind(this, &MainWindow::loadGame);
  game.onSaveGame.ubind(this, &MainWindow::saveGame);
  game.onStartLoading.ubind(this, &MainWindow::onStartLoading);
  game.onWorldLoaded.ubind(this, &MainWindow::onWorldLoaded);
  game.onSessionExit.ubind(this, &MainWindow::onSessionExit);
  game.onVideo.ubind(this, &MainWindow::onVideo);
  game.onBenchmarkFinished.ubind(this, &MainWindow::onBenchmarkFinished);
}

float MainWindow::uiScale() const {
  return Vantor::SystemApi::uiScale(hwnd());
}

void MainWindow::setFullscreen(bool fs) {
  Vantor::SystemApi::setAsFullscreen(hwnd(), fs);
}

bool MainWindow::isFullscreen() const {
  return Vantor::SystemApi::isFullscreen(hwnd());
}

void MainWindow::onSettings() {
  const int32_t limit = Morrak::options().fpsLimit;
  if (limit > 0) {
    // The limit is kept as whole milliseconds per frame, rounded down: 60 frames give 1000 / 60 =
    // 16. A positive fpsLimit wins over zMaxFps, and 0 is stored if neither is positive.
    maxFpsInv = 1000u / uint32_t(limit);
    return;
  }
  const int zMaxFps = Morrak::settingsGetI("ENGINE", "zMaxFps");
  maxFpsInv         = zMaxFps > 0 ? 1000u / uint32_t(zMaxFps) : 0;
}

void MainWindow::resizeEvent(Vantor::SizeEvent&) {
  // Both frames in flight must finish before the swapchain is reset, since they may still be using
  // its images.
  fence[0].wait();
  fence[1].wait();
  swapchain.reset();
  renderer.resetSwapchain();
  // Read after the reset, so the camera gets the new size.
  if (Camera* c = Morrak::inst()->camera()) c->setViewport(swapchain.w(), swapchain.h());

  const Vantor::Rect r = Vantor::SystemApi::windowClientRect(hwnd());
  setCursorPosition(r.w / 2, r.h / 2);
  setCursorShape(isFullscreen() ? Vantor::CursorShape::Hidden : Vantor::CursorShape::Arrow);
  // Drops the mouse movement gathered so far, so that neither it nor the jump to the centre turns
  // the camera.
  dMouse = Vantor::Point();
}

void MainWindow::focusEvent(Vantor::FocusEvent& e) {
  if (!e.in) return;
  dMouse = Vantor::Point();
  setCursorPosition(w() / 2, h() / 2);
}

void MainWindow::onVideo(std::string_view fname) {
  // A video would hold up a benchmark run and distort its timing.
  if (Morrak::inst()->isBenchmarkMode()) return;
  video.pushVideo(fname);
}

void MainWindow::onStartLoading() {
  player.clearInput();
  inventory.onWorldChanged();
  dialogs.onWorldChanged();
}

void MainWindow::onWorldLoaded() {
  Morrak& game = *Morrak::inst();
  dMouse       = Vantor::Point();

  if (game.isBenchmarkMode()) {
    // The trigger starts the timed run in the new world; the results and camera path of an earlier
    // run are cleared with it.
    if (World* wrld = game.world())
      wrld->execTriggerEvent(TriggerEvent("TIMEDEMO", "", wrld->tickCount(), TriggerEvent::T_Trigger));
    benchmark.clear();
    pathCamera.reset();
    pathCs = nullptr;
  }

  // Repeats what onStartLoading did, because input may have arrived while the world was loading.
  player.clearInput();
  inventory.onWorldChanged();
  dialogs.onWorldChanged();

  // The old command buffers may still be running on the device, so they are replaced only once it
  // is idle.
  device.waitIdle();
  for (auto& c : commands) c = device.commandBuffer();

  if (Camera* c = game.camera()) c->setViewport(uint32_t(w()), uint32_t(h()));
  renderer.onWorldChanged();
  // A loaded world may have no player, in which case the menu keeps what it had.
  if (Npc* pl = game.player()) {
    rootMenu.setPlayer(*pl);
    pl->multSpeed(1.f);
  }
  // Restarts the frame clock, so the time spent loading does not count as one long tick.
  lastTick = Vantor::Application::tickCount();
  player.clearFocus();
}

void MainWindow::onSessionExit() {
  rootMenu.setMainMenu();
}

#pragma once

#include "camera.h"
#include "game/gamesession.h"
#include "gamemusic.h"
#include "mainwindow.h"
#include "ui/dialogmenu.h"
#include "ui/gamemenu.h"
#include "morrakfixture.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <game_kit/menuscript.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/paintshapes.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/windowdriver.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The window's insides, for tests that stage a situation and look at what it did.
class MainWindowProbe {
 public:
  explicit MainWindowProbe(MainWindow& w) : w(w) {}

  void render() { w.render(); }
  uint64_t tick() { return w.tick(); }
  void tickCamera(uint64_t dt) { w.tickCamera(dt); }
  Camera::Mode solveCameraMode() const { return w.solveCameraMode(); }
  void tickMouse(uint64_t dt) { w.tickMouse(dt); }
  void onWorldLoaded() { w.onWorldLoaded(); }
  void onBenchmarkFinished() { w.onBenchmarkFinished(); }
  void onDevKey(uint8_t k) { w.onDevKey(k); }
  void onDisplayPos() { w.onDisplayPos(); }
  void paintEvent(Vantor::PaintEvent& e) { w.paintEvent(e); }
  void drawBar(Vantor::Painter& p, const Vantor::Texture2d* bar, int x, int y, float v, Vantor::AlignFlag f) {
    w.drawBar(p, bar, x, y, v, f);
  }
  void drawProgress(Vantor::Painter& p, int x, int y, int wd, int h, float v) {
    w.drawProgress(p, x, y, wd, h, v);
  }

  void keyDown(Vantor::KeyEvent& e) { w.keyDownEvent(e); }
  void keyRepeat(Vantor::KeyEvent& e) { w.keyRepeatEvent(e); }
  void keyUp(Vantor::KeyEvent& e) { w.keyUpEvent(e); }
  void mouseDown(Vantor::MouseEvent& e) { w.mouseDownEvent(e); }
  void mouseUp(Vantor::MouseEvent& e) { w.mouseUpEvent(e); }
  void mouseMove(Vantor::MouseEvent& e) { w.mouseMoveEvent(e); }
  void mouseDrag(Vantor::MouseEvent& e) { w.mouseDragEvent(e); }
  void mouseWheel(Vantor::MouseEvent& e) { w.mouseWheelEvent(e); }
  void focus(Vantor::FocusEvent& e) { w.focusEvent(e); }
  void resize(Vantor::SizeEvent& e) { w.resizeEvent(e); }
  Vantor::SystemApi::Window* hwnd() const { return w.hwnd(); }

  MenuRoot& menu() { return w.rootMenu; }
  // The names of the covered menus and then of the open one.
  std::vector<std::string> menus() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < w.rootMenu.stackDepth(); ++i) out.push_back(w.rootMenu.coveredMenu(i)->section());
    if (w.rootMenu.openMenu() != nullptr) out.push_back(w.rootMenu.openMenu()->section());
    return out;
  }
  // Every menu closed, whatever the session: outside one the root keeps the last menu open.
  void closeMenus() {
    w.rootMenu.closeAll();
    w.rootMenu.setMenu(static_cast<GameMenu*>(nullptr));
  }
  VideoWidget& video() { return w.video; }
  InventoryMenu& inventory() { return w.inventory; }
  DialogMenu& dialogs() { return w.dialogs; }
  DocumentMenu& document() { return w.document; }
  ChapterScreen& chapter() { return w.chapter; }
  ConsoleWidget& console() { return w.console; }
  PlayerControl& player() { return w.player; }
  KeyCodec& keys() { return w.keycodec; }
  Vantor::Widget*& uiKeyUp() { return w.uiKeyUp; }
  Vantor::Point& dMouse() { return w.dMouse; }
  bool* mouseP() { return w.mouseP; }
  MainWindow::RuntimeMode& runtimeMode() { return w.runtimeMode; }
  uint64_t& lastTick() { return w.lastTick; }
  uint64_t& maxFpsInv() { return w.maxFpsInv; }
  MainWindow::Fps& fps() { return w.fps; }
  MainWindow::BenchmarkData& benchmark() { return w.benchmark; }
  uint8_t cmdId() const { return w.cmdId; }
  uint64_t uiRepaints() const { return w.uiRepaints; }
  uint64_t frameTime() const { return w.frameTime; }
  const Vantor::Texture2d& background() const { return w.background; }
  const Vantor::Texture2d*& barBack() { return w.barBack; }
  const Vantor::Texture2d*& barHp() { return w.barHp; }
  const Vantor::Texture2d*& barMana() { return w.barMana; }
  const Vantor::Texture2d*& barMisc() { return w.barMisc; }
  const Vantor::Texture2d*& loadBox() { return w.loadBox; }
  const Vantor::Texture2d*& loadVal() { return w.loadVal; }
  const Vantor::Texture2d*& focusImg() { return w.focusImg; }
  Renderer& renderer() { return w.renderer; }
  Vantor::Swapchain& swapchain() { return w.swapchain; }
  void setSleeper(std::function<void(uint32_t)> f) { w.sleeper = std::move(f); }
  void setConsoleExec(std::function<void()> f) { w.consoleExec = std::move(f); }

 private:
  MainWindow& w;
};

namespace mainwindowfixture {

using Quad = vantor_kit::RecordingPaintDevice::Quad;

// The rectangles a painter drew into a recording device of w x h, in pixels, with their texel
// rectangles.
inline std::vector<Quad> quadsOf(const vantor_kit::RecordingPaintDevice& dev, int w, int h) {
  return dev.quads(w, h);
}

// A game object, the music director and the main window over a kit game folder, on the shared
// Vulkan device and the test display. Time stands still on a fake clock.
class MainWindowTest : public morrakfixture::MorrakFixture {
 protected:
  void TearDown() override {
    window.reset();
    music.reset();
    if (morrak) Morrak::setDevModeEnabled(false);
    MorrakFixture::TearDown();
  }

  // Textures of the HUD of known sizes in the loose-file folder.
  void putHud() {
    put("_work/Data/BAR_BACK.TGA", gamegpu::tga(64, 16, std::vector<uint8_t>(64 * 16 * 4, 255)));
    put("_work/Data/BAR_HEALTH.TGA", gamegpu::tga(8, 8, std::vector<uint8_t>(8 * 8 * 4, 200)));
    put("_work/Data/BAR_MANA.TGA", gamegpu::tga(8, 8, std::vector<uint8_t>(8 * 8 * 4, 150)));
    put("_work/Data/BAR_MISC.TGA", gamegpu::tga(8, 8, std::vector<uint8_t>(8 * 8 * 4, 100)));
    put("_work/Data/PROGRESS.TGA", gamegpu::tga(250, 50, std::vector<uint8_t>(250 * 50 * 4, 90)));
    put("_work/Data/PROGRESS_BAR.TGA", gamegpu::tga(8, 8, std::vector<uint8_t>(8 * 8 * 4, 80)));
    put("_work/Data/FOCUS_HIGHLIGHT.TGA", gamegpu::tga(32, 16, std::vector<uint8_t>(32 * 16 * 4, 70)));
    put("_work/Data/SAVING.TGA", gamegpu::tga(4, 4, std::vector<uint8_t>(4 * 4 * 4, 60)));
  }

  // Builds everything; args go to the command line after the game folder ("-window" unless
  // the test says otherwise).
  void open(std::vector<std::string> args = {"-window"}) {
    if (!vantor_kit::canOpenDisplay()) GTEST_SKIP() << "needs a display: run under tools/with-display";
    // The window's menu root loads the menu script when it is built.
    put(game_kit::kMenuDat, game_kit::windowMenus());
    make(std::move(args));
    Resources::mountWork(folder.host() / "_work");
    music  = std::make_unique<GameMusic>();
    window = std::make_unique<MainWindow>(*dev);
    probe  = std::make_unique<MainWindowProbe>(*window);
    probe->setSleeper([this](uint32_t ms) {
      sleeps.push_back(ms);
      clock.advance(ms);
    });
    probe->setConsoleExec([this] { ++consoleRuns; });
  }

  // Everything again, over the game folder as it is now.
  void reopen(std::vector<std::string> args = {"-window"}) {
    probe.reset();
    window.reset();
    music.reset();
    morrak.reset();
    res.reset();
    cmd.reset();
    open(std::move(args));
  }

  // A running session with a world and a camera, and a character of the given hit points: the
  // player, or with `asPlayer` false one nobody plays.
  Npc& stageGame(int hp = 10, int hpMax = 20, bool asPlayer = true) {
    auto session = std::make_unique<GameSession>();
    auto wrld    = std::make_unique<World>("test.zen");
    Npc* pl      = asPlayer ? wrld->insertPlayer(std::make_unique<Npc>(*wrld, size_t(-1), ""), "")
                            : wrld->addNpc(size_t(-1), Vantor::Vec3(0, 0, 0));
    pl->hnpc                           = std::make_shared<skarda::INpc>();
    pl->hnpc->attribute[ATR_HITPOINTS] = hp;
    pl->hnpc->attribute[ATR_HITPOINTSMAX] = hpMax;
    session->setWorld(std::move(wrld));
    session->setCamera(std::make_unique<Camera>());
    morrak->setGame(std::move(session));
    return *pl;
  }

  // A character registered with the game's world at `at`.
  Npc& addCharacter(const Vantor::Vec3& at) {
    Npc& npc = *morrak->world()->addNpc(size_t(-1), at);
    npc.hnpc = std::make_shared<skarda::INpc>();
    return npc;
  }

  // Opens a conversation of the player with npc as a script's info processing does, through the
  // session's dialogue pipe, and runs the window's first tick. The window offers one choice, so
  // the conversation lasts until the test closes it. With npc the player itself, the player talks
  // to itself at the object it uses.
  void startDialogue(Npc& npc) {
    probe->dialogs().script.choices = [](Npc&, Npc&, const std::vector<uint32_t>&, bool) {
      DialogMenu::Choices c(1);
      c[0].title    = "Farewell";
      c[0].scriptFn = 1;
      return c;
    };
    ASSERT_NE(morrak->gameSession()->openDlgOuput(*morrak->player(), npc), nullptr);
    probe->dialogs().tick(0);
    ASSERT_EQ(probe->dialogs().dialogState(), DialogMenu::State::Active);
  }

  // The texts of the messages under the status bars, oldest first; empty slots give "".
  std::vector<std::string> printed() const {
    std::vector<std::string> out;
    for (const DialogMenu::PScreen& m : probe->dialogs().printMessages()) out.push_back(m.txt);
    return out;
  }

  // Runs frames until the loading thread is done and its result installed.
  void finishLoad() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (morrak->checkLoading() == Morrak::Loading || morrak->checkLoading() == Morrak::Saving) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the loading thread did not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    clock.advance(10);
    probe->tick();
  }

  // One frame once the GPU finished the earlier ones, so no slot is still busy.
  void frame() {
    dev->waitIdle();
    probe->render();
  }

  static Vantor::KeyEvent key(Vantor::Event::KeyType k, Vantor::Event::Type t = Vantor::Event::KeyDown) {
    return Vantor::KeyEvent(k, Vantor::Event::M_NoModifier, t);
  }

  vantor_kit::DisplayLock displayLock;
  vantor_kit::FakeClock clock;
  std::unique_ptr<GameMusic> music;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<MainWindowProbe> probe;
  std::vector<uint32_t> sleeps;
  int consoleRuns = 0;
};

}  // namespace mainwindowfixture

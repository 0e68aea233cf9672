#pragma once

#include "camera.h"
#include "frameprofile.h"
#include "game/playercontrol.h"
#include "graphics/renderer.h"
#include "ui/chapterscreen.h"
#include "ui/consolewidget.h"
#include "ui/dialogmenu.h"
#include "ui/documentmenu.h"
#include "ui/inventorymenu.h"
#include "ui/menuroot.h"
#include "ui/videowidget.h"
#include "utils/keycodec.h"

#include <Vantor/2d/alignflag.h>
#include <Vantor/2d/vectorimage.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/fence.h>
#include <Vantor/graphics/gputimer.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/math/matrix.h>
#include <Vantor/ui/shortcut.h>
#include <Vantor/ui/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {
class Device;
class Painter;
}  // namespace Vantor

class CsCamera;
class Focus;
class GameSession;
class SaveFileCalls;

// The program's one top-level window: it owns the swapchain, the renderer, the two frames in
// flight, the key bindings, the player control and every game screen, and its render() is the
// game's frame. The rest of the game reaches it only through the global object's signals.
class MainWindow : public Vantor::Window {
 public:
  enum RuntimeMode : uint8_t {
    R_Normal    = 0,
    R_Suspended = 1,
    R_Step      = 2,
  };

  // The last ten frame times, newest first.
  class Fps {
   public:
    void push(uint64_t t);
    double get() const;

    uint64_t dt[10] = {};
  };

  // Frame statistics of a benchmark run: the longest frames (the slowest one percent) and the sum
  // of the frame rates.
  class BenchmarkData {
   public:
    void clear();
    void push(uint64_t t);

    std::vector<uint64_t> low1procent;
    size_t numFrames = 0;
    double fpsSum    = 0;
    FrameProfile profile;
  };

  explicit MainWindow(Vantor::Device& device);
  MainWindow(const MainWindow&)            = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() override;

  float uiScale() const;
  void setFullscreen(bool fs);

  // The operations that take a session's save picture and write and read games.
  void startGame(std::string_view slot);
  void loadGame(std::string_view slot);
  void saveGame(std::string_view slot, std::string_view name);
  void setGameImpl(std::unique_ptr<GameSession>&& w);

  // The preview size of a save picture of w x h: at most 800 wide, never grown; (0, 0) when the
  // picture is not shrunk.
  static Vantor::Size previewSize(uint32_t w, uint32_t h);
  using SessionFactory = std::function<std::unique_ptr<GameSession>(std::unique_ptr<GameSession>&&)>;
  // The loading thread's save job: writes the session it is handed into slot through the given
  // file calls and hands the session back; every failure throws.
  static SessionFactory saveFactory(std::string slot, std::string name, Vantor::Pixmap preview,
                                    SaveFileCalls& calls);

  // Draws pic shrunk to its target on the GPU and waits for it.
  static Vantor::Attachment downscale(Vantor::Device& device, const Vantor::Attachment& pic,
                                      Vantor::Size target);
  static Vantor::Attachment downscale(Vantor::Device& device, const Vantor::Texture2d& pic,
                                      Vantor::Size target);

 protected:
  void paintEvent(Vantor::PaintEvent& event) override;
  void resizeEvent(Vantor::SizeEvent& event) override;

  void mouseDownEvent(Vantor::MouseEvent& event) override;
  void mouseUpEvent(Vantor::MouseEvent& event) override;
  void mouseMoveEvent(Vantor::MouseEvent& event) override;
  void mouseDragEvent(Vantor::MouseEvent& event) override;
  void mouseWheelEvent(Vantor::MouseEvent& event) override;

  void keyDownEvent(Vantor::KeyEvent& event) override;
  void keyRepeatEvent(Vantor::KeyEvent& event) override;
  void keyUpEvent(Vantor::KeyEvent& event) override;
  void focusEvent(Vantor::FocusEvent& event) override;

  void render() override;

 private:
  static Vantor::Attachment implDownscale(
      Vantor::Device& device, const std::function<void(Vantor::Encoder<Vantor::CommandBuffer>&)>& bind,
      Vantor::Size target);

  using SleepFn = std::function<void(uint32_t)>;

  void setupUi();
  void undoBindings();

  void onSettings();
  void onVideo(std::string_view fname);
  void onStartLoading();
  void onWorldLoaded();
  void onSessionExit();
  void onBenchmarkFinished();

  uint64_t tick();
  void tickCamera(uint64_t dt);
  Camera::Mode solveCameraMode() const;
  void tickMouse(uint64_t dt);
  void updateAnimation(uint64_t dt);
  // The frame's pacing: sleeps and returns the moment the frame counts as ended.
  uint64_t paceFrame(uint64_t frameStart, uint64_t now);

  void processMouse(Vantor::MouseEvent& event, bool enable);
  bool isDialogClosed(bool& ret);
  void clearInput();
  void openMenu(std::string_view name, KeyCodec::Action closeKey);
  void writeScreenshot(const char* path);
  bool isFullscreen() const;

  void onDevKey(uint8_t key);
  void onDevKeyConsole();
  void onDevKeyFullscreen();
  void onDevKeyCameraReset();
  void onDevKeyFreeze();
  void onDevKeyFree();
  void onDevKeyPinned();
  void onDevKeyPause();
  void onDevKeyStep();
  void onDisplayPos();

  void drawBar(Vantor::Painter& p, const Vantor::Texture2d* bar, int x, int y, float v,
               Vantor::AlignFlag flg);
  void drawMsg(Vantor::Painter& p);
  void drawProgress(Vantor::Painter& p, int x, int y, int w, int h, float v);
  void drawLoading(Vantor::Painter& p, int x, int y, int w, int h);
  void drawSaving(Vantor::Painter& p);
  void drawSaving(Vantor::Painter& p, const Vantor::Texture2d& back, int sw, int sh, float scale);
  void paintFocus(Vantor::Painter& p, const Focus& focus, const Vantor::Matrix4x4& viewProj);
  void paintFocus(Vantor::Painter& p, Vantor::Rect rect);
  void paintGameScreen(Vantor::Painter& p);
  void paintDebug(Vantor::Painter& p);
  void paintOverlays(Vantor::Painter& p);
  // The bar width of drawBar: a quarter of the window up to 800 pixels, times the scale.
  float barWidth() const;

  Vantor::Device& device;
  Vantor::Swapchain swapchain;
  Vantor::TextureAtlas atlas;
  Renderer renderer;

  Vantor::VectorImage uiLayer;
  Vantor::VectorImage numOverlay;
  Vantor::VectorImage::Mesh uiMesh[2];
  Vantor::VectorImage::Mesh numMesh[2];
  Vantor::Fence fence[2];
  Vantor::CommandBuffer commands[2];
  // The GPU time of each pass of the frame recorded in commands[i]; only a benchmark has them.
  Vantor::GpuTimer frameTimer[2];
  static constexpr uint32_t kFrameTimerMarks = 128;
  uint8_t cmdId = 0;

  Vantor::Texture2d background;
  const Vantor::Texture2d* loadBox       = nullptr;
  const Vantor::Texture2d* loadVal       = nullptr;
  const Vantor::Texture2d* barBack       = nullptr;
  const Vantor::Texture2d* barHp         = nullptr;
  const Vantor::Texture2d* barMisc       = nullptr;
  const Vantor::Texture2d* barMana       = nullptr;
  const Vantor::Texture2d* focusImg      = nullptr;
  const Vantor::Texture2d* saveback      = nullptr;
  bool mouseP[Vantor::Event::ButtonBack] = {};

  KeyCodec keycodec;
  MenuRoot rootMenu;
  VideoWidget video;
  InventoryMenu inventory;
  DialogMenu dialogs;
  DocumentMenu document;
  ChapterScreen chapter;
  ConsoleWidget console;

  RuntimeMode runtimeMode = R_Normal;
  Vantor::Widget* uiKeyUp = nullptr;
  Vantor::Point dMouse;
  PlayerControl player;
  uint64_t lastTick = 0;

  Vantor::Shortcut funcKey[11];
  Vantor::Shortcut displayPos;

  Fps fps;
  BenchmarkData benchmark;
  uint64_t maxFpsInv = 0;

  // The frame's own clock: the end of the last completed frame, and whether one ran yet.
  uint64_t frameTime = 0;
  bool frameTimeSet  = false;
  bool firstFrame    = true;
  // How the frame waits; tests put a recorder here.
  SleepFn sleeper;
  // Runs the console's modal loop; tests put a recorder here.
  std::function<void()> consoleExec;
  // How many times the interface was painted into uiLayer.
  uint64_t uiRepaints = 0;

  // The benchmark's picture of its path's end: the file named by BRISVELDAN_BENCHMARK_PICTURE, drawn
  // from a copy of the path's camera (the path's end hands the game camera back to the player).
  void writeBenchmarkPicture();
  std::string benchmarkPicture;
  std::optional<Camera> pathCamera;
  const CsCamera* pathCs = nullptr;

  friend class MainWindowProbe;
};

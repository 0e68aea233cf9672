// The main window: painting a staged game screen (status bars, focus, messages, clock and frame
// counter) into a vector image, a whole frame of the least renderer at 640 x 480 with no pacing
// sleeps, and the benchmark statistics over a million frame times. Needs a display and a Vulkan
// driver: run it through tools/with-display.
#include "camera.h"
#include "commandline.h"
#include "game/gamesession.h"
#include "gamemusic.h"
#include "mainwindow.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/menuscript.h>
#include <skarda/addon/npc.h>
#include <skarda_kit/fnt_writer.h>
#include <skarda_kit/host_folder.h>
#include <vantor_kit/gpuenvironment.h>
#include <vantor_kit/windowdriver.h>

#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/environment.h>
#include <Vantor/ui/event.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The window's insides the benchmarks drive.
class MainWindowProbe {
 public:
  explicit MainWindowProbe(MainWindow& w) : w(w) {}
  void paintEvent(Vantor::PaintEvent& e) { w.paintEvent(e); }
  void render() { w.render(); }
  void noSleep() {
    w.sleeper = [](uint32_t) {};
  }
  PlayerControl& player() { return w.player; }

 private:
  MainWindow& w;
};

namespace {

const bool nullOutput = [] {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  return true;
}();

std::string tga(uint8_t w, uint8_t h) {
  std::string out(18, '\0');
  out[2] = 2, out[12] = char(w), out[14] = char(h), out[16] = 32, out[17] = 0x28;
  out.append(size_t(w) * h * 4, '\x7f');
  return out;
}

// A window over a kit game folder with the HUD textures, and a game with a player, a focused
// character, a camera and a world at 14:07.
struct Setup {
  Setup() {
    for (const char* name : {"BAR_BACK.TGA", "BAR_HEALTH.TGA", "BAR_MANA.TGA", "BAR_MISC.TGA", "PROGRESS.TGA",
                             "PROGRESS_BAR.TGA", "FOCUS_HIGHLIGHT.TGA"})
      folder.file(std::string("_work/Data/") + name, tga(32, 16));
    // The default bitmap font, so the name, clock and frame counter draw their glyphs.
    skarda_kit::FntWriter fnt;
    fnt.height(12);
    for (int c = 0; c < 256; ++c) fnt.glyph({uint8_t(c > 32 ? 7 : 3), 0.f, 0.f, 0.1f, 0.1f});
    const auto glyphs = fnt.build();
    folder.file("_work/Data/font_old_10_white.fnt",
                std::string(reinterpret_cast<const char*>(glyphs.data()), glyphs.size()));
    folder.file("_work/Data/font_old_10_white.tga", tga(16, 16));
    // The menu root loads the menu script when the window is built.
    const auto menus = game_kit::windowMenus();
    folder.file(game_kit::kMenuDat, std::string(reinterpret_cast<const char*>(menus.data()), menus.size()));
    game_kit::Argv args({"-g", folder.root(), "-window"});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    std::filesystem::current_path(cwd.path());
    res = std::make_unique<Resources>(device());
    Resources::mountWork(folder.host() / "_work");
    morrak = std::make_unique<Morrak>();
    music  = std::make_unique<GameMusic>();
    window = std::make_unique<MainWindow>(device());
    probe  = std::make_unique<MainWindowProbe>(*window);
    probe->noSleep();
  }

  void stageGame() {
    auto session                       = std::make_unique<GameSession>();
    auto wrld                          = std::make_unique<World>("bench.zen");
    Npc* pl                            = wrld->insertPlayer(std::make_unique<Npc>(*wrld, size_t(-1), ""), "");
    pl->hnpc                           = std::make_shared<skarda::INpc>();
    pl->hnpc->attribute[ATR_HITPOINTS] = 40;
    pl->hnpc->attribute[ATR_HITPOINTSMAX]    = 100;
    pl->weaponSt                             = WeaponState::W1H;
    Npc* other                               = wrld->addNpc(size_t(-1), Vantor::Vec3(0.2f, 0.1f, 0.f));
    other->hnpc                              = std::make_shared<skarda::INpc>();
    other->hnpc->name[0]                     = "Guard";
    other->hnpc->attribute[ATR_HITPOINTS]    = 10;
    other->hnpc->attribute[ATR_HITPOINTSMAX] = 20;
    wrld->setTime(gtime((14 * 60 + 7) * 60000));
    session->setWorld(std::move(wrld));
    session->setCamera(std::make_unique<Camera>());
    morrak->setGame(std::move(session));
    morrak->setClock(true);
    morrak->setFRate(true);
    probe->player().setFocus(Focus(*other));
    Morrak::settingsSetI("GAME", "highlightMeleeFocus", 1);
    probe->player().onKeyPressed(KeyCodec::ActionGeneric, Vantor::Event::K_NoKey, KeyCodec::Primary);
  }

  static Vantor::Device& device() {
    static vantor_kit::GpuEnvironment env(0, false);
    static Vantor::Device dev(env.api());
    return dev;
  }

  game_kit::GameFolder folder;
  skarda_kit::HostFolder cwd;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> morrak;
  std::unique_ptr<GameMusic> music;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<MainWindowProbe> probe;
};

Setup& setup() {
  static Setup s;
  return s;
}

void paintGameScreen(benchmark::State& state) {
  if (!vantor_kit::canOpenDisplay()) return state.SkipWithError("no display");
  Setup& s = setup();
  s.stageGame();
  Vantor::VectorImage image;
  Vantor::TextureAtlas atlas(Setup::device());
  for (auto _ : state) {
    image.clear();
    Vantor::PaintEvent e(image, atlas, uint32_t(s.window->w()), uint32_t(s.window->h()));
    s.probe->paintEvent(e);
  }
  s.morrak->setGame(nullptr);
}
BENCHMARK(paintGameScreen)->Unit(benchmark::kMicrosecond);

void renderFrame(benchmark::State& state) {
  if (!vantor_kit::canOpenDisplay()) return state.SkipWithError("no display");
  Setup& s = setup();
  s.window->resize(640, 480);
  // A session keeps the menus' 16 ms floor away; the sleeps are no-ops anyway.
  s.stageGame();
  for (auto _ : state) s.probe->render();
  Setup::device().waitIdle();
  s.morrak->setGame(nullptr);
}
BENCHMARK(renderFrame)->Unit(benchmark::kMillisecond);

void benchmarkPush(benchmark::State& state) {
  std::mt19937 rnd(7);
  std::vector<uint64_t> times(1000000);
  for (auto& t : times) t = 8 + rnd() % 40;
  MainWindow::BenchmarkData data;
  for (auto _ : state) {
    data.clear();
    for (uint64_t t : times) data.push(t);
    benchmark::DoNotOptimize(data.low1procent.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(times.size()));
}
BENCHMARK(benchmarkPush)->Unit(benchmark::kMillisecond);

}  // namespace

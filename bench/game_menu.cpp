// The script menus: painting a menu of 150 items (texts, choice boxes, a slider and a 4 KB
// multi-line text) into a vector image, with the allocations of each paint after the first, and
// moving the selection between two save slots with 256 x 256 thumbnails, which reads the slot's
// display. Needs a Vulkan driver: run it through tools/with-display.
#include "commandline.h"
#include "game/gamesession.h"
#include "game/savegameheader.h"
#include "game/serialize.h"
#include "utils/installdetect.h"
#include "morrak.h"
#include "resources.h"
#include "ui/gamemenu.h"
#include "ui/menuroot.h"
#include "utils/keycodec.h"

#include <Vantor/2d/vectorimage.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/environment.h>
#include <Vantor/ui/event.h>

#include <benchmark/benchmark.h>
#include <countingnew.h>
#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/menuscript.h>
#include <game_kit/saves/archives.h>
#include <skarda_kit/host_folder.h>
#include <vantor_kit/windowdriver.h>
#include <vantor_kit/gpuenvironment.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The lambda runs during static initialisation, ahead of main, so the variable is set before a
// benchmark creates any game object. The bool exists only to carry that call.
const bool nullOutput = [] {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  return true;
}();

// Passes the length explicitly, so zero bytes inside the compiled script survive.
std::string bytes(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

game_kit::MenuScript bigMenu() {
  game_kit::MenuScript s;
  game_kit::MenuScript::Instance m{"MENU_BIG", {{"DIMX", 8192}, {"DIMY", 8192}}, {}, {}};
  // The loop appends whole sentences of 49 characters, so the text stops at 84 copies, 4,116
  // characters.
  std::string longText;
  while (longText.size() < 4096) longText += "A long line of quest text that wraps in the box. ";
  // Ten columns of 800 by fifteen rows of 500: item 149 starts at 7200, 7000 and ends at 8000,
  // 7500, inside the 8192 square. Items 0 and 1 are picked out before the modulo test, which 0
  // would pass too. That leaves 49 choice boxes (3 to 147) and 99 plain entries.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "MI_" + std::to_string(i);
    m.strings.emplace_back("ITEMS[" + std::to_string(i) + "]", name);
    game_kit::MenuScript::Instance it{name, {{"POSX", (i % 10) * 800}, {"POSY", (i / 10) * 500}, {"DIMX", 800}, {"DIMY", 500}, {"FLAGS", 4}}, {}, {}};
    if (i == 0) {
      it.ints.emplace_back("TYPE", 2);
      it.strings.emplace_back("ONCHGSETOPTIONSECTION", "SOUND");
      it.strings.emplace_back("ONCHGSETOPTION", "musicVolume");
    } else if (i == 1) {
      it.ints.emplace_back("TYPE", 1);
      // The indices follow the initialiser above: 2 is DIMX, 3 is DIMY, 4 is FLAGS. TYPE is
      // appended behind them and shifts nothing, but reordering the initialiser would.
      it.ints[4].second = 4 | 2048;
      it.ints[2].second = 4000;
      it.ints[3].second = 4000;
      it.strings.emplace_back("TEXT", longText);
    } else if (i % 3 == 0) {
      it.ints.emplace_back("TYPE", 5);
      it.strings.emplace_back("TEXT", "Choice#low|medium|high");
    } else {
      it.ints.emplace_back("TYPE", 1);
      it.strings.emplace_back("TEXT", "Menu entry " + std::to_string(i));
    }
    s.item(it);
  }
  // Added after the loop, once m.strings names all 150 items.
  s.menu(m);

  game_kit::MenuScript::Instance slots{"MENU_SLOTS", {{"DIMX", 8192}, {"DIMY", 8192}},
                                        {{"ITEMS[0]", "MENUITEM_LOAD_SLOT1"}, {"ITEMS[1]", "MENUITEM_LOAD_SLOT2"},
                                         {"ITEMS[2]", "MENUITEM_LOADSAVE_THUMBPIC"}},
                                        {}};
  s.menu(slots);
  for (const char* n : {"MENUITEM_LOAD_SLOT1", "MENUITEM_LOAD_SLOT2"})
    s.item({n, {{"TYPE", 1}, {"FLAGS", 4}, {"ONSELACTION", 4}}, {{"ONSELACTION_S", "SAVEGAME_LOAD"}}, {}});
  s.item({"MENUITEM_LOADSAVE_THUMBPIC", {{"TYPE", 1}}, {}, {}});
  return s;
}

// The name is relative, so the file lands in the current directory, which Setup changes before
// calling this. Each setEntry names the entry that the next write fills.
void writeSlot(const std::string& file) {
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    SaveGameHeader h;
    h.version = 1;
    h.name    = "bench";
    s.setEntry("header");
    s.write(h);
    Vantor::Pixmap pm(256, 256, Vantor::TextureFormat::RGBA8);
    s.setEntry("preview.png");
    s.write(pm);
  });
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
}

struct Setup {
  Setup() {
    folder.file(game_kit::kMenuDat, bytes(bigMenu().build()));
    game_kit::Argv args({"-g", folder.root(), "-window"});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    std::filesystem::current_path(cwd.path());
    res    = std::make_unique<Resources>(device());
    morrak = std::make_unique<Morrak>();
    morrak->setGame(std::make_unique<GameSession>());
    keys = std::make_unique<KeyCodec>();
    // The root is built on a reference to the codec, so keys is made first and released after it.
    root = std::make_unique<MenuRoot>(*keys);
    root->resize(1280, 960);
    writeSlot("save_slot_1.sav");
    writeSlot("save_slot_2.sav");
  }
  // Tears down users before what they use. The remaining members follow in reverse order of
  // declaration, res before cmd.
  ~Setup() {
    root.reset();
    keys.reset();
    morrak.reset();
  }

  // Both statics are finished inside Setup's constructor, so they are destroyed after the static
  // Setup that uses them, and dev goes before env.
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
  std::unique_ptr<KeyCodec> keys;
  std::unique_ptr<MenuRoot> root;
};

// Built on first use, so the benchmarks can check for a display before any device is created.
Setup& setup() {
  static Setup s;
  return s;
}

// Widget painting goes through the protected handler: the menu's own paint, as the root runs it.
struct PaintProbe : GameMenu {
  // Naming the handler through the derived class satisfies protected access, yet the pointer's
  // type belongs to GameMenu, so it can be applied to a menu that is not a PaintProbe.
  static void paint(GameMenu& m, Vantor::PaintEvent& e) { (m.*(&PaintProbe::paintEvent))(e); }
};

void paintMenu(benchmark::State& state) {
  if (!vantor_kit::canOpenDisplay()) return state.SkipWithError("no display");
  Setup& s = setup();
  s.root->setMenu("MENU_BIG", KeyCodec::Escape);
  GameMenu& m = *s.root->openMenu();
  m.onTick();
  Vantor::VectorImage image;
  Vantor::TextureAtlas atlas(Setup::device());
  uint64_t allocs = 0, paints = 0;
  bool first      = true;
  for (auto _ : state) {
    image.clear();
    Vantor::PaintEvent e(image, atlas, uint32_t(m.w()), uint32_t(m.h()));
    // Read after the event is built, so only the paint itself is counted.
    const uint64_t before = allocationCount();
    PaintProbe::paint(m, e);
    if (!first) {
      allocs += allocationCount() - before;
      ++paints;
    }
    first = false;
  }
  // With a single iteration no paint is counted; the divisor 1 then reports 0 instead of dividing
  // by zero.
  state.counters["allocs_per_paint"] = double(allocs) / double(paints ? paints : 1);
}
BENCHMARK(paintMenu)->Unit(benchmark::kMicrosecond);

void slotDisplay(benchmark::State& state) {
  if (!vantor_kit::canOpenDisplay()) return state.SkipWithError("no display");
  Setup& s = setup();
  s.root->setMenu("MENU_SLOTS", KeyCodec::Escape);
  GameMenu& m = *s.root->openMenu();
  for (auto _ : state) m.onKeyboard(KeyCodec::Back);
  // Runs after the timed loop, so waiting for outstanding GPU work is not measured.
  Setup::device().waitIdle();
}
BENCHMARK(slotDisplay)->Unit(benchmark::kMicrosecond);

}  // namespace

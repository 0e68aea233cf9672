// The dialogue window: one frame (tick and paint) of a dialogue offering 12 choices, with three
// print messages on screen, into a recording device.
#include "benchgame.h"

#include "ui/dialogmenu.h"
#include "ui/inventorymenu.h"
#include "utils/keycodec.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>

#include <benchmark/benchmark.h>
#include <countingnew.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Everything up to the atlas is untimed setup: fonts and a choice texture built in memory, two
// characters, and a dialogue already opened between them. Each timed pass then advances the menu
// by 16 ms, paints it and draws the messages into one recorder.
void DialogueFrame(benchmark::State& state) {
  BenchGame::Files files = {{"_work/Data/font_old_10_white.fnt", BenchGame::screenFont()},
                            {"_work/Data/font_old_10_white.tga", BenchGame::screenTga(1, 1)},
                            {"_work/Data/font_old_10_white_hi.fnt", BenchGame::screenFont()},
                            {"_work/Data/font_old_10_white_hi.tga", BenchGame::screenTga(1, 1)},
                            {"_work/Data/DLG_CHOICE.TGA", BenchGame::screenTga(4, 4)}};
  BenchGame g(files, false);
  Resources::mountWork(g.folder.host() / "_work");
  World world("BENCH.ZEN");
  Npc pl(world, size_t(-1), "");
  Npc npc(world, size_t(-1), "");
  KeyCodec keys;
  InventoryMenu inv(keys);
  DialogMenu dlg(inv);
  // The same size as the paint event in the loop; change both together.
  dlg.resize(1920, 1080);
  DialogMenu::Choices choices;
  for (uint32_t i = 0; i < 12; ++i) {
    GameScript::DlgChoice c;
    c.title    = "A choice of the conversation that is long enough to wrap once in the box, number " +
                 std::to_string(i);
    // Function numbers run from 100 to 111, so no two choices share one.
    c.scriptFn = 100 + i;
    choices.push_back(c);
  }
  // Captured by reference but returned by value: each call copies the twelve choices, leaving the
  // original list untouched.
  dlg.script.choices = [&](Npc&, Npc&, const std::vector<uint32_t>&, bool) { return choices; };
  AiOuputPipe* out = nullptr;
  dlg.openPipe(pl, npc, out);
  dlg.tick(0);

  Vantor::TextureAtlas atlas;
  uint64_t frame = 0;
  for (auto _ : state) {
    // Three messages stay on screen: one more every 1500 ms of frames.
    if (frame % 90 == 0) dlg.print("A message under the status bars " + std::to_string(frame));
    ++frame;
    dlg.tick(16);
    // A new recorder per pass keeps one frame's geometry from piling onto the next; its
    // construction is part of the measured time.
    vantor_kit::RecordingPaintDevice dev;
    Vantor::PaintEvent e(dev, atlas, 1920u, 1080u);
    dlg.paintEvent(e);
    Vantor::Painter p(e, Vantor::Painter::Preserve);
    dlg.drawMsg(p, 80);
    benchmark::DoNotOptimize(dev.points.data());
  }
}
BENCHMARK(DialogueFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

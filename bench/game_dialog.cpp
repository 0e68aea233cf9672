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
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::byte> tga(int w, int h) {
  std::vector<std::byte> out(18, std::byte(0));
  out[2]  = std::byte(2);
  out[12] = std::byte(w);
  out[14] = std::byte(h);
  out[16] = std::byte(32);
  out[17] = std::byte(0x28);
  out.resize(out.size() + size_t(w * h * 4), std::byte(0x80));
  return out;
}

std::vector<std::byte> font() {
  skarda_kit::FntWriter f;
  f.height(10);
  for (int i = 0; i < 128; ++i) f.glyph({uint8_t(i == 0 ? 0 : 6), 0, 0, 1, 1});
  return f.build();
}

void DialogueFrame(benchmark::State& state) {
  BenchGame::Files files = {{"_work/Data/font_old_10_white.fnt", font()},
                            {"_work/Data/font_old_10_white.tga", tga(1, 1)},
                            {"_work/Data/font_old_10_white_hi.fnt", font()},
                            {"_work/Data/font_old_10_white_hi.tga", tga(1, 1)},
                            {"_work/Data/DLG_CHOICE.TGA", tga(4, 4)}};
  BenchGame g(files, false);
  Resources::mountWork(g.folder.host() / "_work");
  World world("BENCH.ZEN");
  Npc pl(world, size_t(-1), "");
  Npc npc(world, size_t(-1), "");
  KeyCodec keys;
  InventoryMenu inv(keys);
  DialogMenu dlg(inv);
  dlg.resize(1920, 1080);
  DialogMenu::Choices choices;
  for (uint32_t i = 0; i < 12; ++i) {
    GameScript::DlgChoice c;
    c.title    = "A choice of the conversation that is long enough to wrap once in the box, number " +
                 std::to_string(i);
    c.scriptFn = 100 + i;
    choices.push_back(c);
  }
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

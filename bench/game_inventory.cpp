// The trade window: one paint of both passes (grids, headers, gold box, panel, counts) with 200
// stacks on each side into a recording device, with the allocations of each paint.
#include "benchgame.h"

#include "ui/inventorymenu.h"
#include "utils/keycodec.h"
#include "world/objects/npc.h"
#include "world/world.h"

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

void TradeWindowPaint(benchmark::State& state) {
  BenchGame::Files files = {{"_work/Data/font_old_10_white.fnt", font()},
                            {"_work/Data/font_old_10_white.tga", tga(1, 1)}};
  for (const char* t : {"INV_BACK.TGA", "INV_SLOT.TGA", "INV_SLOT_HIGHLIGHTED.TGA", "INV_SLOT_EQUIPPED.TGA"})
    files.emplace_back(std::string("_work/Data/") + t, tga(4, 4));
  BenchGame g(files, false);
  Resources::mountWork(g.folder.host() / "_work");
  World world("BENCH.ZEN");
  Npc pl(world, size_t(-1), "");
  Npc tr(world, size_t(-1), "");
  tr.hnpc = std::make_shared<skarda::INpc>();
  tr.hnpc->name[0] = "Trader";
  for (size_t i = 0; i < 200; ++i) {
    pl.addItem(1000 + i, 1 + i % 7);
    tr.addItem(2000 + i, 1 + i % 5);
  }
  KeyCodec keys;
  InventoryMenu inv(keys);
  inv.resize(1920, 1080);
  inv.trade(pl, tr);

  Vantor::TextureAtlas atlas;
  size_t allocs = 0, paints = 0;
  for (auto _ : state) {
    vantor_kit::RecordingPaintDevice dev;
    Vantor::PaintEvent back(dev, atlas, 1920u, 1080u);
    Vantor::PaintEvent front(dev, atlas, 1920u, 1080u);
    const size_t before = allocationCount();
    inv.paintEvent(back);
    inv.paintNumOverlay(front);
    allocs += allocationCount() - before;
    ++paints;
    benchmark::DoNotOptimize(dev.points.data());
  }
  state.counters["allocs/paint"] = double(allocs) / double(paints);
}
BENCHMARK(TradeWindowPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

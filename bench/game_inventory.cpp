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
#include <vantor_kit/recordingpaintdevice.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void TradeWindowPaint(benchmark::State& state) {
  BenchGame::Files files = {{"_work/Data/font_old_10_white.fnt", BenchGame::screenFont()},
                            {"_work/Data/font_old_10_white.tga", BenchGame::screenTga(1, 1)}};
  for (const char* t : {"INV_BACK.TGA", "INV_SLOT.TGA", "INV_SLOT_HIGHLIGHTED.TGA", "INV_SLOT_EQUIPPED.TGA"})
    files.emplace_back(std::string("_work/Data/") + t, BenchGame::screenTga(4, 4));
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

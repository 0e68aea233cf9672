// The painter into a vector image: 10,000 glyph rectangles from one atlas page (one block), and a
// mesh update of an unchanged 100,000-point image, in place, on lavapipe.
#include <Vantor/2d/painter.h>
#include <Vantor/2d/vectorimage.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/font.h>
#include <vantor_kit/fakebackend.h>

#include <countingnew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace Vantor;

void BM_PaintTenThousandGlyphs(benchmark::State& state) {
  TextureAtlas atlas;  // outlives the face whose letters it holds
  const FontElement face(AppFonts::Roboto_Regular_ttf.data, AppFonts::Roboto_Regular_ttf.len);
  Font font(face, face, face, face);
  font.setPixelSize(14.f);
  VectorImage image;
  std::string line;
  while (line.size() < 100) line += "Glyphs of one page share a block ";
  line.resize(100);
  std::size_t blocks = 0;
  for (auto _ : state) {
    PaintEvent e(image, atlas, 4096u, 4096u);
    Painter p(e, Painter::Clear);
    p.setFont(font);
    for (int row = 0; row < 100; ++row) p.drawText(0, 20 + row * 16, line);
  }
  // The blocks of the last frame, through a mesh over a backend that only counts.
  vantor_kit::QuietBackend quiet;
  Device counting(quiet);
  VectorImage::Mesh mesh;
  mesh.update(counting, image, BufferHeap::Upload);
  for (const auto& b : mesh.drawBlocks()) blocks += b.size > 0 ? 1 : 0;
  state.counters["blocks"] = double(blocks);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PaintTenThousandGlyphs)->Unit(benchmark::kMillisecond);

void BM_MeshUpdateInPlace(benchmark::State& state) {
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<Device> dev;
  try {
    api = std::make_unique<VulkanApi>();
    dev = std::make_unique<Device>(*api);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  VectorImage image;
  TextureAtlas atlas;
  {
    PaintEvent e(image, atlas, 1024u, 1024u);
    Painter p(e, Painter::Clear);
    for (int i = 0; i < 100000 / 6 + 1; ++i) p.drawRect(i % 1000, i / 1000, 1, 1);
  }
  VectorImage::Mesh mesh;
  mesh.update(*dev, image, BufferHeap::Upload);
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = allocationCount();
    mesh.update(*dev, image, BufferHeap::Upload);
    allocs += allocationCount() - before;
  }
  state.counters["allocs/op"] = benchmark::Counter(double(allocs) / double(state.iterations()));
  state.counters["points"]    = double(mesh.vertices().size());
  dev->waitIdle();
}
BENCHMARK(BM_MeshUpdateInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

// Texture atlas: 1,000 glyph-sized (12 x 16, one channel) loads into a fresh atlas, the work of
// rasterising a font's visible characters once, alone and with the one page upload that follows on
// lavapipe; and sharing and dropping sprites.
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/sprite.h>
#include <Vantor/graphics/textureatlas.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Vantor;

// All three benchmarks share this count: it sizes the sprite vectors, bounds the load loops and
// scales the item totals, so the reported rates are per sprite rather than per iteration.
constexpr int kGlyphs = 1000;

void BM_AtlasLoadGlyphs(benchmark::State& state) {
  std::vector<uint8_t> glyph(12 * 16);
  for (size_t i = 0; i < glyph.size(); ++i) glyph[i] = uint8_t(i * 7);
  std::vector<Sprite> sprites;
  // Room is taken before timing starts, and clear() keeps the capacity, so the timed push_backs
  // never reallocate.
  sprites.reserve(kGlyphs);
  for (auto _ : state) {
    // A new atlas each iteration means every pass places its glyphs from scratch; its construction
    // and destruction are timed too.
    TextureAtlas atlas;
    for (int i = 0; i < kGlyphs; ++i) sprites.push_back(atlas.load(glyph.data(), 12, 16, TextureFormat::R8));
    benchmark::DoNotOptimize(sprites.back().pageRect());
    // The vector outlives the loop body, so it is emptied here, before the atlas its sprites came
    // from is destroyed.
    sprites.clear();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  state.SetLabel("1,000 loads per iteration");
}
BENCHMARK(BM_AtlasLoadGlyphs)->Unit(benchmark::kMicrosecond);

// Lets a sprite's page become a texture directly through the Vulkan backend. It holds only
// references, so the api and device must outlive it.
struct BackendUploader : Sprite::Uploader {
  BackendUploader(VulkanApi& api, Detail::VDevice& dev) : api(api), dev(dev) {}
  void waitIdle() override { dev.waitIdle(); }
  Texture2d texture(const Pixmap& pm, bool mips) override {
    return Texture2d(api.createTexture(&dev, pm, pm.format(), mips ? 0 : 1), int(pm.w()), int(pm.h()), 1,
                     pm.format());
  }
  VulkanApi& api;
  Detail::VDevice& dev;
};

void BM_AtlasLoadGlyphsAndUpload(benchmark::State& state) {
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<Detail::VDevice> dev;
  try {
    api = std::make_unique<VulkanApi>();
    // Declared after api, dev is destroyed before it.
    dev.reset(static_cast<Detail::VDevice*>(api->createDevice("")));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  BackendUploader up(*api, *dev);
  std::vector<uint8_t> glyph(12 * 16);
  for (size_t i = 0; i < glyph.size(); ++i) glyph[i] = uint8_t(i * 7);
  std::vector<Sprite> sprites;
  sprites.reserve(kGlyphs);
  for (auto _ : state) {
    TextureAtlas atlas;
    for (int i = 0; i < kGlyphs; ++i) sprites.push_back(atlas.load(glyph.data(), 12, 16, TextureFormat::R8));
    // One request per iteration, through the last sprite only, after all loads are done.
    benchmark::DoNotOptimize(sprites.back().pageRawData(up).w());
    sprites.clear();
  }
  dev->waitIdle();
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  state.SetLabel("1,000 loads and one page upload per iteration");
}
BENCHMARK(BM_AtlasLoadGlyphsAndUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SpriteCopyAndDrop(benchmark::State& state) {
  std::vector<uint8_t> glyph(12 * 16, 0x80);
  TextureAtlas atlas;
  std::vector<Sprite> base;
  // base keeps a sprite of each glyph for the whole run, so clearing the copies never drops the
  // last one.
  for (int i = 0; i < kGlyphs; ++i) base.push_back(atlas.load(glyph.data(), 12, 16, TextureFormat::R8));
  std::vector<Sprite> copies;
  copies.reserve(kGlyphs);
  for (auto _ : state) {
    for (auto& s : base) copies.push_back(s);
    copies.clear();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_SpriteCopyAndDrop)->Unit(benchmark::kMicrosecond);

}  // namespace

// Fonts: measuring a cached 1,000-character line, a cached letter, and the first rasterisation of a
// glyph (a fresh face each time, so nothing is cached). Hits must not allocate: see allocs/op.
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/font.h>

#include <countingnew.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Vantor;

Font robotoFont() {
  const FontElement face(AppFonts::Roboto_Regular_ttf.data, AppFonts::Roboto_Regular_ttf.len);
  Font f(face, face, face, face);
  f.setPixelSize(16.f);
  return f;
}

std::string thousandCharacters() {
  std::string s;
  while (s.size() < 1000) s += "The quick brown fox jumps over the lazy dog. ";
  s.resize(1000);
  return s;
}

void BM_TextSizeCached(benchmark::State& state) {
  const Font f          = robotoFont();
  const std::string txt = thousandCharacters();
  benchmark::DoNotOptimize(f.textSize(txt));
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = allocationCount();
    benchmark::DoNotOptimize(f.textSize(txt));
    allocs += allocationCount() - before;
  }
  state.counters["allocs/op"] = benchmark::Counter(double(allocs) / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TextSizeCached);

void BM_LetterHit(benchmark::State& state) {
  TextureAtlas atlas;  // outlives the face whose letters it holds
  const Font f = robotoFont();
  benchmark::DoNotOptimize(&f.letter(U'g', atlas));
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = allocationCount();
    benchmark::DoNotOptimize(&f.letter(U'g', atlas));
    allocs += allocationCount() - before;
  }
  state.counters["allocs/op"] = benchmark::Counter(double(allocs) / double(state.iterations()));
}
BENCHMARK(BM_LetterHit);

void BM_FirstRasterisation(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TextureAtlas atlas;
    const FontElement face(AppFonts::Roboto_Regular_ttf.data, AppFonts::Roboto_Regular_ttf.len);
    face.letterGeometry(U'x', 16.f);  // the size's key exists; only the glyph is new
    state.ResumeTiming();
    benchmark::DoNotOptimize(&face.letter(U'g', 16.f, atlas));
  }
}
BENCHMARK(BM_FirstRasterisation);

}  // namespace

// Bitmap-font text over a 4 KB text: wrapping and measuring at two box widths, and drawing it
// wrapped into a paint device that keeps nothing. Reported per byte of text.
#include "utils/vykfont.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <skarda/font.h>
#include <vantor_kit/nullpaintdevice.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The font is given only the address, so the texture is a static that outlives every font made
// here.
const Vantor::Texture2d& texture() {
  static const Vantor::Texture2d tex;
  return tex;
}

// One glyph for each byte value, with widths cycling from 5 to 10: 'A' (65) is 10 wide, a space
// (32) is 7.
VykFont font() {
  std::vector<skarda::FontGlyph> g(256);
  for (size_t i = 0; i < g.size(); ++i) {
    g[i].width = uint8_t(5 + i % 6);
    g[i].uv    = {skarda::Vec2{0.1f, 0.2f}, skarda::Vec2{0.3f, 0.4f}};
  }
  return VykFont(skarda::Font("BENCH", 16, std::move(g)), &texture(), Vantor::Color(1, 1, 1, 1));
}

std::string text() {
  std::string t;
  while (t.size() < 4096) t += "The quick brown fox jumps over the lazy dog. Lorem ipsum dolor sit amet,\n";
  // The line has 73 characters, so 57 copies make 4161 and the cut leaves exactly 4096, ending
  // inside a word.
  t.resize(4096);
  return t;
}

// Uses the same font, text and widths as drawWrapped, so the two rows can be compared directly.
void measureWrapped(benchmark::State& state) {
  const VykFont f     = font();
  const std::string t = text();
  const int bw        = int(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(f.textSize(bw, t));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(measureWrapped)->Arg(300)->Arg(600);

void drawWrapped(benchmark::State& state) {
  const VykFont f     = font();
  const std::string t = text();
  vantor_kit::NullPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::PaintEvent e(dev, atlas, 1920u, 1080u);
  // One painter serves all iterations, so opening and closing it is not timed.
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  for (auto _ : state) f.drawText(p, 10, 20, int(state.range(0)), 0, t, Vantor::AlignLeft, 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(drawWrapped)->Arg(300)->Arg(600);

}  // namespace

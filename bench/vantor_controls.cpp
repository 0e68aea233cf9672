// The controls' hot paths: a keystroke into a large text through the undo stack, the cached size
// hint of a text, and the default button look.
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/undostack.h>
#include <countingnew.h>
#include <vantor_kit/nullpaintdevice.h>
#include <vantor_kit/textfont.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 1 MB in lines of 63 letters: every edit rebuilds the whole line index.
std::string megabyte() {
  std::string line(63, 'a');
  line += '\n';
  std::string text;
  text.reserve(1 << 20);
  while (text.size() + line.size() <= (1u << 20)) text += line;
  return text;
}

void BM_KeystrokeInto1MB(benchmark::State& state) {
  Vantor::TextModel m(megabyte().c_str());
  Vantor::UndoStack<Vantor::TextModel> undo;
  undo.setMaxDepth(64);
  const Vantor::TextModel::Cursor middle = m.cursorCast(m.size() / 2);
  for (auto _ : state) undo.push(m, new Vantor::TextModel::CommandInsert("x", middle));
  state.counters["bytes"] = double(m.size());
}
BENCHMARK(BM_KeystrokeInto1MB)->Unit(benchmark::kMicrosecond);

void BM_CachedSizeHint(benchmark::State& state) {
  Vantor::TextModel m("A title of a control\nwith a second line");
  m.setFont(vantor_kit::textFont());
  (void)m.sizeHint();
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = allocationCount();
    benchmark::DoNotOptimize(m.sizeHint());
    allocs += allocationCount() - before;
  }
  state.counters["allocs/op"] = benchmark::Counter(double(allocs) / double(state.iterations()));
}
BENCHMARK(BM_CachedSizeHint);

// A button painted in the default look: surface, frame and a title of six glyphs.
struct PaintedButton : Vantor::Button {
  void paint(Vantor::PaintEvent& e) { paintEvent(e); }
};

void BM_DefaultButtonDraw(benchmark::State& state) {
  vantor_kit::NullPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::Application::setFont(vantor_kit::textFont());
  {
    PaintedButton b;
    b.resize(120, 27);
    b.setText("abcdef");
    for (auto _ : state) {
      Vantor::PaintEvent e(dev, atlas, 800, 600);
      b.paint(e);
    }
  }
  Vantor::Application::setFont(Vantor::Font());
}
BENCHMARK(BM_DefaultButtonDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

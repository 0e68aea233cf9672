// The widget tree's hot paths: hover dispatch over a large tree, the linear layout, repaint marking
// and nested painting.
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/layout.h>
#include <Vantor/ui/widget.h>
#include <vantor_kit/nullpaintdevice.h>

#include <benchmark/benchmark.h>

namespace {

// A widget whose paint entry point the benchmark may call.
struct PaintRoot : Vantor::Widget {
  void paint(Vantor::PaintEvent& e) { dispatchPaintEvent(e); }
};

void grow(Vantor::Widget& w, int depth) {
  if (depth == 0) return;
  for (int i = 0; i < 10; ++i) {
    auto& c = w.addWidget(new Vantor::Widget);
    c.setSizePolicy(Vantor::Expanding);
    c.setSpacing(0);
    c.setLayout(depth % 2 == 0 ? Vantor::Horizontal : Vantor::Vertical);
    grow(c, depth - 1);
  }
}

// 10 + 100 + 1000 plain widgets: three levels of ten below the root, in rows and columns.
void bigTree(Vantor::Widget& root) {
  root.resize(1000, 1000);
  root.setSpacing(0);
  root.setLayout(Vantor::Horizontal);
  grow(root, 3);
}

void BM_DispatchMouseMove(benchmark::State& state) {
  PaintRoot root;
  bigTree(root);
  Vantor::EventDispatcher d(root);
  int i = 0;
  for (auto _ : state) {
    // Alternating points keep the hover target changing, so leave and enter run too.
    const int x = (i++ % 2) ? 5 : 995;
    Vantor::MouseEvent e(x, 500, Vantor::Event::ButtonNone, Vantor::Event::M_NoModifier, 0, 0,
                         Vantor::Event::MouseMove);
    d.dispatchMouseMove(root, e);
  }
}
BENCHMARK(BM_DispatchMouseMove)->Unit(benchmark::kMicrosecond);

void BM_LinearLayout100(benchmark::State& state) {
  Vantor::Widget root;
  root.resize(1000, 50);
  root.setSpacing(0);
  for (int i = 0; i < 100; ++i) root.addWidget(new Vantor::Widget);
  int w = 1000;
  for (auto _ : state) {
    // A new width each time, so every child really moves.
    root.resize(w, 50);
    w = w == 1000 ? 999 : 1000;
    Vantor::LinearLayout::applyLayout(root, Vantor::Horizontal);
  }
}
BENCHMARK(BM_LinearLayout100)->Unit(benchmark::kMicrosecond);

void BM_UpdateMarkedChain(benchmark::State& state) {
  PaintRoot root;
  Vantor::Widget* w = &root;
  for (int i = 0; i < 50; ++i) w = &w->addWidget(new Vantor::Widget);
  w->update();
  for (auto _ : state) {
    w->update();
    benchmark::DoNotOptimize(w->needToUpdate());
  }
}
BENCHMARK(BM_UpdateMarkedChain);

void BM_PaintNested1000(benchmark::State& state) {
  PaintRoot root;
  bigTree(root);
  vantor_kit::NullPaintDevice dev;
  Vantor::TextureAtlas atlas;
  for (auto _ : state) {
    Vantor::PaintEvent e(dev, atlas, 1000, 1000);
    root.paint(e);
  }
}
BENCHMARK(BM_PaintNested1000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The list controls' hot paths: a scroll widget's layout pass over 1,000 item buttons, a list
// view's update from 1,000 to 1,001 items and its full rebuild, and a keystroke into a text edit
// holding 100 KB.
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/abstractlistdelegate.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/listview.h>
#include <Vantor/ui/controls/scrollwidget.h>
#include <Vantor/ui/controls/textedit.h>
#include <Vantor/ui/event.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using Strings = Vantor::ArrayListDelegate<std::string, Vantor::Button>;

std::vector<std::string> names(std::size_t n) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back("item " + std::to_string(i));
  return v;
}

void BM_ScrollLayout1000Buttons(benchmark::State& state) {
  Vantor::ScrollWidget sc;
  sc.resize(300, 400);
  // The buttons are handed over to the central widget; nothing here deletes them.
  for (int i = 0; i < 1000; ++i) sc.centralWidget().addWidget(new Vantor::Button()).setText("button");
  int w = 300;
  for (auto _ : state) {
    // The first pass already goes from 300 to 301, so no iteration repeats the width before it.
    w = w == 300 ? 301 : 300;  // a new width runs the whole pass
    sc.resize(w, 400);
  }
}
BENCHMARK(BM_ScrollLayout1000Buttons)->Unit(benchmark::kMicrosecond);

void BM_ListUpdate1000To1001(benchmark::State& state) {
  std::vector<std::string> items = names(1000);
  Vantor::ListView list;
  list.resize(300, 400);
  // The vector is declared before the list and so outlives both the list and its delegate.
  auto* d = list.setDelegate(new Strings(items));
  for (auto _ : state) {
    state.PauseTiming();
    // Untimed, the list is brought back to 1,000 items and told so. Without that update the timed
    // one would not start from 1,000 each time.
    items.resize(1000);
    d->updateView();
    items.push_back("one more");
    state.ResumeTiming();
    d->updateView();
  }
}
BENCHMARK(BM_ListUpdate1000To1001)->Unit(benchmark::kMicrosecond);

void BM_ListInvalidate1000(benchmark::State& state) {
  std::vector<std::string> items = names(1000);
  Vantor::ListView list;
  list.resize(300, 400);
  auto* d = list.setDelegate(new Strings(items));
  // The items stay the same here, so the time is that of the rebuild alone, to compare with the
  // one-item update above.
  for (auto _ : state) d->invalidateView();
}
BENCHMARK(BM_ListInvalidate1000)->Unit(benchmark::kMicrosecond);

// Makes the key handler public, so the benchmark can call it directly without the application's
// event dispatch.
struct Edit : Vantor::TextEdit {
  using Vantor::TextEdit::keyDownEvent;
};

void BM_KeyPressInto100KB(benchmark::State& state) {
  std::string line(63, 'a');
  line += '\n';
  std::string text;
  while (text.size() + line.size() <= 100 * 1024) text += line;
  Edit e;
  e.setText(text);
  // Equal ends make an empty selection, a plain caret. The text is 1,600 lines of 64 bytes, so
  // offset 51,200 is the start of a line in the middle.
  e.setSelection(text.size() / 2, text.size() / 2);
  for (auto _ : state) {
    Vantor::KeyEvent k(Vantor::Event::K_NoKey, 'x', Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
    e.keyDownEvent(k);
  }
  // Read after the loop, since the typed letters add to the initial 102,400 bytes.
  state.counters["bytes"] = double(e.text().size());
}
BENCHMARK(BM_KeyPressInto100KB)->Unit(benchmark::kMicrosecond);

}  // namespace

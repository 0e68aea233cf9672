// Animation data: lookups by name over a set of 1,500 sequences (a repeated name, answered by the
// one-entry cache, against alternating names, answered by the binary search); building a set of
// 300 animations with 20-node, 50-frame MAN files from memory; one event and sound step of a
// sequence with 20 events; and one bone's blend and matrix. allocs_per_step counts the heap
// allocations of an event step (only the caller's appends may allocate).
#include <benchmark/benchmark.h>

#include <countingnew.h>
#include <game_kit/memoryvfs.h>
#include <graphics/mesh/animation.h>
#include <graphics/mesh/animationsoundsink.h>
#include <graphics/mesh/animmath.h>
#include <skarda_kit/anim_man_builder.h>

#include <Vantor/utility/log.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string name(size_t i) {
  return "S_ANIM" + std::to_string(i);
}

// A MAN file of its own name: the sequence takes its name from the file.
std::vector<std::byte> man(const std::string& name, uint32_t nodes, uint32_t frames) {
  skarda_kit::ManHeader h;
  h.name        = name;
  h.node_count  = nodes;
  h.frame_count = frames;
  std::vector<uint32_t> index(nodes);
  for (uint32_t k = 0; k < nodes; ++k) index[k] = k;
  std::vector<skarda_kit::PackedSample> samples;
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t k = 0; k < nodes; ++k) samples.push_back(skarda_kit::pack_exact(int(f), int(k), 0));
  return skarda_kit::man_file(h, index, samples);
}

// A script of n animations, each with a MAN file of `nodes` nodes and `frames` frames.
struct SetSource {
  SetSource(size_t n, uint32_t nodes, uint32_t frames) {
    for (size_t i = 0; i < n; ++i) {
      skarda::MdsAnimation a;
      a.name = name(i);
      a.next = a.name;
      script.animations.push_back(a);
      files.add("BENCH-" + a.name + ".MAN", man(a.name, nodes, frames));
    }
  }
  skarda::ModelScript script;
  game_kit::MemoryVfs files;
};

const Animation& bigSet() {
  static SetSource src(1500, 2, 2);
  static const Animation set(src.script, "BENCH", src.files.vfs());
  return set;
}

void BM_SequenceRepeated(benchmark::State& state) {
  const Animation& set = bigSet();
  if (set.sequence(set.all()[1].name) == &set.all()[0]) state.SkipWithError("names are not distinct");
  const std::string hit = set.all()[700].name;
  for (auto _ : state) benchmark::DoNotOptimize(set.sequence(hit));
}
BENCHMARK(BM_SequenceRepeated);

void BM_SequenceAlternating(benchmark::State& state) {
  const Animation& set = bigSet();
  const std::string a = set.all()[100].name, b = set.all()[1200].name;
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.sequence(flip ? a : b));
    flip = !flip;
  }
}
BENCHMARK(BM_SequenceAlternating);

void BM_BuildSet(benchmark::State& state) {
  Vantor::Log::setOutputCallback([](Vantor::Log::Mode, const char*) {});
  SetSource src(300, 20, 50);
  for (auto _ : state) {
    skarda::ModelScript copy = src.script;
    const Animation set(copy, "BENCH", src.files.vfs());
    benchmark::DoNotOptimize(set.all().data());
  }
  Vantor::Log::setOutputCallback(nullptr);
}
BENCHMARK(BM_BuildSet)->Unit(benchmark::kMillisecond);

class NullSounds final : public AnimationSoundSink {
 public:
  void emitSoundEffect(std::string_view, float, bool) override { ++count; }
  void emitSoundGround(std::string_view, float, bool) override { ++count; }
  bool groundSounds() const override { return true; }
  size_t count = 0;
};

void BM_EventStep(benchmark::State& state) {
  Animation::Sequence s;
  s.animCls         = Animation::Loop;
  s.data            = std::make_shared<Animation::AnimData>();
  s.data->numFrames = 40;
  s.data->fpsRate   = 25;
  s.data->lastFrame = 39;
  for (int i = 0; i < 10; ++i) {
    skarda::MdsEventTag e;
    e.type  = i % 2 ? skarda::MdsEventType::ITEM_PLACE : skarda::MdsEventType::HIT_LIMB;
    e.frame = i * 4;
    e.slot  = "ZS_RIGHTHAND";
    s.data->events.push_back(e);
  }
  for (int i = 0; i < 5; ++i) s.data->sfx.push_back({i * 8, "WHOOSH", 1000, false});
  for (int i = 0; i < 5; ++i) s.data->gfx.push_back({i * 8 + 2, "STEP", 1000, false});

  Animation::EvCount ev;
  ev.timed.reserve(64);
  NullSounds sink;
  uint64_t t = 0, allocs = 0, steps = 0;
  for (auto _ : state) {
    ev.timed.clear();
    const uint64_t before = allocationCount();
    s.processEvents(t, 0, t + 160, ev);
    s.processSfx(t, 0, t + 160, sink);
    allocs += allocationCount() - before;
    t += 160;
    ++steps;
  }
  state.counters["allocs_per_step"] = double(allocs) / double(steps ? steps : 1);
  benchmark::DoNotOptimize(sink.count);
}
BENCHMARK(BM_EventStep);

void BM_MixAndMatrix(benchmark::State& state) {
  skarda::AnimationSample a, b;
  a.position = {1, 2, 3};
  a.rotation = {0.9f, 0.1f, 0.3f, -0.2f};
  b.position = {4, 5, 6};
  b.rotation = {0.8f, 0.2f, 0.4f, 0.1f};
  float f    = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mkMatrix(mix(a, b, f)));
    f = f > 1.f ? 0.f : f + 0.01f;
  }
}
BENCHMARK(BM_MixAndMatrix);

}  // namespace

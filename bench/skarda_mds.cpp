// One synthetic model script of about 5,000 text lines, read in text form (character by
// character through the stream) and the same content in binary form.
#include <skarda/model_script.h>
#include <skarda/stream.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/mds_sample.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/msb_writer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {
// Times ModelScript::load on one generated script in two encodings, text and binary. Both
// benchmarks encode the same static sample before the timed loop and hand the bytes to run, which
// parses them afresh on each pass, so that their results can be set side by side.
constexpr std::size_t animation_count = 450;

const skarda::ModelScript& sample() {
  static const skarda::ModelScript script = skarda_kit::sample_model_script(animation_count);
  return script;
}

void run(benchmark::State& state, const std::vector<std::byte>& bytes) {
  for (auto _ : state) {
    // A new stream per pass starts at the first byte, so no rewind is needed; making it counts in
    // the measured time, as does freeing the script.
    auto r = skarda::Read::from(bytes.data(), bytes.size());
    skarda::ModelScript script;
    script.load(r.get());
    benchmark::DoNotOptimize(script.animations.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_ModelScriptText(benchmark::State& state) {
  const std::string text  = skarda_kit::mds_script(sample());
  state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  run(state, skarda_kit::to_bytes(text));
}
BENCHMARK(BM_ModelScriptText)->Unit(benchmark::kMillisecond);

void BM_ModelScriptBinary(benchmark::State& state) {
  run(state, skarda_kit::msb_script(sample()));
}
BENCHMARK(BM_ModelScriptBinary)->Unit(benchmark::kMillisecond);
}  // namespace

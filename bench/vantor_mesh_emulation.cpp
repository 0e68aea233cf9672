// The mesh-shader analysis of a 64-invocation NV meshlet: the declaration passes and the
// simulation of every invocation, as a generator of vertex shaders would run them once per program.
#include <Vantor/gapi/spirv/shaderanalyzer.h>
#include <Vantor/libspirv/mutablebytecode.h>

#include <vantor_kit/shaderfixtures.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_AnalyzeMeshShader(benchmark::State& state) {
  const auto words = vantor_kit::shaderWords("nv_wide.mesh");
  libspirv::MutableBytecode module(words.data(), words.size());
  // GLSL allows NV meshlets of 32 invocations only; the SPIR-V may ask for more.
  for (auto it = module.begin(); it != module.end(); ++it)
    if (it->op() == spv::OpExecutionMode && (*it)[2] == spv::ExecutionModeLocalSize) it.set(3, 64u);
  for (auto _ : state) {
    Vantor::Detail::ShaderAnalyzer analyzer(module);
    analyzer.analyze();
    analyzer.analyzeThreadMap();
    benchmark::DoNotOptimize(analyzer.threadMapping.data());
  }
  state.SetLabel(std::to_string(words.size()) + " words, 64 invocations");
}
BENCHMARK(BM_AnalyzeMeshShader)->Unit(benchmark::kMicrosecond);

}  // namespace

// The mesh-shader analysis of a 64-invocation NV meshlet (the declaration passes and the
// simulation of every invocation) and the conversion of an EXT mesh shader, as the engine would
// run them once per program.
#include <Vantor/gapi/spirv/meshconverter.h>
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

namespace {

// The conversion of a mesh shader of about a thousand instructions (64 vertices, 98 triangles,
// ten varyings) in each mode: 0 varyings in shared memory, 1 deferred, 2 varyings straight to
// the heap.
void BM_ConvertMeshShader(benchmark::State& state) {
  const auto words = vantor_kit::shaderWords("ext_large.mesh");
  libspirv::MutableBytecode module(words.data(), words.size());
  size_t instructions = 0;
  for (auto it = module.begin(); it != module.end(); ++it) ++instructions;
  for (auto _ : state) {
    Vantor::Detail::MeshConverter conv(module);
    conv.options.deferredMeshShading = state.range(0) == 1;
    conv.options.varyingInSharedMem  = state.range(0) != 2;
    conv.exec();
    benchmark::DoNotOptimize(conv.computeShader().opcodes());
    benchmark::DoNotOptimize(conv.vertexPassthrough().opcodes());
  }
  state.SetLabel(std::to_string(instructions) + " instructions");
}
BENCHMARK(BM_ConvertMeshShader)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

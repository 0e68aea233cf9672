/*
 * Times four operations on SPIR-V code: stepping over the instructions, finding the end of the
 * types section, walking a struct type and declaring an integer type. Each benchmark builds the
 * same generated module before its timed loop, so building it is not measured. Results go through
 * DoNotOptimize, which keeps the compiler from dropping the work.
 */
#include <Vantor/libspirv/bytecode.h>
#include <Vantor/libspirv/mutablebytecode.h>

#include <vantor_kit/spirv_builder.h>

#include <benchmark/benchmark.h>

#include <vector>

using libspirv::Bytecode;
using libspirv::MutableBytecode;

namespace {

constexpr uint32_t Instructions = 10000;

// A types section of 10,000 instructions: names, then constants, then a struct at its end.
struct LargeModule {
  std::vector<uint32_t> words;
  uint32_t structType = 0;
};

LargeModule largeModule() {
  vantor_kit::SpirvBuilder b;
  LargeModule m;
  // Ids are reserved before anything is emitted, so the names can refer to tUint ahead of its
  // declaration.
  const uint32_t tUint = b.id(), tVec = b.id(), tArr = b.id(), len = b.id();
  m.structType = b.id();
  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
  for (uint32_t i = 0; i < Instructions / 2; ++i) b.opString(spv::OpName, {tUint}, "value");
  b.op(spv::OpTypeInt, {tUint, 32, 0});
  // The 7 leaves room for the instructions outside the two loops: 2 + 5000 + 1 + 4993 + 4 = 10000.
  // Change it when adding or removing one.
  for (uint32_t i = 0; i < Instructions / 2 - 7; ++i) b.op(spv::OpConstant, {tUint, b.id(), i});
  b.op(spv::OpConstant, {tUint, len, 16});
  b.op(spv::OpTypeVector, {tVec, tUint, 4});
  b.op(spv::OpTypeArray, {tArr, tVec, len});
  b.op(spv::OpTypeStruct, {m.structType, tVec, tArr});
  m.words = b.words();
  return m;
}

void spirvIterate10k(benchmark::State& state) {
  const auto m = largeModule();
  const Bytecode code(m.words.data(), m.words.size());
  for (auto _ : state) {
    uint32_t n = 0;
    for (auto it = code.begin(); it != code.end(); ++it) n += it->length();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * Instructions);
}
BENCHMARK(spirvIterate10k);

void spirvFindSectionEndTypes10k(benchmark::State& state) {
  const auto m = largeModule();
  const Bytecode code(m.words.data(), m.words.size());
  for (auto _ : state) benchmark::DoNotOptimize(code.findSectionEnd(Bytecode::S_Types));
}
BENCHMARK(spirvFindSectionEndTypes10k);

// The struct { uvec4; uvec4[16] } at the end of the 10,000 instructions: 87 visits.
void spirvTraverseType10k(benchmark::State& state) {
  const auto m = largeModule();
  const Bytecode code(m.words.data(), m.words.size());
  for (auto _ : state) {
    uint32_t visits = 0;
    code.traverseType(m.structType, [&](const Bytecode::AccessChain*, uint32_t) { ++visits; });
    benchmark::DoNotOptimize(visits);
  }
}
BENCHMARK(spirvTraverseType10k);

// Declaring a type that is already there: a search, no insertion.
void spirvDeclareReused10k(benchmark::State& state) {
  const auto m = largeModule();
  MutableBytecode edit(m.words.data(), m.words.size());
  // Taken once and reused by every iteration, which relies on the call inserting nothing: width
  // 32, unsigned, matches the OpTypeInt that largeModule() emits.
  auto at = edit.end();
  for (auto _ : state) benchmark::DoNotOptimize(edit.OpTypeInt(at, 32, false));
}
BENCHMARK(spirvDeclareReused10k);

}  // namespace

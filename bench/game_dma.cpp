// The engine-memory layer's hot paths: resolving a script pointer (next to a plain host read, the
// limit), one step of a REPEAT loop, a five-instruction call stub and a read of one symbol's
// mirror slot.
#include "game/compatibility/directmemory.h"

#include <Vantor/utility/log.h>
#include <game_kit/dmahostdouble.h>
#include <game_kit/packagescript.h>
#include <game_kit/x86code.h>
#include <skarda/vm.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

using Op = skarda::DaedalusOpcode;

void hostRead(benchmark::State& state) {
  std::array<uint8_t, 4096> block{};
  uint32_t at = 0;
  for (auto _ : state) {
    int32_t v = 0;
    std::memcpy(&v, block.data() + at, 4);
    benchmark::DoNotOptimize(v);
    at = (at + 4) & 4091;
  }
}
BENCHMARK(hostRead);

// A read from the middle block of a space with `range(0)` blocks.
void readInt(benchmark::State& state) {
  Mem32 m;
  std::vector<uint32_t> blocks;
  for (int64_t i = 0; i < state.range(0); ++i) blocks.push_back(m.alloc(16));
  const uint32_t at = blocks[blocks.size() / 2];
  for (auto _ : state) benchmark::DoNotOptimize(m.readInt(at));
}
BENCHMARK(readInt)->Arg(10)->Arg(100)->Arg(1000);

struct Layer {
  explicit Layer(skarda_kit::ScriptBuilder& s) {
    Vantor::Log::setOutputCallback([](Vantor::Log::Mode, const char*) {});
    vm  = std::make_unique<skarda::DaedalusVm>(s.load(),
                                              skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER);
    dma = std::make_unique<DirectMemory>(std::make_unique<game_kit::DmaHostDouble>(), *vm);
  }
  ~Layer() {
    dma.reset();
    Vantor::Log::setOutputCallback(nullptr);
  }
  std::unique_ptr<skarda::DaedalusVm> vm;
  std::unique_ptr<DirectMemory> dma;
};

// REPEAT(i, 1000) with an empty body: per item, one END trap and its jump back.
void repeatStep(benchmark::State& state) {
  skarda_kit::ScriptBuilder s;
  game_kit::addEnginePackages(s);
  s.int_var("I");
  s.function("LOOP");
  s.code().label("LOOP").pushv("I").pushi(1000).bl("REPEAT").pushv("END").op(Op::RSR);
  Layer l(s);
  const skarda::DaedalusSymbol* loop = l.vm->find_symbol_by_name("LOOP");
  for (auto _ : state) l.vm->unsafe_call(loop);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(repeatStep);

// push, push, call, store, ret into a stdcall handler of two integers.
void callStub(benchmark::State& state) {
  skarda_kit::ScriptBuilder s;
  game_kit::addEnginePackages(s);
  Layer l(s);
  Cpu32& cpu         = l.dma->processor();
  const uint32_t out = l.dma->memory().alloc(4);
  cpu.register_stdcall<int, int, int>(0x600000, [](int a, int b) { return a + b; });
  game_kit::X86Code code(0x7000);
  code.push(5).push(7).call(0x600000).movMemEax(out).ret();
  for (auto _ : state) {
    cpu.exec(code.base, code.bytes.data(), code.bytes.size());
    benchmark::DoNotOptimize(cpu.eax);
  }
}
BENCHMARK(callStub);

// The mirror slot of one integer variable: one callback per read.
void mirrorRead(benchmark::State& state) {
  skarda_kit::ScriptBuilder s;
  game_kit::addEnginePackages(s);
  s.record(s.int_var("VALUE")).ints = {42};
  Layer l(s);
  const uint32_t slot = l.dma->variablesBase() + 20 * l.vm->find_symbol_by_name("VALUE")->index();
  for (auto _ : state) benchmark::DoNotOptimize(l.dma->memory().readInt(slot));
}
BENCHMARK(mirrorRead);

}  // namespace

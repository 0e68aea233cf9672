// The interpreter's speed on machines built by the fixture kit: instructions per second on a
// countdown loop, the cost of a script call and return, a temporary string round trip, and the
// building of a machine over some 3 MB of code with the size of its decoded form.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda_kit::ScriptBuilder;

/// N counts down to 0: PUSHV, BZ, PUSHI, PUSHV, SUB, PUSHV, MOVI and B per round.
void BM_CountdownLoop(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("N");
  s.function("MAIN");
  auto& a = s.code();
  a.label("MAIN").label("LOOP").pushv("N").bz("END");
  a.pushi(1).pushv("N").op(DaedalusOpcode::SUB).pushv("N").op(DaedalusOpcode::MOVI).b("LOOP");
  a.label("END").op(DaedalusOpcode::RSR);
  auto vm                = skarda_kit::make_vm(s);
  auto* n                = &vm->symbol("N");
  auto* main             = &vm->symbol("MAIN");
  const auto rounds      = static_cast<std::int32_t>(state.range(0));
  const std::int64_t ops = 8 * std::int64_t{rounds} + 3;
  for (auto _ : state) {
    n->set_int(rounds);
    vm->unsafe_call(main);
  }
  state.SetItemsProcessed(state.iterations() * ops);
}
BENCHMARK(BM_CountdownLoop)->Arg(10000);

/// OUTER makes 100 calls of EMPTY, which returns at once: one BL and one RSR each.
void BM_CallPair(benchmark::State& state) {
  ScriptBuilder s;
  s.function("OUTER");
  s.function("EMPTY");
  auto& a = s.code();
  a.label("EMPTY").op(DaedalusOpcode::RSR);
  a.label("OUTER");
  for (int i = 0; i < 100; ++i) a.bl("EMPTY");
  a.op(DaedalusOpcode::RSR);
  auto vm     = skarda_kit::make_vm(s);
  auto* outer = &vm->symbol("OUTER");
  for (auto _ : state) vm->unsafe_call(outer);
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CallPair);

/// The same with a NOP before the RSR: an empty body opens no frame at all, this one does.
void BM_CallPairWithBody(benchmark::State& state) {
  ScriptBuilder s;
  s.function("OUTER");
  s.function("ONE");
  auto& a = s.code();
  a.label("ONE").op(DaedalusOpcode::NOP).op(DaedalusOpcode::RSR);
  a.label("OUTER");
  for (int i = 0; i < 100; ++i) a.bl("ONE");
  a.op(DaedalusOpcode::RSR);
  auto vm     = skarda_kit::make_vm(s);
  auto* outer = &vm->symbol("OUTER");
  for (auto _ : state) vm->unsafe_call(outer);
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CallPairWithBody);

/// Some 3 MB of code in runs such as the scripts have (tests, stores, calls, texts), decoded at
/// construction: the time per code byte and the decoded bytes per code byte.
void BM_BuildLargeScript(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("N");
  s.string_var("S");
  s.function("MAIN");
  s.function("EMPTY");
  auto& a = s.code();
  a.label("EMPTY").op(DaedalusOpcode::RSR);
  a.label("MAIN");
  int block = 0;
  while (a.address() < 3U * 1024 * 1024) {
    const std::string skip = "SKIP" + std::to_string(block++);
    a.pushv("N").bz(skip).pushi(1).pushv("N").op(DaedalusOpcode::SUB).pushv("N").op(DaedalusOpcode::MOVI);
    a.bl("EMPTY").pushv("S").pushv("S").op(DaedalusOpcode::MOVS).label(skip);
  }
  a.op(DaedalusOpcode::RSR);
  const auto bytes       = s.build();
  std::size_t code_bytes = 0;
  std::size_t decoded    = 0;
  for (auto _ : state) {
    auto vm    = std::make_unique<skarda_kit::ProbeVm>(skarda_kit::load_script(bytes));
    code_bytes = vm->size();
    decoded    = vm->decoded_bytes();
    benchmark::DoNotOptimize(vm.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(code_bytes));
  state.counters["code_bytes"]            = static_cast<double>(code_bytes);
  state.counters["decoded_per_code_byte"] = static_cast<double>(decoded) / static_cast<double>(code_bytes);
}
BENCHMARK(BM_BuildLargeScript)->Unit(benchmark::kMillisecond);

void BM_StringRoundTrip(benchmark::State& state) {
  auto vm = std::make_unique<skarda_kit::ProbeVm>(skarda::DaedalusScript{});
  for (auto _ : state) {
    vm->push_string("a text of some thirty characters");
    benchmark::DoNotOptimize(vm->pop_string().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringRoundTrip);
}  // namespace

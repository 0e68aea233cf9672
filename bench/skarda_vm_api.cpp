// What a crossing between script and program costs: a BE through typed external adapters, a
// call of a script function from the program and a BL through a typed override.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <benchmark/benchmark.h>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda_kit::ScriptBuilder;
using Type = DaedalusDataType;

constexpr int calls = 100;

/// OUTER runs `body` `calls` times in a row; the rest of the script is declared by `declare`.
std::unique_ptr<skarda_kit::ProbeVm> repeated(const std::function<void(ScriptBuilder&)>& declare,
                                              const std::function<void(skarda_kit::ScriptAssembler&)>& body) {
  ScriptBuilder s;
  s.function("OUTER");
  declare(s);
  auto& a = s.code();
  a.label("OUTER");
  for (int i = 0; i < calls; ++i) body(a);
  a.op(DaedalusOpcode::RSR);
  a.label("TWICE").pushv("TWICE.X").op(DaedalusOpcode::MOVI).pushi(2).pushv("TWICE.X");
  a.op(DaedalusOpcode::MUL).op(DaedalusOpcode::RSR);
  return skarda_kit::make_vm(s);
}

void declare_all(ScriptBuilder& s) {
  s.external("ADD", Type::INT, {{"A", Type::INT}, {"B", Type::INT}});
  s.external("ECHO", Type::STRING, {{"A", Type::STRING}});
  s.string_const("TEXT", {"some text"});
  s.int_var("SINK");
  s.function("TWICE", Type::INT, {{"X", Type::INT}});
}

void run(benchmark::State& state, skarda_kit::ProbeVm& vm) {
  auto* outer = &vm.symbol("OUTER");
  for (auto _ : state) vm.unsafe_call(outer);
  state.SetItemsProcessed(state.iterations() * calls);
}

/// PUSHI, PUSHI, BE ADD, then the result is dropped by MOVI into SINK.
void BM_ExternalIntInt(benchmark::State& state) {
  auto vm = repeated(declare_all,
                     [](auto& a) { a.pushi(1).pushi(2).be("ADD").pushv("SINK").op(DaedalusOpcode::MOVI); });
  vm->register_external("add", [](int a, int b) { return a + b; });
  run(state, *vm);
}
BENCHMARK(BM_ExternalIntInt);

/// PUSHV TEXT, BE ECHO, then MOVS into a string pops the temporary result.
void BM_ExternalStringView(benchmark::State& state) {
  auto vm = repeated(
      [](ScriptBuilder& s) {
        declare_all(s);
        s.string_var("OUT");
      },
      [](auto& a) { a.pushv("TEXT").be("ECHO").pushv("OUT").op(DaedalusOpcode::MOVS); });
  vm->register_external("echo", [](std::string_view text) { return std::string(text); });
  run(state, *vm);
}
BENCHMARK(BM_ExternalStringView);

/// PUSHI, BL TWICE (overridden), MOVI into SINK.
void BM_TypedOverride(benchmark::State& state) {
  auto vm =
      repeated(declare_all, [](auto& a) { a.pushi(3).bl("TWICE").pushv("SINK").op(DaedalusOpcode::MOVI); });
  vm->override_function("twice", [](int x) { return x * 2; });
  run(state, *vm);
}
BENCHMARK(BM_TypedOverride);

/// The program calls TWICE, a four-instruction script function, with one argument.
void BM_CallFunctionInt(benchmark::State& state) {
  auto vm    = repeated(declare_all, [](auto&) {});
  auto* fn   = &vm->symbol("TWICE");
  int result = 0;
  for (auto _ : state) {
    result += vm->call_function<int>(fn, 21);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallFunctionInt);
}  // namespace

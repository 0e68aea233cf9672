// Binding every instance class of a script that declares them all, and copying a character
// record (as the game does when a character is transformed).
#include <skarda/addon/script_classes.h>
#include <skarda/script.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/script_builder.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
const std::vector<std::byte>& all_classes() {
  static const std::vector<std::byte> bytes = [] {
    skarda_kit::ScriptBuilder s;
    skarda_kit::declare_all_addon_classes(s);
    return s.build();
  }();
  return bytes;
}

void BM_RegisterAllScriptClasses(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    skarda::DaedalusScript script = skarda_kit::load_script(all_classes());
    state.ResumeTiming();
    skarda::register_all_script_classes(script);
    benchmark::DoNotOptimize(script.symbols().data());
    state.PauseTiming();  // the script is freed outside the timed part
    { const skarda::DaedalusScript gone = std::move(script); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegisterAllScriptClasses)->Unit(benchmark::kMicrosecond);

void BM_CopyNpc(benchmark::State& state) {
  skarda::INpc npc;
  npc.name[0]  = "Diego";
  npc.slot     = "SLOT";
  npc.effect   = "SPELLFX_A_LONG_EFFECT_NAME_OUTSIDE_SSO";
  npc.wp       = "OC_CENTER_GUARD_LONG_WAYPOINT_NAME";
  npc.aivar[5] = 3;
  for (auto _ : state) {
    skarda::INpc copy = npc;
    benchmark::DoNotOptimize(&copy);
  }
}
BENCHMARK(BM_CopyNpc);
}  // namespace

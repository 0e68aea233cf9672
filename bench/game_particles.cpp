// Particles and running effects. setKey on a three-deep effect chain: each of the three visual
// effects shows a trail effect and has a cast and an invest key, so every key change rebuilds three
// emitters from their key variants and keeps the children (they are named by the definitions).
#include <benchmark/benchmark.h>

#include "benchgame.h"

#include <game_kit/graphics/effectscript.h>
#include <graphics/effect.h>
#include <graphics/visualfx.h>
#include <world/world.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<game_kit::EffectInstance> chainScript() {
  using S = std::string;
  std::vector<game_kit::EffectInstance> out;
  for (int i = 1; i <= 3; ++i) {
    const S name = "FX_" + std::to_string(i);
    std::vector<game_kit::ScriptValue> v = {{"VISNAME_S", S("PFX_SPARK")}, {"LIGHTPRESETNAME", S("")}};
    if (i < 3) v.push_back({"EMFXCREATE_S", "FX_" + std::to_string(i + 1)});
    out.push_back({name, "CFX_BASE", v});
    out.push_back({name + "_KEY_CAST", "C_PARTICLEFXEMITKEY", {{"PFX_VELAVG", 0.5f}, {"PFX_SHPDIM_S", S("10")}}});
    out.push_back({name + "_KEY_INVEST", "C_PARTICLEFXEMITKEY", {{"PFX_LSPPARTAVG", 900.f}}});
  }
  return out;
}

void BM_EffectSetKeyChain(benchmark::State& state) {
  const std::vector<game_kit::EffectInstance> pfx = {
      {"PFX_SPARK",
       "C_PARTICLEFX",
       {{"PPSVALUE", 20.f}, {"LSPPARTAVG", 500.f}, {"TRLWIDTH", 2.f}, {"TRLFADESPEED", 0.5f}}}};
  BenchGame game({{"_work/Data/Scripts/_compiled/ParticleFx.dat", game_kit::effectScript(pfx)},
                  {"_work/Data/Scripts/_compiled/VisualFx.dat", game_kit::effectScript(chainScript())}});
  game.morrak->setupGlobalScripts();
  World world("BENCH.ZEN");
  const VisualFx* fx = game.morrak->loadVisualFx("FX_1");
  if (fx == nullptr) {
    state.SkipWithError("no effect FX_1");
    return;
  }
  Effect e(*fx, world, Vantor::Vec3{}, SpellFxKey::Open);
  e.setActive(true);
  size_t depth = 0, emitters = 0;
  for (const Effect* x = &e; x != nullptr; x = x->child()) {
    ++depth;
    emitters += x->emitter().isEmpty() ? 0 : 1;
  }
  bool cast = false;
  for (auto _ : state) {
    cast = !cast;
    e.setKey(world, cast ? SpellFxKey::Cast : SpellFxKey::Invest, 0);
    benchmark::DoNotOptimize(e.child());
  }
  state.counters["chain"]    = double(depth);
  state.counters["emitters"] = double(emitters);
}
BENCHMARK(BM_EffectSetKeyChain)->Unit(benchmark::kMicrosecond);

}  // namespace

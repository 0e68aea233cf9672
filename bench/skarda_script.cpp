// Loading, lookups, decoding and member access of compiled scripts, on a synthetic script of
// 50,000 symbols made by the fixture kit. Heap allocations per call are counted for the paths the
// interpreter takes on every instruction.
#include <skarda/script.h>
#include <skarda_kit/script_builder.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// Times loading, name lookup, instruction decoding and member reads on one generated script, whose
// bytes are built once and shared. The global new and delete are replaced so that each allocation
// through them raises one counter. A benchmark reads that counter after its setup and again after
// its loop, and count_allocations reports the difference per iteration. Lookups and decoding share
// one loaded script, while the member benchmark loads its own because it registers members on it.
std::atomic<std::size_t> allocations{0};

[[gnu::noinline]] void* counted_allocate(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
  // asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void counted_free(void* p) noexcept {
  std::free(p);
}
}  // namespace

// Replacing the operator affects the whole program, so allocations made inside the library under
// test are counted as well.
void* operator new(std::size_t n) {
  return counted_allocate(n);
}
void* operator new[](std::size_t n) {
  return counted_allocate(n);
}
void operator delete(void* p) noexcept {
  counted_free(p);
}
void operator delete[](void* p) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_free(p);
}

namespace {
// Take `before` after all setup and just ahead of the loop, or the setup's allocations are charged
// to the calls. 3,000 allocations over 1,000 iterations give 3.
void count_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs/call"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}

using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda_kit::ScriptBuilder;

constexpr int symbol_target = 50000;

// Host object for C_NPC: an id, eight attributes and five names, the same element counts the
// synthetic class declares.
struct Npc : skarda::DaedalusInstance {
  std::int32_t id = 0;
  std::int32_t attribute[8]{};
  std::string name[5];
  void bind() { _m_type = &typeid(Npc); }
};

/// Mixes the kinds a game script has: a class with members, prototypes and instances,
/// functions with parameters, locals and code, constants and variables.
const std::vector<std::byte>& synthetic_script() {
  static const std::vector<std::byte> bytes = [] {
    ScriptBuilder s;
    s.class_("C_NPC", 800);
    s.member("C_NPC", "ID", DaedalusDataType::INT);
    s.member("C_NPC", "ATTRIBUTE", DaedalusDataType::INT, 8);
    s.member("C_NPC", "NAME", DaedalusDataType::STRING, 5);
    s.prototype("NPC_DEFAULT", "C_NPC");
    s.code().label("NPC_DEFAULT").op(DaedalusOpcode::RSR);
    // The size is tested only between rounds, and a function round declares parameters and a local
    // too, so the total can end slightly above the target.
    for (int i = 0; s.size() < symbol_target; ++i) {
      const std::string n = std::to_string(i);
      // The remainder picks the kind: round 4 makes FN_4, round 5 NPC_5, round 6 TXT_6 and round 7
      // VAL_7.
      switch (i % 4) {
        case 0: {
          s.function("FN_" + n, DaedalusDataType::INT,
                     {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::STRING}});
          s.local("FN_" + n, "TMP", DaedalusDataType::INT);
          s.code().label("FN_" + n).pushv("FN_" + n + ".A").pushi(i).op(DaedalusOpcode::ADD);
          // The branch leads back to the function's own start; the benchmarks here decode this
          // code but do not run it.
          s.code().bz("FN_" + n).op(DaedalusOpcode::RSR);
          break;
        }
        case 1:
          s.instance("NPC_" + n, "NPC_DEFAULT", "NPC_DEFAULT");
          break;
        case 2:
          s.string_const("TXT_" + n, {"Some dialogue line number " + n});
          break;
        default:
          s.int_const("VAL_" + n, {i, i + 1});
          break;
      }
    }
    return s.build();
  }();
  return bytes;
}

const skarda::DaedalusScript& loaded_script() {
  static const skarda::DaedalusScript script = skarda_kit::load_script(synthetic_script());
  return script;
}

void BM_Load50kSymbols(benchmark::State& state) {
  const auto& bytes = synthetic_script();
  for (auto _ : state) {
    // The script dies at the end of each pass, so the time covers freeing it as well as loading
    // it.
    skarda::DaedalusScript script = skarda_kit::load_script(bytes);
    benchmark::DoNotOptimize(script.symbols().data());
  }
  state.counters["symbols"] = static_cast<double>(loaded_script().symbols().size());
  state.counters["MB"]      = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_Load50kSymbols)->Unit(benchmark::kMillisecond);

void BM_FindSymbolByNameHit(benchmark::State& state) {
  const auto& script         = loaded_script();
  const std::string names[4] = {"fn_4000", "NPC_30001", "txt_12002", "VAL_47003"};
  std::size_t i              = 0;
  // Read after the name strings exist, so building them is not counted.
  const std::size_t before   = allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(script.find_symbol_by_name(names[i++ & 3]));
  count_allocations(state, before);
}
BENCHMARK(BM_FindSymbolByNameHit);

void BM_FindSymbolByNameMiss(benchmark::State& state) {
  const auto& script         = loaded_script();
  const std::string names[4] = {"fn_x4000", "NPC_NONE", "txt_missing", "B"};
  std::size_t i              = 0;
  const std::size_t before   = allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(script.find_symbol_by_name(names[i++ & 3]));
  count_allocations(state, before);
}
BENCHMARK(BM_FindSymbolByNameMiss);

void BM_InstructionAt(benchmark::State& state) {
  const auto& script       = loaded_script();
  const std::uint32_t size = script.size();
  std::uint32_t pc         = 0;
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    const auto in = script.instruction_at(pc);
    benchmark::DoNotOptimize(in);
    // Stepping by the decoded size lands on the next instruction; at the end of the code the walk
    // starts again from 0.
    pc += in.size;
    if (pc >= size) pc = 0;
  }
  count_allocations(state, before);
}
BENCHMARK(BM_InstructionAt);

void BM_MemberGetInt(benchmark::State& state) {
  // Registration modifies the script, and the shared one is const, so this benchmark loads a
  // private copy.
  skarda::DaedalusScript script = skarda_kit::load_script(synthetic_script());
  script.register_member("C_NPC.ID", &Npc::id);
  script.register_member("C_NPC.ATTRIBUTE", &Npc::attribute);
  const skarda::DaedalusSymbol* attribute = script.find_symbol_by_name("C_NPC.ATTRIBUTE");
  Npc npc;
  // Sets the instance's type to Npc before the object is passed to get_int.
  npc.bind();
  std::uint16_t i          = 0;
  const std::size_t before = allocations.load();
  // The mask cycles through indices 0 to 7, the bounds of ATTRIBUTE. When i wraps from 65535 to 0
  // the cycle goes on unbroken, from 7 to 0.
  for (auto _ : state) benchmark::DoNotOptimize(attribute->get_int(i++ & 7, &npc));
  count_allocations(state, before);
}
BENCHMARK(BM_MemberGetInt);
}  // namespace

// The script machine against Lua 5.4 on the same work, in one process. Each case is a pair: the
// Lua run first, then the machine's, which reports "vs_lua", its time divided by Lua's.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {
using skarda::DaedalusOpcode;
using skarda_kit::ScriptAssembler;
using skarda_kit::ScriptBuilder;
using Type = skarda::DaedalusDataType;

constexpr int rounds = 10000;
constexpr int calls  = 100;

/// CPU nanoseconds per iteration of the last Lua run of each case.
std::map<std::string, double>& lua_times() {
  static std::map<std::string, double> times;
  return times;
}

double thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The ratio is taken over this thread's CPU time: the machine is shared, and wall time counts the
// waits for a core as well.
template <typename F>
double timed_loop(benchmark::State& state, F&& body) {
  const double start = thread_cpu_ns();
  for (auto _ : state) body();
  const double spent = thread_cpu_ns() - start;
  return state.iterations() > 0 ? spent / double(state.iterations()) : 0.0;
}

struct LuaState {
  lua_State* L = luaL_newstate();
  explicit LuaState(const std::string& chunk) {
    luaL_openlibs(L);
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
  }
  ~LuaState() { lua_close(L); }
  LuaState(const LuaState&)            = delete;
  LuaState& operator=(const LuaState&) = delete;
  void call(const char* function) const {
    lua_getglobal(L, function);
    lua_call(L, 0, 0);
  }
};

void run_lua(benchmark::State& state, const std::string& name, const LuaState& lua, const char* function) {
  lua_times()[name] = timed_loop(state, [&] { lua.call(function); });
}

void run_vm(benchmark::State& state, const std::string& name, skarda_kit::ProbeVm& vm, const char* function) {
  const skarda::DaedalusSymbol* sym = &vm.symbol(function);
  const double ns                   = timed_loop(state, [&] { vm.unsafe_call(sym); });
  const auto lua                    = lua_times().find(name);
  if (lua != lua_times().end() && lua->second > 0) state.counters["vs_lua"] = ns / lua->second;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The countdown over a global: the machine's int symbol N, Lua's global N.
void BM_CountdownGlobal_Lua(benchmark::State& state) {
  const LuaState lua("function run() N = " + std::to_string(rounds) + " while N ~= 0 do N = N - 1 end end");
  run_lua(state, "countdown_global", lua, "run");
}
void BM_CountdownGlobal_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("N");
  s.function("RUN");
  auto& a = s.code();
  a.label("RUN").pushi(rounds).pushv("N").op(DaedalusOpcode::MOVI);
  a.label("LOOP").pushv("N").bz("END");
  a.pushi(1).pushv("N").op(DaedalusOpcode::SUB).pushv("N").op(DaedalusOpcode::MOVI).b("LOOP");
  a.label("END").op(DaedalusOpcode::RSR);
  run_vm(state, "countdown_global", *skarda_kit::make_vm(s), "RUN");
}
BENCHMARK(BM_CountdownGlobal_Lua);
BENCHMARK(BM_CountdownGlobal_Vm);

// The same over a local: the function-local symbol RUN.N, and a Lua local.
void BM_CountdownLocal_Lua(benchmark::State& state) {
  const LuaState lua("function run() local n = " + std::to_string(rounds) +
                     " while n ~= 0 do n = n - 1 end end");
  run_lua(state, "countdown_local", lua, "run");
}
void BM_CountdownLocal_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.function("RUN");
  s.local("RUN", "N", Type::INT);
  auto& a = s.code();
  a.label("RUN").pushi(rounds).pushv("RUN.N").op(DaedalusOpcode::MOVI);
  a.label("LOOP").pushv("RUN.N").bz("END");
  a.pushi(1).pushv("RUN.N").op(DaedalusOpcode::SUB).pushv("RUN.N").op(DaedalusOpcode::MOVI).b("LOOP");
  a.label("END").op(DaedalusOpcode::RSR);
  run_vm(state, "countdown_local", *skarda_kit::make_vm(s), "RUN");
}
BENCHMARK(BM_CountdownLocal_Lua);
BENCHMARK(BM_CountdownLocal_Vm);

// 100 calls of an empty function: BL and RSR, and a Lua call of a local function.
void BM_EmptyCalls_Lua(benchmark::State& state) {
  const LuaState lua("local function empty() end function run() " + repeated("empty() ", calls) + "end");
  run_lua(state, "empty_calls", lua, "run");
}
void BM_EmptyCalls_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.function("RUN");
  s.function("EMPTY");
  auto& a = s.code();
  a.label("EMPTY").op(DaedalusOpcode::RSR);
  a.label("RUN");
  for (int i = 0; i < calls; ++i) a.bl("EMPTY");
  a.op(DaedalusOpcode::RSR);
  run_vm(state, "empty_calls", *skarda_kit::make_vm(s), "RUN");
}
BENCHMARK(BM_EmptyCalls_Lua);
BENCHMARK(BM_EmptyCalls_Vm);

// 100 calls of a registered C++ function taking two ints and giving an int, kept in a global.
int lua_add(lua_State* L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
  return 1;
}
void BM_ExternalCalls_Lua(benchmark::State& state) {
  LuaState lua("");
  lua_register(lua.L, "add", lua_add);
  if (luaL_dostring(
          lua.L,
          ("local add = add function run() " + repeated("SINK = add(1, 2) ", calls) + "end").c_str()) !=
      LUA_OK)
    throw std::runtime_error(lua_tostring(lua.L, -1));
  run_lua(state, "external_calls", lua, "run");
}
void BM_ExternalCalls_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.function("RUN");
  s.external("ADD", Type::INT, {{"A", Type::INT}, {"B", Type::INT}});
  s.int_var("SINK");
  auto& a = s.code();
  a.label("RUN");
  for (int i = 0; i < calls; ++i) a.pushi(1).pushi(2).be("ADD").pushv("SINK").op(DaedalusOpcode::MOVI);
  a.op(DaedalusOpcode::RSR);
  auto vm = skarda_kit::make_vm(s);
  vm->register_external("ADD", [](int x, int y) { return x + y; });
  run_vm(state, "external_calls", *vm, "RUN");
}
BENCHMARK(BM_ExternalCalls_Lua);
BENCHMARK(BM_ExternalCalls_Vm);

// 100 reads and writes of an instance member through the current instance (ID = ID + 1), and of
// a Lua table field.
void BM_MemberAccess_Lua(benchmark::State& state) {
  const LuaState lua("rec = { id = 0 } function run() local r = rec " + repeated("r.id = r.id + 1 ", calls) +
                     "end");
  run_lua(state, "member_access", lua, "run");
}
void BM_MemberAccess_Vm(benchmark::State& state) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.function("RUN");
  auto& a = s.code();
  a.label("RUN");
  for (int i = 0; i < calls; ++i)
    a.pushi(1).pushv("C_REC.ID").op(DaedalusOpcode::ADD).pushv("C_REC.ID").op(DaedalusOpcode::MOVI);
  a.op(DaedalusOpcode::RSR);
  auto script = s.load();
  skarda_kit::bind_record_class(script);
  auto vm     = std::make_unique<skarda_kit::ProbeVm>(std::move(script));
  auto record = std::make_shared<skarda_kit::VmRecord>();
  record->bind_to(vm->symbol("SELF").index());
  vm->unsafe_set_gi(record);
  run_vm(state, "member_access", *vm, "RUN");
}
BENCHMARK(BM_MemberAccess_Lua);
BENCHMARK(BM_MemberAccess_Vm);

// 100 concatenations and comparisons of short strings: Lua's operators, the machine's externals
// (the scripts have no string operators; the game's ConcatStrings and Hlp_StrCmp are externals).
void BM_Strings_Lua(benchmark::State& state) {
  const LuaState lua("A = 'HERO_' B = 'SWORD' function run() " +
                     repeated("OUT = A .. B SINK = (A == B) ", calls) + "end");
  run_lua(state, "strings", lua, "run");
}
void BM_Strings_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.function("RUN");
  s.external("CONCATSTRINGS", Type::STRING, {{"A", Type::STRING}, {"B", Type::STRING}});
  s.external("HLP_STRCMP", Type::INT, {{"A", Type::STRING}, {"B", Type::STRING}});
  s.string_var("A");
  s.string_var("B");
  s.string_var("OUT");
  s.int_var("SINK");
  auto& a = s.code();
  a.label("RUN");
  for (int i = 0; i < calls; ++i) {
    a.pushv("A").pushv("B").be("CONCATSTRINGS").pushv("OUT").op(DaedalusOpcode::MOVS);
    a.pushv("A").pushv("B").be("HLP_STRCMP").pushv("SINK").op(DaedalusOpcode::MOVI);
  }
  a.op(DaedalusOpcode::RSR);
  auto vm = skarda_kit::make_vm(s);
  // As the game binds them.
  vm->register_external("CONCATSTRINGS", [](std::string_view x, std::string_view y) {
    std::string out;
    out.reserve(x.size() + y.size());
    out.append(x);
    out.append(y);
    return out;
  });
  vm->register_external("HLP_STRCMP", [](std::string_view x, std::string_view y) { return x == y; });
  vm->symbol("A").set_string("HERO_");
  vm->symbol("B").set_string("SWORD");
  run_vm(state, "strings", *vm, "RUN");
}
BENCHMARK(BM_Strings_Lua);
BENCHMARK(BM_Strings_Vm);
}  // namespace

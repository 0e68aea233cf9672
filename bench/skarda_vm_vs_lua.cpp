// The script machine against Lua 5.4 on the same work, in one process. Each case is a pair: the
// Lua run first, then the machine's, which reports "vs_lua", its time divided by Lua's.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <utility>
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

/// RESULT after the last Lua run of each case that leaves one.
std::map<std::string, std::int64_t>& lua_results() {
  static std::map<std::string, std::int64_t> results;
  return results;
}

void run_lua(benchmark::State& state, const std::string& name, const LuaState& lua, const char* function) {
  lua_times()[name] = timed_loop(state, [&] { lua.call(function); });
  lua_getglobal(lua.L, "RESULT");
  if (lua_isinteger(lua.L, -1) != 0) lua_results()[name] = lua_tointeger(lua.L, -1);
  lua_pop(lua.L, 1);
}

void run_vm(benchmark::State& state, const std::string& name, skarda_kit::ProbeVm& vm, const char* function) {
  const skarda::DaedalusSymbol* sym = &vm.symbol(function);
  const double ns                   = timed_loop(state, [&] { vm.unsafe_call(sym); });
  // Both programs must have done the same work: a case that leaves a result leaves Lua's.
  const auto expected = lua_results().find(name);
  if (expected != lua_results().end() && vm.find_symbol_by_name("RESULT") != nullptr &&
      vm.symbol("RESULT").get_int() != expected->second) {
    state.SkipWithError(("RESULT differs from Lua's in " + name).c_str());
    return;
  }
  if (vm.stack_count() != 0) {
    state.SkipWithError(("the stack is left unbalanced in " + name).c_str());
    return;
  }
  const auto lua = lua_times().find(name);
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

// The cases below are written as the game's scripts are compiled: a function's parameters and
// locals are its own symbols FUNC.NAME, an expression pushes its right operand first, a call
// pushes its arguments first to last and the callee stores them from the last one down.

constexpr int loop_rounds = 10000;
constexpr int call_rounds = 1000;
constexpr int fib_of      = 15;

using Op = DaedalusOpcode;

/// The loader's script with the record class bound, in a machine.
std::unique_ptr<skarda_kit::ProbeVm> record_vm(const ScriptBuilder& s) {
  auto script = s.load();
  skarda_kit::bind_record_class(script);
  return std::make_unique<skarda_kit::ProbeVm>(std::move(script));
}

/// A record of the machine bound to the INSTANCE symbol `name` and held by it.
std::shared_ptr<skarda_kit::VmRecord> bound_record(skarda_kit::ProbeVm& vm, const char* name, int id) {
  auto record = std::make_shared<skarda_kit::VmRecord>();
  record->id  = id;
  record->bind_to(vm.symbol(name).index());
  vm.symbol(name).set_instance(record);
  return record;
}

// A loop with a compare, a multiply-add and an increment, on a function's locals. The Lua side
// is the same program statement for statement: its counter is a variable of its own, compared
// and stepped as the script does it (a numeric for loop would fold both into its own step).
void BM_LocalsLoop_Lua(benchmark::State& state) {
  const LuaState lua("function run() local i, sum = 0, 0 while i < " + std::to_string(loop_rounds) +
                     " do sum = sum + i * 3 i = i + 1 end RESULT = sum end");
  run_lua(state, "locals_loop", lua, "run");
}
void BM_LocalsLoop_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("RESULT");
  s.function("RUN");
  s.local("RUN", "I", Type::INT);
  s.local("RUN", "SUM", Type::INT);
  auto& a = s.code();
  a.label("RUN").pushi(0).pushv("RUN.I").op(Op::MOVI).pushi(0).pushv("RUN.SUM").op(Op::MOVI);
  a.label("TEST").pushi(loop_rounds).pushv("RUN.I").op(Op::LT).bz("DONE");
  a.pushi(3).pushv("RUN.I").op(Op::MUL).pushv("RUN.SUM").op(Op::ADD).pushv("RUN.SUM").op(Op::MOVI);
  a.pushi(1).pushv("RUN.I").op(Op::ADD).pushv("RUN.I").op(Op::MOVI).b("TEST");
  a.label("DONE").pushv("RUN.SUM").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  run_vm(state, "locals_loop", *skarda_kit::make_vm(s), "RUN");
}
BENCHMARK(BM_LocalsLoop_Lua);
BENCHMARK(BM_LocalsLoop_Vm);

// The same loop over globals, in Lua over globals with a while loop.
void BM_GlobalsLoop_Lua(benchmark::State& state) {
  const LuaState lua("function run() I = 0 SUM = 0 while I < " + std::to_string(loop_rounds) +
                     " do SUM = SUM + I * 3 I = I + 1 end RESULT = SUM end");
  run_lua(state, "globals_loop", lua, "run");
}
void BM_GlobalsLoop_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("RESULT");
  s.int_var("I");
  s.int_var("SUM");
  s.function("RUN");
  auto& a = s.code();
  a.label("RUN").pushi(0).pushv("I").op(Op::MOVI).pushi(0).pushv("SUM").op(Op::MOVI);
  a.label("TEST").pushi(loop_rounds).pushv("I").op(Op::LT).bz("DONE");
  a.pushi(3).pushv("I").op(Op::MUL).pushv("SUM").op(Op::ADD).pushv("SUM").op(Op::MOVI);
  a.pushi(1).pushv("I").op(Op::ADD).pushv("I").op(Op::MOVI).b("TEST");
  a.label("DONE").pushv("SUM").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  run_vm(state, "globals_loop", *skarda_kit::make_vm(s), "RUN");
}
BENCHMARK(BM_GlobalsLoop_Lua);
BENCHMARK(BM_GlobalsLoop_Vm);

// A loop calling a script function with two parameters and a result: sum = ADD2(sum, i).
void BM_CallsWithResult_Lua(benchmark::State& state) {
  const LuaState lua(
      "local function add2(a, b) return a + b end function run() local i, sum = 0, 0 while i < " +
      std::to_string(call_rounds) + " do sum = add2(sum, i) i = i + 1 end RESULT = sum end");
  run_lua(state, "calls_with_result", lua, "run");
}
void BM_CallsWithResult_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("RESULT");
  s.function("ADD2", Type::INT, {{"A", Type::INT}, {"B", Type::INT}});
  s.function("RUN");
  s.local("RUN", "I", Type::INT);
  s.local("RUN", "SUM", Type::INT);
  auto& a = s.code();
  a.label("ADD2").pushv("ADD2.B").op(Op::MOVI).pushv("ADD2.A").op(Op::MOVI);
  a.pushv("ADD2.B").pushv("ADD2.A").op(Op::ADD).op(Op::RSR);
  a.label("RUN").pushi(0).pushv("RUN.I").op(Op::MOVI).pushi(0).pushv("RUN.SUM").op(Op::MOVI);
  a.label("TEST").pushi(call_rounds).pushv("RUN.I").op(Op::LT).bz("DONE");
  a.pushv("RUN.SUM").pushv("RUN.I").bl("ADD2").pushv("RUN.SUM").op(Op::MOVI);
  a.pushi(1).pushv("RUN.I").op(Op::ADD).pushv("RUN.I").op(Op::MOVI).b("TEST");
  a.label("DONE").pushv("RUN.SUM").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  run_vm(state, "calls_with_result", *skarda_kit::make_vm(s), "RUN");
}
BENCHMARK(BM_CallsWithResult_Lua);
BENCHMARK(BM_CallsWithResult_Vm);

// Recursion whose locals are saved across the inner calls (the function is flagged for it):
// fib with fib(0) = fib(1) = 1. The script copies its parameter into a local, as it must: the
// inner calls overwrite the parameter.
void BM_RecursionSavedLocals_Lua(benchmark::State& state) {
  const LuaState lua(
      "local function fib(n) if n < 2 then return 1 end return fib(n - 1) + fib(n - 2) end "
      "function run() RESULT = fib(" +
      std::to_string(fib_of) + ") end");
  run_lua(state, "recursion_saved_locals", lua, "run");
}
void BM_RecursionSavedLocals_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("RESULT");
  s.function("FIB", Type::INT, {{"N", Type::INT}});
  s.local("FIB", "M", Type::INT);
  s.local("FIB", "A", Type::INT);
  s.function("RUN");
  auto& a = s.code();
  a.label("FIB").pushv("FIB.N").op(Op::MOVI).pushv("FIB.N").pushv("FIB.M").op(Op::MOVI);
  a.pushi(2).pushv("FIB.M").op(Op::LT).bz("FIB_INNER").pushi(1).op(Op::RSR);
  a.label("FIB_INNER").pushi(1).pushv("FIB.M").op(Op::SUB).bl("FIB").pushv("FIB.A").op(Op::MOVI);
  a.pushv("FIB.A").pushi(2).pushv("FIB.M").op(Op::SUB).bl("FIB").op(Op::ADD).op(Op::RSR);
  a.label("RUN").pushi(fib_of).bl("FIB").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  auto vm = skarda_kit::make_vm(s);
  vm->symbol("FIB").set_local_variables_enable(true);
  run_vm(state, "recursion_saved_locals", *vm, "RUN");
}
BENCHMARK(BM_RecursionSavedLocals_Lua);
BENCHMARK(BM_RecursionSavedLocals_Vm);

// 100 statements self.id = self.id + other.id, each member named through its instance (GMOVI),
// and the same over two Lua tables.
void BM_MembersTwoInstances_Lua(benchmark::State& state) {
  const LuaState lua("local self, other = { id = 0 }, { id = 3 } function run() self.id = 0 " +
                     repeated("self.id = self.id + other.id ", calls) + "RESULT = self.id end");
  run_lua(state, "members_two_instances", lua, "run");
}
void BM_MembersTwoInstances_Vm(benchmark::State& state) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.int_var("RESULT");
  s.function("RUN");
  auto& a = s.code();
  a.label("RUN").pushi(0).gmovi("SELF").pushv("C_REC.ID").op(Op::MOVI);
  for (int i = 0; i < calls; ++i) {
    a.gmovi("OTHER").pushv("C_REC.ID").gmovi("SELF").pushv("C_REC.ID").op(Op::ADD);
    a.gmovi("SELF").pushv("C_REC.ID").op(Op::MOVI);
  }
  a.gmovi("SELF").pushv("C_REC.ID").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  auto vm          = record_vm(s);
  const auto self  = bound_record(*vm, "SELF", 0);
  const auto other = bound_record(*vm, "OTHER", 3);
  run_vm(state, "members_two_instances", *vm, "RUN");
}
BENCHMARK(BM_MembersTwoInstances_Lua);
BENCHMARK(BM_MembersTwoInstances_Vm);

// Lua's side of the script instances: a full userdata of its own metatable, checked by the
// natives as bindings check them.
struct LuaRecord {
  lua_Integer id;
};
constexpr const char* lua_record_type = "record";

LuaRecord* push_lua_record(lua_State* L, lua_Integer id) {
  auto* record = static_cast<LuaRecord*>(lua_newuserdatauv(L, sizeof(LuaRecord), 0));
  record->id   = id;
  luaL_setmetatable(L, lua_record_type);
  return record;
}

/// A Lua state with the records SELF (id 0) and OTHER (id 3) as globals and `natives` registered.
std::unique_ptr<LuaState> lua_with_records(std::initializer_list<std::pair<const char*, lua_CFunction>> natives,
                                           const std::string& chunk) {
  auto lua = std::make_unique<LuaState>("");
  luaL_newmetatable(lua->L, lua_record_type);
  lua_pop(lua->L, 1);
  push_lua_record(lua->L, 0);
  lua_setglobal(lua->L, "SELF");
  push_lua_record(lua->L, 3);
  lua_setglobal(lua->L, "OTHER");
  for (const auto& [name, fn] : natives) lua_register(lua->L, name, fn);
  if (luaL_dostring(lua->L, chunk.c_str()) != LUA_OK) throw std::runtime_error(lua_tostring(lua->L, -1));
  return lua;
}

// 100 calls of an external taking an instance and an int, its result kept in a global.
int lua_npc_has_items(lua_State* L) {
  const auto* npc = static_cast<const LuaRecord*>(luaL_checkudata(L, 1, lua_record_type));
  lua_pushinteger(L, npc->id + luaL_checkinteger(L, 2));
  return 1;
}
void BM_ExternalInstanceInt_Lua(benchmark::State& state) {
  const auto lua = lua_with_records({{"npc_hasitems", lua_npc_has_items}},
                                    "local npc_hasitems = npc_hasitems function run() local self = SELF " +
                                        repeated("SINK = npc_hasitems(self, 7) ", calls) + "RESULT = SINK end");
  run_lua(state, "external_instance_int", *lua, "run");
}
void BM_ExternalInstanceInt_Vm(benchmark::State& state) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.external("NPC_HASITEMS", Type::INT, {{"NPC", Type::INSTANCE}, {"ITEM", Type::INT}});
  s.int_var("SINK");
  s.int_var("RESULT");
  s.function("RUN");
  auto& a = s.code();
  a.label("RUN");
  for (int i = 0; i < calls; ++i)
    a.pushvi("SELF").pushi(7).be("NPC_HASITEMS").pushv("SINK").op(Op::MOVI);
  a.pushv("SINK").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  auto vm         = record_vm(s);
  const auto self = bound_record(*vm, "SELF", 0);
  vm->register_external("NPC_HASITEMS",
                        [](std::shared_ptr<skarda_kit::VmRecord> npc, int item) { return npc->id + item; });
  run_vm(state, "external_instance_int", *vm, "RUN");
}
BENCHMARK(BM_ExternalInstanceInt_Lua);
BENCHMARK(BM_ExternalInstanceInt_Vm);

// 100 lines of dialogue: an external taking two instances and a text, as AI_Output does.
std::size_t dialogue_bytes = 0;
int lua_ai_output(lua_State* L) {
  const auto* self  = static_cast<const LuaRecord*>(luaL_checkudata(L, 1, lua_record_type));
  const auto* other = static_cast<const LuaRecord*>(luaL_checkudata(L, 2, lua_record_type));
  std::size_t size  = 0;
  luaL_checklstring(L, 3, &size);
  dialogue_bytes += size + static_cast<std::size_t>(self->id + other->id);
  return 0;
}
void BM_ExternalDialogue_Lua(benchmark::State& state) {
  const auto lua = lua_with_records({{"ai_output", lua_ai_output}},
                                    "local ai_output = ai_output function run() local self, other = SELF, OTHER " +
                                        repeated("ai_output(self, other, 'DIA_HELLO_15_00') ", calls) + "end");
  run_lua(state, "external_dialogue", *lua, "run");
}
void BM_ExternalDialogue_Vm(benchmark::State& state) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.external("AI_OUTPUT", Type::VOID, {{"SELF", Type::INSTANCE}, {"OTHER", Type::INSTANCE}, {"LINE", Type::STRING}});
  s.string_const("DIA_HELLO_15_00", {"DIA_HELLO_15_00"});
  s.function("RUN");
  auto& a = s.code();
  a.label("RUN");
  for (int i = 0; i < calls; ++i) a.pushvi("SELF").pushvi("OTHER").pushv("DIA_HELLO_15_00").be("AI_OUTPUT");
  a.op(Op::RSR);
  auto vm          = record_vm(s);
  const auto self  = bound_record(*vm, "SELF", 0);
  const auto other = bound_record(*vm, "OTHER", 3);
  vm->register_external("AI_OUTPUT", [](std::shared_ptr<skarda_kit::VmRecord> x,
                                        std::shared_ptr<skarda_kit::VmRecord> y, std::string_view line) {
    dialogue_bytes += line.size() + static_cast<std::size_t>(x->id + y->id);
  });
  run_vm(state, "external_dialogue", *vm, "RUN");
}
BENCHMARK(BM_ExternalDialogue_Lua);
BENCHMARK(BM_ExternalDialogue_Vm);

// 100 float additions through an external over globals: F = ADDF(F, STEP).
int lua_addf(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<float>(luaL_checknumber(L, 1)) +
                                            static_cast<float>(luaL_checknumber(L, 2))));
  return 1;
}
void BM_ExternalFloat_Lua(benchmark::State& state) {
  LuaState lua("");
  lua_register(lua.L, "addf", lua_addf);
  if (luaL_dostring(lua.L, ("local addf = addf STEP = 0.5 function run() F = 0.0 " +
                            repeated("F = addf(F, STEP) ", calls) + "RESULT = math.floor(F) end")
                               .c_str()) != LUA_OK)
    throw std::runtime_error(lua_tostring(lua.L, -1));
  run_lua(state, "external_float", lua, "run");
}
void BM_ExternalFloat_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.external("ADDF", Type::FLOAT, {{"A", Type::FLOAT}, {"B", Type::FLOAT}});
  s.external("FLOATTOINT", Type::INT, {{"F", Type::FLOAT}});
  s.float_var("F");
  s.float_var("STEP");
  s.int_var("RESULT");
  s.function("RUN");
  auto& a = s.code();
  a.label("RUN").pushi(0).pushv("F").op(Op::MOVF);
  for (int i = 0; i < calls; ++i) a.pushv("F").pushv("STEP").be("ADDF").pushv("F").op(Op::MOVF);
  a.pushv("F").be("FLOATTOINT").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  auto vm = skarda_kit::make_vm(s);
  vm->register_external("ADDF", [](float x, float y) { return x + y; });
  vm->register_external("FLOATTOINT", [](float x) { return static_cast<int>(std::floor(x)); });
  vm->symbol("STEP").set_float(0.5F);
  run_vm(state, "external_float", *vm, "RUN");
}
BENCHMARK(BM_ExternalFloat_Lua);
BENCHMARK(BM_ExternalFloat_Vm);

// 100 texts built in a loop: OUT = ConcatStrings(ConcatStrings(PREFIX, IntToString(i)), SUFFIX).
void BM_StringBuilding_Lua(benchmark::State& state) {
  const LuaState lua(
      "local prefix, suffix = 'Gold: ', ' coins' function run() local i = 0 while i < " +
      std::to_string(calls) + " do OUT = prefix .. tostring(i) .. suffix i = i + 1 end RESULT = #OUT end");
  run_lua(state, "string_building", lua, "run");
}
void BM_StringBuilding_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.external("CONCATSTRINGS", Type::STRING, {{"A", Type::STRING}, {"B", Type::STRING}});
  s.external("INTTOSTRING", Type::STRING, {{"X", Type::INT}});
  s.external("STRLEN", Type::INT, {{"S", Type::STRING}});
  s.string_const("PREFIX", {"Gold: "});
  s.string_const("SUFFIX", {" coins"});
  s.string_var("OUT");
  s.int_var("RESULT");
  s.function("RUN");
  s.local("RUN", "I", Type::INT);
  auto& a = s.code();
  a.label("RUN").pushi(0).pushv("RUN.I").op(Op::MOVI);
  a.label("TEST").pushi(calls).pushv("RUN.I").op(Op::LT).bz("DONE");
  a.pushv("PREFIX").pushv("RUN.I").be("INTTOSTRING").be("CONCATSTRINGS");
  a.pushv("SUFFIX").be("CONCATSTRINGS").pushv("OUT").op(Op::MOVS);
  a.pushi(1).pushv("RUN.I").op(Op::ADD).pushv("RUN.I").op(Op::MOVI).b("TEST");
  a.label("DONE").pushv("OUT").be("STRLEN").pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  auto vm = skarda_kit::make_vm(s);
  vm->register_external("CONCATSTRINGS", [](std::string_view x, std::string_view y) {
    std::string out;
    out.reserve(x.size() + y.size());
    out.append(x);
    out.append(y);
    return out;
  });
  vm->register_external("INTTOSTRING", [](int x) { return std::to_string(x); });
  vm->register_external("STRLEN", [](std::string_view x) { return static_cast<int>(x.size()); });
  run_vm(state, "string_building", *vm, "RUN");
}
BENCHMARK(BM_StringBuilding_Lua);
BENCHMARK(BM_StringBuilding_Vm);

// A loop whose body chooses between three branches on locals.
void BM_ConditionalsLoop_Lua(benchmark::State& state) {
  const LuaState lua("function run() local i, a, b, c = 0, 0, 0, 0 while i < " + std::to_string(call_rounds) +
                     " do if i % 3 == 0 then a = a + 1 elseif i > 500 then b = b + i else c = c - 1 end"
                     " i = i + 1 end RESULT = a + b + c end");
  run_lua(state, "conditionals_loop", lua, "run");
}
void BM_ConditionalsLoop_Vm(benchmark::State& state) {
  ScriptBuilder s;
  s.int_var("RESULT");
  s.function("RUN");
  for (const char* local : {"I", "A", "B", "C"}) s.local("RUN", local, Type::INT);
  auto& a = s.code();
  a.label("RUN");
  for (const char* local : {"RUN.I", "RUN.A", "RUN.B", "RUN.C"}) a.pushi(0).pushv(local).op(Op::MOVI);
  a.label("TEST").pushi(call_rounds).pushv("RUN.I").op(Op::LT).bz("DONE");
  a.pushi(0).pushi(3).pushv("RUN.I").op(Op::MOD).op(Op::EQ).bz("NOT_THIRD");
  a.pushi(1).pushv("RUN.A").op(Op::ADD).pushv("RUN.A").op(Op::MOVI).b("NEXT");
  a.label("NOT_THIRD").pushi(500).pushv("RUN.I").op(Op::GT).bz("LOW");
  a.pushv("RUN.I").pushv("RUN.B").op(Op::ADD).pushv("RUN.B").op(Op::MOVI).b("NEXT");
  a.label("LOW").pushi(1).pushv("RUN.C").op(Op::SUB).pushv("RUN.C").op(Op::MOVI);
  a.label("NEXT").pushi(1).pushv("RUN.I").op(Op::ADD).pushv("RUN.I").op(Op::MOVI).b("TEST");
  a.label("DONE").pushv("RUN.C").pushv("RUN.B").pushv("RUN.A").op(Op::ADD).op(Op::ADD);
  a.pushv("RESULT").op(Op::MOVI).op(Op::RSR);
  run_vm(state, "conditionals_loop", *skarda_kit::make_vm(s), "RUN");
}
BENCHMARK(BM_ConditionalsLoop_Lua);
BENCHMARK(BM_ConditionalsLoop_Vm);
}  // namespace

/*
 * Checks native overrides of script functions: how they are registered and what the machine does
 * when bytecode reaches one. The tests build a small script with override_script, bind callables
 * by name and then run MAIN, whose BL leads into the override. Registration compares the
 * callable's signature with the declared one and throws a script error on a mismatch. Typed
 * callables get their arguments and return value handled for them, while naked ones receive the
 * machine itself and must manage its stack and program counter.
 */
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusFunction;
using skarda::DaedalusNakedCall;
using skarda::DaedalusOpcode;
using skarda::DaedalusVm;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;
using Type     = DaedalusDataType;
using Op       = DaedalusOpcode;
using Instance = std::shared_ptr<skarda::DaedalusInstance>;

// Turns a thrown script error into its text so that it can be compared as a value. An exception of
// another type is not caught here and fails the calling test.
template <typename F>
std::string script_error(F&& f) {
  try {
    f();
  } catch (const skarda::DaedalusScriptError& e) {
    return e.what();
  }
  return "no error";
}

/// TWICE(x) returns 2x in bytecode; MAIN calls it with 20 through BL. NONE has no parameters,
/// PAIR two ints, TRIO (int, string, string), HOOK (int, func); EXT is an external.
std::unique_ptr<ProbeVm> override_script(const std::function<void(skarda_kit::ScriptAssembler&)>& main = {}) {
  ScriptBuilder s;
  s.function("TWICE", Type::INT, {{"X", Type::INT}});
  s.function("NONE", Type::VOID);
  s.function("PAIR", Type::VOID, {{"A", Type::INT}, {"B", Type::INT}});
  s.function("TRIO", Type::VOID, {{"A", Type::INT}, {"B", Type::STRING}, {"C", Type::STRING}});
  s.function("HOOK", Type::VOID, {{"A", Type::INT}, {"F", Type::FUNCTION}});
  s.external("EXT", Type::VOID, {}, 0x7FFF0000);
  s.function("MAIN", Type::INT);
  auto& a = s.code();
  // The argument is already on the stack, so the body first stores it in X and then multiplies.
  // With 20 passed in, X becomes 20 and MUL leaves 2 * 20 = 40 as the result.
  a.label("TWICE").pushv("TWICE.X").op(Op::MOVI).pushi(2).pushv("TWICE.X").op(Op::MUL).op(Op::RSR);
  a.label("NONE").op(Op::RSR);
  a.label("PAIR").op(Op::RSR);
  a.label("TRIO").op(Op::RSR);
  a.label("HOOK").op(Op::RSR);
  a.label("MAIN");
  // An empty std::function tests false and selects the default body. A supplied one emits only the
  // instructions before the RSR, which is appended for both.
  if (main) {
    main(a);
  } else {
    a.pushi(20).bl("TWICE");
  }
  a.op(Op::RSR);
  // AFTER is placed directly behind MAIN's RSR, so its address is MAIN's address plus the size of
  // MAIN's code. Normal flow returns before it, and only a jump gets there.
  a.label("AFTER").pushi(99).op(Op::RSR);
  return skarda_kit::make_vm(s);
}

TEST(VmOverrides, RegistrationChecks) {
  auto vm = override_script();
  struct Case {
    std::function<void(DaedalusVm&)> bind;
    std::string message;
  };
  // The callables are mostly empty std::function objects: registration has to fail on the
  // signature alone, before anything could be called. The lower-case names also show that lookup
  // ignores case, as "ext" finds EXT.
  const std::vector<Case> cases = {
      {[](DaedalusVm& m) { m.override_function("missing", std::function<void()>()); },
       "symbol not found: missing"},
      {[](DaedalusVm& m) { m.override_function("missing", [](DaedalusVm&) { return DaedalusNakedCall{}; }); },
       "symbol not found: missing"},
      {[](DaedalusVm& m) { m.override_function("ext", std::function<void()>()); },
       "symbol is already an external"},
      {[](DaedalusVm& m) { m.override_function("ext", [](DaedalusVm&) { return DaedalusNakedCall{}; }); },
       "symbol EXT is already an external"},
      {[](DaedalusVm& m) { m.override_function("none", std::function<void(int)>()); },
       "too many arguments declared for function override NONE: declared 1 expected 0"},
      {[](DaedalusVm& m) { m.override_function("pair", std::function<void(int)>()); },
       "not enough arguments declared for function override PAIR: declared 1 expected 2"},
      {[](DaedalusVm& m) { m.override_function("none", std::function<int()>()); },
       "external NONE has illegal return type '<non-void>', expected 'void'"},
      {[](DaedalusVm& m) { m.override_function("twice", std::function<void(int)>()); },
       "external TWICE has illegal return type 'void', expected 'int'"},
      {[](DaedalusVm& m) { m.override_function("twice", std::function<std::string(int)>()); },
       "external TWICE has illegal return type 'string', expected 'int'"},
      {[](DaedalusVm& m) { m.override_function("trio", std::function<void(int, int, int)>()); },
       "external TRIO.B has illegal parameter type 'int/func' (no. 2), expected 'string'"},
      {[](DaedalusVm& m) { m.override_function("pair", std::function<void(int, std::string_view)>()); },
       "external PAIR.B has illegal parameter type 'string' (no. 2), expected 'int'"},
  };
  int first = 0;
  // Bound before the failing cases because three of them target the same function. A rejected
  // registration must not remove or replace this callable.
  vm->override_function("twice", [&](int x) {
    ++first;
    return x + 1;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(script_error([&] { c.bind(*vm); }), c.message);
  }
  // MAIN passes 20, and the surviving override returns 20 + 1 = 21, where the bytecode body would
  // give 40.
  EXPECT_EQ(vm->call_function<int>(&vm->symbol("MAIN")), 21);  // the first override still stands
  EXPECT_EQ(first, 1);
  // FUNCTION parameters take int and DaedalusFunction; bool results need an int function.
  vm->override_function("hook", [](int, DaedalusFunction) {});
  vm->override_function("hook", [](int, int) {});
  // A bool result is accepted for a function declared to return int.
  vm->override_function("twice", [](int) { return true; });
}

TEST(VmOverrides, BlRunsTheOverrideAndTheProgramTheBody) {
  auto vm     = override_script();
  auto marker = std::make_shared<int>(0);
  vm->override_function("twice", [marker](int x) { return x + 1; });
  // One owner is the local variable, the other the copy captured in the callable that the machine
  // stores. The count therefore shows whether a replaced callable is destroyed.
  EXPECT_EQ(marker.use_count(), 2);
  std::size_t depth_inside = 0;
  // Replaces the first override of the same function. It records the call depth from inside the
  // callback, since the frames are gone once the call returns.
  vm->override_function("twice", [&, vm_ptr = vm.get()](int x) {
    depth_inside = vm_ptr->call_stack().size();
    return x * 3;
  });
  EXPECT_EQ(marker.use_count(), 1);  // the first callable is gone
  EXPECT_EQ(vm->call_function<int>(&vm->symbol("MAIN")), 60);
  EXPECT_EQ(depth_inside, 2U);  // MAIN and the overridden function's own frame
  EXPECT_EQ(vm->stack_count(), 0U);
  EXPECT_TRUE(vm->call_stack().empty());
  // Calling the function from the program skips the override: 20 gives 2 * 20 = 40, not the 60
  // that BL produced.
  EXPECT_EQ(vm->call_function<int>(&vm->symbol("TWICE"), 20), 40);  // the body
}

TEST(VmOverrides, NakedCallbacks) {
  {  // doing nothing leaves the arguments where the result would stand
    auto vm           = override_script([](auto& a) { a.pushi(7).bl("TWICE"); });
    std::size_t depth = 0;
    // No argument is popped and no result pushed for a naked callback. The 7 stays on the stack
    // through TWICE's return and becomes MAIN's result.
    vm->override_function("twice", [&](DaedalusVm&) {
      depth = vm->call_stack().size();
      return DaedalusNakedCall{};
    });
    EXPECT_EQ(vm->call_function<int>(&vm->symbol("MAIN")), 7);
    // Only MAIN has a frame here, whereas a typed override runs with a second one of its own.
    EXPECT_EQ(depth, 1U);
  }
  {  // a jump to T - 5 continues at T
    auto vm = override_script([](auto& a) { a.pushi(1).bl("NONE").b("AFTER"); });
    vm->override_function("none", [](DaedalusVm& m) {
      // NONE declares no parameters and a naked callback gets no stack handling, so the 1 pushed
      // by MAIN is removed by hand.
      static_cast<void>(m.pop_int());
      // The sum is MAIN + 11. The machine still advances by the 5 bytes of the BL it is executing,
      // so it goes on at MAIN + 16, the start of AFTER's PUSHI.
      m.unsafe_jump(m.find_symbol_by_name("MAIN")->address() + 5 + 5 + 5 + 1 - 5);
      return DaedalusNakedCall{};
    });
    // MAIN: PUSHI(5) BL(5) B(5) RSR(1) | AFTER: PUSHI 99, RSR. The jump lands on AFTER.
    EXPECT_EQ(vm->call_function<int>(&vm->symbol("MAIN")), 99);
  }
}

/// Every override signature the program registers compiles.
[[maybe_unused]] void all_signatures(DaedalusVm& vm) {
  using sv = std::string_view;
  using s  = std::string;
  using F  = DaedalusFunction;
// Instantiating the override template for each signature is the whole check. The enclosing
// function is never called, so the name "x" is never looked up and the empty callables do no harm.
#define OVERRIDE(...) vm.override_function("x", std::function<__VA_ARGS__>())
  vm.override_function("x", std::function<DaedalusNakedCall(DaedalusVm&)>());
  OVERRIDE(s());
  OVERRIDE(s(sv));
  OVERRIDE(s(sv, sv));
  OVERRIDE(s(sv, int, int));
  OVERRIDE(s(int));
  OVERRIDE(Instance(int));
  OVERRIDE(bool(sv));
  OVERRIDE(bool(sv, sv));
  OVERRIDE(int());
  OVERRIDE(int(int));
  OVERRIDE(int(int, int));
  OVERRIDE(int(int, int, int));
  OVERRIDE(void());
  OVERRIDE(void(F, F));
  OVERRIDE(void(sv));
  OVERRIDE(void(sv, sv, sv));
  OVERRIDE(void(sv, int, int));
  OVERRIDE(void(int));
  OVERRIDE(void(int, sv));
  OVERRIDE(void(int, int));
  OVERRIDE(void(int, int, F));
  OVERRIDE(void(int, int, int));
#undef OVERRIDE
}
}  // namespace

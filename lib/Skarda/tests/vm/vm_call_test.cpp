/*
 * Calls script functions from C++ through call_function and checks the results, the variables the
 * bodies store into, and the stack and call stack afterwards. Each test builds a fresh machine
 * from the one script in call_script, so nothing carries over between tests. The tests cover
 * working calls, calls whose result is dropped, and calls that fail; a failing call must leave the
 * stack, the call stack and the current instance as they were.
 */
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda::DaedalusVmException;
using skarda::IgnoreReturnValue;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;
using Type = DaedalusDataType;

// Other exception types pass through and fail the test. A call that raises nothing yields "no
// error", which matches no expected message, so a missing error shows up in the comparison.
template <typename F>
std::string script_error(F&& f) {
  try {
    f();
  } catch (const skarda::DaedalusScriptError& e) {
    return e.what();
  }
  return "no error";
}

/// Functions of every shape the program calls; each stores its arguments in A, B and C.
std::unique_ptr<ProbeVm> call_script() {
  ScriptBuilder s;
  s.int_var("A");
  s.int_var("B");
  s.int_var("C");
  s.function("GIVE_INT", Type::INT);
  s.function("GIVE_FUNC", Type::FUNCTION);
  s.function("GIVE_STRING", Type::STRING);
  s.function("DOUBLE", Type::INT, {{"X", Type::INT}});
  s.function("NOTHING");
  s.function("STORE1", Type::VOID, {{"X", Type::INT}});
  s.function("STORE2", Type::VOID, {{"X", Type::INT}, {"Y", Type::FUNCTION}});
  s.function("STORE3", Type::VOID, {{"X", Type::INT}, {"Y", Type::INT}, {"Z", Type::INT}});
  s.function("MIXED", Type::VOID, {{"X", Type::INT}, {"Y", Type::STRING}, {"Z", Type::INT}});
  s.function("FAILS", Type::INT, {{"X", Type::INT}});
  s.int_var("NOT_FN");
  s.external("MAKE_STRING", Type::STRING);
  auto& a  = s.code();
  using Op = DaedalusOpcode;
  a.label("GIVE_INT").pushi(5).op(Op::RSR);
  a.label("GIVE_FUNC").pushi(6).op(Op::RSR);
  a.label("GIVE_STRING").be("MAKE_STRING").op(Op::RSR);
  // An argument arrives on the stack, so the body first moves it into its parameter: MOVI takes
  // the target from the top and the value from below it. For 21, X becomes 21 and MUL gives 42.
  a.label("DOUBLE").pushv("DOUBLE.X").op(Op::MOVI).pushi(2).pushv("DOUBLE.X").op(Op::MUL).op(Op::RSR);
  a.label("NOTHING").op(Op::RSR);
  a.label("STORE1").pushv("STORE1.X").op(Op::MOVI).pushv("STORE1.X").pushv("A").op(Op::MOVI).op(Op::RSR);
  // The last argument lies on top, so the parameters are stored from last to first. Storing X
  // first would swap them: STORE2(1, 2) would end with A = 2 and B = 1.
  a.label("STORE2").pushv("STORE2.Y").op(Op::MOVI).pushv("STORE2.X").op(Op::MOVI);
  a.pushv("STORE2.X").pushv("A").op(Op::MOVI).pushv("STORE2.Y").pushv("B").op(Op::MOVI).op(Op::RSR);
  a.label("STORE3").pushv("STORE3.Z").op(Op::MOVI).pushv("STORE3.Y").op(Op::MOVI).pushv("STORE3.X");
  a.op(Op::MOVI).pushv("STORE3.X").pushv("A").op(Op::MOVI).pushv("STORE3.Y").pushv("B").op(Op::MOVI);
  a.pushv("STORE3.Z").pushv("C").op(Op::MOVI).op(Op::RSR);
  a.label("MIXED").op(Op::RSR);
  // DIV divides the top by the value below it, so this is 1 / 0. X is never taken off, so it still
  // lies on the stack when the error is raised, and the failed call has to clear it.
  a.label("FAILS").pushi(0).pushi(1).op(Op::DIV).op(Op::RSR);
  auto vm = skarda_kit::make_vm(s);
  vm->set_external("MAKE_STRING", [](skarda::DaedalusVm& m) { m.push_string("temporary"); });
  return vm;
}

std::int32_t value(ProbeVm& vm, const char* name) {
  return vm.symbol(name).get_int(0, nullptr);
}

TEST(VmCall, TheProgramsInstances) {
  auto vm = call_script();
  EXPECT_EQ(vm->call_function<int>(&vm->symbol("GIVE_INT")), 5);
  EXPECT_EQ(vm->call_function<int>(&vm->symbol("GIVE_FUNC")), 6);
  EXPECT_EQ(vm->call_function<int>(&vm->symbol("DOUBLE"), 21), 42);
  vm->call_function<void>(&vm->symbol("NOTHING"));
  vm->call_function<void>(&vm->symbol("STORE1"), 9);
  EXPECT_EQ(value(*vm, "A"), 9);
  vm->call_function<void>(&vm->symbol("STORE2"), 1, 2);
  EXPECT_EQ(value(*vm, "A"), 1);
  EXPECT_EQ(value(*vm, "B"), 2);
  // A bool goes to an int parameter as 1 or 0. The second round must also overwrite the 1 that the
  // first left in A.
  for (bool flag : {true, false}) {
    vm->call_function<void>(&vm->symbol("STORE3"), flag, 3, 4);
    EXPECT_EQ(value(*vm, "A"), flag ? 1 : 0);
    EXPECT_EQ(value(*vm, "B"), 3);
    EXPECT_EQ(value(*vm, "C"), 4);
  }
  EXPECT_EQ(vm->stack_count(), 0U);
  EXPECT_TRUE(vm->call_stack().empty());
}

TEST(VmCall, IgnoredResultsLeaveTheStackAsItWas) {
  auto vm = call_script();
  // A marker below the calls: dropping too little leaves a second entry, and dropping a result for
  // NOTHING, which has none, would take the 77.
  vm->push_int(77);
  for (const char* fn : {"GIVE_INT", "NOTHING", "GIVE_STRING"}) {
    SCOPED_TRACE(fn);
    const auto free_before = vm->free_string_count();
    vm->call_function<IgnoreReturnValue>(&vm->symbol(fn));
    EXPECT_EQ(vm->stack_count(), 1U);
    // The dropped temporary string gives its slot back.
    EXPECT_EQ(vm->free_string_count(), free_before);
  }
  EXPECT_EQ(vm->pop_int(), 77);
}

TEST(VmCall, ErrorsLeaveTheMachineAsItWas) {
  auto vm = call_script();
  struct Case {
    const char* fn;  // null: no symbol
    std::function<void(ProbeVm&, const skarda::DaedalusSymbol*)> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {nullptr, [](ProbeVm& m, auto* s) { m.call_function<int>(s); }, "Cannot call function: not found"},
      {"NOT_FN", [](ProbeVm& m, auto* s) { m.call_function<int>(s); }, "Cannot call NOT_FN: not a function"},
      {"DOUBLE", [](ProbeVm& m, auto* s) { m.call_function<int>(s); },
       "not enough arguments provided for DOUBLE: given 0 expected 1"},
      {"STORE2", [](ProbeVm& m, auto* s) { m.call_function<void>(s, 1); },
       "not enough arguments provided for STORE2: given 1 expected 2"},
      {"NOTHING", [](ProbeVm& m, auto* s) { m.call_function<void>(s, 1); },
       "too many arguments provided for NOTHING: given 1 expected 0"},
      {"GIVE_INT", [](ProbeVm& m, auto* s) { m.call_function<void>(s); },
       "invalid return type for function GIVE_INT"},
      {"NOTHING", [](ProbeVm& m, auto* s) { m.call_function<int>(s); },
       "invalid return type for function NOTHING"},
      {"GIVE_STRING", [](ProbeVm& m, auto* s) { m.call_function<int>(s); },
       "invalid return type for function GIVE_STRING"},
      {"MIXED", [](ProbeVm& m, auto* s) { m.call_function<void>(s, true, 1, 2); },
       "external MIXED.Y has illegal parameter type 'int' (no. 2), expected 'string'"},
      {"FAILS", [](ProbeVm& m, auto* s) { m.call_function<int>(s, 1); }, "vm: division by zero"},
  };
  // Not null, so a call that cleared the current instance on failure would be noticed.
  auto before = std::make_shared<skarda::DaedalusInstance>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    vm->unsafe_set_gi(before);
    vm->push_int(5);
    const skarda::DaedalusSymbol* sym = c.fn != nullptr ? &vm->symbol(c.fn) : nullptr;
    EXPECT_EQ(script_error([&] { c.call(*vm, sym); }), c.message);
    EXPECT_EQ(vm->stack_count(), 1U);
    EXPECT_TRUE(vm->call_stack().empty());
    EXPECT_EQ(vm->unsafe_get_gi(), before);
    EXPECT_EQ(vm->pop_int(), 5);
  }
  // The table compares only texts; this checks the exception's type as well.
  EXPECT_THROW(vm->call_function<void>(&vm->symbol("MIXED"), 1, 2, 3),
               skarda::DaedalusIllegalExternalParameter);
}
}  // namespace

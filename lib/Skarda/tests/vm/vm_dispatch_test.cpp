/*
 * Runs small hand-assembled scripts through the VM and pins down what happens when an instruction
 * fails: which errors a handler sees, what its verdict does to the program counter, and what stays
 * on the value stack and the call stack. A typical test builds a script, makes a VM from it,
 * registers a handler, calls a function by name and reads the single result. failing_script()
 * supplies the program for many of them; its callers keep 100 beneath the arguments, so a lost or
 * extra stack entry shows in the sum. Later tests cover native functions and the state a failed
 * call must give back to its caller.
 */
#include <skarda/vm.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusInstruction;
using skarda::DaedalusOpcode;
using skarda::DaedalusScriptError;
using skarda::DaedalusVm;
using skarda::DaedalusVmException;
using skarda::LogLevel;
using Strategy = skarda::DaedalusVmExceptionStrategy;
using skarda_kit::LogCapture;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;

// The numeric values are pinned as well as the names, so a verdict converted to or from an int
// keeps its meaning.
static_assert(static_cast<int>(Strategy::CONTINUE) == 0 && static_cast<int>(Strategy::RETURN) == 1 &&
              static_cast<int>(Strategy::FAIL) == 2);
// The lowercase spellings must stay aliases of the same enumerators, so that callers may use
// either form.
static_assert(Strategy::continue_ == Strategy::CONTINUE && Strategy::return_ == Strategy::RETURN &&
              Strategy::fail_ == Strategy::FAIL);

/// MAIN calls OUTER, OUTER calls INNER, INNER divides by zero; each returns an int. MAIN also
/// calls the one-parameter external EXT, and SKIP shows what CONTINUE leaves.
ScriptBuilder failing_script() {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.function("MAIN", DaedalusDataType::INT);
  s.function("OUTER", DaedalusDataType::INT);
  s.function("INNER", DaedalusDataType::INT, {{"X", DaedalusDataType::INT}});
  s.external("EXT", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}}, 3000);
  s.function("CALLEXT", DaedalusDataType::INT);
  s.function("SKIP", DaedalusDataType::INT);
  auto& a = s.code();
  a.label("MAIN").bl("OUTER").op(DaedalusOpcode::RSR);
  // The 100 lies below the argument 5 while INNER runs, and the final ADD joins it with INNER's
  // result.
  a.label("OUTER").pushi(100).pushi(5).bl("INNER").op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
  // Storing the parameter pops the 5, so at the DIV INNER has nothing on the stack but the two
  // operands.
  a.label("INNER").pushv("INNER.X").op(DaedalusOpcode::MOVI);
  // DIV takes its left operand from the top, so pushing 0 and then 1 computes 1 / 0. What follows
  // the DIV runs only when a handler lets INNER go on.
  a.pushi(0).pushi(1).op(DaedalusOpcode::DIV).pushi(7).op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
  // Built like OUTER, so that a failed external and a failed script call can be judged by the same
  // sum, 100 + 0.
  a.label("CALLEXT").pushi(100).pushi(5).be("EXT").op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
  a.label("SKIP").pushi(0).pushi(1).op(DaedalusOpcode::DIV).pushi(7).op(DaedalusOpcode::RSR);
  // SKIP takes 17 bytes: three pushes of 5 bytes each, plus one byte each for DIV and RSR. TARGET
  // therefore lies at SKIP + 17, an offset used as a plain number in the jump case below, so a
  // change to SKIP's code must be matched there.
  a.label("TARGET").pushi(55).op(DaedalusOpcode::RSR);
  return s;
}

// The error passes through three levels on its way out, INNER's DIV, OUTER's BL and MAIN's BL, and
// each of them logs a whole trace. A handler that answers FAIL must act just like no handler, so
// the body runs once for each.
TEST(VmDispatch, WithoutHandlerEveryLevelLogsTheSameTrace) {
  for (const bool fail_verdict : {false, true}) {
    SCOPED_TRACE(fail_verdict);
    LogCapture log;
    auto vm = skarda_kit::make_vm(failing_script());
    if (fail_verdict) vm->register_exception_handler([](auto&, auto&, auto&) { return Strategy::FAIL; });
    try {
      vm->call("MAIN");
      FAIL() << "no error";
    } catch (const DaedalusVmException& e) {
      EXPECT_STREQ(e.what(), "vm: division by zero");
    }
    // Nothing is unwound: the three frames stay, the pc on the DIV.
    EXPECT_EQ(vm->call_stack().size(), 3U);

    // The header line opens a new group, and the lines after it belong to that trace until the
    // next header.
    std::vector<std::vector<std::string>> traces;
    for (const auto& e : log.entries()) {
      ASSERT_EQ(e.level, LogLevel::ERROR);
      if (e.text == "+++ Error while executing script: vm: division by zero +++")
        traces.emplace_back();
      else
        traces.back().push_back(e.text);
    }
    ASSERT_EQ(traces.size(), 3U);
    // The outer levels log after the inner one has given up, yet they still show the original
    // fault, because no frame has been removed by then.
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(traces[1], traces[2]);
    char newest[64];
    // Addresses are logged in hex. The expected text can be built from the pc because it still
    // points at the DIV; for the two outer frames only the start of the line is compared.
    std::snprintf(newest, sizeof newest, "in INNER at %x", vm->pc());
    EXPECT_EQ(traces[0][1], newest);
    EXPECT_EQ(traces[0][2].rfind("in OUTER at ", 0), 0U);
    EXPECT_EQ(traces[0][3].rfind("in MAIN at ", 0), 0U);
  }
}

// CONTINUE steps over the DIV. RETURN ends SKIP before it has pushed anything, so the default 0
// becomes the result. A jump made by the handler itself has to win over the usual step to the next
// instruction.
TEST(VmDispatch, VerdictsDecideWhereTheScriptGoesOn) {
  struct Case {
    const char* name;
    Strategy verdict;
    bool jump;
    std::int32_t result;
  };
  const std::vector<Case> cases = {
      {"continue skips the DIV", Strategy::CONTINUE, false, 7},  // SKIP then returns the 7 it pushes
      {"return ends the function", Strategy::RETURN, false, 0},
      {"a jump by the handler is kept", Strategy::CONTINUE, true, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto vm = skarda_kit::make_vm(failing_script());
    std::vector<DaedalusOpcode> seen;
    vm->register_exception_handler(
        [&](DaedalusVm& machine, const DaedalusScriptError&, const DaedalusInstruction& instruction) {
          seen.push_back(instruction.op);
          // Goes to TARGET, which pushes 55. If CONTINUE still added the one byte of the DIV
          // afterwards, execution would land at SKIP + 18, inside that push.
          if (c.jump) machine.unsafe_jump(machine.find_symbol_by_name("SKIP")->address() + 17);
          return c.verdict;
        });
    vm->call("SKIP");
    EXPECT_EQ(seen, std::vector<DaedalusOpcode>{DaedalusOpcode::DIV});
    ASSERT_EQ(vm->stack_count(), 1U);
    EXPECT_EQ(vm->pop_int(), c.result);
  }
}

// The same verdicts inside script calls, which the loop runs itself: each level sees the error as
// its own loop would, and a verdict at the call decides for the caller.
TEST(VmDispatch, VerdictsInsideScriptCalls) {
  struct Case {
    const char* name;
    const char* function;
    // at_fault answers the DIV, at_call answers a BL that failed because its callee did. Where
    // at_fault lets the script go on, no BL fails, so FAIL stands there as a verdict that would
    // spoil the result if it were asked for.
    Strategy at_fault;
    Strategy at_call;
    std::vector<DaedalusOpcode> seen;
    std::int32_t result;
  };
  const std::vector<Case> cases = {
      // INNER skips the DIV and adds its 7 to OUTER's 100; it leaves nothing above its base, so its
      // result is the default 0, and OUTER adds that.
      {"continue inside the callee", "OUTER", Strategy::CONTINUE, Strategy::FAIL, {DaedalusOpcode::DIV}, 107},
      {"return ends the callee only", "OUTER", Strategy::RETURN, Strategy::FAIL, {DaedalusOpcode::DIV}, 100},
      // OUTER's BL fails in its turn, and OUTER returns the default that stands in for INNER's
      // result on top.
      {"return at the call ends the caller",
       "MAIN",
       Strategy::FAIL,
       Strategy::RETURN,
       {DaedalusOpcode::DIV, DaedalusOpcode::BL},
       0},
      {"continue at the call, two levels up",
       "MAIN",
       Strategy::FAIL,
       Strategy::CONTINUE,
       {DaedalusOpcode::DIV, DaedalusOpcode::BL},
       100},
  };
  // In the last two cases OUTER's BL becomes the failed instruction, with 100 and the default 0 on
  // the stack. RETURN makes the 0 on top OUTER's result, while CONTINUE goes on to the ADD and
  // gives 100. MAIN's own BL succeeds in both, which is why BL is seen only once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto vm = skarda_kit::make_vm(failing_script());
    std::vector<DaedalusOpcode> seen;
    vm->register_exception_handler(
        [&](DaedalusVm&, const DaedalusScriptError&, const DaedalusInstruction& in) {
          seen.push_back(in.op);
          return in.op == DaedalusOpcode::BL ? c.at_call : c.at_fault;
        });
    vm->call(c.function);
    EXPECT_EQ(seen, c.seen);
    EXPECT_TRUE(vm->call_stack().empty());
    ASSERT_EQ(vm->stack_count(), 1U);
    EXPECT_EQ(vm->pop_int(), c.result);
  }
}

// A VM holds one handler, and registering another replaces it. An empty one is refused with an
// exception, and the refusal must leave the second handler in place, as the call afterwards shows.
TEST(VmDispatch, HandlerIsReplacedAndMustHoldSomething) {
  auto vm    = skarda_kit::make_vm(failing_script());
  int first  = 0;
  int second = 0;
  vm->register_exception_handler([&](auto&, auto&, auto&) { return ++first, Strategy::CONTINUE; });
  vm->register_exception_handler([&](auto&, auto&, auto&) { return ++second, Strategy::CONTINUE; });
  EXPECT_THROW(vm->register_exception_handler({}), DaedalusVmException);
  vm->call("SKIP");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// A handler is asked about script errors only. The std::runtime_error thrown by the native
// function goes straight out through call(), although this handler would have answered CONTINUE.
TEST(VmDispatch, OtherErrorsNeverReachTheHandler) {
  auto vm     = skarda_kit::make_vm(failing_script());
  bool called = false;
  vm->register_exception_handler([&](auto&, auto&, auto&) { return called = true, Strategy::CONTINUE; });
  vm->set_external("EXT", [](DaedalusVm&) { throw std::runtime_error("native"); });
  EXPECT_THROW(vm->call("CALLEXT"), std::runtime_error);
  EXPECT_FALSE(called);
}

// Calls the lenient handler directly for each possible opcode byte, without running any code, so
// an empty script is enough. The set lists opcodes for which an int 0 must be pushed in place of
// the missing result; 245 is added in the loop.
TEST(VmDispatch, LenientHandlerStandsInForValues) {
  const std::set<int> valued = {0,  1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13,
                                14, 15, 16, 17, 18, 30, 31, 32, 33, 64, 65, 67};
  LogCapture log;
  auto vm = std::make_unique<ProbeVm>(skarda::DaedalusScript{});
  const DaedalusVmException error("some fault");
  for (int op = 0; op < 256; ++op) {
    DaedalusInstruction instruction;
    instruction.op = static_cast<DaedalusOpcode>(op);
    EXPECT_EQ(skarda::lenient_vm_exception_handler(*vm, error, instruction), Strategy::CONTINUE);
    const bool expect_push = valued.contains(op) || op == 245;
    ASSERT_EQ(vm->stack_count(), expect_push ? 1U : 0U) << op;
    if (expect_push) {
      EXPECT_EQ(vm->pop_int(), 0);
    }
  }
  EXPECT_EQ(log.texts(LogLevel::ERROR, "DaedalusVm").size(), 256U);
  EXPECT_TRUE(log.contains(LogLevel::ERROR, "DaedalusVm", "Internal Exception: some fault"));

  // A full stack gets no stand-in, and nothing escapes.
  for (std::uint32_t i = 0; i < DaedalusVm::stack_size; ++i) vm->push_int(1);
  DaedalusInstruction push;
  push.op = DaedalusOpcode::PUSHI;
  // Pushing the 0 would itself overflow the stack here. The handler must swallow that second error
  // and still let the script go on.
  EXPECT_EQ(skarda::lenient_vm_exception_handler(*vm, DaedalusVmException("stack overflow"), push),
            Strategy::CONTINUE);
  EXPECT_EQ(vm->stack_count(), DaedalusVm::stack_size);
}

// One script fails at a division, an unknown symbol, an unimplemented opcode and a bad assignment
// target, and goes on after each of them.
TEST(VmDispatch, LenientHandlerInTheRunningScript) {
  ScriptBuilder s;
  s.int_var("I");
  s.function("MAIN", DaedalusDataType::INT);
  auto& a = s.code();
  a.label("MAIN").pushi(0).pushi(1).op(DaedalusOpcode::DIV);              // leaves 0
  a.emit(DaedalusOpcode::PUSHV, 999);                                     // leaves 0
  a.pushi(4).emit(DaedalusOpcode::PUSHV, 0).emit(DaedalusOpcode::MOVSS);  // leaves 4 and the reference
  a.pushi(8).op(DaedalusOpcode::MOVI);  // the int is no reference: both popped, nothing left
  a.op(DaedalusOpcode::RSR);
  LogCapture log;
  auto vm = skarda_kit::make_vm(s);
  vm->register_exception_handler(skarda::lenient_vm_exception_handler);
  // Frame and loop are set up by hand because call() would cut the stack down to one result at the
  // end. This way all that the script left can be inspected. exec() returns false at the RSR,
  // which ends the loop.
  vm->push_call(&vm->symbol("MAIN"));
  vm->jump(0);
  while (vm->exec()) {
  }
  ASSERT_EQ(vm->stack_count(), 4U);
  EXPECT_EQ(std::get<std::int32_t>(vm->frame(0).value), 0);
  EXPECT_EQ(std::get<std::int32_t>(vm->frame(1).value), 0);
  EXPECT_EQ(std::get<std::int32_t>(vm->frame(2).value), 4);
  EXPECT_TRUE(vm->frame(3).reference);
  EXPECT_TRUE(log.contains(LogLevel::ERROR, "DaedalusVm", "Internal Exception: vm: division by zero"));

  // A stack overflow under the lenient handler stays inside the machine.
  ScriptBuilder flood;
  flood.function("MAIN");
  flood.code().label("MAIN").pushi(1).op(DaedalusOpcode::RSR);
  auto full = skarda_kit::make_vm(flood);
  full->register_exception_handler(skarda::lenient_vm_exception_handler);
  for (std::uint32_t i = 0; i < DaedalusVm::stack_size; ++i) full->push_int(1);
  // The PUSHI at address 0 finds no free slot. The script still goes on, and the pc moves over the
  // 5 bytes of the PUSHI to the RSR.
  EXPECT_TRUE(full->exec());
  EXPECT_EQ(full->pc(), 5U);
}

/// Fails in every way a call can, with a handler that lets the script go on.
TEST(VmDispatch, FailedCallsLeaveOneDefaultInTheCaller) {
  // setup arranges how the call is going to fail, and function is the script function that makes
  // the call.
  struct Case {
    const char* name;
    std::function<void(ProbeVm&)> setup;
    const char* function;
    std::int32_t result;
  };
  const auto native_fault = [](DaedalusVm& vm) {
    (void)vm.pop_int();  // takes its argument, then fails
    throw DaedalusVmException("native fault");
  };
  const std::vector<Case> cases = {
      {"unbound external", [](ProbeVm&) {}, "CALLEXT", 100},
      {"external that fails in its frame", [&](ProbeVm& vm) { vm.set_external("EXT", native_fault); },
       "CALLEXT", 100},
      {"external that fails before popping",
       [](ProbeVm& vm) { vm.set_external("EXT", [](DaedalusVm&) { throw DaedalusVmException("early"); }); },
       "CALLEXT", 100},
      {"script callee passed on by FAIL", [](ProbeVm&) {}, "OUTER", 100},
      {"override that fails",
       [&](ProbeVm& vm) { vm.set_override(vm.find_symbol_by_name("INNER")->address(), native_fault); },
       "OUTER", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto vm = skarda_kit::make_vm(failing_script());
    c.setup(*vm);
    vm->register_exception_handler(
        [&](DaedalusVm&, const DaedalusScriptError&, const DaedalusInstruction& instruction) {
          // Inside the callee fail, so that the call instruction itself is the failed one.
          const bool call = instruction.op == DaedalusOpcode::BL || instruction.op == DaedalusOpcode::BE;
          return call ? Strategy::CONTINUE : Strategy::FAIL;
        });
    // The external that throws early leaves its argument on the stack, while the others have taken
    // it or never ran. If the 5 stayed there, the ADD would compute 0 + 5 and the result would be
    // 5, so the failed call has to cut the stack back to the caller's 100 first.
    vm->call(c.function);
    EXPECT_TRUE(vm->call_stack().empty());
    ASSERT_EQ(vm->stack_count(), 1U);
    EXPECT_EQ(vm->pop_int(), c.result);  // 100 + the default 0; the argument 5 is gone
  }
}

// An override can sit at an address that belongs to no function symbol. No return type is known
// then, so a failed call pushes no default.
TEST(VmDispatch, OverrideWithoutSymbolIsVoid) {
  ScriptBuilder s;
  s.function("MAIN", DaedalusDataType::INT);
  // Address 3 lies inside the operand of the first push, so no function starts there and it serves
  // only as the key of the override. A default pushed after the failure would become MAIN's
  // result, 0 in place of 100.
  s.code().label("MAIN").pushi(100).emit(DaedalusOpcode::BL, 3).op(DaedalusOpcode::RSR);
  auto probe = skarda_kit::make_vm(s);
  probe->set_override(3, [](DaedalusVm&) { throw DaedalusVmException("override fault"); });
  probe->register_exception_handler([](auto&, auto&, auto&) { return Strategy::CONTINUE; });
  probe->call("MAIN");
  ASSERT_EQ(probe->stack_count(), 1U);
  EXPECT_EQ(probe->pop_int(), 100);
}
}  // namespace

namespace {
// Compares three ways to supply native code by the frame they run in. A bound external has a frame
// of its own, so the newest entry is EXT; the default external and the override run in the frame
// of their caller.
TEST(VmNatives, ExternalsDefaultExternalAndOverrides) {
  auto vm = skarda_kit::make_vm(failing_script());
  std::vector<std::string> seen;
  vm->set_external("EXT", [&](DaedalusVm& m) {
    seen.push_back("EXT in " + vm->call_stack().back().function->name());
    // Takes the 5 and pushes 6, so CALLEXT returns 100 + 6.
    m.push_int(m.pop_int() + 1);
  });
  vm->call("CALLEXT");
  EXPECT_EQ(vm->pop_int(), 106);

  auto fallback = skarda_kit::make_vm(failing_script());
  // Asked here because EXT is not bound on this VM. The symbol passed in tells which external the
  // script wanted.
  fallback->set_default_external([&](DaedalusVm&, skarda::DaedalusSymbol& sym) {
    seen.push_back("default " + sym.name() + " in " + fallback->call_stack().back().function->name());
  });
  fallback->call("CALLEXT");
  EXPECT_EQ(fallback->pop_int(), 105);  // nothing pushed, nothing popped: 100 + 5

  auto replaced = skarda_kit::make_vm(failing_script());
  replaced->set_override(replaced->symbol("INNER").address(), [&](DaedalusVm& m) {
    seen.push_back("override in " + replaced->call_stack().back().function->name());
    // Multiplying by 0 keeps the pop, which removes the argument, while the value pushed is 42
    // whatever was passed: 100 + 42 = 142.
    m.push_int(m.pop_int() * 0 + 42);
  });
  replaced->call("OUTER");
  EXPECT_EQ(replaced->pop_int(), 142);
  EXPECT_EQ(seen, (std::vector<std::string>{"EXT in EXT", "default EXT in CALLEXT", "override in OUTER"}));
}

// The levels of a recursion share the symbols that hold A and L, so an inner call overwrites them.
// F(1) sets L to 1, then F(0) sets it to 0 and fails; the failed call has to put the outer values
// back before F(1) goes on.
TEST(VmDispatch, FailedRecursiveCallRestoresTheCallersLocals) {
  ScriptBuilder s;
  s.function("F", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}});
  s.local("F", "L", DaedalusDataType::INT);
  auto& a = s.code();
  a.label("F").pushv("F.A").op(DaedalusOpcode::MOVI);
  a.pushv("F.A").pushv("F.L").op(DaedalusOpcode::MOVI);
  a.pushv("F.A").bz("FAILS");
  // SUB computes the top minus the entry below it, so this is A - 1, and F(1) calls F(0), which
  // branches to FAILS.
  a.pushi(1).pushv("F.A").op(DaedalusOpcode::SUB).bl("F");
  a.pushv("F.L").op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
  a.label("FAILS").pushi(0).pushi(1).op(DaedalusOpcode::DIV).op(DaedalusOpcode::RSR);
  LogCapture log;
  auto vm = skarda_kit::make_vm(s);
  vm->symbol("F").set_local_variables_enable(true);
  vm->register_exception_handler([](DaedalusVm&, const DaedalusScriptError&, const DaedalusInstruction& in) {
    return in.op == DaedalusOpcode::BL ? Strategy::CONTINUE : Strategy::FAIL;
  });
  vm->push_int(1);
  vm->call("F");
  // Had L kept the value from F(0), the sum would be 0 + 0.
  ASSERT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->pop_int(), 1);  // the default 0 of the failed call plus the outer L, 1 again
  EXPECT_TRUE(vm->call_stack().empty());
}
}  // namespace

namespace {
// INNER makes SELF the current instance and then fails at the MOVSS, so it never reaches its own
// RSR. OUTER then reads C_REC.ID through the current instance: 1 if the caller's is back, 2 if
// SELF is still set.
TEST(VmDispatch, FailedCallRestoresTheCallersInstance) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.function("OUTER", DaedalusDataType::INT);
  s.function("INNER");
  auto& a = s.code();
  // PLUS turns the member reference into an int while OUTER is still running, so the result is the
  // value of the instance current at that point.
  a.label("OUTER").bl("INNER").pushv("C_REC.ID").op(DaedalusOpcode::PLUS).op(DaedalusOpcode::RSR);
  a.label("INNER").gmovi("SELF").op(DaedalusOpcode::MOVSS).op(DaedalusOpcode::RSR);
  // The script is loaded here by hand so that the record class can be bound before the VM takes
  // the script over.
  auto script = s.load();
  skarda_kit::bind_record_class(script);
  LogCapture log;
  auto vm     = std::make_unique<ProbeVm>(std::move(script));
  auto caller = std::make_shared<skarda_kit::VmRecord>();
  auto self   = std::make_shared<skarda_kit::VmRecord>();
  caller->bind_to(vm->symbol("OTHER").index());
  self->bind_to(vm->symbol("SELF").index());
  caller->id = 1;
  self->id   = 2;
  vm->symbol("SELF").set_instance(self);
  vm->unsafe_set_gi(caller);
  vm->register_exception_handler([](DaedalusVm&, const DaedalusScriptError&, const DaedalusInstruction& in) {
    return in.op == DaedalusOpcode::BL ? Strategy::CONTINUE : Strategy::FAIL;
  });
  vm->call("OUTER");
  EXPECT_EQ(vm->pop_int(), 1);  // read through the caller's instance, not INNER's SELF
}
}  // namespace

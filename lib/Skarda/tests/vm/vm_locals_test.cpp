/*
 * Checks that a function's local variables survive when the function is entered again before it
 * has returned. Locals live in the script's symbols, one storage for all calls, so an inner call
 * overwrites them unless the VM copies them to the value stack and puts them back on return;
 * set_local_variables_enable switches this per function. Some tests run recursive scripts and
 * check the results, others drive push_call, push_local_variables and pop_call by hand to look at
 * single stack slots. One test runs each script along two call paths and demands the same end
 * state.
 */
#include <skarda/vm.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda::LogLevel;
using skarda_kit::ScriptBuilder;

/// REC(A, B) keeps L = A * 10 + B and returns L * 1000 + REC(A - 1, B) (L alone for A = 0),
/// reading L only after the inner call: the result is right only when L survives it.
ScriptBuilder recursive_script() {
  ScriptBuilder s;
  s.function("REC", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::INT}});
  s.local("REC", "L", DaedalusDataType::INT);
  auto& a = s.code();
  // Arguments are taken off the stack last to first, so B is stored before A.
  a.label("REC").pushv("REC.B").op(DaedalusOpcode::MOVI).pushv("REC.A").op(DaedalusOpcode::MOVI);
  a.pushv("REC.B").pushi(10).pushv("REC.A").op(DaedalusOpcode::MUL).op(DaedalusOpcode::ADD);
  a.pushv("REC.L").op(DaedalusOpcode::MOVI);
  a.pushv("REC.A").bz("ZERO");
  // The left operand is on top, so 1 followed by A gives A - 1. The inner call overwrites A and B,
  // which does no harm because the code after it reads L alone.
  a.pushi(1).pushv("REC.A").op(DaedalusOpcode::SUB).pushv("REC.B").bl("REC");
  // The inner result still lies below 1000 * L, and ADD joins the two.
  a.pushi(1000).pushv("REC.L").op(DaedalusOpcode::MUL).op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
  // PLUS turns the variable L into a plain number. A reference to L could be read after the
  // return, when L holds the caller's value again: 15 instead of 5 when REC(1, 5) has called
  // REC(0, 5).
  a.label("ZERO").pushv("REC.L").op(DaedalusOpcode::PLUS).op(DaedalusOpcode::RSR);
  return s;
}

TEST(VmLocals, RecursionKeepsTheOuterLocals) {
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved);
    auto vm = skarda_kit::make_vm(recursive_script());
    vm->symbol("REC").set_local_variables_enable(saved);
    vm->push_int(2);
    vm->push_int(5);
    // With saving off, the innermost call leaves L at 5 for all levels: REC(1, 5) gives 5 * 1000 +
    // 5 = 5005, and REC(2, 5) gives 5 * 1000 + 5005 = 10005.
    vm->call("REC");
    ASSERT_EQ(vm->stack_count(), 1U);
    // 25 * 1000 + (15 * 1000 + 5); without saving, the outer L reads the inner 5.
    EXPECT_EQ(vm->pop_int(), saved ? 40005 : 10005);
  }
}

// The loop saves and restores int locals in short form. Each shape of recursion ends as it does
// when every call of G is made the full way, one instruction at a time (by a native that stands
// in for G and runs its code so): the results, the locals, and the slots above the top.
TEST(VmLocals, ShortFormSavingEndsAsTheFullPath) {
  using A = skarda_kit::ScriptAssembler;
  // One script shape: declare adds the functions and locals, body emits their code. OUT and MAIN
  // belong to the runner, which adds them to each script before declare is called.
  struct Row {
    const char* label;
    std::function<void(ScriptBuilder&)> declare;
    std::function<void(A&)> body;  // G's code; MAIN calls G(3)
    const char* also_saved = nullptr;  // another function flagged for saving its locals
  };
  const std::vector<Row> rows = {
      {"an int local and a result",
       [](ScriptBuilder& s) {
         s.function("G", DaedalusDataType::INT, {{"N", DaedalusDataType::INT}});
         s.local("G", "L", DaedalusDataType::INT);
       },
       [](A& a) {
         // L is 7 * N, so G(3) comes to 21 + 14 + 7 + 0 = 42 when each level gets its own L back.
         // Adding 0 at G_END turns the last result into a plain number instead of a reference to
         // L.
         a.label("G").pushv("G.N").op(DaedalusOpcode::MOVI).pushi(7).pushv("G.N").op(DaedalusOpcode::MUL);
         a.pushv("G.L").op(DaedalusOpcode::MOVI).pushv("G.N").bz("G_END");
         a.pushi(1).pushv("G.N").op(DaedalusOpcode::SUB).bl("G").pushv("G.L").op(DaedalusOpcode::ADD);
         a.op(DaedalusOpcode::RSR);
         a.label("G_END").pushv("G.L").pushi(0).op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
       }},
      {"an array local and two of one element",
       [](ScriptBuilder& s) {
         s.function("G", DaedalusDataType::INT, {{"N", DaedalusDataType::INT}});
         // Saving takes one stack frame per element, so an inner call puts away 3 + 1 + 1 = 5
         // frames here. Y is a FUNCTION local that is written and read like an int.
         s.local("G", "ARR", DaedalusDataType::INT, 3);
         s.local("G", "X", DaedalusDataType::INT);
         s.local("G", "Y", DaedalusDataType::FUNCTION);
       },
       [](A& a) {
         a.label("G").pushv("G.N").op(DaedalusOpcode::MOVI);
         a.pushv("G.N")
             .pushvv("G.ARR", 2)
             .op(DaedalusOpcode::MOVI)
             .pushv("G.N")
             .pushv("G.X")
             .op(DaedalusOpcode::MOVI);
         a.pushv("G.N").pushv("G.Y").op(DaedalusOpcode::MOVI).pushv("G.N").bz("G_END");
         a.pushi(1).pushv("G.N").op(DaedalusOpcode::SUB).bl("G");
         // ARR[2], X and Y each hold this call's N, so a level adds 3 * N: G(3) = 100 + 3 + 6 + 9
         // = 118. A local that did not come back would change the sum.
         a.pushvv("G.ARR", 2).op(DaedalusOpcode::ADD).pushv("G.X").op(DaedalusOpcode::ADD);
         a.pushv("G.Y").op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
         a.label("G_END").pushi(100).op(DaedalusOpcode::RSR);
       }},
      {"a variable passed as the argument",
       [](ScriptBuilder& s) {
         s.function("G", DaedalusDataType::INT, {{"N", DaedalusDataType::INT}});
         s.local("G", "L", DaedalusDataType::INT);
       },
       [](A& a) {
         a.label("G").pushv("G.N").op(DaedalusOpcode::MOVI).pushv("G.N").bz("G_END");
         a.pushi(1).pushv("G.N").op(DaedalusOpcode::SUB).pushv("G.L").op(DaedalusOpcode::MOVI);
         // The argument is the variable L itself, which is also the local being saved. G copies it
         // to N before storing anything in L, so the inner call still receives the outer N - 1.
         a.pushv("G.L").bl("G").pushv("G.L").op(DaedalusOpcode::MUL).op(DaedalusOpcode::RSR);
         a.label("G_END").pushi(2).op(DaedalusOpcode::RSR);
       }},
      {"a reference as the result",
       [](ScriptBuilder& s) {
         s.function("G", DaedalusDataType::INT, {{"N", DaedalusDataType::INT}});
         s.local("G", "L", DaedalusDataType::INT);
       },
       [](A& a) {
         a.label("G")
             .pushv("G.N")
             .op(DaedalusOpcode::MOVI)
             .pushv("G.N")
             .pushv("G.L")
             .op(DaedalusOpcode::MOVI);
         a.pushv("G.N").bz("G_END").pushi(1).pushv("G.N").op(DaedalusOpcode::SUB).bl("G");
         a.pushv("G.L").op(DaedalusOpcode::ADD).pushv("OUT").op(DaedalusOpcode::MOVI);
         // The result is a reference to L, the same local that a return puts back, so what the
         // caller reads depends on the order of restoring and reading. Both paths must agree on
         // it.
         a.label("G_END").pushv("G.L").op(DaedalusOpcode::RSR);
       }},
      {"no result, more arguments than locals",
       [](ScriptBuilder& s) {
         s.function("G", DaedalusDataType::VOID,
                    {{"N", DaedalusDataType::INT}, {"M", DaedalusDataType::INT}});
         s.local("G", "L", DaedalusDataType::INT);
       },
       [](A& a) {
         a.label("G").pushv("G.M").op(DaedalusOpcode::MOVI).pushv("G.N").op(DaedalusOpcode::MOVI);
         a.pushv("G.N").pushv("G.L").op(DaedalusOpcode::MOVI).pushv("G.N").bz("G_END");
         a.pushi(1).pushv("G.N").op(DaedalusOpcode::SUB).pushv("G.M").bl("G");
         a.pushv("G.L").pushv("OUT").op(DaedalusOpcode::ADD).pushv("OUT").op(DaedalusOpcode::MOVI);
         a.label("G_END").op(DaedalusOpcode::RSR);
       }},
      // Each function keeps its own count of locals to save: G's one and H's two take turns.
      {"two saving functions calling each other",
       [](ScriptBuilder& s) {
         s.function("G", DaedalusDataType::INT, {{"N", DaedalusDataType::INT}});
         s.local("G", "L", DaedalusDataType::INT);
         s.function("H", DaedalusDataType::INT, {{"N", DaedalusDataType::INT}});
         s.local("H", "P", DaedalusDataType::INT);
         s.local("H", "Q", DaedalusDataType::INT);
       },
       [](A& a) {
         // G runs with 3 and 1, H with 2 and 0: H(0) = 1, G(1) = 1 + 7 = 8, H(2) = 8 + 2 + 6 = 16
         // and G(3) = 16 + 21 = 37. Each function is thus entered again while its own earlier call
         // waits below the other's.
         a.label("G").pushv("G.N").op(DaedalusOpcode::MOVI).pushi(7).pushv("G.N").op(DaedalusOpcode::MUL);
         a.pushv("G.L").op(DaedalusOpcode::MOVI).pushv("G.N").bz("G_END");
         a.pushi(1).pushv("G.N").op(DaedalusOpcode::SUB).bl("H").pushv("G.L").op(DaedalusOpcode::ADD);
         a.op(DaedalusOpcode::RSR);
         a.label("G_END").pushv("G.L").pushi(0).op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
         a.label("H").pushv("H.N").op(DaedalusOpcode::MOVI).pushv("H.N").pushv("H.P").op(DaedalusOpcode::MOVI);
         a.pushi(3).pushv("H.N").op(DaedalusOpcode::MUL).pushv("H.Q").op(DaedalusOpcode::MOVI);
         a.pushv("H.N").bz("H_END").pushi(1).pushv("H.N").op(DaedalusOpcode::SUB).bl("G");
         a.pushv("H.P").op(DaedalusOpcode::ADD).pushv("H.Q").op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
         a.label("H_END").pushi(1).op(DaedalusOpcode::RSR);
       },
       "H"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Builds a new script and VM for each run, so nothing carries over, and returns the end state
    // as lines of text, which makes a mismatch readable in the test output.
    const auto run = [&](bool full_path) {
      ScriptBuilder s;
      s.int_var("OUT");
      s.function("MAIN");
      row.declare(s);
      auto& a = s.code();
      a.label("MAIN").pushi(3).bl("G").op(DaedalusOpcode::RSR);
      row.body(a);
      auto vm = skarda_kit::make_vm(s);
      // G is flagged in both runs, so they differ in how its calls are made and not in whether its
      // locals are saved.
      vm->symbol("G").set_local_variables_enable(true);
      if (row.also_saved != nullptr) vm->symbol(row.also_saved).set_local_variables_enable(true);
      if (full_path)
        vm->set_override(vm->symbol("G").address(), [](skarda::DaedalusVm& m) {
          auto& probe                     = static_cast<skarda_kit::ProbeVm&>(m);
          const skarda::DaedalusSymbol* g = &probe.symbol("G");
          // The steps of a call in their needed order: push_call enters G and saves its locals if
          // it is already running, exec steps until it reports the end, and pop_call puts the
          // locals back. A recursive call inside the loop lands in this override again, so inner
          // levels take the same path.
          probe.push_call(g);
          probe.jump(g->address());
          while (probe.exec()) {
          }
          probe.pop_call();
        });
      vm->call("MAIN");
      std::vector<std::string> lines;
      lines.push_back("stack " + std::to_string(vm->stack_count()) + " calls " +
                      std::to_string(vm->call_stack().size()));
      // The script's own ints: the variables, the locals and the parameters.
      for (const skarda::DaedalusSymbol& sym : vm->symbols())
        for (std::uint32_t e = 0; e < sym.count(); ++e)
          if (const std::int32_t* v = sym.plain_int(static_cast<std::uint16_t>(e), nullptr))
            lines.push_back(sym.name() + " " + std::to_string(*v));
      // A fixed twelve slots are read whatever the stack count is, so values left behind by
      // finished calls are compared too.
      for (std::uint32_t slot = 0; slot < 12; ++slot) lines.push_back(vm->frame_text(slot));
      return lines;
    };
    // The rows carry no expected numbers; what is asked for is that both ways end alike.
    EXPECT_EQ(run(false), run(true));
  }
}

// A function flagged for saving that has no locals: its arguments stay where they are, and the
// inner call still gets its own.
TEST(VmLocals, NothingToSaveLeavesTheArguments) {
  ScriptBuilder s;
  s.function("CNT", DaedalusDataType::INT, {{"N", DaedalusDataType::INT}});
  auto& a = s.code();
  a.label("CNT").pushv("CNT.N").op(DaedalusOpcode::MOVI).pushv("CNT.N").bz("ZERO");
  // N is not read after the inner call, so nothing is lost when it is overwritten. CNT(3) gives 0
  // + 1 + 1 + 1 = 3, provided that each level finds its own argument on the stack.
  a.pushi(1).pushv("CNT.N").op(DaedalusOpcode::SUB).bl("CNT").pushi(1).op(DaedalusOpcode::ADD);
  a.op(DaedalusOpcode::RSR);
  a.label("ZERO").pushi(0).op(DaedalusOpcode::RSR);
  auto vm = skarda_kit::make_vm(s);
  vm->symbol("CNT").set_local_variables_enable(true);
  vm->push_int(3);
  vm->call("CNT");
  ASSERT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->pop_int(), 3);
}

TEST(VmLocals, SavingNeedsARunningFunctionAndRoom) {
  ScriptBuilder s = recursive_script();
  // BIG borrows REC's code label because it needs an address but is not run here; its size is what
  // counts.
  s.function("BIG", DaedalusDataType::VOID, {{"P", DaedalusDataType::INT}}, "REC");
  s.local("BIG", "ARR", DaedalusDataType::INT, 3000);
  auto vm   = skarda_kit::make_vm(s);
  auto* rec = &vm->symbol("REC");

  vm->push_int(1);
  vm->push_int(2);
  vm->push_local_variables(rec);  // not running yet
  EXPECT_EQ(vm->stack_count(), 2U);

  // With REC on the call stack, the same request that did nothing above now has locals worth
  // keeping.
  vm->push_call(rec);
  vm->symbol("REC.L").set_int(77);
  vm->push_int(3);
  vm->push_int(4);
  // REC has two parameters, so the top two slots count as the new arguments: 3 and 4 move from
  // slots 2 and 3 up to 3 and 4, and the 77 goes into slot 2. The older 1 and 2 stay below.
  vm->push_local_variables(rec);
  ASSERT_EQ(vm->stack_count(), 5U);  // the saved local sits below the new arguments
  EXPECT_EQ(std::get<std::int32_t>(vm->frame(2).value), 77);
  EXPECT_EQ(std::get<std::int32_t>(vm->frame(3).value), 3);
  EXPECT_EQ(std::get<std::int32_t>(vm->frame(4).value), 4);

  // BIG's 3000 saved frames cannot fit, and its argument is missing as well: overflow is found first.
  auto probe = skarda_kit::make_vm(s);
  probe->push_call(&probe->symbol("BIG"));
  try {
    probe->push_local_variables(&probe->symbol("BIG"));
    FAIL() << "no error";
  } catch (const skarda::DaedalusVmException& e) {
    EXPECT_STREQ(e.what(), "stack overflow");  // tested before the missing argument
  }
  EXPECT_EQ(probe->stack_count(), 0U);

  auto few = skarda_kit::make_vm(s);
  few->push_call(&few->symbol("REC"));
  // REC takes two arguments and one is there, so the save is refused and the stack keeps its
  // single value.
  few->push_int(1);
  try {
    few->push_local_variables(&few->symbol("REC"));
    FAIL() << "no error";
  } catch (const skarda::DaedalusVmException& e) {
    EXPECT_STREQ(e.what(), "stack underoverflow");
  }
  EXPECT_EQ(few->stack_count(), 1U);
}

TEST(VmLocals, ClassAndPrototypeLocalsAreSkippedWithAWarning) {
  ScriptBuilder s;
  s.function("F");
  s.local("F", "C", DaedalusDataType::CLASS);
  s.local("F", "P", DaedalusDataType::PROTOTYPE);
  s.local("F", "I", DaedalusDataType::INT);
  s.code().label("F").op(DaedalusOpcode::RSR);
  auto vm = skarda_kit::make_vm(s);
  auto* f = &vm->symbol("F");
  f->set_local_variables_enable(true);

  skarda_kit::LogCapture log;
  // F is not running yet, so this first call saves nothing and gives no warning.
  vm->push_call(f);
  vm->push_call(f);  // saves I only
  EXPECT_EQ(vm->stack_count(), 1U);
  vm->pop_call();
  EXPECT_EQ(vm->stack_count(), 0U);
  EXPECT_EQ(log.texts(LogLevel::WARNING, "DaedalusVm"),
            (std::vector<std::string>{"Attempted to save class or prototype in stack frame",
                                      "Attempted to save class or prototype in stack frame",
                                      "Attempted to restore class or prototype in stack frame",
                                      "Attempted to restore class or prototype in stack frame"}));
}

TEST(VmLocals, StringAndInstanceLocalsComeBack) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s, false);
  s.function("F", DaedalusDataType::INT);
  s.local("F", "T", DaedalusDataType::STRING, 2);
  s.local("F", "R", DaedalusDataType::INSTANCE);
  s.code().label("F").op(DaedalusOpcode::RSR);
  auto vm = skarda_kit::make_vm(s);
  auto* f = &vm->symbol("F");
  f->set_local_variables_enable(true);
  auto held = std::make_shared<skarda_kit::VmRecord>();

  vm->push_call(f);
  vm->symbol("F.T").set_string("first", 0);
  vm->symbol("F.T").set_string("second", 1);
  vm->symbol("F.R").set_instance(held);
  // F is running now, so three frames are saved: both elements of T, and R.
  vm->push_call(f);
  vm->symbol("F.T").set_string("inner", 0);
  vm->symbol("F.R").set_instance(nullptr);
  vm->push_int(9);  // the inner result
  // The saved frames lie below the 9, so the return has to fetch them from under the result and
  // leave the 9 as the one value on the stack.
  vm->pop_call();
  EXPECT_EQ(vm->symbol("F.T").get_string(0), "first");
  EXPECT_EQ(vm->symbol("F.T").get_string(1), "second");
  EXPECT_EQ(vm->symbol("F.R").get_instance(), held);
  ASSERT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->pop_int(), 9);
  // All temporary strings must be free again; a string saved on the stack may not keep one in use
  // after the return.
  EXPECT_EQ(vm->free_string_count(), vm->temporary_strings()->count());
}
}  // namespace

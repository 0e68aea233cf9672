/*
 * Checks the text of the stack trace line by line: call frames, operand frames and the global
 * instances, each group newest or first-listed entry on top. The tests put the machine into a
 * chosen state by hand, and trace_of prints it while capturing the log. Values that cannot be read
 * must show up as a marker in their line instead of ending the trace.
 */
#include <skarda/vm.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda::LogLevel;
using skarda_kit::LogCapture;
using skarda_kit::ScriptBuilder;
using skarda_kit::VmRecord;

ScriptBuilder trace_script() {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.int_var("X", 3);
  s.float_var("F");
  s.string_var("S");
  s.function_var("FV");
  s.function("MAIN");
  s.function("SUB");
  auto& a = s.code();
  a.label("MAIN");
  // The one-byte NOPs fill MAIN with addresses the tests can jump to. 0x1a and 0x1b lie among
  // them, and 0x1e, which is 30, is SUB's RSR.
  for (int i = 0; i < 30; ++i) a.op(DaedalusOpcode::NOP);
  a.label("SUB").op(DaedalusOpcode::RSR);
  return s;
}

std::vector<std::string> trace_of(const skarda::DaedalusVm& vm) {
  LogCapture log;
  vm.print_stack_trace();
  // The returned list holds only errors, so a trace line logged at another level would otherwise
  // just be absent from it.
  for (const auto& e : log.entries()) EXPECT_EQ(e.level, LogLevel::ERROR);
  return log.texts(LogLevel::ERROR, "DaedalusVm");
}

TEST(VmTrace, EmptyMachine) {
  auto vm = skarda_kit::make_vm(trace_script());
  EXPECT_EQ(trace_of(*vm), (std::vector<std::string>{
                               "------- CALL STACK (MOST RECENT CALL FIRST) -------",
                               "------- STACK (MOST RECENT PUSH FIRST) -------",
                               "------- GLOBAL VARIABLES -------",
                               "HERO = NULL",
                               "SELF = NULL",
                               "OTHER = NULL",
                               "VICTIM = NULL",
                               "ITEM = NULL",
                               "<__THIS__> = NULL",
                           }));

  // A script without HERO, SELF and the others gets no lines for them. Three headings and the
  // current instance make the 4 lines.
  ScriptBuilder bare;
  bare.int_var("ONLY");
  auto none = skarda_kit::make_vm(bare);
  // This record was never bound to a symbol, so there is no name or index to print for it.
  none->unsafe_set_gi(std::make_shared<skarda_kit::VmTransientRecord>());
  EXPECT_EQ(trace_of(*none).back(), "<__THIS__> = <TRANSIENT>");
  EXPECT_EQ(trace_of(*none).size(), 4U);
}

TEST(VmTrace, EveryKindOfLine) {
  auto script = trace_script().load();
  skarda_kit::bind_record_class(script);
  auto vm                = std::make_unique<skarda_kit::ProbeVm>(std::move(script));
  // The text of a typeid name depends on the compiler, so the expected type name is computed and
  // not spelled out.
  const std::string type = skarda::daedalus_native_type_name(typeid(VmRecord));

  vm->symbol("X").set_int(7, 2);
  vm->symbol("F").set_float(1.5F);
  vm->symbol("S").set_string("hi");
  // A function variable holds the index of a symbol, which the trace resolves back to the name:
  // &MAIN.
  vm->symbol("FV").set_int(static_cast<std::int32_t>(vm->symbol("MAIN").index()));
  auto other = std::make_shared<VmRecord>();
  other->bind_to(vm->symbol("OTHER").index());
  auto victim = std::make_shared<VmRecord>();
  // Bound to ITEM but stored in VICTIM below. The trace names the symbol a record is bound to, not
  // the variable holding it, so the line reads "VICTIM = ITEM" while ITEM itself stays NULL.
  victim->bind_to(vm->symbol("ITEM").index());
  vm->symbol("OTHER").set_instance(other);
  vm->symbol("VICTIM").set_instance(victim);
  vm->symbol("SELF").set_instance(std::make_shared<skarda_kit::VmTransientRecord>());

  // The position is set before each call because push_call saves it. SUB is shown at the current
  // 1e and MAIN at 1b, where it called SUB; the 1a saved by the first call is not printed.
  vm->jump(0x1a);
  vm->push_call(&vm->symbol("MAIN"));
  vm->jump(0x1b);
  vm->push_call(&vm->symbol("SUB"));
  vm->jump(0x1e);

  // The order of these pushes fixes the frame numbers: the float becomes 0 and the last reference
  // 10. The trace lists them in reverse.
  vm->push_float(1.5F);
  vm->push_int(-3);
  vm->push_instance(nullptr);
  vm->push_reference(&vm->symbol("X"), 2);
  vm->push_instance(other);
  vm->push_reference(&vm->symbol("F"));
  vm->push_reference(&vm->symbol("S"));
  vm->push_reference(&vm->symbol("FV"));
  vm->push_reference(&vm->symbol("OTHER"));
  vm->push_reference(&vm->symbol("C_REC.ID"));  // no current instance to read it through
  vm->push_reference(&vm->symbol("X"), 5);      // past the end of X

  // Looks indexes up at run time, so the expected text does not depend on the order in which
  // symbols are declared.
  const auto id = [&](const char* name) { return std::to_string(vm->symbol(name).index()); };
  EXPECT_EQ(trace_of(*vm), (std::vector<std::string>{
                               "------- CALL STACK (MOST RECENT CALL FIRST) -------",
                               "in SUB at 1e",
                               "in MAIN at 1b",
                               "------- STACK (MOST RECENT PUSH FIRST) -------",
                               "10: [REFERENCE] X[5] = <invalid stack frame>",
                               "9: [REFERENCE] C_REC.ID[0] = <invalid stack frame>",
                               "8: [REFERENCE] OTHER[0] = <instance of '" + type + "'>",
                               "7: [REFERENCE] FV[0] = &MAIN",
                               "6: [REFERENCE] S[0] = 'hi'",
                               "5: [REFERENCE] F[0] = 1.500000",
                               "4: [IMMEDIATE INSTANCE] = <instance of '" + type + "'>",
                               "3: [REFERENCE] X[2] = 7",
                               "2: [IMMEDIATE INSTANCE] = NULL",
                               "1: [IMMEDIATE INT] = -3",
                               "0: [IMMEDIATE FLOAT] = 1.500000",
                               "------- GLOBAL VARIABLES -------",
                               "HERO = NULL",
                               "SELF = <TRANSIENT>",
                               "OTHER = OTHER (" + id("OTHER") + ")",
                               "VICTIM = ITEM (" + id("ITEM") + ")",
                               "ITEM = NULL",
                               "<__THIS__> = NULL",
                           }));
}

TEST(VmTrace, MembersAreReadThroughTheCurrentInstance) {
  auto script = trace_script().load();
  skarda_kit::bind_record_class(script);
  auto vm    = std::make_unique<skarda_kit::ProbeVm>(std::move(script));
  auto first = std::make_shared<VmRecord>();
  auto now   = std::make_shared<VmRecord>();
  first->bind_to(vm->symbol("SELF").index());
  now->bind_to(vm->symbol("OTHER").index());
  first->id = 1;
  now->id   = 2;
  // The reference is pushed while first is current, but the trace reads the member through the
  // instance current when printing, giving 2. Popping the same frame would use first and give 1.
  vm->unsafe_set_gi(first);
  vm->push_reference(&vm->symbol("C_REC.ID"));
  vm->unsafe_set_gi(now);
  const auto lines = trace_of(*vm);
  // Both headings come first, as no call is active, which puts the only stack frame at position 2.
  EXPECT_EQ(lines[2], "0: [REFERENCE] C_REC.ID[0] = 2");
  EXPECT_EQ(lines.back(), "<__THIS__> = OTHER (" + std::to_string(vm->symbol("OTHER").index()) + ")");
}
}  // namespace

/*
 * Executes single instructions and short functions and checks the value stack, the program counter
 * and the error text afterwards. run_one() carries many of the instruction tests: it assembles
 * code at address 0, pushes the given ints, calls exec() once and hands back the VM together with
 * the error it met. The call tests use call_script(), where several functions consist of a lone
 * RSR, so that frames can be filled by hand between push_call() and pop_call(). Only the last two
 * tests install a handler; elsewhere an error reaches the test as an exception.
 */
#include <skarda/vm.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda::DaedalusVm;
using skarda::DaedalusVmException;
using skarda::LogLevel;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;
namespace Flag                 = skarda::DaedalusVmExecutionFlag;
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

static_assert(DaedalusOpcode::or_ == DaedalusOpcode::OR && DaedalusOpcode::and_ == DaedalusOpcode::AND &&
              DaedalusOpcode::not_ == DaedalusOpcode::NOT &&
              DaedalusOpcode::pushvv == DaedalusOpcode::PUSHVV);
// The flags are separate bits, so they can be joined with |: 2 and 4 together give 6.
static_assert(Flag::NONE == 0 && Flag::ALLOW_NULL_INSTANCE_ACCESS == 2 && Flag::IGNORE_CONST_SPECIFIER == 4);
static_assert(Flag::none == Flag::NONE && Flag::vm_allow_null_instance_access == 2 &&
              Flag::vm_ignore_const_specifier == 4);

// Returns the text of the VM exception that f throws, or "no error", so that failure and success
// can be compared as strings. Exceptions of unrelated types pass through.
template <typename F>
std::string vm_error(F&& f) {
  try {
    f();
  } catch (const DaedalusVmException& e) {
    return e.what();
  }
  return "no error";
}

/// One instruction at address 0 (then RSR), executed once on the given stack.
struct OneStep {
  std::unique_ptr<ProbeVm> vm;
  std::string error;
  // Stays false when exec() throws, so it has to be read together with error.
  bool result = false;
};
OneStep run_one(const std::function<void(skarda_kit::ScriptAssembler&)>& emit,
                const std::vector<std::int32_t>& stack, std::uint8_t flags = 0,
                const std::function<void(ScriptBuilder&)>& declare = {}) {
  ScriptBuilder s;
  s.int_var("I");
  s.int_const("K", {6});
  if (declare) declare(s);
  emit(s.code());
  // The closing RSR provides a valid address right behind the tested instruction, which jumps and
  // the step to the next instruction need.
  s.code().op(DaedalusOpcode::RSR);
  OneStep step{skarda_kit::make_vm(s, flags), "no error"};
  for (std::int32_t v : stack) step.vm->push_int(v);
  try {
    // Runs the first instruction only. Tests with longer code go on calling exec() on the VM they
    // get back.
    step.result = step.vm->exec();
  } catch (const DaedalusVmException& e) {
    step.error = e.what();
  }
  return step;
}

// The operator is applied as a op b with a taken from the top: SUB with b = 10 and a = 3 gives 3 -
// 10 = -7.
TEST(VmExec, Arithmetic) {
  struct Case {
    DaedalusOpcode op;
    std::int32_t b, a;  // a is pushed last, so it is on top
    std::int32_t expected;
  };
  using Op                      = DaedalusOpcode;
  // Results wrap at 32 bits, so the largest int plus 1 is the smallest. The smallest divided by -1
  // gives itself, and the remainder is 0; C++ leaves both undefined, so the VM can't simply use /
  // and % there. A shift by 33 acts like a shift by 1, 5 << 1 = 10, and LSR keeps the sign, -8 >>
  // 1 = -4. AND and ORR yield 0 or 1, whereas ANDB and OR work bit by bit, 3 & 6 = 2.
  const std::vector<Case> cases = {
      {Op::ADD, 10, 3, 13},
      {Op::SUB, 10, 3, -7},
      {Op::MUL, 10, 3, 30},
      {Op::DIV, 2, 7, 3},
      {Op::DIV, -2, 7, -3},
      {Op::MOD, 2, -7, -1},
      {Op::OR, 5, 3, 7},
      {Op::ANDB, 6, 3, 2},
      {Op::LT, 10, 3, 1},
      {Op::GT, 10, 3, 0},
      {Op::ORR, 0, 0, 0},
      {Op::ORR, 0, 5, 1},
      {Op::AND, 2, 5, 1},
      {Op::AND, 0, 5, 0},
      {Op::LSL, 10, 3, 3072},
      {Op::LSL, 33, 5, 10},
      {Op::LSR, 1, -8, -4},
      {Op::LTE, 3, 3, 1},
      {Op::EQ, 3, 3, 1},
      {Op::NEQ, 3, 3, 0},
      {Op::GTE, 4, 3, 0},
      {Op::ADD, 1, int_max, int_min},
      {Op::MUL, 2, int_min, 0},
      {Op::SUB, 1, int_min, int_max},
      {Op::DIV, -1, int_min, int_min},
      {Op::MOD, -1, int_min, 0},
      {Op::LSL, 31, 1, int_min},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " b=" << c.b << " a=" << c.a);
    auto step = run_one([&](auto& a) { a.op(c.op); }, {c.b, c.a});
    EXPECT_EQ(step.error, "no error");
    ASSERT_EQ(step.vm->stack_count(), 1U);
    EXPECT_EQ(step.vm->pop_int(), c.expected);
    EXPECT_EQ(step.vm->pc(), 1U);
  }
}

TEST(VmExec, UnaryOperations) {
  struct Case {
    DaedalusOpcode op;
    std::int32_t a, expected;
  };
  // NOT is the logical one and yields 0 or 1, while CMPL flips the bits, so 0 becomes -1. The
  // smallest int has no positive counterpart, and negating it gives the same value back.
  const std::vector<Case> cases = {
      {DaedalusOpcode::PLUS, 4, 4},
      {DaedalusOpcode::NEGATE, 4, -4},
      {DaedalusOpcode::NEGATE, int_min, int_min},
      {DaedalusOpcode::NOT, 0, 1},
      {DaedalusOpcode::NOT, 9, 0},
      {DaedalusOpcode::CMPL, 0, -1},
  };
  for (const Case& c : cases) {
    auto step = run_one([&](auto& a) { a.op(c.op); }, {c.a});
    ASSERT_EQ(step.vm->stack_count(), 1U);
    EXPECT_EQ(step.vm->pop_int(), c.expected);
  }
  // PLUS turns a reference into its value.
  auto step = run_one([](auto& a) { a.pushv("K").op(DaedalusOpcode::PLUS); }, {});
  // run_one() has already executed the PUSHV. This step runs the PLUS, which replaces the
  // reference to K by the 6 stored there.
  step.vm->exec();
  EXPECT_FALSE(step.vm->top_is_reference());
  EXPECT_EQ(step.vm->pop_int(), 6);
}

// The operands 7 and 0 are gone after the error and the 5 below them remains, so a handler that
// lets the script go on finds no leftovers. The pc stays on the failed instruction.
TEST(VmExec, DivisionByZeroPopsBothOperands) {
  for (const DaedalusOpcode op : {DaedalusOpcode::DIV, DaedalusOpcode::MOD}) {
    auto step = run_one([&](auto& a) { a.op(op); }, {5, 0, 7});
    EXPECT_EQ(step.error, "vm: division by zero");
    EXPECT_EQ(step.vm->stack_count(), 1U);
    EXPECT_EQ(step.vm->pc(), 0U);
  }
}

// Each assignment case pushes the value first and the target reference last, then runs one opcode.
// The check also runs after an expected error, to see what became of the target or the stack.
TEST(VmExec, Assignments) {
  const auto declare = [](ScriptBuilder& s) {
    s.float_var("F");
    s.string_var("S");
    skarda_kit::declare_record_class(s, false);
    s.instance("CI", "C_REC", "CI_CODE");
    s.code().label("CI_CODE");
  };
  struct Case {
    const char* name;
    std::function<void(ProbeVm&)> push;
    DaedalusOpcode op;
    std::uint8_t flags;
    std::string error;
    std::function<void(ProbeVm&)> check;
  };
  // The MOVVI case pushes this record and later compares pointers, so the very same object must
  // arrive in CI. That write succeeds without the flag that lifts the constant check.
  auto inst                     = std::make_shared<skarda_kit::VmRecord>();
  const std::vector<Case> cases = {
      {"MOVI",
       [](ProbeVm& vm) {
         vm.push_int(8);
         vm.push_reference(&vm.symbol("I"));
       },
       DaedalusOpcode::MOVI, 0, "no error", [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("I").get_int(), 8); }},
      {"MOVVF writes an int",
       [](ProbeVm& vm) {
         vm.push_int(9);
         vm.push_reference(&vm.symbol("I"));
       },
       DaedalusOpcode::MOVVF, 0, "no error", [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("I").get_int(), 9); }},
      {"ADDMOVI",
       [](ProbeVm& vm) {
         vm.symbol("I").set_int(5);
         vm.push_int(3);
         vm.push_reference(&vm.symbol("I"));
       },
       DaedalusOpcode::ADDMOVI, 0, "no error", [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("I").get_int(), 8); }},
      {"SUBMOVI",
       [](ProbeVm& vm) {
         vm.symbol("I").set_int(5);
         vm.push_int(3);
         vm.push_reference(&vm.symbol("I"));
       },
       DaedalusOpcode::SUBMOVI, 0, "no error", [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("I").get_int(), 2); }},
      {"MULMOVI",
       [](ProbeVm& vm) {
         vm.symbol("I").set_int(5);
         vm.push_int(3);
         vm.push_reference(&vm.symbol("I"));
       },
       DaedalusOpcode::MULMOVI, 0, "no error", [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("I").get_int(), 15); }},
      {"DIVMOVI smallest by -1",
       [](ProbeVm& vm) {
         // The quotient doesn't fit into an int, so it wraps back to the smallest value, as it
         // does for DIV.
         vm.symbol("I").set_int(int_min);
         vm.push_int(-1);
         vm.push_reference(&vm.symbol("I"));
       },
       DaedalusOpcode::DIVMOVI, 0, "no error",
       [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("I").get_int(), int_min); }},
      {"DIVMOVI by 0 on a constant",
       [](ProbeVm& vm) {
         // Two rules are broken at once, a zero divisor and a constant target. The divisor is
         // checked first, so the error is the division and not the constant access, and both
         // entries have been popped.
         vm.push_int(0);
         vm.push_reference(&vm.symbol("K"));
       },
       DaedalusOpcode::DIVMOVI, 0, "vm: division by zero",
       [](ProbeVm& vm) { EXPECT_EQ(vm.stack_count(), 0U); }},
      {"compound on a constant",
       [](ProbeVm& vm) {
         // The constant check comes before the write, so K keeps its 6.
         vm.push_int(1);
         vm.push_reference(&vm.symbol("K"));
       },
       DaedalusOpcode::ADDMOVI, 0, "const", [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("K").get_int(), 6); }},
      {"compound on a constant allowed",
       [](ProbeVm& vm) {
         vm.push_int(1);
         vm.push_reference(&vm.symbol("K"));
       },
       DaedalusOpcode::ADDMOVI, Flag::IGNORE_CONST_SPECIFIER, "no error",
       [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("K").get_int(), 7); }},
      {"compound on a member without instance",
       [](ProbeVm& vm) {
         // No current instance is set, so there is no object whose ID could be changed. With the
         // flag this is no error, but both operands still have to leave the stack.
         vm.push_int(1);
         vm.push_reference(&vm.symbol("C_REC.ID"));
       },
       DaedalusOpcode::ADDMOVI, Flag::ALLOW_NULL_INSTANCE_ACCESS, "no error",
       [](ProbeVm& vm) { EXPECT_EQ(vm.stack_count(), 0U); }},
      {"MOVF",
       [](ProbeVm& vm) {
         vm.push_float(2.5F);
         vm.push_reference(&vm.symbol("F"));
       },
       DaedalusOpcode::MOVF, 0, "no error", [](ProbeVm& vm) { EXPECT_EQ(vm.symbol("F").get_float(), 2.5F); }},
      {"MOVS",
       [](ProbeVm& vm) {
         vm.push_string("text");
         vm.push_reference(&vm.symbol("S"));
       },
       DaedalusOpcode::MOVS, 0, "no error",
       [](ProbeVm& vm) {
         EXPECT_EQ(vm.symbol("S").get_string(), "text");
         // Storing the string must give its temporary slot back, so all slots are free again at
         // the end.
         EXPECT_EQ(vm.free_string_count(), vm.temporary_strings()->count());
       }},
      {"MOVSS", [](ProbeVm& vm) { vm.push_int(1); }, DaedalusOpcode::MOVSS, 0, "not implemented: movss",
       [](ProbeVm& vm) { EXPECT_EQ(vm.stack_count(), 1U); }},
      {"MOVVI into a constant instance",
       [inst](ProbeVm& vm) {
         vm.push_instance(inst);
         vm.push_reference(&vm.symbol("CI"));
       },
       DaedalusOpcode::MOVVI, 0, "no error",
       [inst](ProbeVm& vm) { EXPECT_EQ(vm.symbol("CI").get_instance(), inst); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptBuilder s;
    s.int_var("I");
    s.int_const("K", {6});
    declare(s);
    s.code().op(c.op).op(DaedalusOpcode::RSR);
    auto script = s.load();
    // The class has to be bound while the script is still at hand, before it is moved into the VM.
    skarda_kit::bind_record_class(script);
    auto vm = std::make_unique<ProbeVm>(std::move(script), c.flags);
    c.push(*vm);
    std::string error = "no error";
    try {
      vm->exec();
    } catch (const skarda::DaedalusIllegalConstAccess&) {
      error = "const";
    } catch (const DaedalusVmException& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    c.check(*vm);
  }
}

TEST(VmExec, ControlFlow) {
  // An opcode without a meaning is one byte and does nothing.
  auto skip = run_one([](auto& a) { a.raw({10}); }, {4});
  EXPECT_TRUE(skip.result);
  EXPECT_EQ(skip.vm->pc(), 1U);
  EXPECT_EQ(skip.vm->stack_count(), 1U);

  // exec() reports the end of a function by returning false and leaves the pc on the RSR. A loop
  // around exec() uses this as its signal to stop.
  auto rsr = run_one([](auto&) {}, {});
  EXPECT_FALSE(rsr.result);
  EXPECT_EQ(rsr.vm->pc(), 0U);

  // B to the code size (6: B and RSR) is refused and the pc stays.
  auto far = run_one([](auto& a) { a.emit(DaedalusOpcode::B, 6); }, {});
  EXPECT_EQ(far.error, "Cannot jump to 6: illegal address");
  EXPECT_EQ(far.vm->pc(), 0U);
  // Address 5 holds the RSR, the last byte of the code, and is the highest target a jump accepts.
  auto near = run_one([](auto& a) { a.emit(DaedalusOpcode::B, 5); }, {});
  EXPECT_EQ(near.vm->pc(), 5U);

  // BZ jumps on 0 and falls through on 3, and it pops the condition either way, even if the jump
  // is then refused. The target is checked only when the branch is taken, so 99 raises no error
  // with 3.
  for (const std::int32_t v : {0, 3}) {
    auto bz = run_one([](auto& a) { a.emit(DaedalusOpcode::BZ, 5); }, {v});
    // Both ways land on 5 here; what tells them apart is the jump check below.
    EXPECT_EQ(bz.vm->pc(), 5U);
    EXPECT_EQ(bz.vm->stack_count(), 0U);
    auto bad = run_one([](auto& a) { a.emit(DaedalusOpcode::BZ, 99); }, {v});
    EXPECT_EQ(bad.error, v == 0 ? "Cannot jump to 99: illegal address" : "no error");
    EXPECT_EQ(bad.vm->stack_count(), 0U);
  }

  auto jump = run_one([](auto& a) { a.pushi(1); }, {});
  // PUSHI and RSR make 6 bytes of code, so 5 is accepted and 6 is refused. A refused jump leaves
  // the pc where it was.
  jump.vm->unsafe_jump(5);
  EXPECT_EQ(jump.vm->pc(), 5U);
  EXPECT_EQ(vm_error([&] { jump.vm->unsafe_jump(6); }), "Cannot jump to 6: illegal address");
  EXPECT_EQ(jump.vm->pc(), 5U);
}

TEST(VmExec, MissingSymbols) {
  const auto declare = [](ScriptBuilder& s) {
    // These two get the indices 2 and 3, which the last two cases use as operands.
    s.external("EXT_INT", DaedalusDataType::INT, {}, 1000);
    s.external("EXT_VOID", DaedalusDataType::VOID, {}, 1001);
  };
  struct Case {
    DaedalusOpcode op;
    std::uint32_t operand;
    std::string message;
    std::uint32_t stack_after;
  };
  // With an operand that names no symbol there is no type to go by, and nothing is pushed. An
  // external that is declared but not bound has a known return type, so the int one leaves a
  // default 0 and the void one leaves nothing.
  const std::vector<Case> cases = {
      {DaedalusOpcode::GMOVI, 999, "gmovi: no symbol found for index", 0},
      {DaedalusOpcode::PUSHV, 999, "pushv: no symbol found for index", 0},
      {DaedalusOpcode::PUSHVI, 999, "pushv: no symbol found for index", 0},
      {DaedalusOpcode::PUSHVV, 999, "pushvv: no symbol found for index", 0},
      {DaedalusOpcode::BL, 4242, "bl: no symbol found for address 4242", 0},
      {DaedalusOpcode::BE, 999, "be: no external found for index", 0},
      {DaedalusOpcode::BE, 2, "be: no external registered for EXT_INT", 1},
      {DaedalusOpcode::BE, 3, "be: no external registered for EXT_VOID", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto step = run_one([&](auto& a) { a.emit(c.op, c.operand); }, {}, 0, declare);
    EXPECT_EQ(step.error, c.message);
    ASSERT_EQ(step.vm->stack_count(), c.stack_after);
    if (c.stack_after == 1) {
      EXPECT_EQ(step.vm->pop_int(), 0);
    }
  }
}

TEST(VmExec, PushesAndTheInstanceRegister) {
  auto trapped       = std::vector<std::string>{};
  const auto declare = [](ScriptBuilder& s) {
    s.int_var("X", 3);
    skarda_kit::declare_record_class(s);
  };
  // The instructions start at 0, 6, 11 and 16, since PUSHVV carries one extra byte for the array
  // index. The jumps below rely on these addresses.
  auto step = run_one([](auto& a) { a.pushvv("X", 2).pushv("X").pushvi("X").gmovi("SELF"); }, {}, 0, declare);
  auto& vm  = *step.vm;
  // run_one() has done the PUSHVV, so these steps run PUSHV, PUSHVI and GMOVI. GMOVI only sets the
  // instance register, which leaves three entries.
  vm.exec();
  vm.exec();
  vm.exec();
  EXPECT_EQ(vm.stack_count(), 3U);
  EXPECT_EQ(vm.frame(0).index, 2);
  EXPECT_EQ(vm.frame(1).index, 0);

  // A trap needs both this switch on the symbol and a callback in the VM. With the switch alone
  // PUSHV works as usual and the count goes to 4.
  vm.symbol("X").set_access_trap_enable(true);
  vm.jump(6);
  vm.exec();  // no trap installed: pushed
  EXPECT_EQ(vm.stack_count(), 4U);
  vm.set_access_trap([&](skarda::DaedalusSymbol& sym) { trapped.push_back(sym.name()); });
  vm.jump(6);
  vm.exec();
  // The trapped PUSHV has called the callback and pushed nothing, so it is this PUSHVV alone that
  // takes the count from 4 to 5.
  vm.jump(0);
  vm.exec();  // PUSHVV is never trapped
  EXPECT_EQ(vm.stack_count(), 5U);
  EXPECT_EQ(trapped, std::vector<std::string>{"X"});

  auto self = std::make_shared<skarda_kit::VmRecord>();
  vm.symbol("SELF").set_instance(self);
  vm.jump(16);
  vm.exec();
  EXPECT_EQ(vm.unsafe_get_gi(), self);
}

TEST(VmExec, Construction) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  auto vm = skarda_kit::make_vm(s, Flag::ALLOW_NULL_INSTANCE_ACCESS | Flag::IGNORE_CONST_SPECIFIER);
  EXPECT_EQ(DaedalusVm::stack_size, 2048U);
  // The slots above the stack pointer are initialised as well, each to a plain int 0 without
  // reference or context.
  for (std::uint32_t i = 0; i < DaedalusVm::stack_size; ++i) {
    const auto& f = vm->frame(i);
    ASSERT_TRUE(!f.reference && f.context == nullptr && f.index == 0 && std::get<std::int32_t>(f.value) == 0);
  }
  EXPECT_EQ(vm->stack_count(), 0U);
  EXPECT_EQ(vm->flags(), 6);
  EXPECT_EQ(vm->pc(), 0U);
  EXPECT_EQ(vm->unsafe_get_gi(), nullptr);
  // The VM adds a symbol of its own at the end of the table to hold temporary strings, and starts
  // with one free slot in it.
  EXPECT_EQ(vm->temporary_strings(), &vm->symbols().back());
  EXPECT_EQ(vm->temporary_strings()->name(), "$CINDREL_FAKE_STRINGS");
  EXPECT_EQ(vm->free_string_count(), 1U);
  EXPECT_EQ(vm->global_self(), vm->find_symbol_by_name("SELF"));
  EXPECT_EQ(vm->global_other()->name(), "OTHER");
  EXPECT_EQ(vm->global_victim()->name(), "VICTIM");
  EXPECT_EQ(vm->global_hero()->name(), "HERO");
  EXPECT_EQ(vm->global_item()->name(), "ITEM");

  // A script doesn't have to declare these symbols. The global pointers are null then, so code
  // that uses them must check first.
  auto bare = std::make_unique<ProbeVm>(skarda::DaedalusScript{});
  EXPECT_EQ(bare->global_self(), nullptr);
  EXPECT_EQ(bare->global_item(), nullptr);
}

TEST(VmStackGuard, FixPushesTheDefaultOfEachType) {
  struct Case {
    std::uint32_t type;
    std::optional<std::size_t> kind;  // variant alternative, nullopt when nothing is pushed
  };
  // The second number is the index of the alternative in the frame's value: 0 is an int, 1 a
  // float, and the pops below show an empty string for 2 and a null instance for 3. Types without
  // a default, and the value 9, must leave the stack alone.
  const std::vector<Case> cases = {{1, 1},
                                   {2, 0},
                                   {5, 0},
                                   {3, 2},
                                   {7, 3},
                                   {0, std::nullopt},
                                   {4, std::nullopt},
                                   {6, std::nullopt},
                                   {9, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto vm = std::make_unique<ProbeVm>(skarda::DaedalusScript{});
    skarda::StackGuard::fix(vm.get(), static_cast<DaedalusDataType>(c.type));
    ASSERT_EQ(vm->stack_count(), c.kind ? 1U : 0U);
    if (!c.kind) continue;
    EXPECT_EQ(vm->frame(0).value.index(), *c.kind);
    if (c.type == 3) {
      EXPECT_EQ(vm->pop_string(), "");
    }
    if (c.type == 7) {
      EXPECT_EQ(vm->pop_instance(), nullptr);
    }
  }
  // The guard pushes only when not inhibited.
  auto vm = std::make_unique<ProbeVm>(skarda::DaedalusScript{});
  { skarda::StackGuard g(vm.get(), DaedalusDataType::INT); }
  {
    skarda::StackGuard g(vm.get(), DaedalusDataType::INT);
    g.inhibit();
  }
  // The first guard pushed its 0 when its scope ended, the inhibited one did nothing. A guard can
  // thus be placed ahead of work that may throw and be switched off once the real result is on the
  // stack.
  EXPECT_EQ(vm->stack_count(), 1U);
}

ScriptBuilder call_script() {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  // These functions share one address that holds a lone RSR. For push_call() and pop_call() only
  // the declared return type and the number of parameters matter.
  s.function("INTF", DaedalusDataType::INT, {}, "CODE");
  s.function("FLOATF", DaedalusDataType::FLOAT, {}, "CODE");
  s.function("VOID2", DaedalusDataType::VOID, {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::INT}},
             "CODE");
  s.function("INT2", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::INT}},
             "CODE");
  s.function("SETSELF", DaedalusDataType::VOID);
  s.function("FAR");
  // With the label removed, the raw address 5000 stays in the symbol, far beyond the end of the
  // code.
  s.record("FAR").address_label = {};
  s.record("FAR").word          = 5000;
  s.function("MAIN", DaedalusDataType::INT);
  auto& a = s.code();
  a.label("CODE").op(DaedalusOpcode::RSR);
  a.label("SETSELF").gmovi("SELF").op(DaedalusOpcode::RSR);
  // MAIN: 3 - SUB2(...) computed by a BL: returns 40 + INT2's result
  a.label("MAIN").pushi(40).pushi(1).pushi(2).bl("ADD2").op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
  // Arguments come off in reverse order, B before A. SUB takes its left operand from the top, so
  // ADD2 returns B - A, which is 2 - 1 = 1 for MAIN's call.
  a.label("ADD2").pushv("ADD2.B").op(DaedalusOpcode::MOVI).pushv("ADD2.A").op(DaedalusOpcode::MOVI);
  a.pushv("ADD2.A").pushv("ADD2.B").op(DaedalusOpcode::SUB).op(DaedalusOpcode::RSR);
  // It may be declared after the code that names it, because names and labels are resolved only
  // when the script is built.
  s.function("ADD2", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::INT}});
  return s;
}

// pop_call() cuts the stack back to the frame's base and keeps the topmost value as the result.
// With nothing above the base it pushes the default of the return type, and for a void function it
// leaves nothing.
TEST(VmCalls, PopCallLeavesOneResultOrNone) {
  auto vm = skarda_kit::make_vm(call_script());
  vm->push_call(&vm->symbol("INTF"));
  vm->pop_call();
  ASSERT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->pop_int(), 0);

  vm->push_call(&vm->symbol("FLOATF"));
  vm->pop_call();
  EXPECT_EQ(vm->frame(0).value.index(), 1U);
  EXPECT_EQ(vm->pop_float(), 0.0F);

  vm->push_int(7);
  vm->push_int(1);
  vm->push_int(2);
  vm->push_call(&vm->symbol("INT2"));
  // Three entries less two parameters put the base at 1, so the 7 below it belongs to the caller
  // and must survive.
  EXPECT_EQ(vm->call_stack().back().stack_ptr, 1U);
  vm->push_int(3);
  vm->pop_call();  // A, B and 3 left: the topmost is the result
  ASSERT_EQ(vm->stack_count(), 2U);
  EXPECT_EQ(vm->pop_int(), 3);

  vm->push_int(1);
  vm->push_int(2);
  vm->push_call(&vm->symbol("VOID2"));
  vm->push_int(9);
  vm->pop_call();
  // The 9 and both arguments are dropped, since VOID2 returns nothing, and the caller's 7 is on
  // top again.
  EXPECT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->pop_int(), 7);

  // Broken code can leave the stack below the base: the default goes on top, nothing is copied.
  vm->push_int(5);
  vm->push_int(1);
  vm->push_int(2);
  vm->push_call(&vm->symbol("INT2"));
  // The base is 1 here, and three pops bring the stack down to 0, one below it.
  for (int i = 0; i < 3; ++i) (void)vm->pop_int();
  vm->pop_call();
  ASSERT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->pop_int(), 0);
  EXPECT_TRUE(vm->call_stack().empty());
}

TEST(VmCalls, FrameBaseIsClampedWhenArgumentsAreMissing) {
  skarda_kit::LogCapture log;
  auto vm = skarda_kit::make_vm(call_script());
  vm->push_int(1);
  // One entry for two parameters would put the base at 1 - 2, below the bottom of the stack. It is
  // held at 0 and the problem is logged once.
  vm->push_call(&vm->symbol("INT2"));
  EXPECT_EQ(vm->call_stack().back().stack_ptr, 0U);
  EXPECT_EQ(log.texts(LogLevel::ERROR, "DaedalusVm").size(), 1U);
}

TEST(VmCalls, RunsNestedCallsAndRestoresTheCaller) {
  auto vm    = skarda_kit::make_vm(call_script());
  auto outer = std::make_shared<skarda_kit::VmRecord>();
  auto inner = std::make_shared<skarda_kit::VmRecord>();
  // SETSELF loads inner from this symbol into the instance register. Once the call is over, outer
  // has to be back there.
  vm->symbol("SELF").set_instance(inner);
  vm->unsafe_set_gi(outer);
  vm->call("SETSELF");
  EXPECT_EQ(vm->unsafe_get_gi(), outer);

  vm->call("MAIN");
  ASSERT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->pop_int(), 41);  // 40 + (2 - 1)
  EXPECT_TRUE(vm->call_stack().empty());

  // The frame is pushed before the jump is tried, and without a handler the error doesn't remove
  // it, hence the one entry left on the call stack.
  EXPECT_EQ(vm_error([&] { vm->call("FAR"); }), "Cannot jump to 5000: illegal address");
  EXPECT_EQ(vm->call_stack().size(), 1U);
}

TEST(VmCalls, RunningPastTheEndStops) {
  ScriptBuilder s;
  s.function("MAIN", DaedalusDataType::INT);
  // Five bytes with no RSR: after the push the pc is 5, which equals the size of the code.
  s.code().label("MAIN").pushi(3);
  for (const bool lenient : {false, true}) {
    SCOPED_TRACE(lenient);
    skarda_kit::LogCapture log;
    auto vm = skarda_kit::make_vm(s);
    if (lenient) {
      vm->register_exception_handler(skarda::lenient_vm_exception_handler);
      vm->call("MAIN");
      EXPECT_TRUE(vm->call_stack().empty());
      EXPECT_EQ(vm->pop_int(), 0);  // the handler's stand-in for the ADD found past the end
    } else {
      EXPECT_THROW(vm->call("MAIN"), DaedalusVmException);
    }
    EXPECT_TRUE(log.contains(LogLevel::ERROR, "DaedalusVm", "Execution ran past the end of the code at 5"));
  }
}

TEST(VmCalls, CallDepthIsBounded) {
  ScriptBuilder s;
  s.function("DEEP", DaedalusDataType::INT);
  // Nothing but the depth limit ends this recursion. The BL that hits the limit fails, the handler
  // lets that level go on to its RSR, and it returns 0 to the level above, which does the same.
  s.code().label("DEEP").bl("DEEP").op(DaedalusOpcode::RSR);
  skarda_kit::LogCapture log;
  auto vm = skarda_kit::make_vm(s);
  vm->register_exception_handler(skarda::lenient_vm_exception_handler);
  vm->call("DEEP");
  EXPECT_TRUE(vm->call_stack().empty());
  ASSERT_EQ(vm->stack_count(), 1U);  // every level returned one result
  EXPECT_EQ(vm->pop_int(), 0);
  const auto errors = log.texts(LogLevel::ERROR, "DaedalusVm");
  // Only the innermost BL fails. The outer ones receive an ordinary result, so the log holds a
  // single message however deep the calls went.
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_NE(errors[0].find("Internal Exception: call depth exceeded"), std::string::npos);
}
}  // namespace

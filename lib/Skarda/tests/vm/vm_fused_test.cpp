// The loop runs common runs of instructions as one step and leaves the slots they vacate to be
// filled later. Each case here is run twice, through the loop and one `exec` at a time (which
// takes the full path of every instruction), and the two must end alike: variables, the stack
// with the slots above its top, the reported errors, the instance's owners.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {
using skarda::DaedalusOpcode;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptAssembler;
using skarda_kit::ScriptBuilder;
using Op       = DaedalusOpcode;
using Type     = skarda::DaedalusDataType;
namespace Flag = skarda::DaedalusVmExecutionFlag;

// How many slots from the first one MAIN can fill are compared, whether or not they lie below the
// top. Values left above the top count as part of the result.
constexpr std::uint32_t watched_slots = 12;

// What a case changes about the machine before MAIN runs. The defaults give a current instance, no
// flags, no trap and an empty stack, so a row names just what differs.
struct Conditions {
  bool instance           = true;
  std::uint8_t flags      = 0;
  const char* trapped     = nullptr;  // symbol with an access trap that pushes nothing
  // The rows treat 2048 ints as a full stack. With 2046 preloaded two pushes take the last slots,
  // 2046 and 2047; with 2045 one slot stays free. These limits are where a run that checks for
  // room once could part from instructions that check one by one.
  std::uint32_t preloaded = 0;        // ints pushed before the call
  bool self_holds         = false;    // SELF holds the record (for GMOVI)
};

// Facts are kept as text so that states of different kinds can be compared in one go and a
// mismatch prints both lists.
struct Outcome {
  std::vector<std::string> lines;  // everything compared, one fact a line
};

// Holds one assembled script and its conditions. A run loads the script anew and builds its own
// machine and record, so what one run stores does not reach the other.
class Case {
 public:
  // Assembles `body` as MAIN and puts the two callee functions behind it. The body needs no return
  // of its own; one is appended.
  Case(const std::function<void(ScriptAssembler&)>& body, const Conditions& setup) : _setup(setup) {
    ScriptBuilder& s = _builder;
    skarda_kit::declare_record_class(s);
    s.int_var("N");
    s.int_var("M");
    // A target for refused stores. It starts as 7 and is printed with the variables, so a store
    // that slipped through in one run would show.
    s.int_const("K", {7});
    s.float_var("F");
    s.string_var("S");
    s.string_var("T");
    s.string_const("KS", {"fixed"});
    // Externals for the run of two pushes and a BE; UNBOUND is never given a callable.
    s.external("JOIN", Type::STRING, {{"A", Type::STRING}, {"B", Type::STRING}});
    s.external("SAME", Type::INT, {{"A", Type::STRING}, {"B", Type::STRING}});
    s.external("SUM", Type::INT, {{"A", Type::INT}, {"B", Type::INT}});
    s.external("FAILS", Type::INT, {{"A", Type::INT}, {"B", Type::INT}});
    s.external("FAILS_TEXT", Type::STRING, {{"A", Type::STRING}, {"B", Type::STRING}});
    s.external("UNBOUND", Type::INT, {{"A", Type::INT}, {"B", Type::INT}});
    // Script functions for calls: a result from two parameters, and one that names an instance.
    s.function("ADD2", Type::INT, {{"A", Type::INT}, {"B", Type::INT}});
    s.function("SWITCHES");
    s.function("MAIN");
    s.code().label("MAIN");
    body(s.code());
    s.code().op(Op::RSR);
    // The callee stores its parameters from the top down: B was pushed last and goes first, then
    // A. A store takes its target from the top and the value from below it. Called with N = 5 and
    // 2, B becomes 2, A becomes 5, and 7 is left on the stack.
    s.code().label("ADD2").pushv("ADD2.B").op(Op::MOVI).pushv("ADD2.A").op(Op::MOVI);
    s.code().pushv("ADD2.B").pushv("ADD2.A").op(Op::ADD).op(Op::RSR);
    // Changes the current instance inside a callee and leaves a value behind: with SELF holding
    // the record of id 3, that is 4. The caller selects OTHER before the call and reads a member
    // after it, so the comparison covers which instance is current once the call has returned.
    s.code().label("SWITCHES").gmovi("SELF").pushv("C_REC.ID").pushi(1).op(Op::ADD).op(Op::RSR);
  }

  // Runs MAIN once, through the loop or one instruction at a time, and lists the state it ends in.
  // The setup before the call must not depend on `stepwise`, or the lists would differ for reasons
  // outside the loop.
  Outcome run(bool stepwise) const {
    auto script = _builder.load();
    skarda_kit::bind_record_class(script);
    auto vm     = std::make_unique<ProbeVm>(std::move(script), _setup.flags);
    // This pointer is kept outside the machine so that the number of owners can be read while the
    // machine lives and after it is gone.
    auto record = std::make_shared<skarda_kit::VmRecord>();
    record->bind_to(vm->symbol("SELF").index());
    record->id   = 3;
    record->name = "rec";
    // Reading a member once settles the binding check; both runs start from there.
    (void)vm->symbol("C_REC.ID").get_int(0, record.get());
    // The starting values decide the paths of the rows: N = 5 gives a countdown five rounds, M =
    // -2 is a negative operand, and the record's id of 3 gives the member countdown three rounds.
    vm->symbol("N").set_int(5);
    vm->symbol("M").set_int(-2);
    vm->symbol("F").set_float(1.5F);
    vm->symbol("S").set_string("left");
    vm->symbol("T").set_string("right");
    // Without this, member symbols are used with no current instance, which is what the rows
    // labelled "without instance" want.
    if (_setup.instance) vm->unsafe_set_gi(record);
    if (_setup.self_holds) vm->symbol("SELF").set_instance(record);
    Outcome out;
    if (_setup.trapped != nullptr) {
      // The trap only notes the symbol's name and pushes nothing, so the instruction after the
      // access finds one value fewer than the code suggests. The notes also record how often and
      // in what order traps fire.
      vm->symbol(_setup.trapped).set_access_trap_enable(true);
      vm->set_access_trap([&out](skarda::DaedalusSymbol& sym) { out.lines.push_back("trap " + sym.name()); });
    }
    // The handler sees the stack as the failure left it: a failed call's stand-in on top.
    vm->register_exception_handler([&out, probe = vm.get()](skarda::DaedalusVm& m,
                                                            const skarda::DaedalusScriptError& e,
                                                            const skarda::DaedalusInstruction& i) {
      // The text holds the position, the opcode, the message and the stack at the moment of
      // failure. A run of several instructions must thus report the one that failed, with the
      // stack as it stood there. The check for a height above 0 keeps `height - 1` from wrapping
      // on an empty stack.
      const std::uint32_t height = probe->stack_count();
      out.lines.push_back("error at " + std::to_string(m.pc()) + " op " + std::to_string(int(i.op)) + ": " +
                          e.what() + ", stack " + std::to_string(height) +
                          (height > 0 ? ", top " + probe->frame_text(height - 1) : std::string()));
      // The answer of the lenient handler is passed on as it is, so this handler watches without
      // changing how execution goes on.
      return skarda::lenient_vm_exception_handler(m, e, i);
    });
    // With the starting texts this gives "left+right", so swapped arguments show in the result.
    vm->register_external(
        "JOIN", [](std::string_view a, std::string_view b) { return std::string(a) + "+" + std::string(b); });
    vm->register_external("SAME", [](std::string_view a, std::string_view b) { return a == b; });
    // The weight of 10 makes the order of the arguments visible: 3 and 4 give 34, the other way
    // round 43.
    vm->register_external("SUM", [](int a, int b) { return a * 10 + b; });
    // Throws after the arguments have been taken, so a case can compare what is left on the stack
    // when a call fails midway.
    vm->register_external("FAILS",
                          [](int, int) -> int { throw skarda::DaedalusVmException("external failed"); });
    vm->register_external("FAILS_TEXT", [](std::string_view, std::string_view) -> std::string {
      throw skarda::DaedalusVmException("external failed");
    });
    // Pushed before the call, so they lie under everything MAIN does. The values 0, 1, 2 and so on
    // equal their slot numbers.
    for (std::uint32_t i = 0; i < _setup.preloaded; ++i) vm->push_int(static_cast<std::int32_t>(i));

    const skarda::DaedalusSymbol* main = &vm->symbol("MAIN");
    if (stepwise) {
      // A case that loops would hang the loop's run as well; this one stops and fails.
      EXPECT_LT(vm->call_stepwise(main), 100000U);
    } else {
      vm->unsafe_call(main);
    }

    auto& lines = out.lines;
    // K is included although it is constant, because rows try to store into it with and without
    // the flag that permits it.
    for (const char* name : {"N", "M", "K"})
      lines.push_back(std::string(name) + " " + std::to_string(vm->symbol(name).get_int()));
    // Floats are compared by their bits. Decimal text would round small differences away and would
    // not tell one NaN from another.
    lines.push_back("F " + std::to_string(std::bit_cast<int>(vm->symbol("F").get_float())));
    for (const char* name : {"S", "T", "KS"})
      lines.push_back(std::string(name) + " " + vm->symbol(name).get_string());
    lines.push_back("record " + std::to_string(record->id) + " " + record->name + " " +
                    std::to_string(std::bit_cast<int>(record->level)));
    // The position shows that both ways stopped at the same place, and the number of free strings
    // shows that temporaries were given back equally.
    lines.push_back("stack " + std::to_string(vm->stack_count()) + " pc " + std::to_string(vm->pc()) +
                    " free strings " + std::to_string(vm->free_string_count()));
    // Reading starts above the preloaded ints and may pass the top of the stack, but not its end:
    // with 2046 preloaded on a stack of 2048, just two slots are read.
    for (std::uint32_t slot = _setup.preloaded;
         slot < _setup.preloaded + watched_slots && slot < vm->stack_size; ++slot)
      lines.push_back(vm->frame_text(slot));
    // An instance reference kept in a slot, or dropped too early, changes this number even where
    // the visible values agree.
    lines.push_back("record owners " + std::to_string(record.use_count()));
    // Destroying the machine drops the references it held, so the second count shows whether they
    // were balanced. It also ends the handlers, which refer to `out`, before `out` is returned.
    vm.reset();
    lines.push_back("record owners after " + std::to_string(record.use_count()));
    return out;
  }

 private:
  Conditions _setup;
  ScriptBuilder _builder;
};

// Compares the loop's run, listed first, with the stepwise one. It demands agreement and does not
// state what the right result is, so a case may run into errors freely. The label is attached to a
// failure.
void expect_alike(const char* label, const std::function<void(ScriptAssembler&)>& body,
                  const Conditions& setup = {}) {
  SCOPED_TRACE(label);
  const Case c(body, setup);
  EXPECT_EQ(c.run(false).lines, c.run(true).lines);
}

// Each fused run, on its plain path and on each way off it, and the single steps beside them.
TEST(VmFused, EachRunEndsAsItsInstructionsOneByOne) {
  using A = ScriptAssembler;
  struct Row {
    const char* label;
    std::function<void(A&)> body;
    Conditions setup;
  };
  // Counts a variable down to zero. The left operand is on top of the stack, so pushing 1 and then
  // the variable subtracts 1 from it: N goes 5, 4, 3, 2, 1, 0, and the test at the head then
  // leaves the loop.
  const auto countdown = [](const char* var) {
    return [var](A& a) {
      a.label("LOOP").pushv(var).bz("END");
      a.pushi(1).pushv(var).op(Op::SUB).pushv(var).op(Op::MOVI).b("LOOP");
      a.label("END");
    };
  };
  // Branches forward only, so that a failing test cannot loop.
  const auto test = [](const char* var) {
    // M becomes 4 if the tested value is not zero and keeps -2 otherwise, so the direction taken
    // by the branch shows in M.
    return [var](A& a) { a.pushv(var).bz("END").pushi(4).pushv("M").op(Op::MOVI).label("END"); };
  };
  // Computes N op k into M, with N on top as the left operand: SUB with 3 gives 5 - 3 = 2.
  const auto arith = [](Op op, std::int32_t k) {
    return [op, k](A& a) { a.pushi(k).pushv("N").op(op).pushv("M").op(Op::MOVI); };
  };
  // Rows are grouped by the run they exercise: first the case where it can go through, then the
  // ones that force it off, such as a constant, a trap, a missing instance, a wrong type or a full
  // stack. The label is what identifies a failing row.
  std::vector<Row> rows = {
      {"countdown over a variable", countdown("N"), {}},
      {"countdown tested by an expression",
       [](A& a) {
         a.label("LOOP").pushi(0).pushv("N").op(Op::GT).bz("END");
         a.pushi(1).pushv("N").op(Op::SUB).pushv("N").op(Op::MOVI).b("LOOP").label("END");
       },
       {}},
      {"sum tested by an expression",
       [](A& a) {
         // N is lowered before it is added, so M takes 4, 3, 2, 1 and 0 on top of its -2 and ends
         // at 8.
         a.label("LOOP").pushi(0).pushv("N").op(Op::GT).bz("END");
         a.pushi(1).pushv("N").op(Op::SUB).pushv("N").op(Op::MOVI);
         a.pushv("N").pushv("M").op(Op::ADD).pushv("M").op(Op::MOVI).b("LOOP").label("END");
       },
       {}},
      {"countdown over a member", countdown("C_REC.ID"), {}},
      {"countdown over a member, null instance allowed",
       countdown("C_REC.ID"),
       {.instance = false, .flags = Flag::ALLOW_NULL_INSTANCE_ACCESS}},
      {"test of a float", test("F"), {}},
      {"test of a member without instance", test("C_REC.ID"), {.instance = false}},
      {"test of a text", test("S"), {}},
      {"test of a trapped variable", test("N"), {.trapped = "N"}},
      {"test with a full stack", [](A& a) { a.pushv("N").bz("END").label("END"); }, {.preloaded = 2047}},
      {"store into a constant", [](A& a) { a.pushi(9).pushv("K").op(Op::MOVI); }, {}},
      {"store into a constant, allowed",
       [](A& a) { a.pushi(9).pushv("K").op(Op::MOVI); },
       {.flags = Flag::IGNORE_CONST_SPECIFIER}},
      {"store into a float", [](A& a) { a.pushi(9).pushv("F").op(Op::MOVI); }, {}},
      {"store of a float", [](A& a) { a.pushv("F").pushv("M").op(Op::MOVI); }, {}},
      {"store on an empty stack", [](A& a) { a.pushv("M").op(Op::MOVI); }, {}},
      {"float copy",
       [](A& a) {
         // Copies in both directions, variable to member and back, so F ends with the value it
         // started with and the member with the same bits.
         a.pushv("F").pushv("C_REC.LEVEL").op(Op::MOVF).pushv("C_REC.LEVEL").pushv("F").op(Op::MOVF);
       },
       {}},
      {"float from an immediate's bits", [](A& a) { a.pushi(1069547520).pushv("F").op(Op::MOVF); }, {}},
      {"float from a native's result",
       [](A& a) { a.pushi(2).pushi(3).be("SUM").pushv("F").op(Op::MOVF); },
       {}},
      {"float from an int variable", [](A& a) { a.pushv("N").pushv("F").op(Op::MOVF); }, {}},
      {"float from a text", [](A& a) { a.pushv("S").pushv("F").op(Op::MOVF); }, {}},
      {"float into an int variable", [](A& a) { a.pushv("F").pushv("N").op(Op::MOVF); }, {}},
      {"float into a member without instance",
       [](A& a) { a.pushv("F").pushv("C_REC.LEVEL").op(Op::MOVF); },
       {.instance = false}},
      {"float into a trapped variable", [](A& a) { a.pushi(9).pushv("F").op(Op::MOVF); }, {.trapped = "F"}},
      {"float store on a short stack", [](A& a) { a.pushv("F").op(Op::MOVF); }, {}},
      {"store into a trapped variable", [](A& a) { a.pushi(9).pushv("M").op(Op::MOVI); }, {.trapped = "M"}},
      {"store into a member", [](A& a) { a.pushi(9).pushv("C_REC.ID").op(Op::MOVI); }, {}},
      {"store into a member without instance",
       [](A& a) { a.pushi(9).pushv("C_REC.ID").op(Op::MOVI); },
       {.instance = false}},
      {"operation with a full stack", arith(Op::ADD, 1), {.preloaded = 2046}},
      {"operation one below a full stack", arith(Op::ADD, 1), {.preloaded = 2045}},
      {"division by zero", arith(Op::DIV, 0), {}},
      {"remainder by zero", arith(Op::MOD, 0), {}},
      {"smallest int by minus one",
       [](A& a) { a.pushi(-1).pushi(INT_MIN).op(Op::DIV).pushv("M").op(Op::MOVI); },
       {}},
      {"two variables", [](A& a) { a.pushv("M").pushv("N").op(Op::SUB).pushv("N").op(Op::MOVI); }, {}},
      {"two immediates", [](A& a) { a.pushi(3).pushi(4).op(Op::LSL).pushv("N").op(Op::MOVI); }, {}},
      {"operand trapped",
       [](A& a) { a.pushi(3).pushv("N").op(Op::ADD).pushv("M").op(Op::MOVI); },
       {.trapped = "N"}},
      {"operand a string", [](A& a) { a.pushi(3).pushv("S").op(Op::ADD).pushv("M").op(Op::MOVI); }, {}},
      {"result into a string", [](A& a) { a.pushi(3).pushv("N").op(Op::ADD).pushv("S").op(Op::MOVI); }, {}},
      {"member from member",
       [](A& a) { a.pushi(1).pushv("C_REC.ID").op(Op::ADD).pushv("C_REC.ID").op(Op::MOVI); },
       {}},
      {"text copy", [](A& a) { a.pushv("S").pushv("T").op(Op::MOVS); }, {}},
      {"text onto itself", [](A& a) { a.pushv("S").pushv("S").op(Op::MOVS); }, {}},
      {"text into a constant", [](A& a) { a.pushv("S").pushv("KS").op(Op::MOVS); }, {}},
      {"text into a member", [](A& a) { a.pushv("S").pushv("C_REC.NAME").op(Op::MOVS); }, {}},
      {"text into a member without instance",
       [](A& a) { a.pushv("S").pushv("C_REC.NAME").op(Op::MOVS); },
       {.instance = false}},
      {"text from an int", [](A& a) { a.pushv("N").pushv("T").op(Op::MOVS); }, {}},
      {"text from an immediate", [](A& a) { a.pushi(1).pushv("T").op(Op::MOVS); }, {}},
      {"text through an element push", [](A& a) { a.pushv("S").pushvv("T", 0).op(Op::MOVS); }, {}},
      {"text into a trapped variable", [](A& a) { a.pushv("S").pushv("T").op(Op::MOVS); }, {.trapped = "T"}},
      {"single steps",
       [](A& a) {
         // The 0 makes the branch taken, so the last push is skipped and must not appear in the
         // slots.
         a.pushv("N").pushvi("M").op(Op::ADD).pushvi("M").op(Op::MOVI).pushi(0).bz("END").pushi(1);
         a.label("END");
       },
       {}},
      {"branch into the middle of a run",
       [](A& a) { a.pushi(8).b("IN").pushi(2).label("IN").pushv("N").op(Op::ADD).pushv("M").op(Op::MOVI); },
       {}},
      {"leftovers under the runs",
       [](A& a) {
         // The 11 and the N after it are not consumed, so the runs work above two live slots. The
         // final 1 is pushed where the runs before it had their operands.
         a.pushi(11).pushv("N").pushi(1).pushv("N").op(Op::SUB).pushv("N").op(Op::MOVI);
         a.pushv("N").bz("END").pushi(1).label("END");
       },
       {}},
  };
  // A counter's step (x = x +- k or k +- x), in both orders, at the edges of its plain path.
  const auto step = [](bool target_first, Op op, const char* var, std::int32_t k) {
    // The order decides the meaning of SUB. With the constant pushed first the step is N - 7 = -2;
    // with the variable first it is 7 - N = 2, which is no decrement at all and must not be
    // treated as one.
    return [=](A& a) {
      if (target_first)
        a.pushv(var).pushi(k);
      else
        a.pushi(k).pushv(var);
      a.op(op).pushv(var).op(Op::MOVI);
    };
  };
  // INT_MIN is the edge of the step: it has no positive counterpart in an int, so subtracting it
  // cannot be replaced by adding its negation, and 5 - INT_MIN lies beyond the int range.
  for (bool first : {false, true})
    for (Op op : {Op::ADD, Op::SUB})
      for (std::int32_t k : {7, INT_MIN}) {
        rows.push_back({"counter step", step(first, op, "N", k), {}});
        rows.push_back({"counter step on a member", step(first, op, "C_REC.ID", k), {}});
      }
  rows.push_back({"counter step into a constant", step(false, Op::ADD, "K", 1), {}});
  rows.push_back({"counter step into a float", step(false, Op::ADD, "F", 1), {}});
  rows.push_back({"counter step into a trapped variable", step(true, Op::SUB, "N", 1), {.trapped = "N"}});
  rows.push_back({"counter step on a member without instance", step(false, Op::ADD, "C_REC.ID", 1), {.instance = false}});
  // The operands take slots 2046 and 2047. The row after this one leaves a slot free, so the two
  // rows lie on either side of the limit.
  rows.push_back({"counter step with a full stack", step(false, Op::ADD, "N", 1), {.preloaded = 2046}});
  rows.push_back({"counter step one below a full stack", step(false, Op::ADD, "N", 1), {.preloaded = 2045}});
  rows.push_back({"countdown over a trapped variable", countdown("N"), {.trapped = "N"}});
  rows.push_back({"countdown adding a negative step",
                  [](A& a) {
                    // The same countdown as the others, written as an addition of -1 with the
                    // variable pushed first.
                    a.label("LOOP").pushv("N").bz("END");
                    a.pushv("N").pushi(-1).op(Op::ADD).pushv("N").op(Op::MOVI).b("LOOP");
                    a.label("END");
                  },
                  {}});
  rows.push_back({"countdown whose step stores elsewhere",
                  [](A& a) {
                    // Two steps stand before the jump back, and the one next to it stores into M,
                    // not into the tested N. A loop that took this last store for the counter
                    // would go wrong; N must reach 0 while M rises from -2 to 3.
                    a.label("LOOP").pushv("N").bz("END");
                    a.pushi(1).pushv("N").op(Op::SUB).pushv("N").op(Op::MOVI);
                    a.pushi(1).pushv("M").op(Op::ADD).pushv("M").op(Op::MOVI).b("LOOP");
                    a.label("END");
                  },
                  {}});
  // Two pushes and a BE: the arguments are pushed as their own handlers push them, and the call
  // is the BE's, errors and the slots the arguments leave included.
  const auto call = [](const char* external, bool first_var, const char* first, bool second_var,
                       const char* second, const char* into) {
    // An operand is either a symbol name or, if its flag is false, a decimal number in text form;
    // std::stoi throws on anything else.
    return [=](A& a) {
      if (first_var)
        a.pushv(first);
      else
        a.pushi(std::stoi(first));
      if (second_var)
        a.pushv(second);
      else
        a.pushi(std::stoi(second));
      // The target chooses the store: S is a string and needs MOVS, the others used here take an
      // int. The name is wrapped in std::string because comparing two char pointers would compare
      // addresses.
      a.be(external).pushv(into).op(std::string(into) == "S" ? Op::MOVS : Op::MOVI);
    };
  };
  // The table keeps to two arguments, one external and one target a row. Worked results for SUM: 3
  // and 4 store 34, N and 4 store 54, and 2 with the member store 23.
  const struct {
    const char* label;
    const char* external;
    bool first_var;
    const char* first;
    bool second_var;
    const char* second;
    const char* into;
    Conditions setup;
  } calls[] = {
      {"texts joined", "JOIN", true, "S", true, "T", "S", {}},
      {"texts compared", "SAME", true, "S", true, "S", "M", {}},
      {"a member text", "JOIN", true, "C_REC.NAME", true, "T", "S", {}},
      {"a member text without instance", "JOIN", true, "C_REC.NAME", true, "T", "S", {.instance = false}},
      {"a member text, null instance allowed",
       "JOIN",
       true,
       "C_REC.NAME",
       true,
       "T",
       "S",
       {.instance = false, .flags = Flag::ALLOW_NULL_INSTANCE_ACCESS}},
      {"an int where a text belongs", "JOIN", true, "N", true, "T", "S", {}},
      {"an immediate where a text belongs", "SAME", false, "4", true, "T", "M", {}},
      {"two immediates", "SUM", false, "3", false, "4", "M", {}},
      {"a variable and an immediate", "SUM", true, "N", false, "4", "M", {}},
      {"an immediate and a member", "SUM", false, "2", true, "C_REC.ID", "M", {}},
      {"a float argument", "SUM", true, "F", false, "1", "M", {}},
      {"the first argument trapped", "SAME", true, "S", true, "T", "M", {.trapped = "S"}},
      {"the second argument trapped", "SAME", true, "S", true, "T", "M", {.trapped = "T"}},
      {"a failing external", "FAILS", false, "1", false, "2", "M", {}},
      // The stand-in's type is looked up anew once the call has failed: a text takes a slot.
      {"a failing external with a text result", "FAILS_TEXT", true, "S", true, "T", "S", {}},
      {"an unbound external", "UNBOUND", false, "1", false, "2", "M", {}},
      {"a full stack", "SUM", false, "1", false, "2", "M", {.preloaded = 2048}},
      {"one slot left", "SUM", false, "1", false, "2", "M", {.preloaded = 2047}},
      {"two slots left", "SUM", false, "1", false, "2", "M", {.preloaded = 2046}},
  };
  for (const auto& c : calls)
    rows.push_back(
        {c.label, call(c.external, c.first_var, c.first, c.second_var, c.second, c.into), c.setup});
  // The jump skips the 6 and lands between the two argument pushes. The arguments are then 5 and
  // 7, which gives 57, so a call joined with the skipped push would show as 67.
  rows.push_back(
      {"branch to the second argument",
       [](A& a) { a.pushi(5).b("IN").pushi(6).label("IN").pushi(7).be("SUM").pushv("M").op(Op::MOVI); },
       {}});
  // The step lowers N to 4 and leaves its operands behind above the top. The arguments 4 and 2
  // then go over those slots, and M becomes 42.
  rows.push_back({"a call after a loop's leftovers",
                  [](A& a) {
                    a.pushi(1).pushv("N").op(Op::SUB).pushv("N").op(Op::MOVI);
                    a.pushv("N").pushi(2).be("SUM").pushv("M").op(Op::MOVI);
                  },
                  {}});
  // Expressions of pushes and operators with their store or branch, members named through GMOVI
  // among them, and script calls made with the slots before them still to be written.
  const auto expression = [](A& a) {
    // 3 times N is 15; adding M = -2 gives 13, which goes into M. M is thus both the last operand
    // and the target.
    a.pushi(3).pushv("N").op(Op::MUL).pushv("M").op(Op::ADD).pushv("M").op(Op::MOVI);
  };
  const auto members = [](A& a) {
    // The current instance changes between the two member pushes, so a pushed member has to keep
    // the instance that was current when it was pushed. OTHER is given no record by the run, and
    // SELF has one just when `self_holds` is set.
    a.gmovi("OTHER").pushv("C_REC.ID").gmovi("SELF").pushv("C_REC.ID").op(Op::ADD);
    a.gmovi("SELF").pushv("C_REC.ID").op(Op::MOVI);
  };
  const auto choice = [](A& a) {
    // The 0 pushed first waits under the remainder: 5 % 3 is 2, 2 == 0 is false, so the branch is
    // taken and M keeps its -2. A row below leaves that first push out, so that the comparison
    // finds too few operands.
    a.pushi(0).pushi(3).pushv("N").op(Op::MOD).op(Op::EQ).bz("END").pushi(1).pushv("M").op(Op::MOVI).label("END");
  };
  const Row expressions[] = {
      {"expression", expression, {}},
      {"expression with a full stack", expression, {.preloaded = 2047}},
      {"expression one below a full stack", expression, {.preloaded = 2046}},
      {"expression with its last operand trapped", expression, {.trapped = "M"}},
      {"expression dividing by zero on its way",
       [](A& a) { a.pushi(0).pushv("N").op(Op::DIV).pushv("M").op(Op::ADD).pushv("M").op(Op::MOVI); },
       {}},
      {"expression on the value below", choice, {}},
      {"expression on the value below, none there",
       [](A& a) { a.pushi(3).pushv("N").op(Op::MOD).op(Op::EQ).bz("END").pushi(1).pushv("M").op(Op::MOVI).label("END"); },
       {}},
      {"expression from the top of the stack",
       [](A& a) { a.pushi(5).op(Op::NOT).pushv("N").op(Op::ADD).pushv("M").op(Op::SUB).pushv("M").op(Op::MOVI); },
       {}},
      {"expression from an empty stack", [](A& a) { a.pushv("N").op(Op::ADD).pushv("M").op(Op::MOVI); }, {}},
      {"expression branching",
       [](A& a) { a.pushi(5).pushv("N").op(Op::LT).bz("END").pushi(1).pushv("M").op(Op::MOVI).label("END"); },
       {}},
      {"expression left on the stack",
       [](A& a) { a.pushv("N").pushv("M").op(Op::SUB).pushi(2).op(Op::MUL).op(Op::NOT); },
       {}},
      {"a push stored", [](A& a) { a.pushv("N").pushv("M").op(Op::MOVI); }, {}},
      {"a push stored into a constant", [](A& a) { a.pushv("N").pushv("K").op(Op::MOVI); }, {}},
      {"members of two instances", members, {.self_holds = true}},
      {"members of an instance its symbol lacks", members, {}},
      {"members through a GMOVI of no instance",
       [](A& a) { a.gmovi("N").pushv("C_REC.ID").pushi(1).op(Op::ADD).pushv("M").op(Op::MOVI); },
       {.self_holds = true}},
      {"an immediate into a member through GMOVI",
       [](A& a) { a.pushi(7).gmovi("SELF").pushv("C_REC.ID").op(Op::MOVI).pushv("C_REC.ID").pushv("M").op(Op::MOVI); },
       {.instance = false, .self_holds = true}},
      {"a call with two arguments",
       [](A& a) { a.pushv("N").pushi(2).bl("ADD2").pushv("M").op(Op::MOVI); },
       {}},
      {"a call after leftovers",
       [](A& a) { a.pushi(1).pushv("N").op(Op::SUB).pushv("N").op(Op::MOVI).pushv("N").pushv("M").bl("ADD2").op(Op::NOT); },
       {}},
      {"a call with its arguments missing", [](A& a) { a.pushi(4).bl("ADD2").pushv("M").op(Op::MOVI); }, {}},
      {"a call with a full stack", [](A& a) { a.pushv("N").pushi(2).bl("ADD2"); }, {.preloaded = 2046}},
      {"a call that names an instance",
       [](A& a) { a.pushv("N").gmovi("OTHER").bl("SWITCHES").pushv("M").op(Op::MOVI).pushv("C_REC.ID").pushv("N").op(Op::MOVI); },
       {.self_holds = true}},
  };
  for (const Row& row : expressions) rows.push_back(row);
  // The constants are picked for the edges: -1 and 33 lie outside the shift range of a 32-bit int,
  // and -1 and INT_MIN are the odd divisors. They are applied to N = 5 and the result goes into M.
  for (Op op : {Op::ADD, Op::SUB, Op::MUL, Op::DIV, Op::MOD, Op::OR, Op::ANDB, Op::LT, Op::GT, Op::ORR,
                Op::AND, Op::LSL, Op::LSR, Op::LTE, Op::EQ, Op::NEQ, Op::GTE})
    for (std::int32_t k : {-1, 3, 33, INT_MIN}) rows.push_back({"each operator", arith(op, k), {}});
  for (const Row& row : rows) expect_alike(row.label, row.body, row.setup);
}

// Straight code from the pieces the runs are made of, with branches forward only, seeded.
TEST(VmFused, RandomStraightCodeEndsAlike) {
  // A fixed seed, and a generator whose sequence the C++ standard lays down, so a program number
  // in a failure names the same program again on the next run.
  std::mt19937 random(71);
  // The list mixes types and includes the constant K, so wrong types and refused stores turn up
  // without being written as rows.
  const char* variables[]         = {"N", "M", "K", "F", "S", "T", "C_REC.ID", "C_REC.NAME", "C_REC.LEVEL"};
  const Op ops[]                  = {Op::ADD, Op::SUB,  Op::MUL,  Op::DIV,  Op::MOD, Op::LT,
                                     Op::EQ,  Op::MOVI, Op::MOVS, Op::MOVF, Op::NOT};
  // N is an int and names no instance, which brings the failing form of GMOVI into the mix.
  const char* instances[]         = {"SELF", "OTHER", "N"};
  const std::int32_t immediates[] = {0, 1, -1, 7, INT_MIN};
  for (int program = 0; program < 300; ++program) {
    const int length = 8 + static_cast<int>(random() % 40);
    // About three programs in four have a current instance and one in five traps N. The stack is
    // not preloaded, so its upper end is left to the rows above. Initialisers in braces are
    // evaluated in order, so reordering them would change the programs that follow.
    const Conditions setup{
        .instance = random() % 4 != 0,
        .flags    = static_cast<std::uint8_t>((random() % 2 ? Flag::ALLOW_NULL_INSTANCE_ACCESS : 0) |
                                           (random() % 3 == 0 ? Flag::IGNORE_CONST_SPECIFIER : 0)),
        .trapped  = random() % 5 == 0 ? "N" : nullptr,
        .self_holds = random() % 2 == 0};
    // The body gets its own seed. However many numbers it draws, the outer generator moves on by
    // the same amount, so a change to the body does not shift the conditions of later programs.
    const unsigned seed = static_cast<unsigned>(random());
    const auto body     = [&, seed](ScriptAssembler& a) {
      std::mt19937 r(seed);
      int labels = 0;
      // Labels that a branch already names but that have no place yet. A label is placed only
      // after its branch was written, which makes jumps go forward and the programs end.
      std::vector<int> open;
      for (int i = 0; i < length; ++i) {
        // Places the newest open label with a chance of one in four. Together with the branches
        // that are still waiting this gives nested as well as skipped stretches.
        if (!open.empty() && r() % 4 == 0) {
          a.label("L" + std::to_string(open.back()));
          open.pop_back();
        }
        // Pushes come up as often as operators and branches together, and nothing keeps the stack
        // balanced. Operators may find too few values or wrong types, so the reported errors are
        // compared as well as the results.
        switch (r() % 6) {
          case 0:
          case 1:
            a.pushv(variables[r() % std::size(variables)]);
            break;
          case 2:
            a.pushi(immediates[r() % std::size(immediates)]);
            break;
          case 3:
          case 4:
            // One in eight of these picks becomes a GMOVI, so members pushed before and after it
            // may belong to different instances.
            if (r() % 8 == 0)
              a.gmovi(instances[r() % std::size(instances)]);
            else
              a.op(ops[r() % std::size(ops)]);
            break;
          default:
            // The number is noted before `labels` is increased by the branch below, so both refer
            // to the same label: the first branch notes 0 and jumps to L0.
            open.push_back(labels);
            if (r() % 3 == 0)
              a.b("L" + std::to_string(labels++));
            else
              a.bz("L" + std::to_string(labels++));
            break;
        }
      }
      // Labels still open go to the end of the body, just before the return the constructor
      // appends, so that no branch is left without a target. Several of them may share that one
      // position.
      for (int label : open) a.label("L" + std::to_string(label));
    };
    expect_alike(("program " + std::to_string(program)).c_str(), body, setup);
  }
}
}  // namespace

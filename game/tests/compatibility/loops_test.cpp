/*
 * Checks the loops and gotos that scripts build from REPEAT, WHILE, END, MEM_GOTO and their
 * companions, which the layer carries out by moving the program counter. Most tests assemble
 * functions whose loop bodies append digits to TRACE, so one number shows which passes ran and in
 * what order. The functions are assembled before make() and called after it, and the log then
 * shows whether a jump was refused.
 */
#include "dmafixture.h"

namespace {

using namespace dmafixture;
using Asm = skarda_kit::ScriptAssembler;

class LoopTest : public DmaFixture {
 protected:
  void SetUp() override {
    for (const char* v : {"I", "J", "X", "TRACE", "AFTER", "SKIPPED", "REACHED"}) s.int_var(v);
  }
  // TRACE = TRACE * 10 + v + 1, so each pass leaves its digit.
  static void trace(Asm& c, const std::string& v) {
    // The value pushed last is the left operand. With TRACE at 12 and v at 2, this stores 12 * 10
    // + 3 = 123.
    c.pushi(1).pushv(v).op(Op::ADD).pushi(10).pushv("TRACE").op(Op::MUL).op(Op::ADD).pushv("TRACE").op(
        Op::MOVI);
  }
  // The variable is pushed as a reference, not as a value, because REPEAT has to update it on each
  // pass.
  static void repeat(Asm& c, const std::string& v, int32_t n) { c.pushv(v).pushi(n).bl("REPEAT"); }
  // END is pushed like a variable and not called, so the push itself has to trigger the jump back.
  static void end(Asm& c) { c.pushv("END"); }
  static void after(Asm& c) { c.pushi(1).pushv("AFTER").op(Op::MOVI).op(Op::RSR); }
  int run(const std::string& fn) {
    sym("TRACE").set_int(0);
    sym("AFTER").set_int(0);
    vm->call(fn);
    EXPECT_EQ(sym("AFTER").get_int(), 1) << fn;
    EXPECT_EQ(vm->stack_count(), 0u) << fn;
    return sym("TRACE").get_int();
  }
};

TEST_F(LoopTest, RepeatAndWhile) {
  struct Case {
    std::string fn;
    std::function<void(Asm&)> body;
    int trace;
  } cases[] = {
      {"R3", [](Asm& c) { repeat(c, "I", 3), trace(c, "I"), end(c); }, 123},
      {"R0", [](Asm& c) { repeat(c, "I", 0), trace(c, "I"), end(c); }, 0},
      {"RNEG", [](Asm& c) { repeat(c, "I", -1), trace(c, "I"), end(c); }, 1},
      {"WHILE3",
       [](Asm& c) {
         c.pushi(0).pushv("X").op(Op::MOVI);
         // The condition is computed before WHILE is called, so END must return to the start of
         // this expression, not to the call. Otherwise X would not be compared again.
         c.pushi(3).pushv("X").op(Op::LT).bl("WHILE");
         c.pushi(1).pushv("X").op(Op::ADDMOVI);
         // X has already been raised, so J takes X - 1, and the values 0, 1 and 2 leave the digits
         // 1, 2 and 3.
         c.pushi(-1).pushv("X").op(Op::ADD).pushv("J").op(Op::MOVI), trace(c, "J");
         end(c);
       },
       123},
      // A value where the variable belongs: no variable, so the body is skipped, the stack kept even.
      {"RVALUE", [](Asm& c) { c.pushi(5).pushi(2).bl("REPEAT"), trace(c, "I"), end(c); }, 0},
      {"BREAKS", [](Asm& c) { repeat(c, "I", 2), c.pushv("BREAK"), trace(c, "I"), end(c); }, 12},
  };
  // The functions share one script, so they are all assembled before the single make().
  for (const Case& c : cases) {
    s.function(c.fn);
    s.code().label(c.fn);
    c.body(s.code());
    after(s.code());
  }
  make();
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(run(c.fn), c.trace) << c.fn;
    EXPECT_TRUE(log.lines().empty()) << c.fn;
  }
  EXPECT_EQ(sym("I").get_int(), 2);  // BREAKS left its variable at its count
}

TEST_F(LoopTest, NestedLoopsPairEachEndWithTheInnermost) {
  s.function("NESTED");
  auto& c = s.code();
  c.label("NESTED");
  repeat(c, "I", 2);
  repeat(c, "J", 3), trace(c, "J"), end(c);
  // The outer pass leaves a 9: TRACE = TRACE * 10 + 8 + 1.
  c.pushi(9).pushi(10).pushv("TRACE").op(Op::MUL).op(Op::ADD).pushv("TRACE").op(Op::MOVI);
  end(c);
  after(c);
  make();
  // One outer pass leaves 123 from the inner loop and then 9, and two passes give 12391239. The
  // second 123 also shows that REPEAT starts J at 0 again.
  EXPECT_EQ(run("NESTED"), 12391239);
  EXPECT_EQ(sym("I").get_int(), 2);
  EXPECT_EQ(sym("J").get_int(), 3);
}

TEST_F(LoopTest, ContinueOnlyLogs) {
  s.function("CONT");
  auto& c = s.code();
  c.label("CONT");
  repeat(c, "I", 2), c.pushv("CONTINUE"), trace(c, "I"), end(c);
  after(c);
  make();
  EXPECT_EQ(run("CONT"), 12);
  size_t traps = 0;
  // Compares mode and text together. Both passes log the line, and the trace of 12 shows that the
  // rest of the body still runs.
  for (const auto& l : log.lines()) traps += l == game_kit::LogCapture::Line{Mode::Error, "bad loop trap"};
  EXPECT_EQ(traps, 2u);
}

TEST_F(LoopTest, BrokenLoopsNeverJump) {
  struct Case {
    std::string fn;
    std::function<void(Asm&)> body;
    int trace;
  } cases[] = {
      // An END outside any loop.
      {"LONE_END", [](Asm& c) { trace(c, "I"), end(c); }, 1},
      // A loop that never ends: count 0 has nowhere to go.
      {"NO_END", [](Asm& c) { repeat(c, "I", 0), trace(c, "I"); }, 1},
      // A condition the trace-back does not follow (NOT): the END cannot restart it.
      {"UNTRACEABLE", [](Asm& c) { c.pushi(0).op(Op::NOT).bl("WHILE"), trace(c, "I"), end(c); }, 1},
  };
  for (const Case& c : cases) {
    s.function(c.fn);
    s.code().label(c.fn);
    c.body(s.code());
    after(s.code());
  }
  make();
  for (const Case& c : cases) {
    log.clear();
    sym("I").set_int(0);
    EXPECT_EQ(run(c.fn), c.trace) << c.fn;
    EXPECT_TRUE(logged(Mode::Error, "bad loop end")) << c.fn;
  }
}

TEST_F(LoopTest, GotoLabels) {
  // Label 2 exists in the function, label 7 does not.
  for (int label : {2, 7}) {
    const std::string fn = "GOTO" + std::to_string(label);
    s.function(fn);
    s.code().label(fn).pushi(label).bl("MEM_GOTO");
    s.code().pushi(1).pushv("SKIPPED").op(Op::MOVI);
    s.code().pushi(1).bl("MEM_LABEL").pushi(1).pushv("SKIPPED").op(Op::ADDMOVI);
    s.code().pushi(2).bl("MEM_LABEL").pushi(1).pushv("REACHED").op(Op::MOVI);
    after(s.code());
  }
  make();
  vm->call("GOTO2");
  EXPECT_EQ(sym("SKIPPED").get_int(), 0);
  EXPECT_EQ(sym("REACHED").get_int(), 1);
  EXPECT_TRUE(log.lines().empty());

  sym("REACHED").set_int(0);
  vm->call("GOTO7");
  EXPECT_TRUE(logged(Mode::Error, "Ikarus: invalid goto"));
  // The failed goto falls through: SKIPPED is set to 1, then raised by 1 behind label 1.
  EXPECT_EQ(sym("SKIPPED").get_int(), 2);
  EXPECT_EQ(sym("REACHED").get_int(), 1);
}

TEST(LoopOutsideFunctions, GotoWithoutAFunctionIsAnInvalidState) {
  game_kit::LogCapture log;
  skarda_kit::ScriptBuilder b;
  // Code at address 0 that no function holds.
  b.code().pushi(3).bl("MEM_GOTO");
  // Added after the two instructions above, so that these keep address 0.
  game_kit::addEnginePackages(b);
  auto machine = skarda_kit::make_vm(b);
  DirectMemory layer(std::make_unique<game_kit::DmaHostDouble>(), *machine);
  // No function symbol covers this code, so it is stepped by hand, one instruction for each
  // exec().
  machine->jump(0);
  machine->exec();
  machine->exec();
  EXPECT_TRUE(log.has(Mode::Error, "Ikarus: invalid vm state"));
  // PUSHI and BL take 5 bytes each, so 10 is the position right behind the call: the goto did not
  // move it.
  EXPECT_EQ(machine->pc(), 10u);
}

}  // namespace

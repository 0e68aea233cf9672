// The machine runs from code decoded once at construction; these are the ways that form could
// differ from decoding at each step.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {
using skarda::DaedalusInstruction;
using skarda::DaedalusOpcode;
using skarda::DaedalusVmExceptionStrategy;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;

std::string describe(const DaedalusInstruction& i) {
  return "op " + std::to_string(int(i.op)) + " size " + std::to_string(i.size) + " address " +
         std::to_string(i.address) + " symbol " + std::to_string(i.symbol) + " immediate " +
         std::to_string(i.immediate) + " index " + std::to_string(i.index);
}

std::unique_ptr<ProbeVm> machine_over(std::initializer_list<std::uint8_t> code) {
  ScriptBuilder s;
  s.int_var("N");
  s.function("MAIN");
  s.code().label("MAIN").raw(code);
  return skarda_kit::make_vm(s);
}

// Every address, inside instructions and past the end, decodes as the stream decoder does: each
// operand kind, operands cut by the end of the code, and bytes without a meaning.
TEST(VmDecoded, EveryAddressDecodesAsTheStreamDoes) {
  struct Case {
    const char* label;
    std::initializer_list<std::uint8_t> code;
  };
  const Case cases[] = {
      {"each operand kind",
       {64, 0xFE, 0xFF, 0xFF, 0xFF, 65, 1, 0,  0, 0, 245, 2, 0,  0, 0, 7, 61, 0x10, 0, 0, 0, 62, 3, 0,
        0,  0,    80,   1,    0,    0,  0, 67, 0, 0, 0,   0, 75, 0, 0, 0, 0,  76,   4, 0, 0, 0,  60}},
      {"branch cut by the end", {45, 76, 0x20, 0}},
      {"index cut by the end", {245, 1, 0, 0, 0}},
      {"immediate cut by the end", {64, 0x80}},
      {"bytes without a meaning", {10, 23, 99, 200, 255, 246}},
      {"opcode bytes inside operands", {64, 65, 64, 245, 76, 61, 62, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto vm = machine_over(c.code);
    for (std::uint32_t address = 0; address < vm->size() + 8; ++address) {
      SCOPED_TRACE(address);
      EXPECT_EQ(describe(vm->decoded_at(address)), describe(vm->instruction_at(address)));
    }
  }
}

// A branch into the middle of an instruction runs what decoding from that byte gives: here the
// first operand byte of a PUSHI, which is a RSR.
TEST(VmDecoded, ABranchIntoAnInstructionRunsTheBytesThere) {
  struct Case {
    const char* label;
    std::initializer_list<std::uint8_t> code;
    std::int32_t n;  // N after MAIN ran
  };
  const Case cases[] = {
      // B 6 -> byte 6 is the RSR inside the PUSHI's operand; nothing is stored.
      {"into an operand", {75, 6, 0, 0, 0, 64, 60, 0, 0, 0, 60}, 5},
      // B 5 -> the PUSHI itself: 60 is stored in N.
      {"onto the start", {75, 5, 0, 0, 0, 64, 60, 0, 0, 0, 65, 0, 0, 0, 0, 9, 60}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto vm = machine_over(c.code);
    // The index of N in the operand of PUSHV above is 0: it is the first symbol.
    ASSERT_EQ(vm->symbol("N").index(), 0u);
    vm->symbol("N").set_int(5);
    vm->call("MAIN");
    EXPECT_EQ(vm->symbol("N").get_int(), c.n);
    EXPECT_EQ(vm->stack_count(), 0u);
  }
}

// The handler sees the failed instruction and program counter as decoding there gives them, also
// for an instruction reached by a branch into another one.
TEST(VmDecoded, ErrorsReportTheInstructionAtTheProgramCounter) {
  struct Case {
    const char* label;
    std::initializer_list<std::uint8_t> code;
    std::uint32_t failing_pc;
  };
  const Case cases[] = {
      {"unknown symbol", {65, 0x39, 0x30, 0, 0, 60}, 0},
      {"after a branch inside an instruction", {75, 6, 0, 0, 0, 64, 65, 0x39, 0x30, 0, 0, 60, 60}, 6},
      {"division by zero", {64, 0, 0, 0, 0, 64, 1, 0, 0, 0, 3, 60}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto vm = machine_over(c.code);
    std::optional<std::uint32_t> seen_pc;
    std::string seen;
    vm->register_exception_handler([&](skarda::DaedalusVm& m, const skarda::DaedalusScriptError&,
                                       const DaedalusInstruction& instruction) {
      seen_pc = m.pc();
      seen    = describe(instruction);
      return DaedalusVmExceptionStrategy::RETURN;
    });
    vm->call("MAIN");
    ASSERT_TRUE(seen_pc.has_value());
    EXPECT_EQ(*seen_pc, c.failing_pc);
    EXPECT_EQ(seen, describe(vm->instruction_at(c.failing_pc)));
  }
}
}  // namespace

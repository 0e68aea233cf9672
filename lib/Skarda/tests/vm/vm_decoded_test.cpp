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

namespace {
// Many functions, called in an order that revisits them: each BL reaches its own function, also
// the one at address 0, and a BL to an address where no function starts fails every time with
// its own address, however the calls before went.
TEST(VmDecoded, EveryCallReachesItsOwnFunction) {
  constexpr std::uint32_t functions = 600;
  constexpr std::uint32_t calls     = 1500;
  ScriptBuilder s;
  s.int_var("N");
  for (std::uint32_t k = 0; k < functions; ++k) s.function("F" + std::to_string(k));
  s.function("MAIN");
  auto& a = s.code();
  // The bodies first, so that F0 starts at address 0: N = N * 31 + k tells which one ran, in
  // which order.
  for (std::uint32_t k = 0; k < functions; ++k) {
    a.label("F" + std::to_string(k)).pushi(static_cast<std::int32_t>(k)).pushi(31).pushv("N");
    a.op(DaedalusOpcode::MUL)
        .op(DaedalusOpcode::ADD)
        .pushv("N")
        .op(DaedalusOpcode::MOVI)
        .op(DaedalusOpcode::RSR);
  }
  ASSERT_EQ(a.label_address("F0"), 0u);
  const std::uint32_t bad_targets[] = {1, *a.label_address("F7") + 5, 0xFFFFFFFFu};
  std::vector<std::pair<std::uint32_t, std::string>> expected_errors;
  std::uint32_t expected_n = 0;
  a.label("MAIN");
  for (std::uint32_t i = 0; i < calls; ++i) {
    const std::uint32_t k = (i * 7919U) % functions;
    a.bl("F" + std::to_string(k));
    expected_n = expected_n * 31U + k;
    if (i % 100 == 99) {
      const std::uint32_t bad = bad_targets[(i / 100) % std::size(bad_targets)];
      expected_errors.emplace_back(a.address(), "bl: no symbol found for address " + std::to_string(bad));
      a.emit(DaedalusOpcode::BL, bad);
    }
  }
  a.op(DaedalusOpcode::RSR);
  auto vm = skarda_kit::make_vm(s);
  std::vector<std::pair<std::uint32_t, std::string>> errors;
  vm->register_exception_handler(
      [&](skarda::DaedalusVm& m, const skarda::DaedalusScriptError& e, const DaedalusInstruction&) {
        errors.emplace_back(m.pc(), e.what());
        return DaedalusVmExceptionStrategy::CONTINUE;
      });
  vm->call("MAIN");
  EXPECT_EQ(static_cast<std::uint32_t>(vm->symbol("N").get_int()), expected_n);
  EXPECT_EQ(errors, expected_errors);
  EXPECT_EQ(vm->stack_count(), 0u);
}

// A reference pushed into a slot that still holds the context of an earlier one takes the
// current instance, whatever the slot held: the same record, another one, the same record owned
// through another pointer, or none.
TEST(VmDecoded, AReusedSlotTakesTheCurrentInstance) {
  using Instance = std::shared_ptr<skarda::DaedalusInstance>;
  ScriptBuilder s;
  skarda_kit::declare_record_class(s);
  s.function("MAIN");
  s.code().label("MAIN").op(DaedalusOpcode::RSR);
  auto script = s.load();
  skarda_kit::bind_record_class(script);
  ProbeVm vm(std::move(script), skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS);
  const auto record = [&](std::int32_t id) {
    auto r = std::make_shared<skarda_kit::VmRecord>();
    r->bind_to(vm.symbol("SELF").index());
    r->id = id;
    return r;
  };
  const Instance a     = record(1);
  const Instance b     = record(2);
  const Instance owner = record(3);
  const Instance alias(owner, a.get());  // reads record 1, owned with record 3

  struct Case {
    const char* label;
    Instance first, second;
    std::int32_t read;  // the member through the second reference (0: no instance)
  };
  skarda::DaedalusSymbol* id = &vm.symbol("C_REC.ID");
  {
    const Case cases[] = {
        {"the same record", a, a, 1},
        {"another record", a, b, 2},
        {"another owner of the same record", a, alias, 1},
        {"the same owner of another record", alias, owner, 3},
        {"no instance", a, nullptr, 0},
        {"after none", nullptr, b, 2},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      vm.unsafe_set_gi(c.first);
      vm.push_reference(id);
      (void)vm.pop_int();  // leaves the frame, and its context, in the slot
      vm.unsafe_set_gi(c.second);
      vm.push_reference(id);
      const auto& f = vm.frame(0);
      EXPECT_EQ(f.context.get(), c.second.get());
      EXPECT_FALSE(f.context.owner_before(c.second) || c.second.owner_before(f.context));
      EXPECT_EQ(vm.pop_int(), c.read);
      vm.unsafe_set_gi(nullptr);
    }
  }
  // The slot holds the last context it was given, and no other record is held any more.
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_EQ(b.use_count(), 2);
  EXPECT_EQ(owner.use_count(), 2);  // itself and the alias
}
}  // namespace

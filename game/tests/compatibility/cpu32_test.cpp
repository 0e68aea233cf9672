/*
 * Runs short x86 byte sequences on the layer's emulated processor and checks registers, operand
 * stack, emulated memory and log lines. Most tests build code with `X86Code` or as raw bytes and
 * pass it to `run`, which hands base address, bytes and length to `exec`. The processor belongs to
 * the layer that `make` builds, so registers and registered handlers carry over from run to run
 * within a test until `make` is called again. The last test reaches the same processor through
 * script calls.
 */
#include "dmafixture.h"

#include <game_kit/x86code.h>

namespace {

using namespace dmafixture;
using game_kit::X86Code;

class Cpu32Test : public DmaFixture {
 protected:
  // The symbols must be in the builder before `make` turns it into a machine. The constant gives
  // address 0x6A0001 a name, which `CallsWithoutHandlers` expects to find in the log.
  void SetUp() override {
    s.int_const("ENGINE_NAMED_FN", {0x6A0001});
    s.int_var("ASMINT_INTERNALSTACK");
    s.int_var("ASMINT_CALLTARGET");
    make();
  }
  Cpu32& cpu() { return dma->processor(); }
  void run(const X86Code& c) { cpu().exec(c.base, c.bytes.data(), c.bytes.size()); }
  // Raw bytes bring no base of their own. None of the sequences run this way holds a CALL, so the
  // choice of 0x1000 affects no call target.
  void run(std::vector<uint8_t> b) { cpu().exec(0x1000, b.data(), b.size()); }
  // Counts whole-line matches of any mode. `logged` cannot tell one report from two, and the
  // report-once checks need that.
  size_t count(const std::string& line) const {
    size_t n = 0;
    for (const auto& l : log.lines()) n += l.text == line;
    return n;
  }
};

// Bytes that stop a run where they stand, keeping the operand stack.
const std::vector<uint8_t> kStop = {0xFF, 0xFF, 0xFF, 0xFF};

TEST_F(Cpu32Test, Instructions) {
  // Two words: the first is the source of the loads, the second the target of the store.
  const uint32_t data = mem().alloc(8);
  mem().writeInt(data, 0x0BADF00D);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // `esp` is a running sum of ADD ESP operands, not a stack pointer: a push leaves it at 0, and
    // ADD ESP, 8 makes it 8 while the pushed value stays on the operand stack.
    uint32_t eax, ecx, edx, esp;
    std::vector<uint32_t> stack;
    int32_t word;  // at data + 4
  } cases[] = {
      {"mov eax", {0xB8, 1, 2, 3, 4}, 0x04030201, 0, 0, 0, {}, 0},
      {"mov ecx", {0xB9, 5, 0, 0, 0}, 0, 5, 0, 0, {}, 0},
      {"mov edx", {0xBA, 6, 0, 0, 0}, 0, 0, 6, 0, {}, 0},
      {"push imm", {0x68, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 0, 0, {9}, 0},
      {"push eax", {0xB8, 3, 0, 0, 0, 0x50, 0xFF, 0xFF, 0xFF, 0xFF}, 3, 0, 0, 0, {3}, 0},
      {"mov eax, [m]", X86Code().movEaxMem(data).bytes, 0x0BADF00D, 0, 0, 0, {}, 0},
      {"mov ecx, [m]", X86Code().movEcxMem(data).bytes, 0, 0x0BADF00D, 0, 0, {}, 0},
      {"mov [m], eax", X86Code().movEax(77).movMemEax(data + 4).bytes, 77, 0, 0, 0, {}, 77},
      {"add esp", {0x68, 1, 0, 0, 0, 0x83, 0xC4, 8, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 0, 8, {1}, 0},
      {"ret stops", {0xB8, 1, 0, 0, 0, 0xC3, 0xB8, 2, 0, 0, 0}, 1, 0, 0, 0, {}, 0},
      // Operands past the end read as 0 and the run ends.
      {"short operand", {0xB8, 7, 7}, 0, 0, 0, 0, {}, 0},
      // Unimplemented opcodes are skipped alone; what follows is decoded anew.
      {"unimplemented one-byte", {0x51, 0xB8, 2, 0, 0, 0}, 2, 0, 0, 0, {}, 0},
      {"unimplemented two-byte", {0x8B, 0xC1, 0xB9, 3, 0, 0, 0}, 0, 3, 0, 0, {}, 0},
      {"unimplemented three-byte", {0x0F, 0x94, 0x05, 0xBA, 4, 0, 0, 0}, 0, 0, 4, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cpu32& p = cpu();
    // Registers survive a run, and a run that ends on four 0xFF bytes keeps its operand stack, so
    // without this reset a case would see what the one before it left.
    p.eax = p.ecx = p.edx = p.esp = 0;
    p.stack.clear();
    // The store case leaves 77 here, which would fail the later cases that expect 0.
    mem().writeInt(data + 4, 0);
    run(c.bytes);
    EXPECT_EQ(p.eax, c.eax);
    EXPECT_EQ(p.ecx, c.ecx);
    EXPECT_EQ(p.edx, c.edx);
    EXPECT_EQ(p.esp, c.esp);
    EXPECT_EQ(p.stack, c.stack);
    EXPECT_EQ(mem().readInt(data + 4), c.word);
  }
}

TEST_F(Cpu32Test, Messages) {
  // Opcodes are logged as one little-endian number: 0x8B 0xC1 is 0xC18B, or 49547. Unknown ones
  // show four bytes as a signed integer, so FF FE FD FC becomes 0xFCFDFEFF, or -50462977.
  struct Case {
    std::vector<uint8_t> bytes;
    std::string line;
  } cases[] = {
      {{0x51}, "ASMINT: unimplemented instruction: 81"},
      {{0xFC}, "ASMINT: unimplemented instruction: 252"},
      {{0x8B, 0xC1}, "ASMINT: unimplemented instruction: 49547"},
      {{0x89, 0xD8}, "ASMINT: unimplemented instruction: 55433"},
      {{0x0F, 0x94, 0x05}, "ASMINT: unimplemented instruction: 365583"},
      {{0xFF, 0xFE, 0xFD, 0xFC}, "ASMINT: unknown instruction: -50462977"},
      {{0x00, 0x00, 0x00, 0x00}, "ASMINT: unknown instruction: 0"},
      {{0x0F, 0x94}, "ASMINT: unknown instruction: 0"},
  };
  for (const Case& c : cases) {
    log.clear();
    run(c.bytes);
    EXPECT_TRUE(logged(Mode::Error, c.line)) << c.line;
  }
}

TEST_F(Cpu32Test, CallingConventions) {
  std::vector<std::vector<uint32_t>> got;
  cpu().register_stdcall<int, int, int>(0x600000, [&](int a, int b) {
    got.push_back({uint32_t(a), uint32_t(b)});
    return a * 100 + b;
  });
  // The lambda has one parameter more than the template arguments list: the object from ECX comes
  // first, then the values from the stack.
  cpu().register_thiscall<int, int>(0x600010, [&](uint32_t object, int a) {
    got.push_back({object, uint32_t(a)});
    return 1;
  });
  cpu().register_cdecl<int, uint32_t, int, int>(0x600020, [&](uint32_t a, int b, int c) {
    got.push_back({a, uint32_t(b), uint32_t(c)});
    return 0;
  });

  X86Code stdcall(0x2000);
  // The value pushed last is the first parameter, so the handler sees a = 7 and b = 5, and EAX
  // becomes 7 * 100 + 5 = 705.
  stdcall.push(5).push(7).call(0x600000).ret();
  run(stdcall);
  EXPECT_EQ(got.back(), (std::vector<uint32_t>{7, 5}));
  EXPECT_EQ(cpu().eax, 705u);

  X86Code thiscall(0x3000);
  thiscall.movEcx(0xAB0000).push(3).call(0x600010).ret();
  run(thiscall);
  EXPECT_EQ(got.back(), (std::vector<uint32_t>{0xAB0000, 3}));

  // One value for two parameters: the second reads 0.
  X86Code shortStack(0x4000);
  shortStack.push(9).call(0x600000).ret();
  run(shortStack);
  EXPECT_EQ(got.back(), (std::vector<uint32_t>{9, 0}));

  // cdecl takes its values too; the caller's ADD ESP only counts.
  X86Code cdecl(0x5000);
  // Ending on stop bytes instead of `ret` matters: a normal end empties the stack anyway, so only
  // this form shows that the handler took its three values.
  cdecl.push(3).push(2).push(1).call(0x600020).addEsp(12).put({0xFF, 0xFF, 0xFF, 0xFF});
  run(cdecl);
  EXPECT_EQ(got.back(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(cpu().stack.empty());
  EXPECT_EQ(cpu().esp, 12u);

  // Registers survive a run; a normal end empties the operand stack.
  X86Code left(0x6000);
  left.push(1).push(2).ret();
  run(left);
  EXPECT_TRUE(cpu().stack.empty());
  // Set in the thiscall run and not written by the three runs after it.
  EXPECT_EQ(cpu().ecx, 0xAB0000u);
}

TEST_F(Cpu32Test, CallsWithoutHandlers) {
  // A marker: a call without a handler must leave EAX alone.
  cpu().eax = 5;
  X86Code c(0x7000);
  // Address 1 is what the emulated GetProcAddress hands out, hence its own message. The other two
  // targets are called twice to show a single report each, by name for 0x6A0001 and in decimal for
  // 0x6A0003.
  c.call(1).call(0x6A0001).call(0x6A0001).call(0x6A0003).call(0x6A0003).ret();
  run(c);
  EXPECT_EQ(count("ASMINT_OP_call: won't invoke function obtained by GetProcAddress "), 1u);
  EXPECT_EQ(count("ASMINT_OP_call: unknown external function: \"ENGINE_NAMED_FN\""), 1u);
  EXPECT_EQ(count("ASMINT_OP_call: unknown external function: " + std::to_string(0x6A0003)), 1u);
  EXPECT_EQ(cpu().eax, 5u);
  // Reported once for the whole run of the program, across layers.
  log.clear();
  // The record of reported targets outlives the layer, so the count of 1 above needs a process in
  // which 0x6A0001 was not called before.
  make();
  run(c);
  EXPECT_EQ(count("ASMINT_OP_call: unknown external function: \"ENGINE_NAMED_FN\""), 0u);
}

TEST_F(Cpu32Test, PoppedTexts) {
  Cpu32& p = cpu();
  EXPECT_EQ(p.popString(), "");
  const uint32_t str = mem().alloc(20);
  p.stack.push_back(str);
  EXPECT_EQ(p.popString(), "");
  Compatibility::zString z{};
  dma->memAssignString(z, "text");
  // A zString is 20 bytes. It is filled on the host side and then copied into the emulated block,
  // whose address is what the stack carries.
  std::memcpy(mem().derefv(str, 20), &z, 20);
  p.stack.push_back(str);
  EXPECT_EQ(p.popString(), "text");
  // A length past the text's block reads nothing.
  mem().writeInt(str + 12, 400);
  p.stack.push_back(str);
  EXPECT_EQ(p.popString(), "");
}

TEST_F(Cpu32Test, ScriptMachineCodeInterface) {
  invoke("ASMINT_Init");
  const uint32_t stack  = uint32_t(sym("ASMINT_INTERNALSTACK").get_int());
  const uint32_t target = uint32_t(sym("ASMINT_CALLTARGET").get_int());
  ASSERT_NE(mem().translate(stack), nullptr);
  EXPECT_EQ(mem().translate(stack)->size, 4096u);
  ASSERT_NE(mem().translate(target), nullptr);
  EXPECT_EQ(mem().translate(target)->status, Mem32::S_Pin);
  // A second init must keep the stack block, or addresses already taken from the symbol would go
  // stale.
  invoke("ASMINT_Init");
  EXPECT_EQ(uint32_t(sym("ASMINT_INTERNALSTACK").get_int()), stack);

  // The stored code runs from its address to its block's end.
  X86Code code(mem().alloc(11));
  code.movEax(42).movMemEax(stack);
  ASSERT_NE(code.base, 0u);
  std::memcpy(mem().derefv(code.base, 11), code.bytes.data(), 11);
  // The symbol holds the address of a pinned word, not the target itself, so the code's address is
  // written through it.
  mem().writeInt(uint32_t(sym("ASMINT_CALLTARGET").get_int()), int32_t(code.base));
  invoke("ASMINT_MyExternal");
  invoke("ASMINT_CallMyExternal");
  EXPECT_EQ(cpu().eax, 42u);
  EXPECT_EQ(mem().readInt(stack), 42);
  // Padding behind 11 bytes in a 16-byte block: zeros, which stop the run.
  EXPECT_TRUE(logged(Mode::Error, "ASMINT: unknown instruction: 0"));
}

}  // namespace

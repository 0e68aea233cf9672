/*
 * Decodes a short run of x86 bytes one instruction at a time, with an operand stack and four
 * registers as its state. Pushes fill the stack, a CALL looks up a native handler by its target
 * address, and the handler pops its parameters and may leave a result in eax, which later
 * instructions can store to emulated memory. The registers are members that exec does not reset,
 * so they carry over from one run to the next.
 */
#include "cpu32.h"

#include "directmemory.h"
#include "mem32.h"
#include "unaligned.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

// Call targets already reported as lacking a handler, for the whole run of the program.
std::unordered_set<ptr32_t>& reportedTargets() {
  static std::unordered_set<ptr32_t> targets;
  return targets;
}

// Single bytes that exec reports and steps over instead of giving up on the whole run.
bool oneByteUnimplemented(uint8_t op) {
  switch (op) {
    case 0x51:
    case 0x58:
    case 0x59:
    case 0x60:
    case 0x61:
    case 0xA2:
    case 0xA6:
    case 0xE9:
    case 0xF3:
    case 0xFC:
      return true;
    default:
      return false;
  }
}

// Byte pairs, in the order they stand in the code, that exec reports and steps over together.
bool twoByteUnimplemented(uint8_t a, uint8_t b) {
  static constexpr uint8_t pairs[][2] = {{0x8A, 0x00}, {0x88, 0x08}, {0x8A, 0x0D}, {0x8B, 0x3D}, {0xD9, 0x1D},
                                         {0x8B, 0x15}, {0x8B, 0x35}, {0x89, 0xC1}, {0x8B, 0xC1}, {0x83, 0xC0},
                                         {0x8B, 0xC4}, {0x8B, 0xC5}, {0x8B, 0xC7}, {0x89, 0xD8}};
  for (const auto& p : pairs)
    if (p[0] == a && p[1] == b) return true;
  return false;
}

}  // namespace

Cpu32::Cpu32(DirectMemory& owner, Mem32& mem32) : owner(owner), mem32(mem32) {
  stack.reserve(1024);
}

// Like the wider readers below, gives 0 when the value would cross the end of the code, so a
// cut-off operand never reads past the buffer.
uint32_t Cpu32::readUInt8(const uint8_t* code, size_t offset, size_t length) {
  return offset + 1 <= length ? code[offset] : 0;
}

// The lowest byte comes first, so the bytes 8B 0D read as 0x0D8B; the two-byte cases in step are
// written in that swapped form.
uint32_t Cpu32::readUInt16(const uint8_t* code, size_t offset, size_t length) {
  if (offset + 2 > length) return 0;
  return uint32_t(code[offset]) | uint32_t(code[offset + 1]) << 8;
}

uint32_t Cpu32::readUInt24(const uint8_t* code, size_t offset, size_t length) {
  if (offset + 3 > length) return 0;
  return uint32_t(code[offset]) | uint32_t(code[offset + 1]) << 8 | uint32_t(code[offset + 2]) << 16;
}

uint32_t Cpu32::readUInt32(const uint8_t* code, size_t offset, size_t length) {
  if (offset + 4 > length) return 0;
  return uint32_t(code[offset]) | uint32_t(code[offset + 1]) << 8 | uint32_t(code[offset + 2]) << 16 |
         uint32_t(code[offset + 3]) << 24;
}

void Cpu32::register_stdcall_inner(ptr32_t address, Handler handler) {
  stdcall_Overrides[address] = std::move(handler);
}

uint32_t Cpu32::popValue() {
  if (stack.empty()) return 0;
  const uint32_t v = stack.back();
  stack.pop_back();
  return v;
}

// The popped value is the emulated address of a string record, not of the characters. The record
// is copied out first, then its own pointer is resolved for the full length; a failure at either
// step gives the empty text, though the value is already off the stack.
std::string Cpu32::popString() {
  if (stack.empty()) return {};
  const ptr32_t at = popValue();
  const void* str  = mem32.deref(at, sizeof(Compatibility::zString));
  if (str == nullptr) return {};
  const auto copy = Unaligned::load<Compatibility::zString>(str);
  // Has to come before the cast below, which would turn a negative length into a huge unsigned
  // one.
  if (copy.len <= 0) return {};
  const auto* text = static_cast<const char*>(mem32.deref(copy.ptr, uint32_t(copy.len)));
  if (text == nullptr) return {};
  return std::string(text, size_t(copy.len));
}

void Cpu32::callFunction(ptr32_t address) {
  // Handled ahead of the lookup, so a handler registered under address 1 would not be reached.
  if (address == 1) {
    Vantor::Log::d("ASMINT_OP_call: won't invoke function obtained by GetProcAddress ");
    return;
  }
  auto it = stdcall_Overrides.find(address);
  if (it != stdcall_Overrides.end()) {
    // A copy: a handler may register others, which may rehash the registry under it.
    const Handler h = it->second;
    h(*this);
    return;
  }
  // The insertion fails for an address already seen, so each unknown target is logged once. Such a
  // call pops nothing and leaves eax as it was.
  if (!reportedTargets().insert(address).second) return;
  const std::string name = owner.demangleAddress(address);
  if (!name.empty())
    Vantor::Log::d("ASMINT_OP_call: unknown external function: ", "\"", name, "\"");
  else
    Vantor::Log::d("ASMINT_OP_call: unknown external function: ", address);
}

// Runs one instruction and returns its length in bytes, operands included; exec moves on by that
// amount. Single-byte opcodes are tried before the two-byte ones.
size_t Cpu32::step(ptr32_t basePc, const uint8_t* code, size_t pc, size_t length, bool& stop) {
  const uint8_t op = code[pc];
  switch (op) {
    case 0x50:
      stack.push_back(eax);
      return 1;
    case 0x68:
      stack.push_back(readUInt32(code, pc + 1, length));
      return 5;
    // Loads eax from the memory at the operand's address, whereas 0xB8 below takes the operand
    // itself as the value.
    case 0xA1:
      eax = uint32_t(mem32.readInt(readUInt32(code, pc + 1, length)));
      return 5;
    case 0xB8:
      eax = readUInt32(code, pc + 1, length);
      return 5;
    case 0xB9:
      ecx = readUInt32(code, pc + 1, length);
      return 5;
    case 0xBA:
      edx = readUInt32(code, pc + 1, length);
      return 5;
    case 0xC3:
      stop = true;
      return 1;
    case 0xE8: {
      // Relative to the end of the 5-byte instruction; the sum wraps like the processor's.
      const uint32_t rel = readUInt32(code, pc + 1, length);
      // With basePc 0x1000, pc 5 and rel 0x20 the target is 0x102A.
      callFunction(ptr32_t(basePc + uint32_t(pc) + rel + 5));
      return 5;
    }
    default:
      break;
  }
  const uint32_t two = readUInt16(code, pc, length);
  switch (two) {
    case 0x0D8B:  // 8B 0D
      ecx = uint32_t(mem32.readInt(readUInt32(code, pc + 2, length)));
      return 6;
    case 0x0589:  // 89 05
      mem32.writeInt(readUInt32(code, pc + 2, length), int32_t(eax));
      return 6;
    case 0xC483:  // 83 C4
      // Only the register changes; the operand stack is a separate vector and is not popped here.
      esp += readUInt8(code, pc + 2, length);
      return 3;
    default:
      break;
  }
  return 0;
}

void Cpu32::exec(ptr32_t basePc, const uint8_t* code, size_t length) {
  size_t pc = 0;
  while (pc < length) {
    bool stop        = false;
    const size_t len = step(basePc, code, pc, length, stop);
    // Tested before the length, since a return also reports one byte and would otherwise let the
    // loop run on.
    if (stop) break;
    if (len != 0) {
      // A cut-off last instruction can carry pc past the length, which ends the loop as well.
      pc += len;
      continue;
    }
    const uint8_t op = code[pc];
    if (oneByteUnimplemented(op)) {
      Vantor::Log::e("ASMINT: unimplemented instruction: ", uint32_t(op));
      pc += 1;
      continue;
    }
    // The length check must come first, because only the byte at pc is known to exist.
    if (pc + 2 <= length && twoByteUnimplemented(code[pc], code[pc + 1])) {
      Vantor::Log::e("ASMINT: unimplemented instruction: ", readUInt16(code, pc, length));
      pc += 2;
      continue;
    }
    if (pc + 3 <= length && code[pc] == 0x0F && code[pc + 1] == 0x94 && code[pc + 2] == 0x05) {
      Vantor::Log::e("ASMINT: unimplemented instruction: ", readUInt24(code, pc, length));
      pc += 3;
      continue;
    }
    Vantor::Log::e("ASMINT: unknown instruction: ", int32_t(readUInt32(code, pc, length)));
    return;
  }
  // Drops values that no handler took, so they are not mistaken for parameters in the next run.
  stack.clear();
}

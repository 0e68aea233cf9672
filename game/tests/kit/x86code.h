#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace game_kit {

// Writes the x86 call-stub instructions that the packages assemble, for code placed at `base`
// in emulated memory (CALL targets are absolute and turned into relative offsets).
class X86Code {
 public:
  explicit X86Code(uint32_t base = 0) : base(base) {}

  X86Code& pushEax() { return put({0x50}); }
  X86Code& push(uint32_t imm) { return put({0x68}).u32(imm); }
  X86Code& movEaxMem(uint32_t addr) { return put({0xA1}).u32(addr); }
  X86Code& movEax(uint32_t imm) { return put({0xB8}).u32(imm); }
  X86Code& movEcx(uint32_t imm) { return put({0xB9}).u32(imm); }
  X86Code& movEdx(uint32_t imm) { return put({0xBA}).u32(imm); }
  X86Code& movEcxMem(uint32_t addr) { return put({0x8B, 0x0D}).u32(addr); }
  X86Code& movMemEax(uint32_t addr) { return put({0x89, 0x05}).u32(addr); }
  X86Code& addEsp(uint8_t n) { return put({0x83, 0xC4, n}); }
  X86Code& ret() { return put({0xC3}); }
  X86Code& call(uint32_t target) {
    const uint32_t next = base + uint32_t(bytes.size()) + 5;
    return put({0xE8}).u32(target - next);
  }
  X86Code& put(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  X86Code& u32(uint32_t v) { return put({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

  const uint32_t base;
  std::vector<uint8_t> bytes;
};

}  // namespace game_kit

#pragma once

#include <Vantor/exceptions/errors.h>
#include <Vantor/libspirv/mutablebytecode.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

// Small word-level helpers shared by the mesh-shader converter's sources.
namespace Vantor::Detail::SpirvWords {

using OpCode = libspirv::Bytecode::OpCode;

// Word i of an instruction, 0 when the instruction is shorter.
inline uint32_t word(const OpCode& op, uint16_t i) {
  return i < op.length() ? op[i] : 0u;
}

inline std::vector<uint32_t> operands(const OpCode& op) {
  std::vector<uint32_t> out;
  out.reserve(op.length());
  for (uint16_t i = 1; i < op.length(); ++i) out.push_back(op[i]);
  return out;
}

// The string literal from word `first` on, read only within the instruction.
inline std::string literal(const OpCode& op, uint16_t first) {
  std::string s;
  for (uint16_t i = first; i < op.length(); ++i) {
    const uint32_t w = op[i];
    for (int b = 0; b < 4; ++b) {
      const char c = char((w >> (8 * b)) & 0xFFu);
      if (c == '\0') return s;
      s.push_back(c);
    }
  }
  return s;
}

inline std::vector<uint32_t> stringWords(const char* s) {
  const size_t n = std::strlen(s);
  std::vector<uint32_t> out(n / 4 + 1, 0u);
  for (size_t i = 0; i < n; ++i) out[i / 4] |= uint32_t(static_cast<unsigned char>(s[i])) << (8 * (i % 4));
  return out;
}

// Whether the literal at operand index `at` of `ops` (operands without the opcode word) starts
// with "gl_"; if so, its second character becomes `c`.
inline bool renameBuiltinName(std::vector<uint32_t>& ops, size_t at, char c) {
  if (at >= ops.size()) return false;
  uint32_t& w = ops[at];
  if ((w & 0xFFu) != 'g' || ((w >> 8) & 0xFFu) != 'l' || ((w >> 16) & 0xFFu) != '_') return false;
  w = (w & ~0xFF00u) | uint32_t(static_cast<unsigned char>(c)) << 8;
  return true;
}

inline bool startsWithGl(const std::vector<uint32_t>& ops, size_t at) {
  if (at >= ops.size()) return false;
  const uint32_t w = ops[at];
  return (w & 0xFFu) == 'g' && ((w >> 8) & 0xFFu) == 'l' && ((w >> 16) & 0xFFu) == '_';
}

inline void append(libspirv::MutableBytecode& out, spv::Op op, const std::vector<uint32_t>& ops) {
  auto at = out.end();
  at.insert(op, ops.data(), ops.size());
}

inline void appendCopy(libspirv::MutableBytecode& out, const OpCode& op) {
  append(out, op.op(), operands(op));
}

inline void annotate(libspirv::MutableBytecode& out, std::initializer_list<uint32_t> ops) {
  auto at = out.findSectionEnd(libspirv::Bytecode::S_Annotations);
  at.insert(spv::OpDecorate, ops);
}

inline void annotateMember(libspirv::MutableBytecode& out, std::initializer_list<uint32_t> ops) {
  auto at = out.findSectionEnd(libspirv::Bytecode::S_Annotations);
  at.insert(spv::OpMemberDecorate, ops);
}

inline void memberName(libspirv::MutableBytecode& out, uint32_t type, uint32_t member, const char* name) {
  auto at = out.findSectionEnd(libspirv::Bytecode::S_Debug);
  at.insert(spv::OpMemberName, type, member, name);
}

[[noreturn]] inline void invalidModule() {
  throw std::system_error(GraphicsErrc::InvalidShaderModule);
}

}  // namespace Vantor::Detail::SpirvWords

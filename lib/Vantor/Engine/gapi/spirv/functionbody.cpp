/*
 * Encodes SPIR-V instructions into a word buffer that starts with a blank header, so that flush()
 * can wrap the buffer as a Bytecode and splice it into the module.
 */
#include "functionbody.h"

#include <stdexcept>

namespace Vantor::Detail {

namespace {

void put(std::vector<uint32_t>& words, spv::Op op, const uint32_t* operands, size_t n) {
  // The word count shares one 32-bit word with the opcode and has 16 bits: three operands give n +
  // 1 = 4 in the high half.
  if (n + 1 > 0xFFFFu) throw std::length_error("SPIR-V instruction longer than 65535 words");
  words.push_back(uint32_t(n + 1) << 16 | uint32_t(op));
  words.insert(words.end(), operands, operands + n);
}

}  // namespace

void FunctionBody::op(spv::Op op, std::initializer_list<uint32_t> operands) {
  put(words, op, operands.begin(), operands.size());
}

void FunctionBody::op(spv::Op op, const std::vector<uint32_t>& operands) {
  put(words, op, operands.data(), operands.size());
}

uint32_t FunctionBody::value(spv::Op op, uint32_t type, std::initializer_list<uint32_t> operands) {
  return value(op, type, std::vector<uint32_t>(operands));
}

uint32_t FunctionBody::value(spv::Op op, uint32_t type, const std::vector<uint32_t>& operands) {
  const uint32_t id = module.fetchAddBound();
  std::vector<uint32_t> all;
  all.reserve(operands.size() + 2);
  all.push_back(type);
  all.push_back(id);
  all.insert(all.end(), operands.begin(), operands.end());
  put(words, op, all.data(), all.size());
  return id;
}

void FunctionBody::flush() {
  auto at = module.end();
  flush(at);
}

void FunctionBody::flush(libspirv::MutableBytecode::Iterator& at) {
  // A buffer of just the header holds no instructions, so a repeated flush inserts nothing.
  if (words.size() == libspirv::Bytecode::HeaderSize) return;
  const libspirv::Bytecode gathered(words.data(), words.size());
  at.insert(gathered);
  // Keeps the header words, so gathering can go on after a flush.
  words.resize(libspirv::Bytecode::HeaderSize);
}

}  // namespace Vantor::Detail

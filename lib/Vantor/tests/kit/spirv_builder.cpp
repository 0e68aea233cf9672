/*
 * Assembles SPIR-V modules in memory and builds one sample compute module that way. Instructions
 * gather in a body without a header; words puts the five header words in front, as the id bound is
 * known only at the end. The sample takes its ids up front, because the entry point, names and
 * decorations refer to ids defined further down, and then writes the sections in the order SPIR-V
 * demands, noting the word offsets at which some of them begin.
 */
#include "spirv_builder.h"

namespace vantor_kit {

SpirvBuilder& SpirvBuilder::op(spv::Op op, std::initializer_list<uint32_t> operands) {
  // Naming the vector type selects the other overload; passing the list itself would call this one
  // without end.
  return this->op(op, std::vector<uint32_t>(operands));
}

SpirvBuilder& SpirvBuilder::op(spv::Op op, const std::vector<uint32_t>& operands) {
  // The high half holds the word count, this word included: OpTypeFloat with two operands takes 3
  // words, so its first is 0x00030016.
  body.push_back(uint32_t(operands.size() + 1) << 16 | uint32_t(op));
  body.insert(body.end(), operands.begin(), operands.end());
  return *this;
}

SpirvBuilder& SpirvBuilder::opString(spv::Op op, std::initializer_list<uint32_t> before, std::string_view s,
                                     std::initializer_list<uint32_t> after) {
  std::vector<uint32_t> operands(before);
  const auto text = literal(s);
  operands.insert(operands.end(), text.begin(), text.end());
  operands.insert(operands.end(), after.begin(), after.end());
  return this->op(op, operands);
}

SpirvBuilder& SpirvBuilder::word(uint32_t w) {
  body.push_back(w);
  return *this;
}

std::vector<uint32_t> SpirvBuilder::words() const {
  // After the sample's fourteen ids nextId is 15, which serves as the bound, since each id must
  // lie below it.
  std::vector<uint32_t> out = {spv::MagicNumber, 0x00010000u, 0u, nextId, 0u};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint32_t> SpirvBuilder::literal(std::string_view s) {
  // The extra word leaves room for the terminator: "main" fills one word, 0x6E69616D, and a
  // second, zero word ends it.
  std::vector<uint32_t> out(s.size() / 4 + 1, 0u);
  for (size_t i = 0; i < s.size(); ++i) out[i / 4] |= uint32_t(uint8_t(s[i])) << (8 * (i % 4));
  return out;
}

SpirvSample spirvSample(const SpirvSampleOptions& options) {
  SpirvBuilder b;
  SpirvSample s;
  const uint32_t glsl  = b.id();
  const uint32_t file  = b.id();
  s.main               = b.id();
  s.voidType           = b.id();
  s.floatType          = b.id();
  s.vec4Type           = b.id();
  s.uintType           = b.id();
  s.length3            = b.id();
  s.arrayType          = b.id();
  s.blockType          = b.id();
  s.pointerType        = b.id();
  s.variable           = b.id();
  s.functionType       = b.id();
  const uint32_t label = b.id();

  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.opString(spv::OpExtension, {}, "SPV_KHR_storage_buffer_storage_class");
  b.opString(spv::OpExtInstImport, {glsl}, "GLSL.std.450");
  b.op(spv::OpMemoryModel, {spv::AddressingModelLogical, spv::MemoryModelGLSL450});
  if (options.function) {
    b.opString(spv::OpEntryPoint, {spv::ExecutionModelGLCompute, s.main}, "main");
    b.op(spv::OpExecutionMode, {s.main, spv::ExecutionModeLocalSize, 8, 4, 1});
  }
  if (options.debug) {
    s.firstDebug = b.offset();
    b.opString(spv::OpString, {file}, "shader/main.comp");
    b.op(spv::OpSource, {spv::SourceLanguageGLSL, 450, file});
    b.opString(spv::OpName, {s.main}, "main");
    b.opString(spv::OpName, {s.blockType}, "Block");
    b.opString(spv::OpMemberName, {s.blockType, 0}, "a");
    b.opString(spv::OpMemberName, {s.blockType, 1}, "b");
  }
  if (options.annotations) {
    s.firstAnnotation = b.offset();
    // The vec4 takes 16 bytes, so b starts at 16; the stride of 16 is what the uniform block
    // layout asks of a float array.
    b.op(spv::OpDecorate, {s.arrayType, spv::DecorationArrayStride, 16});
    b.op(spv::OpMemberDecorate, {s.blockType, 0, spv::DecorationOffset, 0});
    b.op(spv::OpMemberDecorate, {s.blockType, 1, spv::DecorationOffset, 16});
    b.op(spv::OpDecorate, {s.blockType, spv::DecorationBlock});
    b.op(spv::OpDecorate, {s.variable, spv::DecorationDescriptorSet, 0});
    b.op(spv::OpDecorate, {s.variable, spv::DecorationBinding, 0});
  }
  s.firstType = b.offset();
  b.op(spv::OpTypeVoid, {s.voidType});
  b.op(spv::OpTypeFloat, {s.floatType, 32});
  b.op(spv::OpTypeVector, {s.vec4Type, s.floatType, 4});
  b.op(spv::OpTypeInt, {s.uintType, 32, 0});
  // The array type takes its length as the id of a constant, so the constant has to come first.
  b.op(spv::OpConstant, {s.uintType, s.length3, 3});
  b.op(spv::OpTypeArray, {s.arrayType, s.floatType, s.length3});
  b.op(spv::OpTypeStruct, {s.blockType, s.vec4Type, s.arrayType});
  b.op(spv::OpTypePointer, {s.pointerType, spv::StorageClassUniform, s.blockType});
  b.op(spv::OpVariable, {s.pointerType, s.variable, spv::StorageClassUniform});
  b.op(spv::OpTypeFunction, {s.functionType, s.voidType});
  if (options.function) {
    s.firstFunction = b.offset();
    b.op(spv::OpFunction, {s.voidType, s.main, spv::FunctionControlMaskNone, s.functionType});
    b.op(spv::OpLabel, {label});
    b.op(spv::OpReturn);
    b.op(spv::OpFunctionEnd);
  }
  s.words = b.words();
  // Without a function the offset is the module's end, so the range from firstType up to it still
  // covers the types.
  if (!options.function) s.firstFunction = s.words.size();
  return s;
}

}  // namespace vantor_kit

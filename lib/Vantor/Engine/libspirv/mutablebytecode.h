#pragma once

#include <Vantor/libspirv/bytecode.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace libspirv {

// An editable SPIR-V module that owns its words. Editing through an iterator keeps that iterator
// valid (re-pointed, with the new generation); every other iterator of the module is stale once
// the words have moved and must be made again, for example from a saved offset.
class VANTOR_API MutableBytecode : public Bytecode {
 public:
  class VANTOR_API Iterator : public Bytecode::Iterator {
   public:
    Iterator() = default;

    Iterator& operator++() {
      Bytecode::Iterator::operator++();
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }

    // Overwrites every word of the current instruction with a one-word OpNop.
    void setToNop();
    // Writes word i of the current instruction.
    void set(uint16_t i, uint32_t w);
    void set(uint16_t i, OpCode c);
    // Adds a word to the end of the current instruction, into a following OpNop when there is one.
    void append(uint32_t w);
    // Removes operand word i of the current instruction.
    void evict(uint16_t i);

    // Each insert goes before the current position and leaves the iterator after what it inserted.
    void insert(OpCode c);
    void insert(spv::Op op, const uint32_t* args, size_t n);
    void insert(spv::Op op, std::initializer_list<uint32_t> args);
    // An instruction with one or two ids and a string literal (cut at 120 or 116 characters).
    void insert(spv::Op op, uint32_t id, const char* s);
    void insert(spv::Op op, uint32_t id0, uint32_t id1, const char* s);
    // Every instruction of another module, without its header.
    void insert(const Bytecode& other);

    size_t toOffset() const;
    // Refreshes the owner's view, starts a new generation and points this iterator at `offset`.
    void invalidateIterator(size_t offset);

   private:
    friend class MutableBytecode;
    Iterator(MutableBytecode* owner, const Bytecode::Iterator& at);

    size_t currentLength() const;
    void insertWords(const uint32_t* words, size_t n);
    void insertString(spv::Op op, const uint32_t* ids, size_t idCount, const char* s, size_t maxChars);

    MutableBytecode* owner = nullptr;
  };

  // The empty module: a version 1.0 header with an id bound of 1 and no instructions.
  MutableBytecode();
  MutableBytecode(const uint32_t* spirv, size_t words);
  MutableBytecode(const MutableBytecode& other);
  MutableBytecode(MutableBytecode&& other) noexcept;
  MutableBytecode& operator=(const MutableBytecode& other);
  MutableBytecode& operator=(MutableBytecode&& other) noexcept;

  const uint32_t* opcodes() const { return code.data(); }

  Iterator begin();
  Iterator end();
  Iterator fromOffset(size_t words);

  Iterator findOpEntryPoint(spv::ExecutionModel model, std::string_view name);
  // Where the first executable instruction of the function `id` goes: after the OpFunction, its
  // parameters, the entry block's OpLabel and the OpVariables that open the block.
  Iterator findFunction(uint32_t id);

  Iterator findSection(Section s);
  Iterator findSection(Iterator from, Section s);
  Iterator findSectionEnd(Section s);

  // Hands out fresh ids by raising the id bound.
  uint32_t fetchAddBound();
  uint32_t fetchAddBound(uint32_t n);
  void setSpirvVersion(uint32_t v);

  void removeNops();
  void invalidateSpvPointers();

  // Declarations inserted at `it`. Those marked so return an equal earlier declaration (searched
  // from the first instruction up to `it`) instead of inserting a new one.
  uint32_t OpTypeVoid(Iterator& it);                                           // reused
  uint32_t OpTypeBool(Iterator& it);                                           // reused
  uint32_t OpTypeInt(Iterator& it, uint16_t width, bool isSigned);             // reused
  uint32_t OpTypeFloat(Iterator& it, uint16_t width);                          // reused
  uint32_t OpTypeVector(Iterator& it, uint32_t elem, uint32_t n);              // reused
  uint32_t OpTypeMatrix(Iterator& it, uint32_t column, uint32_t n);            // reused
  uint32_t OpTypeArray(Iterator& it, uint32_t elem, uint32_t lengthId);        // reused
  uint32_t OpTypeRuntimeArray(Iterator& it, uint32_t elem);                    // always new
  uint32_t OpTypeStruct(Iterator& it, const uint32_t* members, size_t count);  // always new
  uint32_t OpTypeStruct(Iterator& it, std::initializer_list<uint32_t> members);
  uint32_t OpTypePointer(Iterator& it, spv::StorageClass cls, uint32_t type);                   // reused
  uint32_t OpTypeFunction(Iterator& it, uint32_t ret);                                          // reused
  uint32_t OpTypeFunction(Iterator& it, uint32_t ret, std::initializer_list<uint32_t> params);  // reused
  uint32_t OpConstant(Iterator& it, uint32_t type, uint32_t value);                             // always new
  uint32_t OpConstant(Iterator& it, uint32_t type, int32_t value);                              // always new
  uint32_t OpVariable(Iterator& it, uint32_t type, spv::StorageClass cls);                      // always new
  uint32_t OpFunctionParameter(Iterator& it, uint32_t type);                                    // always new

  // The most parameters OpTypeFunction takes.
  static constexpr size_t MaxFunctionParams = 30;

 private:
  Iterator wrap(const Bytecode::Iterator& it) { return Iterator(this, it); }
  uint32_t& headerWord(size_t i);
  // A declaration whose result id is operand 1, followed by `operands`.
  uint32_t declareType(Iterator& it, spv::Op op, const uint32_t* operands, size_t n, bool reuse);
  // A value: result type, result id, then `operands`.
  uint32_t declareValue(Iterator& it, spv::Op op, uint32_t type, const uint32_t* operands, size_t n);

  std::vector<uint32_t> code;
};

}  // namespace libspirv

#pragma once

#include <Vantor/utility/export.h>

#include <spirv/unified1/spirv.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>

// Instruction words are read in place through OpCode references, so the type must be allowed to
// alias the uint32_t words it is laid over.
#if defined(__GNUC__)
#define VANTOR_SPIRV_MAY_ALIAS __attribute__((__may_alias__))
#else
#define VANTOR_SPIRV_MAY_ALIAS
#endif

namespace libspirv {

// A read-only view over the words of a SPIR-V module owned by someone else.
//
// Walks never leave the words they were given: an instruction whose word count is 0 or runs past
// the end of the module ends the iteration, as if the module stopped there.
class VANTOR_API Bytecode {
 public:
  // Words of the module header: magic, version, generator, id bound, schema.
  static constexpr size_t HeaderSize = 5;

  struct VANTOR_SPIRV_MAY_ALIAS OpCode {
    uint16_t code = 0;  // opcode, low half of the word
    uint16_t len  = 0;  // word count of the instruction, this word included

    spv::Op op() const { return spv::Op(word(0) & 0xFFFFu); }
    uint16_t length() const { return uint16_t(word(0) >> 16); }
    // Word i of the instruction: 0 is this word, 1 the first operand. Not checked against length().
    uint32_t operator[](uint16_t i) const { return word(i); }

   private:
    uint32_t word(uint16_t i) const;
  };

  enum Section : uint8_t {
    S_None             = 0,
    S_Capability       = 1,
    S_Extension        = 2,
    S_ExtInstImport    = 3,
    S_MemoryModel      = 4,
    S_EntryPoint       = 5,
    S_ExecutionMode    = 6,
    S_Debug            = 7,
    S_Annotations      = 8,
    S_Types            = 9,  // types, constants and global variables
    S_FuncDeclarations = 10,
    S_FuncDefinitions  = 11,
  };

  enum TraverseMode : uint8_t {
    T_PreOrder  = 0,
    T_PostOrder = 1,
  };

  class VANTOR_API Iterator {
   public:
    Iterator() = default;

    const OpCode& operator*() const { return *code; }
    const OpCode* operator->() const { return code; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const Iterator& other) const { return code == other.code; }

    const OpCode* code = nullptr;  // the current instruction
    uint32_t gen       = 0;        // the generation of the module when this iterator was made

   protected:
    friend class Bytecode;
    Iterator(const OpCode* at, const OpCode* stop, uint32_t gen);

    // Places the iterator at the instruction starting at `at`, or at the end when that
    // instruction cannot be walked (no words left, a word count of 0 or one running past the end).
    void settle(const OpCode* at);

    const OpCode* stop = nullptr;  // one past the last word of the module
  };

  struct AccessChain {
    const OpCode* type = nullptr;  // a type declaration
    uint32_t index     = 0;        // the member or element through which the walk went below it
  };

  struct TraverseContext {
    Iterator typesB;
    Iterator typesE;
    TraverseMode mode = T_PreOrder;
  };

  // How deep traverseType goes below the root type.
  static constexpr uint32_t MaxTraverseDepth = 256;

  Bytecode(const uint32_t* spirv, size_t words);

  Iterator begin() const;
  Iterator end() const;
  size_t size() const { return codeLen; }

  // Header words; 0 when the module is too short to hold them.
  uint32_t bound() const;
  uint32_t spirvVersion() const;

  // The execution model of the first OpEntryPoint, spv::ExecutionModelMax without one.
  spv::ExecutionModel findExecutionModel() const;

  Iterator fromOffset(size_t words) const;
  size_t toOffset(const OpCode& op) const;

  // The first instruction at or after `from` that starts section `s` or a later one; end() if none.
  Iterator findSection(Section s) const;
  Iterator findSection(Iterator from, Section s) const;
  Iterator findSectionEnd(Section s) const;

  // The type declaration with result id `id` in the types section; end() if none.
  Iterator findOpType(uint32_t id) const;

  static bool isTypeDecl(spv::Op op);
  static bool isBasicTypeDecl(spv::Op op);

  using TraverseFn = std::function<void(const AccessChain* chain, uint32_t len)>;
  // Walks the tree of a type, calling fn with the chain from the root to every type it visits.
  void traverseType(uint32_t typeId, TraverseFn fn, TraverseMode mode = T_PreOrder) const;

 protected:
  Bytecode() = default;
  void setView(const uint32_t* words, size_t n) {
    spirv   = words;
    codeLen = n;
  }
  Iterator iteratorAt(const uint32_t* at) const;
  const OpCode* endWord() const;

  const uint32_t* spirv = nullptr;
  size_t codeLen        = 0;
  uint32_t iteratorGen  = 0;

 private:
  static const OpCode* findTypeDecl(const TraverseContext& ctx, uint32_t id);
  static const OpCode* findConstant(const TraverseContext& ctx, uint32_t id);
  void traverseType(const TraverseContext& ctx, AccessChain* chain, uint32_t depth, const OpCode* decl,
                    const TraverseFn& fn) const;
};

}  // namespace libspirv

#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace skarda {
/// Type of a script symbol. The file stores it in four bits; the values 8 to 15 carry no name and
/// are kept as read.
enum class DaedalusDataType : std::uint32_t {
  VOID      = 0,
  FLOAT     = 1,
  INT       = 2,
  STRING    = 3,
  CLASS     = 4,
  FUNCTION  = 5,
  PROTOTYPE = 6,
  INSTANCE  = 7,

  void_     = VOID,
  float_    = FLOAT,
  integer   = INT,
  string    = STRING,
  class_    = CLASS,
  function  = FUNCTION,
  prototype = PROTOTYPE,
  instance  = INSTANCE,
};

/// Message names of the eight named types, indexed by their value.
inline constexpr std::array<std::string_view, 8> DAEDALUS_DATA_TYPE_NAMES = {
    "void", "float", "int", "string", "class", "function", "prototype", "instance",
};

/// What messages print for a type value that has no name (8 to 15, or a return-type word that
/// is no type at all).
inline constexpr std::string_view DAEDALUS_UNNAMED_TYPE_NAME = "unknown";

/// The message name of any type value; never reads outside the name table.
constexpr std::string_view daedalus_type_name(DaedalusDataType type) noexcept {
  const auto v = static_cast<std::uint32_t>(type);
  return v < DAEDALUS_DATA_TYPE_NAMES.size() ? DAEDALUS_DATA_TYPE_NAMES[v] : DAEDALUS_UNNAMED_TYPE_NAME;
}

/// True for the eight types that have a name.
constexpr bool is_named_type(DaedalusDataType type) noexcept {
  return static_cast<std::uint32_t>(type) < DAEDALUS_DATA_TYPE_NAMES.size();
}

/// Bits of a symbol's flags word. The file supplies the low six; value 32 has no name and is
/// kept as read. The last two are only ever set at run time.
namespace DaedalusSymbolFlag {
inline constexpr std::uint32_t CONST       = 1U << 0U;
inline constexpr std::uint32_t RETURN      = 1U << 1U;
inline constexpr std::uint32_t MEMBER      = 1U << 2U;
inline constexpr std::uint32_t EXTERNAL    = 1U << 3U;
inline constexpr std::uint32_t MERGED      = 1U << 4U;
inline constexpr std::uint32_t TRAP_ACCESS = 1U << 6U;
inline constexpr std::uint32_t FUNC_LOCALS = 1U << 7U;

inline constexpr std::uint32_t const_      = CONST;
inline constexpr std::uint32_t return_     = RETURN;
inline constexpr std::uint32_t member      = MEMBER;
inline constexpr std::uint32_t external    = EXTERNAL;
inline constexpr std::uint32_t merged      = MERGED;
inline constexpr std::uint32_t access_trap = TRAP_ACCESS;
}  // namespace DaedalusSymbolFlag

/// Opcodes of the bytecode. Any other byte value decodes as a one-byte instruction.
enum class DaedalusOpcode : std::uint8_t {
  ADD     = 0,
  SUB     = 1,
  MUL     = 2,
  DIV     = 3,
  MOD     = 4,
  OR      = 5,
  ANDB    = 6,
  LT      = 7,
  GT      = 8,
  MOVI    = 9,
  ORR     = 11,
  AND     = 12,
  LSL     = 13,
  LSR     = 14,
  LTE     = 15,
  EQ      = 16,
  NEQ     = 17,
  GTE     = 18,
  ADDMOVI = 19,
  SUBMOVI = 20,
  MULMOVI = 21,
  DIVMOVI = 22,
  PLUS    = 30,
  NEGATE  = 31,
  NOT     = 32,
  CMPL    = 33,
  NOP     = 45,
  RSR     = 60,
  BL      = 61,
  BE      = 62,
  PUSHI   = 64,
  PUSHV   = 65,
  PUSHVI  = 67,
  MOVS    = 70,
  MOVSS   = 71,
  MOVVF   = 72,
  MOVF    = 73,
  MOVVI   = 74,
  B       = 75,
  BZ      = 76,
  GMOVI   = 80,
  PUSHVV  = 245,

  add     = ADD,
  sub     = SUB,
  mul     = MUL,
  div     = DIV,
  mod     = MOD,
  or_     = OR,
  andb    = ANDB,
  lt      = LT,
  gt      = GT,
  movi    = MOVI,
  orr     = ORR,
  and_    = AND,
  lsl     = LSL,
  lsr     = LSR,
  lte     = LTE,
  eq      = EQ,
  neq     = NEQ,
  gte     = GTE,
  addmovi = ADDMOVI,
  submovi = SUBMOVI,
  mulmovi = MULMOVI,
  divmovi = DIVMOVI,
  plus    = PLUS,
  negate  = NEGATE,
  not_    = NOT,
  cmpl    = CMPL,
  nop     = NOP,
  rsr     = RSR,
  bl      = BL,
  be      = BE,
  pushi   = PUSHI,
  pushv   = PUSHV,
  pushvi  = PUSHVI,
  movs    = MOVS,
  movss   = MOVSS,
  movvf   = MOVVF,
  movf    = MOVF,
  movvi   = MOVVI,
  b       = B,
  bz      = BZ,
  gmovi   = GMOVI,
  pushvv  = PUSHVV,
};
}  // namespace skarda

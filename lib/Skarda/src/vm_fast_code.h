#pragma once
// The form the interpreter loop runs: one entry per code address, naming the handler for the
// instruction there, or for a common run of instructions starting there taken as one step.
#include <skarda/script_instruction.h>

#include <cstdint>
#include <span>
#include <vector>

namespace skarda {
/// Whether the opcode takes two ints from the stack and leaves one: the arithmetic, logic and
/// comparison operators that the fused runs compute in one step.
inline bool is_int_binop(DaedalusOpcode op) {
  const auto v = static_cast<std::uint8_t>(op);
  return v <= 8 || (v >= 11 && v <= 18);
}

/// The handler of a code address. A fused run falls back to the handler of its first
/// instruction alone (`single`) whenever one of its instructions would not take its plain path,
/// so anything unusual (an error above all) happens as it would have without the fusion.
enum class FastKind : std::uint8_t {
  generic,   // the full instruction, with every check of its own
  past_end,  // an address at or after the end of the code
  rsr,
  pushi,
  pushv,  // PUSHV and PUSHVI
  pushvv,
  b,      // to an address inside the code
  bz,     // the same
  binop,  // two ints to one; `aux` is the opcode
  movi,   // MOVI and MOVVF
  movs,
  bl,
  be,
  // Runs of instructions taken as one step.
  var_bz,            // PUSHV a; BZ b
  arith_store,       // (PUSHI|PUSHV) a; (PUSHI|PUSHV) b; binop; PUSHV c; MOVI
  store_top,         // PUSHV a; MOVI
  store_text,        // PUSHV a; MOVS
  b_var_bz,          // B to a var_bz
  arith_store_back,  // an arith_store followed by a B inside the code: a loop's step and its way back
  // An arith_store that adds to or subtracts from its own target a constant (x = x +- k, or
  // x = k +- x): PUSHI k and PUSHV x in either order, ADD or SUB, PUSHV x, MOVI.
  step_store,
  step_store_back,  // the same followed by a B inside the code
  // (PUSHI|PUSHV|PUSHVI) a; (PUSHI|PUSHV|PUSHVI) b; BE c: an external's two arguments and its call.
  pushes_be,
  // An expression of immediates, variables and two-int operators (see FastChain); `b` is its
  // position among the machine's chains.
  chain,
  gmovi,
  movf,
};

/// One entry holds the instruction at its address as well (its opcode and operand; the size
/// follows from the opcode), so the decoded code is kept in this form alone.
struct FastOp {
  FastKind kind     = FastKind::past_end;
  FastKind single   = FastKind::past_end;
  DaedalusOpcode op = DaedalusOpcode::ADD;
  /// The element index of a PUSHV here; for an arith_store the opcode of its operator and
  /// which of its two pushes is a PUSHV; for pushes_be which push is a PUSHV.
  std::uint8_t aux = 0;
  /// The operand of the instruction here.
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;

  static constexpr std::uint8_t first_is_variable  = 0x40;
  static constexpr std::uint8_t second_is_variable = 0x80;
  static constexpr std::uint8_t opcode_bits        = 0x3F;

  /// The instruction here, as `DaedalusPackedInstruction::decode` gives it.
  [[nodiscard]] DaedalusPackedInstruction packed() const noexcept {
    DaedalusPackedInstruction p;
    p.op                  = op;
    p.operand             = a;
    const auto kind_of_op = detail::operand_kind(op);
    p.size                = kind_of_op == detail::OperandKind::none               ? 1
                            : kind_of_op == detail::OperandKind::symbol_and_index ? 6
                                                                                  : 5;
    p.index               = kind_of_op == detail::OperandKind::symbol_and_index ? aux : 0;
    return p;
  }
};
static_assert(sizeof(FastOp) == 16);

/// Addresses after the code that still get an entry: an instruction that starts inside the code
/// ends at most this far past it, so a step never reads beyond the table.
inline constexpr std::uint32_t fast_code_tail = 8;

/// The entries for `decoded` (one per code byte, as the machine keeps it), and `fast_code_tail`
/// more past its end.
std::vector<FastOp> build_fast_code(std::span<const DaedalusPackedInstruction> decoded);
}  // namespace skarda

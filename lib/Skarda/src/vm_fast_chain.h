#pragma once
// Expressions the loop computes in one step: a run of pushes of immediates and variables and
// two-int operators, as the compiler writes an expression, with the store or the branch that
// takes its value.
#include <skarda/vm_fast_code.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace skarda {
/// No GMOVI before an operand.
inline constexpr std::uint32_t no_instance = 0xFFFFFFFFU;

/// One operand pushed and the operator that takes it (with the chain's value so far below it).
struct FastLink {
  std::uint32_t operand = 0;  // the immediate, or the symbol index of the variable
  /// The instance symbol a GMOVI right before the push names, or `no_instance`.
  std::uint32_t instance = no_instance;
  DaedalusOpcode op      = DaedalusOpcode::ADD;
  bool variable          = false;
};

/// What takes the chain's value: nothing (it stays on the stack), `PUSHV t; MOVI`, or `BZ`.
enum class FastChainEnd : std::uint8_t { none, store, branch };

/// The code at one address, read as one expression:
///
///     (PUSH first | the value on top) (PUSH operand; operator)+ [operator] [PUSHV t; MOVI | BZ]
///
/// where the optional lone operator takes the chain's value and the value below it, and each
/// push, the store's included, may follow a GMOVI (as members of an instance are named). A chain
/// of one push and a store needs no operator.
struct FastChain {
  static constexpr std::size_t max_links = 6;

  FastLink first;
  std::array<FastLink, max_links> links{};
  std::uint8_t count = 0;
  /// The first operand is the value on top of the stack, not a push of the chain.
  bool from_stack = false;
  bool below      = false;
  DaedalusOpcode below_op = DaedalusOpcode::ADD;
  FastChainEnd end        = FastChainEnd::none;
  /// The symbol stored into, or the address branched to, and the GMOVI before the store's push.
  std::uint32_t target          = 0;
  std::uint32_t target_instance = no_instance;
  /// Bytes of code the chain covers.
  std::uint32_t size = 0;
  /// Values the chain takes from the stack, and the slots above the top it fills.
  std::uint8_t taken = 0;
  std::uint8_t room  = 0;
};

/// Marks with `FastKind::chain` the entries of `fast` that start a chain and have no handler of
/// their own for a longer run; their `b` is the chain's position in the result.
std::vector<FastChain> build_fast_chains(std::span<const DaedalusPackedInstruction> decoded,
                                         std::vector<FastOp>& fast);
}  // namespace skarda

/*
 * Finds the places in the decoded code where a whole integer expression can be computed in one
 * step. It runs over the table that build_fast_code has filled and takes only entries still
 * without a fused run. Each chain found goes into the returned list, and its entry in the table is
 * pointed at it by position, so list and table have to be kept together.
 */
#include <skarda/vm_fast_chain.h>

namespace skarda {
namespace {
using Op = DaedalusOpcode;

bool is_push(Op op) {
  return op == Op::PUSHI || op == Op::PUSHV || op == Op::PUSHVI;
}

FastLink operand_of(const DaedalusPackedInstruction& push) {
  return FastLink{push.operand, no_instance, Op::ADD, push.op != Op::PUSHI};
}
}  // namespace

// Tries each code address as a start, so chains overlap: a branch into the middle of an expression
// can find a shorter chain there. `fast` must hold at least one entry per element of `decoded`.
std::vector<FastChain> build_fast_chains(std::span<const DaedalusPackedInstruction> decoded,
                                         std::vector<FastOp>& fast) {
  const auto code_size = static_cast<std::uint64_t>(decoded.size());
  // The instruction at `at`, when it starts inside the code.
  const auto at_address = [&](std::uint64_t at) -> const DaedalusPackedInstruction* {
    // Addresses are 64-bit here, so adding a size to one near the 32-bit limit cannot wrap back
    // into the code.
    return at < code_size ? &decoded[static_cast<std::size_t>(at)] : nullptr;
  };
  std::vector<FastChain> chains;
  for (std::uint32_t address = 0; address < code_size; ++address) {
    FastOp& f = fast[address];
    // A longer run with a handler of its own keeps it.
    if (f.kind != f.single ||
        (f.single != FastKind::pushi && f.single != FastKind::pushv && f.single != FastKind::gmovi))
      continue;
    // A push at `at`, after a GMOVI or not: the operand, and where the code goes on after it.
    const auto operand_at = [&](std::uint64_t at, FastLink& link) -> std::uint64_t {
      const DaedalusPackedInstruction* in = at_address(at);
      std::uint32_t instance              = no_instance;
      if (in != nullptr && in->op == Op::GMOVI) {
        instance = in->operand;
        at += in->size;
        in = at_address(at);
      }
      // 0 means that no operand was found; it cannot be a real answer, because the address after a
      // push is at least its size.
      if (in == nullptr || !is_push(in->op)) return 0;
      link          = operand_of(*in);
      link.instance = instance;
      return at + in->size;
    };

    FastChain c;
    std::uint64_t at = address;
    {
      FastLink head;
      const std::uint64_t next = operand_at(at, head);
      if (next == 0) continue;
      const DaedalusPackedInstruction* then = at_address(next);
      FastLink second;
      if (then != nullptr && is_int_binop(then->op)) {
        // `at` stays on this push, so the loop below reads it again as the first link; only the
        // operand under it comes from the stack.
        c.from_stack = true;
      } else if (operand_at(next, second) != 0) {
        c.first = head;
        at      = next;
      } else {
        continue;
      }
    }
    // A longer expression is cut after six links. Its value then stays on the stack, and a chain
    // starting at the next push can go on from it with from_stack.
    while (c.count < FastChain::max_links) {
      FastLink link;
      const std::uint64_t next = operand_at(at, link);
      if (next == 0) break;
      const DaedalusPackedInstruction* op = at_address(next);
      if (op == nullptr || !is_int_binop(op->op)) break;
      link.op            = op->op;
      c.links[c.count++] = link;
      at                 = next + op->size;
    }
    if (c.count == 0 && c.from_stack) continue;
    if (const DaedalusPackedInstruction* op = at_address(at); c.count > 0 && op != nullptr && is_int_binop(op->op)) {
      c.below    = true;
      c.below_op = op->op;
      at += op->size;
    }
    FastLink store;
    if (const std::uint64_t next = operand_at(at, store); next != 0 && store.variable) {
      const DaedalusPackedInstruction* then = at_address(next);
      if (then != nullptr && (then->op == Op::MOVI || then->op == Op::MOVVF)) {
        c.end             = FastChainEnd::store;
        c.target          = store.operand;
        c.target_instance = store.instance;
        at                = next + then->size;
      }
    }
    // A BZ out of the code is left out of the chain, so it still runs by itself and is refused
    // there.
    if (const DaedalusPackedInstruction* last = at_address(at);
        c.end == FastChainEnd::none && last != nullptr && last->op == Op::BZ && last->operand < code_size) {
      c.end    = FastChainEnd::branch;
      c.target = last->operand;
      at += last->size;
    }
    // A push alone is a chain only with its store.
    if (c.count == 0 && c.end != FastChainEnd::store) continue;
    // PUSHV a; PUSHI 3; ADD; BZ gives 5 + 5 + 1 + 5 = 16 bytes.
    c.size  = static_cast<std::uint32_t>(at - address);
    c.taken = static_cast<std::uint8_t>((c.from_stack ? 1 : 0) + (c.below ? 1 : 0));
    // An operand and the value under it fill two slots; with from_stack the lower one is already
    // there, so only one more is needed.
    c.room  = static_cast<std::uint8_t>(c.from_stack ? 1 : 2);
    // `single` and `a` stay as they were, since the loop falls back to the first push alone when
    // the chain cannot take its plain path.
    f.kind  = FastKind::chain;
    f.b     = static_cast<std::uint32_t>(chains.size());
    chains.push_back(c);
  }
  return chains;
}
}  // namespace skarda

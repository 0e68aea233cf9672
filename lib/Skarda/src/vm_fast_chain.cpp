#include <skarda/vm_fast_chain.h>

namespace skarda {
namespace {
using Op = DaedalusOpcode;

bool is_binop(Op op) {
  const auto v = static_cast<std::uint8_t>(op);
  return v <= 8 || (v >= 11 && v <= 18);
}

bool is_push(Op op) {
  return op == Op::PUSHI || op == Op::PUSHV || op == Op::PUSHVI;
}

FastLink operand_of(const DaedalusPackedInstruction& push) {
  return FastLink{push.operand, Op::ADD, push.op != Op::PUSHI};
}
}  // namespace

std::vector<FastChain> build_fast_chains(std::span<const DaedalusPackedInstruction> decoded,
                                         std::vector<FastOp>& fast) {
  const auto code_size = static_cast<std::uint64_t>(decoded.size());
  // The instruction at `at`, when it starts inside the code.
  const auto at_address = [&](std::uint64_t at) -> const DaedalusPackedInstruction* {
    return at < code_size ? &decoded[static_cast<std::size_t>(at)] : nullptr;
  };
  std::vector<FastChain> chains;
  for (std::uint32_t address = 0; address < code_size; ++address) {
    FastOp& f = fast[address];
    // A longer run with a handler of its own keeps it.
    if (f.kind != f.single || (f.single != FastKind::pushi && f.single != FastKind::pushv)) continue;
    const DaedalusPackedInstruction& head = decoded[address];
    const DaedalusPackedInstruction* next = at_address(std::uint64_t{address} + head.size);
    if (next == nullptr) continue;

    FastChain c;
    std::uint64_t at = address;
    if (is_push(next->op)) {
      c.first = operand_of(head);
      at += head.size;
    } else if (is_binop(next->op)) {
      c.from_stack = true;
    } else {
      continue;
    }
    while (c.count < FastChain::max_links) {
      const DaedalusPackedInstruction* push = at_address(at);
      if (push == nullptr || !is_push(push->op)) break;
      const DaedalusPackedInstruction* op = at_address(at + push->size);
      if (op == nullptr || !is_binop(op->op)) break;
      FastLink link = operand_of(*push);
      link.op       = op->op;
      c.links[c.count++] = link;
      at += push->size + op->size;
    }
    if (c.count == 0) continue;
    if (const DaedalusPackedInstruction* op = at_address(at); op != nullptr && is_binop(op->op)) {
      c.below    = true;
      c.below_op = op->op;
      at += op->size;
    }
    if (const DaedalusPackedInstruction* last = at_address(at)) {
      const DaedalusPackedInstruction* then = at_address(at + last->size);
      if ((last->op == Op::PUSHV || last->op == Op::PUSHVI) && then != nullptr &&
          (then->op == Op::MOVI || then->op == Op::MOVVF)) {
        c.end    = FastChainEnd::store;
        c.target = last->operand;
        at += last->size + then->size;
      } else if (last->op == Op::BZ && last->operand < code_size) {
        c.end    = FastChainEnd::branch;
        c.target = last->operand;
        at += last->size;
      }
    }
    c.size  = static_cast<std::uint32_t>(at - address);
    c.taken = static_cast<std::uint8_t>((c.from_stack ? 1 : 0) + (c.below ? 1 : 0));
    c.room  = static_cast<std::uint8_t>(c.from_stack ? 1 : 2);
    f.kind  = FastKind::chain;
    f.b     = static_cast<std::uint32_t>(chains.size());
    chains.push_back(c);
  }
  return chains;
}
}  // namespace skarda

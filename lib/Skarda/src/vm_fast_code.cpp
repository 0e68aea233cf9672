/*
 * Translates decoded instructions into the table the interpreter loop jumps through. A first pass
 * gives each address its single handler and, where the instructions after it form a known run, a
 * fused one. Two later passes refine entries by looking at other entries: branches that land on a
 * variable test, then arithmetic stores that step a counter or are followed by a branch. Those
 * passes need the whole table filled, because a branch may lead forward.
 */
#include <skarda/vm_fast_code.h>

namespace skarda {
namespace {
using Op = DaedalusOpcode;

// PUSHVI is left out because arith_store marks only a PUSHV as a variable; a PUSHVI let in here
// would have its operand read as an immediate.
bool is_push(Op op) {
  return op == Op::PUSHI || op == Op::PUSHV;
}

bool is_argument_push(Op op) {
  return is_push(op) || op == Op::PUSHVI;
}

/// The handler of the instruction at an address, and its operand.
FastOp single_op(const DaedalusPackedInstruction& in, std::uint32_t code_size) {
  FastOp f;
  f.op = in.op;
  f.a  = in.operand;
  switch (in.op) {
    case Op::RSR:
      f.single = FastKind::rsr;
      break;
    case Op::PUSHI:
      f.single = FastKind::pushi;
      break;
    case Op::PUSHV:
    case Op::PUSHVI:
      f.single = FastKind::pushv;
      break;
    case Op::PUSHVV:
      f.single = FastKind::pushvv;
      f.aux    = in.index;
      break;
    // A branch out of the code is left to the full path, which refuses it.
    case Op::B:
      f.single = in.operand < code_size ? FastKind::b : FastKind::generic;
      break;
    case Op::BZ:
      f.single = in.operand < code_size ? FastKind::bz : FastKind::generic;
      break;
    case Op::MOVI:
    case Op::MOVVF:
      f.single = FastKind::movi;
      break;
    case Op::MOVS:
      f.single = FastKind::movs;
      break;
    case Op::MOVF:
      f.single = FastKind::movf;
      break;
    case Op::BL:
      f.single = FastKind::bl;
      break;
    case Op::BE:
      f.single = FastKind::be;
      break;
    case Op::GMOVI:
      f.single = FastKind::gmovi;
      break;
    default:
      // The integer operators share one handler, which picks the operation from the entry's `op`.
      f.single = is_int_binop(in.op) ? FastKind::binop : FastKind::generic;
      break;
  }
  // Equal `kind` and `single` mean that no run starts here; build_fast_chains relies on this to
  // find free entries.
  f.kind = f.single;
  return f;
}
}  // namespace

std::vector<FastOp> build_fast_code(std::span<const DaedalusPackedInstruction> decoded) {
  const auto code_size = static_cast<std::uint32_t>(decoded.size());
  // The tail entries keep their default kind, past_end, so running off the code lands on a handler
  // that raises.
  std::vector<FastOp> fast(std::size_t{code_size} + fast_code_tail);
  // The instruction `n` steps after `address`, when it starts inside the code.
  const auto after = [&](std::uint32_t address, int n) -> const DaedalusPackedInstruction* {
    std::uint64_t at = address;
    for (int i = 0; i < n; ++i) {
      at += decoded[static_cast<std::size_t>(at)].size;
      // Checked after each step, so the next size is read only from an instruction that starts
      // inside the code.
      if (at >= code_size) return nullptr;
    }
    return &decoded[static_cast<std::size_t>(at)];
  };

  for (std::uint32_t address = 0; address < code_size; ++address) {
    const DaedalusPackedInstruction& first = decoded[address];
    FastOp f                               = single_op(first, code_size);
    const auto* second                     = after(address, 1);
    if (first.op == Op::PUSHV && second != nullptr) {
      // The branch target is tested here because the var_bz handler jumps to `b` without a check
      // of its own.
      if (second->op == Op::BZ && second->operand < code_size) {
        f.kind = FastKind::var_bz;
        f.b    = second->operand;
      } else if (second->op == Op::MOVI) {
        f.kind = FastKind::store_top;
      } else if (second->op == Op::MOVS) {
        f.kind = FastKind::store_text;
      }
    }
    // An instance argument of an external is pushed with PUSHVI.
    if (is_argument_push(first.op) && second != nullptr && is_argument_push(second->op) &&
        after(address, 2) != nullptr && after(address, 2)->op == Op::BE) {
      f.kind = FastKind::pushes_be;
      // Only the two flag bits are used: PUSHV followed by PUSHI gives 0x40, two variables give
      // 0xC0.
      f.aux  = static_cast<std::uint8_t>((first.op != Op::PUSHI ? FastOp::first_is_variable : 0U) |
                                        (second->op != Op::PUSHI ? FastOp::second_is_variable : 0U));
      f.b    = second->operand;
      f.c    = after(address, 2)->operand;
    } else if (is_push(first.op) && second != nullptr && is_push(second->op)) {
      const auto* op    = after(address, 2);
      const auto* store = after(address, 3);
      const auto* movi  = after(address, 4);
      if (op != nullptr && is_int_binop(op->op) && store != nullptr && store->op == Op::PUSHV &&
          movi != nullptr && movi->op == Op::MOVI) {
        f.kind = FastKind::arith_store;
        // The opcode and both flags share one byte. This fits because the integer operators end at
        // 18, below the 0x3F mask: opcode 11 on two variables is 0x0B | 0x40 | 0x80 = 0xCB.
        f.aux  = static_cast<std::uint8_t>(static_cast<std::uint8_t>(op->op) |
                                          (first.op == Op::PUSHV ? FastOp::first_is_variable : 0U) |
                                          (second->op == Op::PUSHV ? FastOp::second_is_variable : 0U));
        f.b    = second->operand;
        f.c    = store->operand;
      }
    }
    fast[address] = f;
  }
  // Indexing with `a` stays in range, since single_op gives the kind b only to a branch whose
  // target lies inside the code.
  for (FastOp& f : fast)
    if (f.kind == FastKind::b && fast[f.a].kind == FastKind::var_bz) f.kind = FastKind::b_var_bz;
  // The run is 17 bytes long; the entry after it lies inside the table (its tail included).
  for (std::uint32_t address = 0; address < code_size; ++address) {
    FastOp& f = fast[address];
    if (f.kind != FastKind::arith_store) continue;
    const auto op            = static_cast<Op>(f.aux & FastOp::opcode_bits);
    const bool first_is_var  = (f.aux & FastOp::first_is_variable) != 0;
    const bool second_is_var = (f.aux & FastOp::second_is_variable) != 0;
    // Exactly one push is a variable, and it is the one stored into. For x = x + 1, pushed as
    // PUSHI 1; PUSHV x, the second push is the variable and b equals c; y = x + 1 fails the last
    // test and stays an arith_store.
    const bool step          = (op == Op::ADD || op == Op::SUB) && first_is_var != second_is_var &&
                      (first_is_var ? f.a : f.b) == f.c;
    // A branch inside the code after it (b or b_var_bz): a loop's step and its way back.
    const FastKind after_run = fast[address + 17].kind;
    // A branch out of the code has the kind generic and does not count, because the handlers of
    // the back forms follow the branch without testing its target.
    const bool back          = after_run == FastKind::b_var_bz || after_run == FastKind::b;
    if (step) {
      f.kind = back ? FastKind::step_store_back : FastKind::step_store;
    } else if (back) {
      f.kind = FastKind::arith_store_back;
    }
  }
  return fast;
}
}  // namespace skarda

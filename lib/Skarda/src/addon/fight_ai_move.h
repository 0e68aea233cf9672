/*
 * Defines the fight-move values and tells the script binding how to treat a member of that type.
 * The fixed 32-bit base type lets the enum hold unnamed numbers as well.
 */
#pragma once
#include <skarda/script_binding.h>

#include <cstddef>
#include <cstdint>

namespace skarda {
/// One step of a fight-AI move list (`IFightAi::move`). The values 12 to 14, 16 and 20 to 22
/// have no name but may still be stored.
enum class FightAiMove : std::uint32_t {
  NOP           = 0,
  RUN           = 1,
  RUN_BACK      = 2,
  JUMP_BACK     = 3,
  TURN          = 4,
  STRAFE        = 5,
  ATTACK        = 6,
  ATTACK_SIDE   = 7,
  ATTACK_FRONT  = 8,
  ATTACK_TRIPLE = 9,
  ATTACK_WHIRL  = 10,
  ATTACK_MASTER = 11,
  TURN_TO_HIT   = 15,
  PARRY         = 17,
  STAND_UP      = 18,
  WAIT          = 19,
  WAIT_LONGER   = 23,
  WAIT_EXT      = 24,

  // Lower-case aliases with the same values: both spellings compare equal, and a switch cannot
  // list both.
  nop           = NOP,
  run           = RUN,
  run_back      = RUN_BACK,
  jump_back     = JUMP_BACK,
  turn          = TURN,
  strafe        = STRAFE,
  attack        = ATTACK,
  attack_side   = ATTACK_SIDE,
  attack_front  = ATTACK_FRONT,
  attack_triple = ATTACK_TRIPLE,
  attack_whirl  = ATTACK_WHIRL,
  attack_master = ATTACK_MASTER,
  turn_to_hit   = TURN_TO_HIT,
  parry         = PARRY,
  stand_up      = STAND_UP,
  wait          = WAIT,
  wait_longer   = WAIT_LONGER,
  wait_ext      = WAIT_EXT,
};

// Lets FightAiMove fields be bound as script integers.
template <>
struct DaedalusMemberElement<FightAiMove> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  // Must stay equal to IFightAi::move_count, the length of the array being bound.
  static constexpr std::size_t counts[]    = {6};
};
}  // namespace skarda

#pragma once
#include <skarda/addon/fight_ai_move.h>
#include <skarda/script_instance.h>

#include <cstdint>

namespace skarda {
class DaedalusScript;

/// One fight-AI move list: the steps a character takes in one fight situation.
class IFightAi : public DaedalusInstance {
 public:
  static constexpr std::uint32_t move_count = 6;

  FightAiMove move[move_count]{};

  /// Binds the script class "C_FIGHTAI" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda

#pragma once
#include <skarda/script_instance.h>

#include <cstdint>

namespace skarda {
class DaedalusScript;

/// How a character reacts to an item offered in trade.
class IItemReact : public DaedalusInstance {
 public:
  std::int32_t npc{};
  std::int32_t trade_item{};
  std::int32_t trade_amount{};
  std::int32_t requested_cat{};
  std::int32_t requested_item{};
  std::int32_t requested_amount{};
  std::int32_t reaction{};

  /// Binds the script class "C_ITEMREACT" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda

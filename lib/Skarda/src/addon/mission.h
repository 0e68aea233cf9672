#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// A mission with the script functions that decide when it is offered, won, lost or obsolete.
class IMission : public DaedalusInstance {
 public:
  std::string name;
  std::string description;
  std::int32_t duration{};
  std::int32_t important{};
  std::int32_t offer_conditions{};
  std::int32_t offer{};
  std::int32_t success_conditions{};
  std::int32_t success{};
  std::int32_t failure_conditions{};
  std::int32_t failure{};
  std::int32_t obsolete_conditions{};
  std::int32_t obsolete{};
  std::int32_t running{};

  /// Binds the script class "C_MISSION" member by member.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda

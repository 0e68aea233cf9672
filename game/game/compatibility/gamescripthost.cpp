#include "gamescripthost.h"

#include "game/gamescript.h"
#include "morrak.h"

uint64_t GameScriptHost::tickCount() {
  return owner.tickCount();
}

World* GameScriptHost::world() {
  return owner.world();
}

std::string GameScriptHost::setting(std::string_view section, std::string_view key) {
  // Settings live in the global game object; without one nothing is set.
  if (Morrak::inst() == nullptr) return {};
  return std::string(Morrak::settingsGetS(section, key));
}

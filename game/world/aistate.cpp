/*
 * Finds a script state's companion functions by adding suffixes to its name; an unknown id sets
 * only funcIni.
 */
#include "aistate.h"

#include "game/gamescript.h"

#include <string>

AiState::AiState(GameScript& owner, size_t id) : funcIni(id) {
  const skarda::DaedalusSymbol* sym = owner.findSymbol(id);
  if (sym == nullptr) return;
  mname    = sym->name().c_str();
  funcLoop = owner.findSymbolIndex(sym->name() + "_Loop");
  funcEnd  = owner.findSymbolIndex(sym->name() + "_End");
}

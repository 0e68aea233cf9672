#include "fightai.h"

#include "morrak.h"

#include <skarda/vm.h>

FightAi::FightAi() {
  // Nothing is copied from the script yet; its machine goes when the constructor ends.
  auto vm = Morrak::inst()->createCindrelVm("Fight.dat", ScriptLang::NONE);
  (void)vm;
}

FightAi::~FightAi() = default;

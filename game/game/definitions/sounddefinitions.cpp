#include "sounddefinitions.h"

#include "morrak.h"

#include <skarda/vm.h>

SoundDefinitions::SoundDefinitions() {
  // Nothing is copied from the script yet; its machine goes when the constructor ends.
  auto vm = Morrak::inst()->createCindrelVm("Sfx.dat", ScriptLang::NONE);
  (void)vm;
}

SoundDefinitions::~SoundDefinitions() = default;

#include "musicdefinitions.h"

#include "morrak.h"

#include <skarda/vm.h>

MusicDefinitions::MusicDefinitions() : vm(Morrak::inst()->createCindrelVm("Music.dat", ScriptLang::NONE)) {}

MusicDefinitions::~MusicDefinitions() = default;

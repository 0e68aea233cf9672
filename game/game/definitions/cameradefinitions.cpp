#include "cameradefinitions.h"

#include "morrak.h"

#include <skarda/vm.h>

CameraDefinitions::CameraDefinitions() {
  // Nothing is copied from the script yet; its machine goes when the constructor ends.
  auto vm = Morrak::inst()->createCindrelVm("Camera.dat", ScriptLang::NONE);
  (void)vm;
}

CameraDefinitions::~CameraDefinitions() = default;

#include "visualfxdefinitions.h"

#include "morrak.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

VisualFxDefinitions::VisualFxDefinitions()
    : vm(Morrak::inst()->createCindrelVm("VisualFx.dat", ScriptLang::NONE)) {}

VisualFxDefinitions::~VisualFxDefinitions() = default;

const VisualFx* VisualFxDefinitions::get(std::string_view name) {
  // No effect can be built yet, so every name is one the table cannot give.
  if (vm == nullptr || name.empty()) return nullptr;
  Vantor::Log::e("invalid visual effect: \"", name, "\"");
  return nullptr;
}

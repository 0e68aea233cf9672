/*
 * Turns a message reference and a voice number into text: the voice's instance is fetched or made
 * first, then the member symbol is read against it.
 */
#include "svmdefinitions.h"

#include <skarda/vm.h>

#include <string>

std::string_view SvmDefinitions::find(std::string_view speech, int voice) {
  if (speech.empty() || speech.front() != '$' || voice < 0) return {};

  // operator[] inserts a null entry for a new voice, which the failing paths below erase again.
  std::shared_ptr<skarda::DaedalusInstance>& held = svm[voice];
  if (held == nullptr) {
    skarda::DaedalusSymbol* sym = vm.find_symbol_by_name("SVM_" + std::to_string(voice));
    if (sym == nullptr || sym->type() != skarda::DaedalusDataType::INSTANCE) {
      // Nothing cached: a later request looks again.
      svm.erase(voice);
      return {};
    }
    held = vm.init_opaque_instance(sym);
    if (held == nullptr) {
      svm.erase(voice);
      return {};
    }
  }

  // For "$ABC" and voice 3 the instance is SVM_3 and the member C_SVM.ABC.
  std::string member = "C_SVM.";
  member.append(speech.substr(1));
  const skarda::DaedalusSymbol* text = vm.find_symbol_by_name(member);
  if (text == nullptr || text->type() != skarda::DaedalusDataType::STRING || text->count() == 0)
    return {};
  return text->get_string(0, held.get());
}

/*
 * Binds the single line SMALLTALK01 if the script declares it; a C_SVM class without it is
 * accepted, and the field stays empty.
 */
#include <skarda/addon/registration.h>
#include <skarda/addon/svm.h>
#include <skarda/script.h>

namespace skarda {
void ISvm::register_(DaedalusScript& script) {
  log_script_class_registration("C_SVM", "ISvm");
  if (script.find_symbol_by_name("C_SVM.SMALLTALK01") != nullptr) {
    script.register_member("C_SVM.SMALLTALK01", &ISvm::smalltalk01);
  }
}
}  // namespace skarda

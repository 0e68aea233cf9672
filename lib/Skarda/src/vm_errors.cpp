/*
 * Builds the texts of the machine's exceptions. The two mismatch errors compose a full sentence
 * from the symbol's name, the native type given and the declared type, then hand it to their
 * common base, which keeps the symbol for whoever catches the error.
 */
#include <skarda/script_symbol.h>
#include <skarda/vm_errors.h>

namespace skarda {
DaedalusVmException::DaedalusVmException(std::string&& message) : DaedalusScriptError(std::move(message)) {}

// The symbol is kept as a plain pointer and not owned, so it has to outlive the use of the
// exception.
DaedalusIllegalExternalDefinition::DaedalusIllegalExternalDefinition(const DaedalusSymbol* sym,
                                                                     std::string&& message)
    : DaedalusScriptError(std::move(message)), sym(sym) {}

// The expected type comes from the symbol's declared result, so sym must not be null.
DaedalusIllegalExternalReturnType::DaedalusIllegalExternalReturnType(const DaedalusSymbol* sym,
                                                                     std::string&& provided)
    : DaedalusIllegalExternalDefinition(sym, "external " + sym->name() + " has illegal return type '" +
                                                 provided + "', expected '" +
                                                 std::string(daedalus_type_name(sym->rtype())) + "'") {}

// Given "int" and number 2 for a float parameter x, the text names x, then 'int' (no. 2), then the
// declared type. The name is that of the parameter, not of the function.
DaedalusIllegalExternalParameter::DaedalusIllegalExternalParameter(const DaedalusSymbol* sym,
                                                                   std::string&& provided,
                                                                   std::uint8_t number)
    : DaedalusIllegalExternalDefinition(sym, "external " + sym->name() + " has illegal parameter type '" +
                                                 provided + "' (no. " + std::to_string(number) +
                                                 "), expected '" +
                                                 std::string(daedalus_type_name(sym->type())) + "'") {}
}  // namespace skarda

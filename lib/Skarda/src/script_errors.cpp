/*
 * Builds the messages of the script exceptions, which all derive from DaedalusScriptError, so one
 * handler can catch them together. Each constructor formats its text in the base initialiser and
 * then keeps the details for the handler. Those taking a symbol read its name at once, so the
 * pointer must not be null.
 */
#include <skarda/script_errors.h>
#include <skarda/script_symbol.h>

namespace skarda {
std::string daedalus_native_type_name(const std::type_info& type) {
  const char* name = type.name();
  // Some standard libraries mark a type name with a leading '*', which is no part of the name. The
  // rest is whatever the compiler gives, often mangled: GCC returns "i" for int.
  if (*name == '*') ++name;
  return name;
}

DaedalusScriptError::DaedalusScriptError(std::string&& message) : Error(std::move(message)) {}

// The base is initialised before the member, so the message has copied the name by the time it is
// moved from.
DaedalusSymbolNotFound::DaedalusSymbolNotFound(std::string&& name)
    : DaedalusScriptError("symbol not found: " + name), name(std::move(name)) {}

// Binding a script member of 5 elements to a native array of 3 ends the message with "incorrect
// number of elements: given 3 expected 5".
DaedalusMemberRegistrationError::DaedalusMemberRegistrationError(const DaedalusSymbol* sym,
                                                                 std::string&& reason)
    : DaedalusScriptError("cannot register member " + sym->name() + ": " + reason), sym(sym) {}

// "Provided" is the native kind that check_member passes, such as "int"; "expected" is the type
// the script declares.
DaedalusInvalidRegistrationDataType::DaedalusInvalidRegistrationDataType(const DaedalusSymbol* sym,
                                                                         std::string&& given)
    : DaedalusMemberRegistrationError(sym, "wrong datatype: provided '" + given + "' expected " +
                                               std::string(daedalus_type_name(sym->type()))),
      given(std::move(given)) {}

DaedalusIllegalAccess::DaedalusIllegalAccess(std::string&& message)
    : DaedalusScriptError(std::move(message)) {}

// Both types are printed as numbers, so a type value without an enumerator, read from a damaged
// script, still shows up.
DaedalusIllegalTypeAccess::DaedalusIllegalTypeAccess(const DaedalusSymbol* sym, DaedalusDataType expected)
    : DaedalusIllegalAccess("illegal access of type " + std::to_string(static_cast<std::uint32_t>(expected)) +
                            " on DaedalusSymbol " + sym->name() + " which is another type (" +
                            std::to_string(static_cast<std::uint32_t>(sym->type())) + ")"),
      sym(sym),
      expected(expected) {}

DaedalusIllegalIndexAccess::DaedalusIllegalIndexAccess(const DaedalusSymbol* sym, std::size_t index)
    : DaedalusIllegalAccess("illegal access of out-of-bounds index " + std::to_string(index) +
                            " while reading " + sym->name()),
      sym(sym),
      index(index) {}

DaedalusIllegalConstAccess::DaedalusIllegalConstAccess(const DaedalusSymbol* sym)
    : DaedalusIllegalAccess("illegal mutable access of const symbol " + sym->name()), sym(sym) {}

// The symbol's own parent comes first: parent 12 against a context of class 40 prints "(12 !=
// 40)". A parent of -1 prints as 4294967295.
DaedalusIllegalInstanceAccess::DaedalusIllegalInstanceAccess(const DaedalusSymbol* sym,
                                                             std::uint32_t expected_parent)
    : DaedalusIllegalAccess("illegal access of member " + sym->name() +
                            " which does not have the same parent class as the context instance (" +
                            std::to_string(static_cast<std::uint32_t>(sym->parent())) +
                            " != " + std::to_string(expected_parent) + ")"),
      sym(sym),
      expected_parent(expected_parent) {}

// Needs a bound symbol, as the message names the type it is registered to;
// DaedalusUnboundMemberAccess covers a member without one.
DaedalusIllegalContextType::DaedalusIllegalContextType(const DaedalusSymbol* sym,
                                                       const std::type_info& context_type)
    : DaedalusIllegalAccess("cannot access member " + sym->name() + " on context instance of type " +
                            daedalus_native_type_name(context_type) +
                            " because this symbol is registered to instances of type " +
                            daedalus_native_type_name(sym->registered_to())),
      sym(sym),
      context_type(context_type) {}

DaedalusNoContextError::DaedalusNoContextError(const DaedalusSymbol* sym)
    : DaedalusIllegalAccess("illegal access of member " + sym->name() + " without a context set."),
      sym(sym) {}

DaedalusUnboundMemberAccess::DaedalusUnboundMemberAccess(const DaedalusSymbol* sym)
    : DaedalusIllegalAccess("illegal access of unbound member " + sym->name()), sym(sym) {}
}  // namespace skarda

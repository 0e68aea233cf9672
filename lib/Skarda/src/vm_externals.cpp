// Declaration checks of externals and overrides, the naked override, the default externals,
// the access trap and the non-template parts of the argument adapters.
#include <skarda/vm.h>

namespace skarda {
// Compares a native result with the declaration. Without a native result the function must declare
// none, and type and text are not looked at; with one, it must declare a result of exactly that
// type. text names the native type in the error.
void DaedalusVm::check_result(const DaedalusSymbol* sym, bool has_result, DaedalusDataType type,
                              const char* text) {
  if (!has_result) {
    if (sym->has_return()) throw DaedalusIllegalExternalReturnType(sym, "void");
    return;
  }
  if (!sym->has_return()) throw DaedalusIllegalExternalReturnType(sym, "<non-void>");
  if (sym->rtype() != type) throw DaedalusIllegalExternalReturnType(sym, text);
}

// Declared is the native side's count and expected the script's: 3 against 2 reads "too many", 1
// against 2 "not enough".
void DaedalusVm::check_count(const DaedalusSymbol* sym, std::size_t declared, std::size_t expected,
                             const char* what) {
  if (declared == expected) return;
  const char* verdict = declared > expected ? "too many" : "not enough";
  throw DaedalusIllegalExternalDefinition(
      sym, std::string(verdict) + " arguments declared for " + what + " " + sym->name() + ": declared " +
               std::to_string(declared) + " expected " + std::to_string(expected));
}

// Never returns null: an unknown name and an external both throw. naked changes only the wording
// of the second error.
DaedalusSymbol* DaedalusVm::find_overridable(std::string_view name, bool naked) {
  DaedalusSymbol* sym = find_symbol_by_name(name);
  if (sym == nullptr) throw DaedalusSymbolNotFound(std::string(name));
  if (sym->is_external()) {
    if (naked) throw DaedalusVmException("symbol " + sym->name() + " is already an external");
    throw DaedalusVmException("symbol is already an external");
  }
  return sym;
}

void DaedalusVm::override_function(std::string_view name,
                                   const std::function<DaedalusNakedCall(DaedalusVm&)>& callback) {
  DaedalusSymbol* sym                   = find_overridable(name, true);
  // Keyed by the function's address, so a second override of the same function replaces the first.
  // The callback gets the machine with nothing popped or checked for it, and its return value is
  // dropped; the stack is entirely its own affair.
  _m_function_overrides[sym->address()] = [callback](DaedalusVm& vm) { static_cast<void>(callback(vm)); };
}

// Leaves the stack as a bound external would: the arguments gone and, if one is declared, a
// default result in their place. Without this the caller's later pops would read the wrong values.
void DaedalusVm::balance_unbound_external(const DaedalusSymbol& sym) {
  const auto params = find_parameters_for_function(&sym);
  // Backwards, because the last argument lies on top.
  for (auto it = params.rbegin(); it != params.rend(); ++it) {
    switch (it->type()) {
      case DaedalusDataType::INT:
      case DaedalusDataType::FUNCTION:  // a script pushes a function argument as one int
        static_cast<void>(pop_int());
        break;
      case DaedalusDataType::FLOAT:
        static_cast<void>(pop_float());
        break;
      case DaedalusDataType::STRING:
      case DaedalusDataType::INSTANCE:
        // Strings and instances are taken off as references, so the value behind them is not read.
        static_cast<void>(pop_reference());
        break;
      default:
        break;
    }
  }
  if (sym.has_return()) StackGuard::fix(this, sym.rtype());
}

void DaedalusVm::register_default_external(const std::function<void(const DaedalusSymbol&)>& callback) {
  // The stack is balanced before the callback runs, so the callback learns which external was
  // called but can no longer reach its arguments.
  _m_default_external = [callback](DaedalusVm& vm, DaedalusSymbol& sym) {
    vm.balance_unbound_external(sym);
    vm.run_default_callback([&] { callback(sym); });
  };
}

void DaedalusVm::register_default_external(const std::function<void(std::string_view)>& callback) {
  // Same order as the overload above; only the name is handed on.
  _m_default_external = [callback](DaedalusVm& vm, DaedalusSymbol& sym) {
    vm.balance_unbound_external(sym);
    vm.run_default_callback([&] { callback(sym.name()); });
  };
}

void DaedalusVm::register_default_external_custom(
    const std::function<void(DaedalusVm&, DaedalusSymbol&)>& callback) {
  // Unlike the two overloads above, nothing is balanced here: the callback receives the machine
  // with the arguments still on the stack and must pop them and push any declared result itself.
  _m_default_external = callback;
}

void DaedalusVm::register_access_trap(const std::function<void(DaedalusSymbol&)>& callback) {
  _m_access_trap = callback;
}

// Pops an instance and insists on the exact type: a type derived from the expected one is refused
// too, as is an instance with no recorded type. The static cast in pop_value_for_external relies
// on this.
std::shared_ptr<DaedalusInstance> DaedalusVm::pop_checked_instance(const std::type_info& expected) {
  std::shared_ptr<DaedalusInstance> instance = pop_instance();
  // A null instance passes for any expected type, so native callables have to expect null.
  if (instance == nullptr) return instance;
  const std::type_info* type = instance->instance_type();
  if (type == nullptr) {
    const DaedalusInstance& popped = *instance;
    throw DaedalusVmException(std::string("Popping instance of unregistered type: ") + typeid(popped).name() +
                              ", expected " + expected.name());
  }
  if (*type != expected)
    throw DaedalusVmException(std::string("Popping instance of wrong type: ") + type->name() + ", expected " +
                              expected.name());
  return instance;
}

// Follows a symbol index to a constant function symbol, going through function variables that hold
// the index of another symbol. Gives null when the chain ends at no symbol, at another type or at
// a variable without values.
DaedalusSymbol* DaedalusVm::resolve_function(std::int32_t index) {
  DaedalusSymbol* sym = find_symbol_by_index(static_cast<std::uint32_t>(index));
  // A func variable may hold another one; a chain longer than the table loops.
  for (std::size_t hops = 0; sym != nullptr; ++hops) {
    if (sym->type() != DaedalusDataType::FUNCTION) return nullptr;
    if (sym->is_const()) return sym;
    // With 3 symbols in the table, three variables are followed and a fourth gives up, since by
    // then one must have come round again.
    if (hops >= symbols().size() || sym->count() == 0) return nullptr;
    sym = find_symbol_by_index(static_cast<std::uint32_t>(sym->get_int(0, nullptr)));
  }
  return nullptr;
}
}  // namespace skarda

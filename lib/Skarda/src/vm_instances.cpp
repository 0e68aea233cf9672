// Attaching records to script instances and running their initialisers.
#include <skarda/script_opaque.h>
#include <skarda/vm.h>

namespace skarda {
namespace {
const std::string& name_of(const DaedalusSymbol* symbol) {
  return symbol->name();
}
[[noreturn]] void parent_not_found(const DaedalusSymbol* symbol) {
  throw DaedalusVmException("Cannot init " + name_of(symbol) +
                            ": parent class not found (did you try to initialize $INSTANCE_HELP?)");
}
[[noreturn]] void not_registered(const DaedalusSymbol* symbol) {
  throw DaedalusVmException(
      "Cannot init " + name_of(symbol) +
      ": parent class is not registered or is registered to a different instance class");
}
}  // namespace

// Follows parent links from `first` until a class turns up, and gives null when a lookup finds no
// symbol or the chain loops. A class passed as `first` is returned at once.
const DaedalusSymbol* DaedalusVm::find_parent_class(std::uint32_t first) {
  const DaedalusSymbol* current = find_symbol_by_index(first);
  // A chain that reaches no class within as many steps as there are symbols loops.
  for (std::size_t steps = 0; current != nullptr && current->type() != DaedalusDataType::CLASS; ++steps) {
    // With 3 symbols, three links may be followed; a fourth symbol that is still no class ends the
    // search.
    if (steps >= symbols().size()) return nullptr;
    current = find_symbol_by_index(current->parent());
  }
  return current;
}

// Runs before `attach_instance` changes anything, so a refused binding leaves symbol and record as
// they were.
void DaedalusVm::check_instance_binding(const DaedalusSymbol* symbol, const std::type_info& type) {
  if (symbol == nullptr) throw DaedalusVmException("Cannot init instance: not found");
  if (symbol->type() != DaedalusDataType::INSTANCE)
    throw DaedalusVmException("Cannot init " + symbol->name() + ": not an instance");
  const DaedalusSymbol* cls = find_parent_class(symbol->parent());
  if (cls == nullptr) parent_not_found(symbol);
  // The types must match exactly: a record type derived from the registered one is refused too.
  if (cls->registered_type() == nullptr || *cls->registered_type() != type) not_registered(symbol);
}

void DaedalusVm::attach_instance(const std::shared_ptr<DaedalusInstance>& instance, DaedalusSymbol* symbol,
                                 const std::type_info& type) {
  if (instance == nullptr) throw DaedalusVmException("Cannot init " + symbol->name() + ": no record given");
  instance->_m_symbol_index = symbol->index();
  instance->_m_type         = &type;
  symbol->set_instance(instance);
}

// Runs the instance symbol as a function, with the record as both current instance and SELF, and
// puts the previous two back whether the call returns or throws.
void DaedalusVm::run_initialiser(const std::shared_ptr<DaedalusInstance>& instance, DaedalusSymbol* symbol) {
  // A SELF that is no instance symbol (a broken script) cannot hold the record.
  DaedalusSymbol* self =
      _m_self_sym != nullptr && _m_self_sym->type() == DaedalusDataType::INSTANCE ? _m_self_sym : nullptr;
  // Must be taken before `_m_instance` changes, since both exits restore the instance from it.
  EntryState entry                           = entry_state();
  std::shared_ptr<DaedalusInstance> old_self = self != nullptr ? self->get_instance() : nullptr;

  _m_instance = instance;
  if (self != nullptr) self->set_instance(instance);
  try {
    unsafe_call(symbol);
  } catch (...) {
    // Later code would otherwise write into the half-made record.
    restore_entry_state(entry);
    if (self != nullptr) self->set_instance(old_self);
    throw;
  }
  _m_instance = std::move(entry.instance);
  if (self != nullptr) self->set_instance(old_self);
}

std::shared_ptr<DaedalusInstance> DaedalusVm::init_opaque_instance(DaedalusSymbol* symbol) {
  if (symbol == nullptr) throw DaedalusVmException("Cannot init instance: not found");
  const DaedalusSymbol* cls = find_parent_class(symbol->index());
  if (cls == nullptr) parent_not_found(symbol);
  // The search above started at the symbol itself, so a class gets through it and is stopped only
  // here.
  if (symbol->type() != DaedalusDataType::INSTANCE)
    throw DaedalusVmException("Cannot init " + symbol->name() + ": not an instance");
  if (cls->registered_type() == nullptr || *cls->registered_type() != typeid(DaedalusOpaqueInstance))
    not_registered(symbol);

  auto record = std::make_shared<DaedalusOpaqueInstance>(*cls, find_class_members(*cls));
  init_instance(record, symbol);
  return record;
}

void DaedalusVm::restore_entry_state(EntryState& state) noexcept {
  try {
    while (_m_call_stack.size() > state.call_depth) close_frame(false);
    // Dropping the frames one by one gives temporary string slots back, which lowering the count
    // alone would not. A stack already below its entry height is not refilled.
    if (_m_stack_ptr > state.stack_ptr) drop_frames(state.stack_ptr);
  } catch (...) {
    // Closing frames only drops values; nothing here should fail, and the error under way is
    // the one to report.
  }
  // Comes last because closing a frame can set the current instance too, and outside the try so
  // that it happens even when closing fails. The move leaves `state` good for one restore.
  _m_instance = std::move(state.instance);
}
}  // namespace skarda

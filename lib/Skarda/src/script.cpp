#include <skarda/logger.h>
#include <skarda/script.h>
#include <skarda/script_cursor.h>

#include <algorithm>
#include <utility>

namespace skarda {
namespace {
constexpr const char* resource_type = "DaedalusScript";

/// The least a symbol takes in the file: its table entry and a record without name or value
/// (has-name, offset word, properties, five source words, parent).
constexpr std::uint64_t min_symbol_bytes = 4 + 9 * 4;

bool is_whitespace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// A count read from the file that would need more than the bytes left: the file is broken, and
/// taking the count as it stands would allocate without bound. The context is only built for
/// the error, as the check runs for every symbol.
template <typename Context>
void require_bytes(const detail::ScriptCursor& r, std::uint64_t needed, const Context& what) {
  const std::uint64_t left = r.remaining();
  if (needed > left)
    throw ParserError(resource_type, what() + " needs " + std::to_string(needed) + " bytes but " +
                                         std::to_string(left) + " are left");
}
}  // namespace

DaedalusScript::DaedalusScript() : _m_text(Read::from(std::vector<std::byte>{})) {}

void DaedalusScript::load(Read* in) {
  // The whole file at once, then read in place: a stream's virtual reads, a dozen per symbol,
  // cost more than the copy.
  const std::size_t start = in->tell();
  std::vector<std::byte> bytes(in->remaining());
  bytes.resize(in->read(bytes.data(), bytes.size()));
  detail::ScriptCursor r(bytes);

  _m_version            = r.read<std::uint8_t>();
  const std::uint32_t n = r.read<std::uint32_t>();
  require_bytes(r, std::uint64_t{n} * min_symbol_bytes, [n] { return "symbol count " + std::to_string(n); });

  _m_symbols.clear();
  // One more than the file's: the virtual machine adds a symbol of its own, which would otherwise
  // move the whole table.
  _m_symbols.reserve(std::size_t{n} + 1);
  _m_symbols.resize(n);
  _m_index.reset(n);

  r.seek(r.tell() + std::size_t{n} * 4);

  for (std::uint32_t i = 0; i < n; ++i) {
    DaedalusSymbol& sym = _m_symbols[i];
    read_symbol(r, sym, i);
    sym._m_index = i;

    const bool code = sym._m_type == DaedalusDataType::PROTOTYPE ||
                      sym._m_type == DaedalusDataType::INSTANCE ||
                      (sym._m_type == DaedalusDataType::FUNCTION && sym.is_const() && !sym.is_member());
    _m_index.add(_m_symbols, i, code);
  }

  const std::uint32_t code_size = r.read<std::uint32_t>();
  require_bytes(r, code_size, [code_size] { return "code size " + std::to_string(code_size); });
  std::vector<std::byte> code(code_size);
  r.read(code.data(), code.size());
  _m_text = Read::from(std::move(code));
  // The stream is left after the script, as if read piece by piece.
  in->seek(static_cast<ssize_t>(start + r.tell()), Whence::BEG);
}

void DaedalusScript::read_symbol(detail::ScriptCursor& r, DaedalusSymbol& sym, std::uint32_t position) {
  if (r.read<std::uint32_t>() != 0) {
    sym._m_name = r.read_line();
    if (!sym._m_name.empty() && static_cast<std::uint8_t>(sym._m_name[0]) == 0xFF) {
      sym._m_name[0]   = '$';
      sym._m_generated = true;
    }
  }

  const std::uint32_t vary       = r.read<std::uint32_t>();
  const std::uint32_t properties = r.read<std::uint32_t>();
  sym._m_count                   = properties & 0xFFFU;
  sym._m_type                    = static_cast<DaedalusDataType>((properties >> 12U) & 0xFU);
  sym._m_flags                   = (properties >> 16U) & 0x3FU;

  if (sym.is_member()) {
    sym._m_member_offset = vary;
  } else if (sym._m_type == DaedalusDataType::CLASS) {
    sym._m_class_size = vary;
  } else if (sym._m_type == DaedalusDataType::FUNCTION) {
    sym._m_return_type = static_cast<DaedalusDataType>(vary);
  }

  sym._m_file_index = r.read<std::uint32_t>() & 0x7FFFFU;
  sym._m_line_start = r.read<std::uint32_t>() & 0x7FFFFU;
  sym._m_line_count = r.read<std::uint32_t>() & 0x7FFFFU;
  sym._m_char_start = r.read<std::uint32_t>() & 0xFFFFFFU;
  sym._m_char_count = r.read<std::uint32_t>() & 0xFFFFFFU;

  if (!sym.is_member()) {
    const auto element_check = [&](std::uint64_t bytes_per_element) {
      require_bytes(r, sym._m_count * bytes_per_element, [&] {
        return "element count " + std::to_string(sym._m_count) + " of symbol " + std::to_string(position);
      });
    };
    switch (sym._m_type) {
      case DaedalusDataType::FLOAT: {
        element_check(4);
        std::vector<float> values(sym._m_count);
        for (float& v : values) v = r.read<float>();
        sym._m_value      = std::move(values);
        sym._m_owns_array = true;
        break;
      }
      case DaedalusDataType::INT: {
        element_check(4);
        std::vector<std::int32_t> values(sym._m_count);
        for (std::int32_t& v : values) v = r.read<std::int32_t>();
        sym._m_value      = std::move(values);
        sym._m_owns_array = true;
        break;
      }
      case DaedalusDataType::STRING: {
        element_check(1);
        std::vector<std::string> values(sym._m_count);
        for (std::string& v : values) {
          v = r.read_line();
          sr_internal_escape(v);
        }
        sym._m_value      = std::move(values);
        sym._m_owns_array = true;
        break;
      }
      case DaedalusDataType::CLASS:
        sym._m_class_offset = r.read<std::int32_t>();
        break;
      case DaedalusDataType::FUNCTION:
        sym._m_address = r.read<std::int32_t>();
        if (!sym.is_const()) {
          sym._m_value      = std::vector<std::int32_t>(1);
          sym._m_owns_array = true;
        }
        break;
      case DaedalusDataType::PROTOTYPE:
        sym._m_address = r.read<std::int32_t>();
        break;
      case DaedalusDataType::INSTANCE:
        sym._m_address = r.read<std::int32_t>();
        sym._m_value   = std::shared_ptr<DaedalusInstance>();
        break;
      default:
        break;
    }
  }

  sym._m_parent = r.read<std::int32_t>();

  // A text line ends at CR, LF or NUL, so a constant whose text held one left its tail in the
  // stream and the parent read part of it. The real parent is -1 for constants; look for it in
  // the bytes around the position.
  const bool repairable = sym._m_type == DaedalusDataType::STRING && sym.is_const() && !sym.is_member();
  if (repairable && is_whitespace(static_cast<std::uint8_t>(sym._m_parent & 0xFF))) {
    const std::size_t p = r.tell();
    for (int attempt = 0; attempt < 4; ++attempt) {
      r.seek(r.tell() - 3);
      if (r.read<std::int32_t>() == -1) {
        sym._m_parent = -1;
        return;
      }
    }
    Logger::log(LogLevel::WARNING, "DaedalusSymbol",
                "Heuristic: No valid endpoint found. Aborting search. Issues might arise.");
    r.seek(p);
  }
}

DaedalusSymbol* DaedalusScript::find_symbol_by_name(std::string_view name) {
  return const_cast<DaedalusSymbol*>(std::as_const(*this).find_symbol_by_name(name));
}

const DaedalusSymbol* DaedalusScript::find_symbol_by_name(std::string_view name) const {
  return find_symbol_by_index(_m_index.find_name(_m_symbols, name));
}

DaedalusSymbol* DaedalusScript::find_symbol_by_address(std::uint32_t address) {
  return const_cast<DaedalusSymbol*>(std::as_const(*this).find_symbol_by_address(address));
}

const DaedalusSymbol* DaedalusScript::find_symbol_by_address(std::uint32_t address) const {
  return find_symbol_by_index(_m_index.find_address(address));
}

std::span<const DaedalusSymbol> DaedalusScript::find_parameters_for_function(
    const DaedalusSymbol* function) const {
  return const_cast<DaedalusScript*>(this)->find_parameters_for_function(function);
}

std::span<DaedalusSymbol> DaedalusScript::find_locals_for_function(const DaedalusSymbol* function) {
  const std::uint64_t start = std::uint64_t{function->index()} + function->count() + 1;
  if (start >= _m_symbols.size()) return {};

  const std::string& prefix = function->name();
  std::size_t end           = static_cast<std::size_t>(start);
  while (end < _m_symbols.size()) {
    const std::string& name = _m_symbols[end].name();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] != '.')
      break;
    ++end;
  }
  return {_m_symbols.data() + start, end - static_cast<std::size_t>(start)};
}

std::vector<DaedalusSymbol*> DaedalusScript::find_class_members(const DaedalusSymbol& cls) {
  std::vector<DaedalusSymbol*> members;
  for (DaedalusSymbol& sym : _m_symbols)
    if (sym.is_member() && sym.parent() == cls.index()) members.push_back(&sym);
  return members;
}

void DaedalusScript::enumerate_instances_by_class_name(std::string_view class_name,
                                                       const std::function<void(DaedalusSymbol&)>& callback) {
  const DaedalusSymbol* cls = find_symbol_by_name(class_name);
  if (cls == nullptr) return;
  const std::uint32_t class_index = cls->index();

  std::vector<std::uint32_t> prototypes;
  for (DaedalusSymbol& sym : _m_symbols) {
    if (sym.type() == DaedalusDataType::PROTOTYPE && sym.parent() == class_index) {
      prototypes.push_back(sym.index());
    } else if (sym.type() == DaedalusDataType::INSTANCE && sym.is_const()) {
      const bool of_class = sym.parent() == class_index ||
                            std::find(prototypes.begin(), prototypes.end(), sym.parent()) != prototypes.end();
      if (of_class) callback(sym);
    }
  }
}

DaedalusInstruction DaedalusScript::instruction_at(std::uint32_t address) const {
  _m_text->seek(static_cast<ssize_t>(address), Whence::BEG);
  // A memory stream ignores a seek past its end and would decode at the old position; what lies
  // past the end reads as zero bytes, so the answer there is a one-byte ADD.
  if (_m_text->tell() != address) {
    _m_text->seek(0, Whence::END);
    return {};
  }
  return DaedalusInstruction::decode(_m_text.get());
}

std::uint32_t DaedalusScript::size() const {
  const std::size_t here = _m_text->tell();
  _m_text->seek(0, Whence::END);
  const std::size_t end = _m_text->tell();
  _m_text->seek(static_cast<ssize_t>(here), Whence::BEG);
  return static_cast<std::uint32_t>(end);
}

DaedalusSymbol* DaedalusScript::add_temporary_strings_symbol() {
  DaedalusSymbol sym;
  sym._m_name       = "$CINDREL_FAKE_STRINGS";
  sym._m_type       = DaedalusDataType::STRING;
  sym._m_count      = 1;
  sym._m_value      = std::vector<std::string>(1);
  sym._m_owns_array = true;
  sym._m_generated  = true;
  sym._m_index      = static_cast<std::uint32_t>(_m_symbols.size());
  return &_m_symbols.emplace_back(std::move(sym));
}

DaedalusSymbol* DaedalusScript::check_member(std::string_view name, const std::type_info* type, std::size_t n,
                                             DaedalusMemberKind kind) {
  DaedalusSymbol* sym = find_symbol_by_name(name);
  if (sym == nullptr) throw DaedalusSymbolNotFound(std::string(name));
  if (!sym->is_member()) throw DaedalusMemberRegistrationError(sym, "not a member");
  if (sym->count() > n)
    throw DaedalusMemberRegistrationError(sym, "incorrect number of elements: given " + std::to_string(n) +
                                                   " expected " + std::to_string(sym->count()));

  // Only a class can be bound. A damaged file may name any symbol as the parent, and binding,
  // say, a member of type function would leave it bound with the offset the file gave it.
  DaedalusSymbol* parent = find_symbol_by_index(sym->parent());
  if (parent == nullptr || parent->type() != DaedalusDataType::CLASS)
    throw DaedalusMemberRegistrationError(sym, "no parent found");
  if (parent->_m_registered_to == nullptr) {
    parent->_m_registered_to = type;
  } else if (parent->_m_registered_to != type) {
    throw DaedalusMemberRegistrationError(sym, "parent class is already registered with a different type (" +
                                                   daedalus_native_type_name(*parent->_m_registered_to) +
                                                   ")");
  }

  const DaedalusDataType t = sym->type();
  switch (kind) {
    case DaedalusMemberKind::INT:
      if (t != DaedalusDataType::INT && t != DaedalusDataType::FUNCTION)
        throw DaedalusInvalidRegistrationDataType(sym, "int");
      break;
    case DaedalusMemberKind::FLOAT:
      if (t != DaedalusDataType::FLOAT) throw DaedalusInvalidRegistrationDataType(sym, "float");
      break;
    case DaedalusMemberKind::STRING:
      if (t != DaedalusDataType::STRING) throw DaedalusInvalidRegistrationDataType(sym, "string");
      break;
  }
  return sym;
}

void DaedalusScript::register_as_opaque(DaedalusSymbol* cls) {
  const std::vector<DaedalusSymbol*> members = find_class_members(*cls);

  // Laid out in full before anything is recorded, so a refused layout changes nothing.
  std::vector<std::uint32_t> offsets(members.size(), 0);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const DaedalusSymbol* m = members[i];
    if (!is_named_type(m->type())) continue;
    const bool is_string = m->type() == DaedalusDataType::STRING;
    if (is_string && offset % 8 != 0) offset += 8 - offset % 8;
    offsets[i] = static_cast<std::uint32_t>(offset);
    offset += std::uint64_t{m->count()} * (is_string ? sizeof(std::string) : 4);
    if (offset > DaedalusOpaqueInstance::max_block_size)
      throw DaedalusMemberRegistrationError(m, "opaque layout of " + cls->name() + " needs " +
                                                   std::to_string(offset) + " bytes, above the limit of " +
                                                   std::to_string(DaedalusOpaqueInstance::max_block_size));
  }

  for (std::size_t i = 0; i < members.size(); ++i) {
    if (is_named_type(members[i]->type())) members[i]->_m_member_offset = offsets[i];
    members[i]->_m_registered_to = &typeid(DaedalusOpaqueInstance);
  }
  cls->_m_class_size    = static_cast<std::uint32_t>(offset);
  cls->_m_registered_to = &typeid(DaedalusOpaqueInstance);
}
}  // namespace skarda

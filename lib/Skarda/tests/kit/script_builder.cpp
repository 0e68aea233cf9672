/*
 * Collects symbol records and a code buffer and turns them into the bytes of a compiled script,
 * which can also be passed straight to the library's loader. Declarations append to one list, and
 * a record's position there is its symbol index, so the order of calls is the order in the file.
 * Parents, labels and symbol operands stay names until build resolves them, so they may refer to
 * things declared later. The exception is a member, whose class must already exist because its
 * count is raised at once.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/script_builder.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace skarda_kit {
namespace {
// The file's flag bits, kept apart from the library's so the two check each other.
constexpr std::uint32_t file_const    = 1;
constexpr std::uint32_t file_return   = 2;
// build writes no value for a record with this bit, unless the record has raw bytes.
constexpr std::uint32_t file_member   = 4;
constexpr std::uint32_t file_external = 8;

std::uint32_t raw(skarda::DaedalusDataType t) {
  return static_cast<std::uint32_t>(t);
}
}  // namespace

std::uint32_t ScriptBuilder::add(ScriptRecord record) {
  _m_records.push_back(std::move(record));
  return static_cast<std::uint32_t>(_m_records.size() - 1);
}

// The reference holds only until the next declaration, which may reallocate the list. An index
// past the end throws std::out_of_range.
ScriptRecord& ScriptBuilder::record(std::uint32_t index) {
  return _m_records.at(index);
}

ScriptRecord& ScriptBuilder::record(std::string_view name) {
  const auto i = index_of(name);
  if (!i) throw std::invalid_argument("no record named " + std::string(name));
  return _m_records[*i];
}

// Kept records keep their indices. A parent or symbol operand that named a dropped record makes
// build throw, unless another record of that name remains.
void ScriptBuilder::truncate(std::size_t count) {
  if (count < _m_records.size()) _m_records.erase(_m_records.begin() + static_cast<std::ptrdiff_t>(count), _m_records.end());
}

// Scans from the front, so the earliest of several equal names wins; nameless records are skipped.
std::optional<std::uint32_t> ScriptBuilder::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < _m_records.size(); ++i)
    if (_m_records[i].name && *_m_records[i].name == name) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

std::string ScriptBuilder::generated(std::string_view name) {
  std::string out(1, '\xFF');  // appended rather than concatenated: g++ 12 warns falsely on the latter
  out.append(name);
  return out;
}

// Fills just the list that fits the type with `count` defaults, so the number of values written
// matches the count word. Other types get no list.
std::uint32_t ScriptBuilder::variable(const std::string& name, Type type, std::uint32_t flags,
                                      std::uint32_t count) {
  ScriptRecord r;
  r.name  = name;
  r.type  = raw(type);
  r.flags = flags;
  r.count = count;
  if (type == Type::INT) r.ints.assign(count, 0);
  if (type == Type::FLOAT) r.floats.assign(count, 0.0F);
  if (type == Type::STRING) r.strings.assign(count, "");
  return add(std::move(r));
}

std::uint32_t ScriptBuilder::int_var(const std::string& name, std::uint32_t count) {
  return variable(name, Type::INT, 0, count);
}
// The count is read from `values` before the list is moved into the record, replacing the zeros
// that variable put there.
std::uint32_t ScriptBuilder::int_const(const std::string& name, std::vector<std::int32_t> values) {
  const auto i       = variable(name, Type::INT, file_const, static_cast<std::uint32_t>(values.size()));
  _m_records[i].ints = std::move(values);
  return i;
}
std::uint32_t ScriptBuilder::float_var(const std::string& name, std::uint32_t count) {
  return variable(name, Type::FLOAT, 0, count);
}
std::uint32_t ScriptBuilder::float_const(const std::string& name, std::vector<float> values) {
  const auto i         = variable(name, Type::FLOAT, file_const, static_cast<std::uint32_t>(values.size()));
  _m_records[i].floats = std::move(values);
  return i;
}
std::uint32_t ScriptBuilder::string_var(const std::string& name, std::uint32_t count) {
  return variable(name, Type::STRING, 0, count);
}
std::uint32_t ScriptBuilder::string_const(const std::string& name, std::vector<std::string> values) {
  const auto i          = variable(name, Type::STRING, file_const, static_cast<std::uint32_t>(values.size()));
  _m_records[i].strings = std::move(values);
  return i;
}

// The class size shares the word that holds a member's offset or a function's return type in other
// records.
std::uint32_t ScriptBuilder::class_(const std::string& name, std::uint32_t class_size) {
  ScriptRecord r;
  r.name        = name;
  r.type        = raw(Type::CLASS);
  r.offset_word = class_size;
  return add(std::move(r));
}

// Raising the class's count comes first, so an unknown class throws before a record is added.
std::uint32_t ScriptBuilder::member(const std::string& class_name, const std::string& member, Type type,
                                    std::uint32_t count, std::uint32_t offset) {
  record(class_name).count += 1;
  ScriptRecord r;
  r.name        = class_name + "." + member;
  r.type        = raw(type);
  r.flags       = file_member;
  r.count       = count;
  r.offset_word = offset;
  r.parent_name = class_name;
  return add(std::move(r));
}

std::uint32_t ScriptBuilder::prototype(const std::string& name, const std::string& parent,
                                       std::string label) {
  ScriptRecord r;
  r.name          = name;
  r.type          = raw(Type::PROTOTYPE);
  r.address_label = label.empty() ? name : std::move(label);
  r.parent_name   = parent;
  return add(std::move(r));
}

std::uint32_t ScriptBuilder::instance(const std::string& name, const std::string& parent, std::string label,
                                      bool constant) {
  ScriptRecord r;
  r.name          = name;
  r.type          = raw(Type::INSTANCE);
  r.flags         = constant ? file_const : 0;
  r.address_label = label.empty() ? name : std::move(label);
  r.parent_name   = parent;
  return add(std::move(r));
}

// Appends the parameters in order, directly behind the record just added: a function at index 5
// with two parameters has them at 6 and 7.
void ScriptBuilder::parameters_of(const std::string& function, const Parameters& parameters) {
  for (const auto& [name, type] : parameters) variable(function + "." + name, type, 0, 1);
}

std::uint32_t ScriptBuilder::function(const std::string& name, Type return_type, const Parameters& parameters,
                                      std::string label) {
  ScriptRecord r;
  r.name          = name;
  r.type          = raw(Type::FUNCTION);
  // A function returning INT gets 1 | 2 = 3, one returning VOID gets 1.
  r.flags         = file_const | (return_type != Type::VOID ? file_return : 0);
  r.count         = static_cast<std::uint32_t>(parameters.size());
  r.offset_word   = raw(return_type);
  r.address_label = label.empty() ? name : std::move(label);
  // The index is kept before the parameters are added, so the caller gets the function's own index
  // and not that of its last parameter.
  const auto i    = add(std::move(r));
  parameters_of(name, parameters);
  return i;
}

// Appends at the list's end without looking for the function or changing its count, so call it
// before the next symbol is declared if the local is to follow its function.
std::uint32_t ScriptBuilder::local(const std::string& function, const std::string& name, Type type,
                                   std::uint32_t count) {
  return variable(function + "." + name, type, 0, count);
}

std::uint32_t ScriptBuilder::external(const std::string& name, Type return_type, const Parameters& parameters,
                                      std::int32_t address) {
  ScriptRecord r;
  r.name        = name;
  r.type        = raw(Type::FUNCTION);
  r.flags       = file_const | file_external | (return_type != Type::VOID ? file_return : 0);
  r.count       = static_cast<std::uint32_t>(parameters.size());
  r.offset_word = raw(return_type);
  // With no label set, build writes this number as it is.
  r.word        = address;
  const auto i  = add(std::move(r));
  parameters_of(name, parameters);
  return i;
}

std::uint32_t ScriptBuilder::function_var(const std::string& name, std::uint32_t count) {
  ScriptRecord r;
  r.name  = name;
  r.type  = raw(Type::FUNCTION);
  r.count = count;
  return add(std::move(r));
}

std::uint32_t ScriptBuilder::nameless(Type type, std::uint32_t count) {
  const auto i       = variable("", type, 0, count);
  // Clearing the name afterwards makes the has-name word 0 and keeps the record out of lookups by
  // name.
  _m_records[i].name = std::nullopt;
  return i;
}

// Assembles the code first, then writes the header, the table, the records, the code and the
// trailer. The overrides replace single words only; the data around them is still written in full.
std::vector<std::byte> ScriptBuilder::build() const {
  // Every symbol the code names and every parent is looked up by name; searched one record after
  // another, a build took time in the square of the script's size. Sorted by name, then by
  // position, so the first record of a name wins, as index_of finds it.
  std::vector<std::pair<std::string_view, std::uint32_t>> by_name;
  // The views point into the records' own names, which stay unchanged while build runs.
  by_name.reserve(_m_records.size());
  for (std::size_t i = 0; i < _m_records.size(); ++i)
    if (_m_records[i].name) by_name.emplace_back(*_m_records[i].name, static_cast<std::uint32_t>(i));
  std::sort(by_name.begin(), by_name.end());
  const auto symbols = [&by_name](std::string_view name) -> std::optional<std::uint32_t> {
    // Index 0 sorts before or equal to every entry of the same name, so the search lands on the
    // lowest index: for a name held by records 4 and 9 it finds 4.
    const auto found = std::lower_bound(by_name.begin(), by_name.end(), std::pair{name, std::uint32_t{0}});
    if (found == by_name.end() || found->first != name) return std::nullopt;
    return found->second;
  };
  const std::vector<std::byte> code = _m_code.assemble(symbols);

  ByteWriter w;
  w.u8(version);
  w.u32(symbol_count.value_or(static_cast<std::uint32_t>(_m_records.size())));
  // The table is the identity: entry i refers to record i.
  for (std::size_t i = 0; i < _m_records.size(); ++i) w.u32(static_cast<std::uint32_t>(i));

  for (const ScriptRecord& r : _m_records) {
    w.u32(r.has_name_word.value_or(r.name ? 1 : 0));
    if (r.name) w.text(*r.name).text(r.name_terminator);
    w.u32(r.offset_word);
    // The masks keep a large field from spilling into its neighbour, so a count of 4096 is stored
    // as 0. An INT constant with two values gives 2 | 2 << 12 | 1 << 16 = 0x12002.
    w.u32(r.properties_word.value_or((r.count & 0xFFF) | (r.type & 0xF) << 12 | (r.flags & 0x3F) << 16 |
                                     r.high_bits << 22));
    for (std::uint32_t s : r.source) w.u32(s);

    // Raw bytes are tested first, so they are written even for a member.
    if (r.raw_value) {
      w.bytes(*r.raw_value);
    } else if ((r.flags & file_member) == 0) {
      std::int32_t word = r.word;
      // A label wins over `word`, and an undefined one throws whatever the record's type.
      if (!r.address_label.empty()) {
        const auto address = _m_code.label_address(r.address_label);
        if (!address) throw std::invalid_argument("undefined label: " + r.address_label);
        word = static_cast<std::int32_t>(*address);
      }
      // The lists are written in full whatever the count word says, so a record can be made whose
      // count and values disagree.
      switch (r.type) {
        case 1:
          for (float f : r.floats) w.f32(f);
          break;
        case 2:
          for (std::int32_t v : r.ints) w.i32(v);
          break;
        case 3:
          for (const std::string& s : r.strings) w.line(s);
          break;
        case 4:
        case 5:
        case 6:
        case 7:
          w.i32(word);
          break;
        default:
          break;
      }
    }

    std::int32_t parent = r.parent_index.value_or(-1);
    // A parent name wins over `parent_index`, and it must resolve even when `parent_word` replaces
    // the result. Without any of them, -1 is written as 0xFFFFFFFF.
    if (!r.parent_name.empty()) {
      const auto p = symbols(r.parent_name);
      if (!p) throw std::invalid_argument("unknown parent: " + r.parent_name);
      parent = static_cast<std::int32_t>(*p);
    }
    w.u32(r.parent_word.value_or(static_cast<std::uint32_t>(parent)));
  }

  // A replaced size changes this word only; all the code bytes still follow.
  w.u32(code_size.value_or(static_cast<std::uint32_t>(code.size())));
  w.bytes(code);
  w.bytes(trailer);
  return w.take();
}

skarda::DaedalusScript ScriptBuilder::load() const {
  return load_script(build());
}

skarda::DaedalusScript load_script(const std::vector<std::byte>& bytes) {
  skarda::DaedalusScript script;
  const auto r = skarda::Read::from(&bytes);
  script.load(r.get());
  return script;
}

std::vector<std::byte> truncated(std::vector<std::byte> bytes, std::size_t length) {
  // Without the test, a length beyond the end would make resize pad the file with zero bytes.
  if (length < bytes.size()) bytes.resize(length);
  return bytes;
}
}  // namespace skarda_kit

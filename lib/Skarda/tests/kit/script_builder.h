#pragma once
#include <skarda/script.h>
#include <skarda_kit/script_assembler.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skarda_kit {
/// One symbol record exactly as it goes into the file. Every word can be set, including ones a
/// correct compiler never writes, so broken files are as easy to make as good ones.
struct ScriptRecord {
  /// The name line; nullopt writes a has-name word of 0 and no line. A first byte of 0xFF marks
  /// a generated name (see `ScriptBuilder::generated`).
  std::optional<std::string> name;
  /// Written after the name line.
  std::string name_terminator = "\n";
  /// Replaces the has-name word (default: 1 when named, 0 otherwise).
  std::optional<std::uint32_t> has_name_word;

  /// Member offset, class size or return type, as the type and flags decide.
  std::uint32_t offset_word = 0;

  /// The properties word is count | type << 12 | flags << 16 | high_bits << 22 unless
  /// `properties_word` replaces it.
  std::uint32_t count     = 0;
  std::uint32_t type      = 0;  // 0..15
  std::uint32_t flags     = 0;  // six bits in the file
  std::uint32_t high_bits = 0;  // bits 22..31, which the file format leaves unused
  std::optional<std::uint32_t> properties_word;

  /// File index, line start, line count, char start, char count, written unmasked.
  std::array<std::uint32_t, 5> source{};

  /// The value, written only without the MEMBER flag: `floats` for FLOAT, `ints` for INT,
  /// `strings` (each followed by a line feed) for STRING, `word` for CLASS (its class offset)
  /// and FUNCTION, PROTOTYPE and INSTANCE (their code address). Nothing for other types.
  std::vector<float> floats;
  std::vector<std::int32_t> ints;
  std::vector<std::string> strings;
  std::int32_t word = 0;
  /// When set, `word` is replaced by this label's code address.
  std::string address_label;
  /// When set, written instead of the value above, whatever the type.
  std::optional<std::vector<std::byte>> raw_value;

  /// The parent: a symbol by name (the first declared of that name), else `parent_index`,
  /// else -1. `parent_word` replaces the word written, whatever it would have been.
  std::string parent_name;
  std::optional<std::int32_t> parent_index;
  std::optional<std::uint32_t> parent_word;

  bool operator==(const ScriptRecord&) const = default;
};

/// Writes compiled script files: version byte, symbol count N, N table words, N records,
/// code size S and S bytes of code. Built from the file layout alone, not from the loader.
///
///     ScriptBuilder s;
///     s.class_("C_NPC", 8);
///     s.member("C_NPC", "ID", skarda::DaedalusDataType::INT);
///     s.function("MAIN", skarda::DaedalusDataType::INT, {{"X", skarda::DaedalusDataType::INT}});
///     s.code().label("MAIN").pushv("MAIN.X").op(skarda::DaedalusOpcode::RSR);
///     skarda::DaedalusScript script = s.load();
///
/// Every declaration returns the new symbol's index; `record` gives its record for changes.
class ScriptBuilder {
 public:
  using Type       = skarda::DaedalusDataType;
  using Parameters = std::vector<std::pair<std::string, Type>>;

  /// The file's first byte.
  std::uint8_t version = 0x32;
  /// Replace N or S as written; the records and the code stay as declared.
  std::optional<std::uint32_t> symbol_count;
  std::optional<std::uint32_t> code_size;
  /// Bytes added after the code.
  std::vector<std::byte> trailer;

  std::uint32_t add(ScriptRecord record);
  [[nodiscard]] ScriptRecord& record(std::uint32_t index);
  /// The first record of that name; throws std::invalid_argument when there is none.
  [[nodiscard]] ScriptRecord& record(std::string_view name);
  [[nodiscard]] std::size_t size() const noexcept { return _m_records.size(); }
  /// Drops the records from `count` on (the code stays as it is).
  void truncate(std::size_t count);

  /// "\xFF" followed by `name`: the file form of a generated name (loaded with "$" first).
  static std::string generated(std::string_view name);

  /// Variables (no flags, values 0 or empty) and constants (CONST, the given values).
  std::uint32_t int_var(const std::string& name, std::uint32_t count = 1);
  std::uint32_t int_const(const std::string& name, std::vector<std::int32_t> values);
  std::uint32_t float_var(const std::string& name, std::uint32_t count = 1);
  std::uint32_t float_const(const std::string& name, std::vector<float> values);
  std::uint32_t string_var(const std::string& name, std::uint32_t count = 1);
  std::uint32_t string_const(const std::string& name, std::vector<std::string> values);

  /// A class with the class-size word; its count grows with each member.
  std::uint32_t class_(const std::string& name, std::uint32_t class_size = 0);
  /// "CLASS.MEMBER" with the MEMBER flag, the member-offset word and the class as parent.
  std::uint32_t member(const std::string& class_name, const std::string& member, Type type,
                       std::uint32_t count = 1, std::uint32_t offset = 0);

  /// Code-carrying symbols: the address is the label of that name unless one is given.
  std::uint32_t prototype(const std::string& name, const std::string& parent, std::string label = {});
  /// A CONST instance (as compilers write instance definitions); `constant` false drops CONST.
  std::uint32_t instance(const std::string& name, const std::string& parent, std::string label = {},
                         bool constant = true);
  /// A CONST function (RETURN when the type is not VOID) followed by its parameters
  /// "FUNC.PAR", variables of count 1 in the order given.
  std::uint32_t function(const std::string& name, Type return_type = Type::VOID,
                         const Parameters& parameters = {}, std::string label = {});
  /// "FUNC.NAME", declared where it is called (locals follow the parameters).
  std::uint32_t local(const std::string& function, const std::string& name, Type type,
                      std::uint32_t count = 1);
  /// A CONST EXTERNAL function with parameters; its address word is `address`, no label.
  std::uint32_t external(const std::string& name, Type return_type = Type::VOID,
                         const Parameters& parameters = {}, std::int32_t address = 0);
  /// A FUNCTION without CONST: a variable that holds a function.
  std::uint32_t function_var(const std::string& name, std::uint32_t count = 1);
  /// A variable without a name (has-name word 0).
  std::uint32_t nameless(Type type = Type::INT, std::uint32_t count = 0);

  [[nodiscard]] ScriptAssembler& code() noexcept { return _m_code; }

  /// The file. Throws std::invalid_argument for an unknown parent, symbol operand or label.
  [[nodiscard]] std::vector<std::byte> build() const;
  /// The file loaded through `skarda::DaedalusScript::load`.
  [[nodiscard]] skarda::DaedalusScript load() const;

  bool operator==(const ScriptBuilder&) const = default;

 private:
  [[nodiscard]] std::optional<std::uint32_t> index_of(std::string_view name) const;
  std::uint32_t variable(const std::string& name, Type type, std::uint32_t flags, std::uint32_t count);
  void parameters_of(const std::string& function, const Parameters& parameters);

  std::vector<ScriptRecord> _m_records;
  ScriptAssembler _m_code;
};

/// Loads compiled script bytes through `skarda::DaedalusScript::load`.
skarda::DaedalusScript load_script(const std::vector<std::byte>& bytes);

/// The first `length` bytes (all of them when shorter).
std::vector<std::byte> truncated(std::vector<std::byte> bytes, std::size_t length);
}  // namespace skarda_kit

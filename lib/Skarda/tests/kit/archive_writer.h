#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace skarda_kit {
/// Writes hand-made object archives: one description of objects and typed entries turns into
/// any of the three encodings, so that behaviour they share runs as one table of cases. Every
/// part of the layout can be overridden to build damaged archives. Independent of the library.
enum class ArchiveEncoding { ASCII, BINARY, BINSAFE };

inline constexpr std::array<ArchiveEncoding, 3> all_encodings = {
    ArchiveEncoding::ASCII, ArchiveEncoding::BINARY, ArchiveEncoding::BINSAFE};
const char* encoding_name(ArchiveEncoding encoding);

/// One value as each encoding stores it. The factories fill all three forms; the setters
/// override one of them.
struct ArchiveEntry {
  std::string key;

  std::string ascii_kind;
  std::string ascii_value;
  bool ascii_keyed = true;
  std::optional<std::string> ascii_line;  ///< the whole line instead of "key=kind:value"

  std::vector<std::byte> binary;

  bool binsafe_keyed = true;               ///< write the HASH key part
  std::optional<std::uint32_t> key_index;  ///< instead of the key's table index
  std::uint8_t tag     = 0;
  bool length_prefixed = false;
  std::optional<std::uint16_t> length;  ///< instead of the payload's size
  std::vector<std::byte> payload;

  static ArchiveEntry string(std::string key, std::string value);
  static ArchiveEntry integer(std::string key, std::int32_t value);
  static ArchiveEntry floating(std::string key, float value);
  static ArchiveEntry byte(std::string key, std::uint8_t value);
  static ArchiveEntry word(std::string key, std::uint16_t value);
  static ArchiveEntry enumeration(std::string key, std::uint32_t value);
  static ArchiveEntry boolean(std::string key, bool value);
  static ArchiveEntry color(std::string key, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  static ArchiveEntry vec3(std::string key, float x, float y, float z);
  static ArchiveEntry vec2(std::string key, float x, float y);
  static ArchiveEntry bbox(std::string key, std::array<float, 6> min_then_max);
  /// Nine floats row by row.
  static ArchiveEntry mat3(std::string key, std::array<float, 9> rows);
  static ArchiveEntry raw(std::string key, std::vector<std::byte> bytes);

  ArchiveEntry& as_ascii(std::string kind, std::string value);
  ArchiveEntry& as_ascii_line(std::string line);
  ArchiveEntry& without_ascii_key();
  ArchiveEntry& as_binary(std::vector<std::byte> bytes);
  ArchiveEntry& as_binsafe(std::uint8_t tag, std::vector<std::byte> payload, bool length_prefixed = false);
  ArchiveEntry& with_tag(std::uint8_t tag);
  ArchiveEntry& with_length(std::uint16_t length);
  ArchiveEntry& with_key_index(std::uint32_t index);
  ArchiveEntry& without_binsafe_key();
};

/// Bytes put into the body as they are, one form per encoding.
struct ArchiveBytes {
  std::vector<std::byte> ascii;
  std::vector<std::byte> binary;
  std::vector<std::byte> binsafe;

  /// The same bytes in every encoding.
  static ArchiveBytes same(std::vector<std::byte> bytes);
};

struct ArchiveItem;

struct ArchiveObjectNode {
  std::string object_name = "%";
  std::string class_name;
  std::uint16_t version = 0;
  std::uint32_t index   = 0;
  std::vector<ArchiveItem> items;

  std::optional<std::uint32_t> binary_size;  ///< instead of the computed record size
  std::optional<std::string> begin_text;     ///< ASCII line or binsafe marker instead of "[...]"
  bool write_end = true;                     ///< ASCII and binsafe end marker

  ArchiveObjectNode& add(ArchiveEntry entry);
  ArchiveObjectNode& add(ArchiveObjectNode child);
  ArchiveObjectNode& add(ArchiveBytes bytes);
};

struct ArchiveItem {
  std::variant<ArchiveEntry, ArchiveObjectNode, ArchiveBytes> value;
};

ArchiveObjectNode archive_object(std::string class_name, std::uint32_t index, std::string object_name = "%",
                                 std::uint16_t version = 0);
/// A reference to the object of `index` (class name the single byte 0xA7).
ArchiveObjectNode archive_reference(std::uint32_t index, std::string object_name = "%");
/// The null object (class name "%").
ArchiveObjectNode archive_null(std::string object_name = "%");

/// A key of the binsafe key table as stored.
struct BinsafeKey {
  std::string name;
  std::uint16_t insertion_index = 0;
  std::uint32_t hash            = 0;
};

/// The stored hash of a binsafe key.
std::uint32_t binsafe_key_hash(std::string_view key);

struct ArchiveDocument {
  ArchiveEncoding encoding = ArchiveEncoding::ASCII;

  // The common header, line by line; an empty optional takes the encoding's usual text, and a
  // line set to `std::nullopt` in `date`/`user` is left out.
  std::string magic   = "ZenGin Archive";
  std::string version = "ver 1";
  std::optional<std::string> archiver;
  std::optional<std::string> format;
  std::string save = "saveGame 0";
  std::optional<std::string> date;
  std::optional<std::string> user;
  std::string end = "END";
  /// Replaces every common header line when set.
  std::optional<std::vector<std::string>> header_lines;

  // ASCII and binary header tail.
  std::optional<std::string> objects_line;  ///< default "objects N"
  std::string objects_end = "END";
  std::size_t blank_lines = 1;

  // Binsafe header and key table.
  std::uint32_t binsafe_version = 2;
  std::optional<std::uint32_t> object_count;
  std::optional<std::uint32_t> key_table_offset;
  std::optional<std::uint32_t> key_count;
  /// Insertion indices in the order they are stored; empty stores them in order.
  std::vector<std::uint16_t> key_order;
  /// Replaces the key table as derived from the entries.
  std::optional<std::vector<BinsafeKey>> keys;
  /// Leave the key table out, so that the body ends the file; `key_table_offset` must then point
  /// at a zero u32 (for example the version field, with `binsafe_version` 0).
  bool write_key_table = true;

  std::vector<ArchiveItem> body;

  ArchiveDocument& add(ArchiveEntry entry);
  ArchiveDocument& add(ArchiveObjectNode object);
  ArchiveDocument& add(ArchiveBytes bytes);

  [[nodiscard]] std::vector<std::byte> write() const;
  /// Makes a binsafe document end with its body, its key table empty and out of the way. Keyed
  /// entries keep their key parts, which the reader does not resolve.
  ArchiveDocument& without_key_table();
  /// The bytes of the common header alone.
  [[nodiscard]] std::vector<std::byte> write_common_header() const;
};

/// The same document in another encoding.
ArchiveDocument in_encoding(ArchiveDocument doc, ArchiveEncoding encoding);
}  // namespace skarda_kit

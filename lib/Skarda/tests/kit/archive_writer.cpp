/*
 * Turns a tree of entries, objects and raw bytes into an archive file in one of three encodings.
 * The entry factories prepare the text, binary and BinSafe forms together, so writing only picks
 * one. `ArchiveDocument::write` hands itself to a `Writer`, which puts out the common header and
 * then walks the body depth first. In BinSafe the walk also collects the keys, so their table
 * follows the body and its offset is filled in afterwards. Optional fields of entries, objects and
 * the document replace derived lengths, counts and offsets, so a file can be made to contradict
 * itself.
 */
#include <skarda_kit/archive_writer.h>
#include <skarda_kit/byte_writer.h>

#include <charconv>
#include <cstring>
#include <map>
#include <stdexcept>

namespace skarda_kit {
namespace {
// `std::to_chars` gives the shortest text that reads back as the same float, whatever the locale:
// 1.5 becomes "1.5" and 2 becomes "2". It writes no terminator, so the end comes from
// `result.ptr`.
std::string float_text(float v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string float_list(const float* values, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ' ';
    text += float_text(values[i]);
  }
  return text;
}

// Two digits for each byte, high half first and without separators: the bytes 1 and 2 become
// "0102".
std::string hex_text(const std::vector<std::byte>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::byte b : bytes) {
    text += digits[std::to_integer<int>(b) >> 4];
    text += digits[std::to_integer<int>(b) & 15];
  }
  return text;
}

// Copies the floats as they lie in memory, so the byte order is that of the host.
std::vector<std::byte> float_bytes(const float* values, std::size_t count) {
  std::vector<std::byte> bytes(count * sizeof(float));
  std::memcpy(bytes.data(), values, bytes.size());
  return bytes;
}

// The argument's type decides how many bytes come out, so callers cast first where a form needs
// another width.
template <typename T>
std::vector<std::byte> value_bytes(T v) {
  std::vector<std::byte> bytes(sizeof v);
  std::memcpy(bytes.data(), &v, sizeof v);
  return bytes;
}

ArchiveEntry make(std::string key, std::string kind, std::string value, std::vector<std::byte> binary,
                  std::uint8_t tag, std::vector<std::byte> payload, bool length_prefixed = false) {
  ArchiveEntry e;
  e.key             = std::move(key);
  e.ascii_kind      = std::move(kind);
  e.ascii_value     = std::move(value);
  e.binary          = std::move(binary);
  e.tag             = tag;
  e.payload         = std::move(payload);
  e.length_prefixed = length_prefixed;
  return e;
}

// Counts nested objects too, and references and null objects like any other, since they are nodes
// as well; entries and raw bytes add nothing. The tree of `sample_archive` gives 6.
std::size_t count_objects(const std::vector<ArchiveItem>& items) {
  std::size_t n = 0;
  for (const auto& item : items)
    if (const auto* obj = std::get_if<ArchiveObjectNode>(&item.value)) n += 1 + count_objects(obj->items);
  return n;
}

// Shared by the ASCII and BinSafe forms; the binary form stores the same four facts as fields. The
// root of `sample_archive` gives "[VobTree oCWorld:zCWorld 64513 1]".
std::string begin_marker(const ArchiveObjectNode& obj) {
  if (obj.begin_text) return *obj.begin_text;
  return "[" + obj.object_name + " " + obj.class_name + " " + std::to_string(obj.version) + " " +
         std::to_string(obj.index) + "]";
}

// Serves for one `write`: that call takes the output buffer away, while the collected keys stay
// behind. The document is held by reference and must outlive the writer.
class Writer {
 public:
  explicit Writer(const ArchiveDocument& doc) : _m_doc(doc) {}

  std::vector<std::byte> write() {
    _m_out.bytes(_m_doc.write_common_header());
    switch (_m_doc.encoding) {
      case ArchiveEncoding::ASCII:
      case ArchiveEncoding::BINARY:
        // ASCII and binary archives share these text lines and differ only in the body. BinSafe
        // keeps its object count in a binary header instead.
        write_text_tail();
        for (const auto& item : _m_doc.body)
          _m_doc.encoding == ArchiveEncoding::ASCII ? ascii(item, 0) : binary(item);
        break;
      case ArchiveEncoding::BINSAFE:
        write_binsafe();
        break;
    }
    return _m_out.take();
  }

 private:
  void write_text_tail() {
    _m_out.line(_m_doc.objects_line ? *_m_doc.objects_line
                                    : "objects " + std::to_string(count_objects(_m_doc.body)));
    _m_out.line(_m_doc.objects_end);
    for (std::size_t i = 0; i < _m_doc.blank_lines; ++i) _m_out.line("");
  }

  // Children are indented one tab deeper than the markers of their object. A replacement line
  // still gets the indent, but raw bytes go out exactly as given, without indent or line end.
  void ascii(const ArchiveItem& item, std::size_t depth) {
    const std::string indent(depth, '\t');
    if (const auto* e = std::get_if<ArchiveEntry>(&item.value)) {
      if (e->ascii_line) {
        _m_out.line(indent + *e->ascii_line);
      } else {
        _m_out.line(indent + (e->ascii_keyed ? e->key + "=" : "") + e->ascii_kind + ":" + e->ascii_value);
      }
    } else if (const auto* obj = std::get_if<ArchiveObjectNode>(&item.value)) {
      _m_out.line(indent + begin_marker(*obj));
      for (const auto& child : obj->items) ascii(child, depth + 1);
      if (obj->write_end) _m_out.line(indent + "[]");
    } else {
      _m_out.bytes(std::get<ArchiveBytes>(item.value).ascii);
    }
  }

  void binary(const ArchiveItem& item) {
    if (const auto* e = std::get_if<ArchiveEntry>(&item.value)) {
      _m_out.bytes(e->binary);
    } else if (const auto* obj = std::get_if<ArchiveObjectNode>(&item.value)) {
      const std::size_t start = _m_out.size();
      // The zero holds the place of the size, which is known only once the children are written.
      // The size counts from this field itself, so an empty object named "a" of class "b" takes 4
      // + 2 + 4 + 2 + 2 = 14 bytes.
      _m_out.u32(0).u16(obj->version).u32(obj->index);
      _m_out.text(obj->object_name).u8(0).text(obj->class_name).u8(0);
      for (const auto& child : obj->items) binary(child);
      const auto size = static_cast<std::uint32_t>(_m_out.size() - start);
      _m_out.patch_u32(start, obj->binary_size ? *obj->binary_size : size);
    } else {
      _m_out.bytes(std::get<ArchiveBytes>(item.value).binary);
    }
  }

  // Markers use type byte 1, the same as string entries. The length has sixteen bits, so the text
  // may be at most 65535 bytes long.
  void binsafe_string(std::string_view text) {
    _m_out.u8(1).u16(static_cast<std::uint16_t>(text.size())).text(text);
  }

  // A new key gets the current number of keys as its index; a known key keeps the one it has. The
  // keys "a", "b", "a" therefore give 0, 1, 0.
  std::uint32_t key_index(const std::string& key) {
    const auto [it, added] = _m_key_index.emplace(key, static_cast<std::uint32_t>(_m_keys.size()));
    if (added) _m_keys.push_back(key);
    return it->second;
  }

  void binsafe(const ArchiveItem& item) {
    if (const auto* e = std::get_if<ArchiveEntry>(&item.value)) {
      if (e->binsafe_keyed) {
        // The key is registered even when the entry gives an index of its own, so it still appears
        // in the derived key table.
        const std::uint32_t index = key_index(e->key);
        _m_out.u8(18).u32(e->key_index ? *e->key_index : index);
      }
      _m_out.u8(e->tag);
      // Only the written number changes with `length`; the payload below is put out whole either
      // way.
      if (e->length_prefixed)
        _m_out.u16(e->length ? *e->length : static_cast<std::uint16_t>(e->payload.size()));
      _m_out.bytes(e->payload);
    } else if (const auto* obj = std::get_if<ArchiveObjectNode>(&item.value)) {
      binsafe_string(begin_marker(*obj));
      for (const auto& child : obj->items) binsafe(child);
      if (obj->write_end) binsafe_string("[]");
    } else {
      _m_out.bytes(std::get<ArchiveBytes>(item.value).binsafe);
    }
  }

  void write_binsafe() {
    // The BinSafe header is three u32: version, object count and key table offset. The offset
    // stands at `header` + 8 and is zero until the body has been written.
    const std::size_t header = _m_out.size();
    _m_out.u32(_m_doc.binsafe_version);
    _m_out.u32(_m_doc.object_count ? *_m_doc.object_count
                                   : static_cast<std::uint32_t>(count_objects(_m_doc.body)));
    _m_out.u32(0);
    for (const auto& item : _m_doc.body) binsafe(item);

    std::vector<BinsafeKey> stored;
    if (_m_doc.keys) {
      stored = *_m_doc.keys;
    } else {
      // An order only rearranges the rows: with the keys "a" and "b", the order 1, 0 stores "b"
      // first but still with insertion index 1, the number its entries use. Keys missing from a
      // given order get no row, and an empty order means order of first use.
      std::vector<std::uint16_t> order = _m_doc.key_order;
      if (order.empty())
        for (std::size_t i = 0; i < _m_keys.size(); ++i) order.push_back(static_cast<std::uint16_t>(i));
      for (std::uint16_t i : order) {
        if (i >= _m_keys.size()) throw std::logic_error("key order names a key that is not used");
        stored.push_back({_m_keys[i], i, binsafe_key_hash(_m_keys[i])});
      }
    }

    // Measured from the start of the file, common header included, because the whole archive is
    // written into one buffer.
    const auto table = static_cast<std::uint32_t>(_m_out.size());
    if (!_m_doc.write_key_table) {
      // Without a table the offset stays zero unless the document names one.
      if (_m_doc.key_table_offset) _m_out.patch_u32(header + 8, *_m_doc.key_table_offset);
      return;
    }
    _m_out.patch_u32(header + 8, _m_doc.key_table_offset ? *_m_doc.key_table_offset : table);
    _m_out.u32(_m_doc.key_count ? *_m_doc.key_count : static_cast<std::uint32_t>(stored.size()));
    for (const auto& key : stored) {
      _m_out.u16(static_cast<std::uint16_t>(key.name.size())).u16(key.insertion_index).u32(key.hash);
      _m_out.text(key.name);
    }
  }

  const ArchiveDocument& _m_doc;
  ByteWriter _m_out;
  // Kept in step with `_m_keys`: a key mapped to n here is element n there.
  std::map<std::string, std::uint32_t> _m_key_index;
  std::vector<std::string> _m_keys;
};
}  // namespace

const char* encoding_name(ArchiveEncoding encoding) {
  switch (encoding) {
    case ArchiveEncoding::ASCII:
      return "ascii";
    case ArchiveEncoding::BINARY:
      return "binary";
    case ArchiveEncoding::BINSAFE:
      return "binsafe";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

ArchiveEntry ArchiveEntry::string(std::string key, std::string value) {
  // Both byte forms are copied before `value` is moved into the call. The binary form ends in a
  // zero byte, while the BinSafe payload has none and relies on its length prefix.
  std::vector<std::byte> bin = to_bytes(value);
  bin.push_back(std::byte(0));
  auto payload = to_bytes(value);
  return make(std::move(key), "string", std::move(value), std::move(bin), 1, std::move(payload), true);
}

ArchiveEntry ArchiveEntry::integer(std::string key, std::int32_t value) {
  return make(std::move(key), "int", std::to_string(value), value_bytes(value), 2, value_bytes(value));
}

ArchiveEntry ArchiveEntry::floating(std::string key, float value) {
  return make(std::move(key), "float", float_text(value), value_bytes(value), 3, value_bytes(value));
}

// Bytes and words share the text kind "int" with full integers; only the tag and the width in the
// other two forms tell them apart.
ArchiveEntry ArchiveEntry::byte(std::string key, std::uint8_t value) {
  return make(std::move(key), "int", std::to_string(value), value_bytes(value), 4, value_bytes(value));
}

ArchiveEntry ArchiveEntry::word(std::string key, std::uint16_t value) {
  return make(std::move(key), "int", std::to_string(value), value_bytes(value), 5, value_bytes(value));
}

// The binary form keeps only the low byte, so 300 becomes 44 there, while the text and BinSafe
// forms hold the full value.
ArchiveEntry ArchiveEntry::enumeration(std::string key, std::uint32_t value) {
  return make(std::move(key), "enum", std::to_string(value), value_bytes(static_cast<std::uint8_t>(value)),
              17, value_bytes(value));
}

// One byte in the binary form but four in BinSafe.
ArchiveEntry ArchiveEntry::boolean(std::string key, bool value) {
  return make(std::move(key), "bool", value ? "1" : "0", value_bytes(static_cast<std::uint8_t>(value)), 6,
              value_bytes(static_cast<std::uint32_t>(value)));
}

ArchiveEntry ArchiveEntry::color(std::string key, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                 std::uint8_t a) {
  // The bytes run blue, green, red, alpha, while the text runs red, green, blue, alpha: 10, 20,
  // 30, 40 is stored as 30, 20, 10, 40.
  const std::vector<std::byte> bgra = {std::byte(b), std::byte(g), std::byte(r), std::byte(a)};
  return make(std::move(key), "color",
              std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a),
              bgra, 8, bgra);
}

ArchiveEntry ArchiveEntry::vec3(std::string key, float x, float y, float z) {
  const float v[3] = {x, y, z};
  return make(std::move(key), "vec3", float_list(v, 3), float_bytes(v, 3), 7, float_bytes(v, 3));
}

// Shares tag 16 with `bbox`; the length prefix tells them apart, 8 bytes here against 24 there.
ArchiveEntry ArchiveEntry::vec2(std::string key, float x, float y) {
  const float v[2] = {x, y};
  return make(std::move(key), "rawFloat", float_list(v, 2), float_bytes(v, 2), 16, float_bytes(v, 2), true);
}

ArchiveEntry ArchiveEntry::bbox(std::string key, std::array<float, 6> v) {
  return make(std::move(key), "rawFloat", float_list(v.data(), 6), float_bytes(v.data(), 6), 16,
              float_bytes(v.data(), 6), true);
}

// Written like `raw`: nine floats make 36 bytes, or 72 hex digits in the text form.
ArchiveEntry ArchiveEntry::mat3(std::string key, std::array<float, 9> rows) {
  const auto bytes = float_bytes(rows.data(), 9);
  return make(std::move(key), "raw", hex_text(bytes), bytes, 9, bytes, true);
}

ArchiveEntry ArchiveEntry::raw(std::string key, std::vector<std::byte> bytes) {
  return make(std::move(key), "raw", hex_text(bytes), bytes, 9, bytes, true);
}

// This and the following modifiers each change the form of one encoding and leave the others as
// the factory made them. They return the entry itself so that calls can be chained.
ArchiveEntry& ArchiveEntry::as_ascii(std::string kind, std::string value) {
  ascii_kind  = std::move(kind);
  ascii_value = std::move(value);
  return *this;
}

ArchiveEntry& ArchiveEntry::as_ascii_line(std::string line) {
  ascii_line = std::move(line);
  return *this;
}

ArchiveEntry& ArchiveEntry::without_ascii_key() {
  ascii_keyed = false;
  return *this;
}

ArchiveEntry& ArchiveEntry::as_binary(std::vector<std::byte> bytes) {
  binary = std::move(bytes);
  return *this;
}

ArchiveEntry& ArchiveEntry::as_binsafe(std::uint8_t t, std::vector<std::byte> p, bool prefixed) {
  tag             = t;
  payload         = std::move(p);
  length_prefixed = prefixed;
  return *this;
}

ArchiveEntry& ArchiveEntry::with_tag(std::uint8_t t) {
  tag = t;
  return *this;
}

// Has an effect only on an entry with a length prefix.
ArchiveEntry& ArchiveEntry::with_length(std::uint16_t n) {
  length = n;
  return *this;
}

ArchiveEntry& ArchiveEntry::with_key_index(std::uint32_t index) {
  key_index = index;
  return *this;
}

// Leaves out both the key reference and the registration, so a key used by no other entry is
// missing from the derived table.
ArchiveEntry& ArchiveEntry::without_binsafe_key() {
  binsafe_keyed = false;
  return *this;
}

ArchiveBytes ArchiveBytes::same(std::vector<std::byte> bytes) {
  return {bytes, bytes, bytes};
}

ArchiveObjectNode& ArchiveObjectNode::add(ArchiveEntry entry) {
  items.push_back({std::move(entry)});
  return *this;
}

ArchiveObjectNode& ArchiveObjectNode::add(ArchiveObjectNode child) {
  items.push_back({std::move(child)});
  return *this;
}

ArchiveObjectNode& ArchiveObjectNode::add(ArchiveBytes bytes) {
  items.push_back({std::move(bytes)});
  return *this;
}

ArchiveObjectNode archive_object(std::string class_name, std::uint32_t index, std::string object_name,
                                 std::uint16_t version) {
  ArchiveObjectNode obj;
  obj.object_name = std::move(object_name);
  obj.class_name  = std::move(class_name);
  obj.version     = version;
  obj.index       = index;
  return obj;
}

// An ordinary node whose class name is the single byte 0xA7; `index` is that of the object meant.
ArchiveObjectNode archive_reference(std::uint32_t index, std::string object_name) {
  return archive_object("\xA7", index, std::move(object_name));
}

ArchiveObjectNode archive_null(std::string object_name) {
  return archive_object("%", 0, std::move(object_name));
}

// Each byte is added as a signed value, so those from 0x80 up subtract, whether or not the host's
// `char` is signed. The sum wraps at 32 bits before the remainder is taken: "ab" gives 97 * 33 +
// 98 = 3299, and 3299 % 97 = 1. An empty key gives 0.
std::uint32_t binsafe_key_hash(std::string_view key) {
  std::uint32_t h = 0;
  for (char c : key)
    h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return h % 97u;
}

ArchiveDocument& ArchiveDocument::add(ArchiveEntry entry) {
  body.push_back({std::move(entry)});
  return *this;
}

ArchiveDocument& ArchiveDocument::add(ArchiveObjectNode object) {
  body.push_back({std::move(object)});
  return *this;
}

ArchiveDocument& ArchiveDocument::add(ArchiveBytes bytes) {
  body.push_back({std::move(bytes)});
  return *this;
}

std::vector<std::byte> ArchiveDocument::write_common_header() const {
  ByteWriter out;
  // Given lines replace the whole header, so the encoding, date and user then have no influence on
  // it.
  if (header_lines) {
    for (const auto& line : *header_lines) out.line(line);
    return out.take();
  }
  out.line(magic).line(version);
  // ASCII and binary archives name the same archiver; by default only the format word below
  // separates them.
  out.line(archiver                               ? *archiver
           : encoding == ArchiveEncoding::BINSAFE ? "zCArchiverBinSafe"
                                                  : "zCArchiverGeneric");
  const char* word = encoding == ArchiveEncoding::ASCII    ? "ASCII"
                     : encoding == ArchiveEncoding::BINARY ? "BINARY"
                                                           : "BIN_SAFE";
  out.line(format ? *format : word);
  out.line(save);
  if (date) out.line("date " + *date);
  if (user) out.line("user " + *user);
  out.line(end);
  return out.take();
}

// The offset is set to the size of the common header, the point where the BinSafe header begins.
// It is computed now and not updated, so set the encoding, date, user and other header fields
// first.
ArchiveDocument& ArchiveDocument::without_key_table() {
  write_key_table  = false;
  binsafe_version  = 0;
  key_table_offset = static_cast<std::uint32_t>(write_common_header().size());
  return *this;
}

std::vector<std::byte> ArchiveDocument::write() const {
  return Writer(*this).write();
}

// Works on a copy, so one document can be written in several encodings. An offset set by
// `without_key_table` is carried over as it is.
ArchiveDocument in_encoding(ArchiveDocument doc, ArchiveEncoding encoding) {
  doc.encoding = encoding;
  return doc;
}
}  // namespace skarda_kit

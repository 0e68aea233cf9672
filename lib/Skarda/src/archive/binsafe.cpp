/*
 * Decodes the tagged binary encoding, in which a field is a hash tag with a key index, then a type
 * tag, then the value. Value readers pass through `ensure_entry_meta`, which checks both tags and
 * returns the length of variable-sized kinds. Object begins and ends are string values without a
 * key in front, so the two probes look for bracketed text and rewind if it is not there.
 * `read_header` must come first: it loads the key table that `get_entry_key` looks into and leaves
 * the stream at the first entry.
 */
#include <skarda/archive/binsafe.h>
#include <skarda/archive/number.h>
#include <skarda/errors.h>
#include <skarda/logger.h>

namespace skarda {
namespace {
constexpr const char* resource = "ReadArchive.Binsafe";

/// Bytes a key takes in the table at least: length, insertion index and hash.
constexpr std::size_t min_key_size = 8;

[[noreturn]] void invalid_format() {
  throw ParserError(resource, "invalid format");
}

/// Splits the text after "[" at runs of spaces and "]".
std::vector<std::string_view> marker_tokens(std::string_view text) {
  // Starts at 1 to pass the "[": "[a b 3 7]" gives a, b, 3 and 7. The tokens are views into
  // `text`, which must outlive them.
  std::vector<std::string_view> tokens;
  std::size_t i = 1;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ']')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ']') ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}
}  // namespace

ReadArchiveBinsafe::ReadArchiveBinsafe(ArchiveHeader&& head, Read* r) : ReadArchive(std::move(head), r) {}

ReadArchiveBinsafe::ReadArchiveBinsafe(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned)
    : ReadArchive(std::move(head), r, std::move(owned)) {}

// Stored text has no terminator; the caller passes the length it read in front of it.
std::string ReadArchiveBinsafe::read_text(std::size_t length) {
  // Lengths are 16 bits wide, so the allocation stays small whatever the file says.
  std::string text(length, '\0');
  read->read(text.data(), length);
  return text;
}

void ReadArchiveBinsafe::read_header() {
  _m_bs_version          = read->read_uint();
  _m_object_count        = read->read_uint();
  // Position of the key table, which is read before any entry. The entries begin right after this
  // number, so that place is kept for the return.
  const std::uint32_t at = read->read_uint();

  const std::size_t first_entry = read->tell();
  read->seek(static_cast<ssize_t>(at), Whence::BEG);

  const std::uint32_t count = read->read_uint();
  // Dividing avoids the overflow a multiplication could have, and the check comes before the table
  // is allocated. With 80 bytes left, at most 10 keys are accepted.
  if (count > read->remaining() / min_key_size)
    throw ParserError(resource, "key table of " + std::to_string(count) + " keys is larger than the archive");
  _m_hash_table_entries.resize(count);

  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint16_t length = read->read_ushort();
    const std::uint16_t index  = read->read_ushort();
    const std::uint32_t hash   = read->read_uint();
    // Keys may be stored in any order; each goes to the slot of its insertion index, the number
    // entries refer to. The bound keeps that write inside the table.
    if (index >= count) invalid_format();
    _m_hash_table_entries[index].key  = read_text(length);
    _m_hash_table_entries[index].hash = hash;
  }

  read->seek(static_cast<ssize_t>(first_entry), Whence::BEG);
}

bool ReadArchiveBinsafe::read_object_begin(ArchiveObject& obj) {
  if (read->eof()) return false;
  const std::size_t mark = read->tell();

  if (read->read_ubyte() == static_cast<std::uint8_t>(ArchiveEntryType::STRING)) {
    const std::uint16_t length = read->read_ushort();
    // Peek at the first character before reading a text that is most likely a plain value.
    const std::size_t text_at = read->tell();
    // A length above 2 rules out the end marker "[]". The character is consumed only if the length
    // passes; the seek below restores the position either way.
    const bool bracket        = length > 2 && read->read_char() == '[';
    read->seek(static_cast<ssize_t>(text_at), Whence::BEG);
    if (bracket) {
      const std::string text = read_text(length);
      const auto tokens      = marker_tokens(text);
      // A plain string that happens to start with "[" but has fewer than four tokens is left for
      // the rewind, with `obj` untouched. Tokens past the fourth are ignored.
      if (tokens.size() >= 4) {
        obj.object_name = tokens[0];
        obj.class_name  = tokens[1];
        // Only the low 16 bits are kept: 65537 becomes 1.
        obj.version     = static_cast<std::uint16_t>(detail::to_uint_wrapping(tokens[2]));
        obj.index       = detail::to_uint_wrapping(tokens[3]);
        return true;
      }
    }
  }

  // Goes back to the type tag, not just to the text, so the next reader sees the entry whole.
  read->seek(static_cast<ssize_t>(mark), Whence::BEG);
  return false;
}

bool ReadArchiveBinsafe::read_object_end() {
  // The end of the stream counts as the end of an object here, as it does in the text reader.
  if (read->eof()) return true;
  const std::size_t mark = read->tell();

  // Each test runs only if the one before held, so the length is read for strings alone. The
  // rewind below undoes however much was consumed.
  if (read->read_ubyte() == static_cast<std::uint8_t>(ArchiveEntryType::STRING) && read->read_ushort() == 2) {
    char marker[2]{};
    read->read(marker, 2);
    if (marker[0] == '[' && marker[1] == ']') return true;
  }

  read->seek(static_cast<ssize_t>(mark), Whence::BEG);
  return false;
}

std::uint16_t ReadArchiveBinsafe::ensure_entry_meta(ArchiveEntryType type) {
  if (read->read_ubyte() != static_cast<std::uint8_t>(ArchiveEntryType::HASH)) invalid_format();
  // The key index is read and dropped: fields are matched by order and type, not by name.
  read->read_uint();

  const std::uint8_t tag = read->read_ubyte();
  if (tag != static_cast<std::uint8_t>(type))
    throw ParserError(std::string(resource) + ": type mismatch: expected " +
                      std::to_string(static_cast<int>(type)) + ", got: " + std::to_string(tag));

  // These three kinds carry a 16-bit length after the tag. For the others the 0 returned below
  // means a size fixed by the type, not an empty value.
  if (type == ArchiveEntryType::STRING || type == ArchiveEntryType::RAW ||
      type == ArchiveEntryType::RAW_FLOAT)
    return read->read_ushort();
  return 0;
}

std::string ReadArchiveBinsafe::read_string() {
  return read_text(ensure_entry_meta(ArchiveEntryType::STRING));
}

std::int32_t ReadArchiveBinsafe::read_int() {
  ensure_entry_meta(ArchiveEntryType::INTEGER);
  return read->read_int();
}

float ReadArchiveBinsafe::read_float() {
  ensure_entry_meta(ArchiveEntryType::FLOAT);
  return read->read_float();
}

std::uint8_t ReadArchiveBinsafe::read_byte() {
  ensure_entry_meta(ArchiveEntryType::BYTE);
  return read->read_ubyte();
}

std::uint16_t ReadArchiveBinsafe::read_word() {
  ensure_entry_meta(ArchiveEntryType::WORD);
  return read->read_ushort();
}

std::uint32_t ReadArchiveBinsafe::read_enum() {
  ensure_entry_meta(ArchiveEntryType::ENUM);
  // Enums take four bytes here, against one in the untagged encoding.
  return read->read_uint();
}

bool ReadArchiveBinsafe::read_bool() {
  ensure_entry_meta(ArchiveEntryType::BOOL);
  // A bool fills four bytes, the same width `skip_entry` steps over.
  return read->read_uint() != 0;
}

Color ReadArchiveBinsafe::read_color() {
  ensure_entry_meta(ArchiveEntryType::COLOR);
  const std::uint8_t b = read->read_ubyte();
  const std::uint8_t g = read->read_ubyte();
  const std::uint8_t r = read->read_ubyte();
  const std::uint8_t a = read->read_ubyte();
  return {r, g, b, a};
}

Vec3 ReadArchiveBinsafe::read_vec3() {
  ensure_entry_meta(ArchiveEntryType::VEC3);
  return read->read_vec3();
}

Vec2 ReadArchiveBinsafe::read_vec2() {
  const std::uint16_t length = ensure_entry_meta(ArchiveEntryType::RAW_FLOAT);
  // This must precede the subtraction below, which is unsigned and would wrap for a shorter entry.
  if (length < 2 * sizeof(float))
    throw ParserError(resource, "cannot read vec2 (2 * float): not enough space in rawFloat entry.");
  const Vec2 v = read->read_vec2();
  // Steps over floats that were not asked for: in a 12-byte entry 8 are used and 4 skipped, so the
  // stream stands at the next tag.
  read->seek(static_cast<ssize_t>(length - 2 * sizeof(float)), Whence::CUR);
  return v;
}

AxisAlignedBoundingBox ReadArchiveBinsafe::read_bbox() {
  const std::uint16_t length = ensure_entry_meta(ArchiveEntryType::RAW_FLOAT);
  if (length < 6 * sizeof(float))
    throw ParserError(resource, "cannot read bbox (6 * float): not enough space in rawFloat entry.");
  AxisAlignedBoundingBox box;
  box.load(read);
  // Counts on `load` having consumed exactly six floats, 24 bytes; the rest of the entry is
  // skipped.
  read->seek(static_cast<ssize_t>(length - 6 * sizeof(float)), Whence::CUR);
  return box;
}

Mat3 ReadArchiveBinsafe::read_mat3x3() {
  const std::uint16_t length = ensure_entry_meta(ArchiveEntryType::RAW);
  // Nine floats need 36 bytes; a longer entry is accepted and its surplus skipped after the read.
  if (length < 9 * sizeof(float))
    throw ParserError(std::string(resource) +
                      ": cannot read mat3x3 (9 * float): not enough space in raw entry.");
  const Mat3 m = read->read_mat3();
  read->seek(static_cast<ssize_t>(length - 9 * sizeof(float)), Whence::CUR);
  return m;
}

std::unique_ptr<Read> ReadArchiveBinsafe::read_raw(std::size_t size) {
  const std::uint16_t length = ensure_entry_meta(ArchiveEntryType::RAW);
  if (length < size) throw ParserError(resource, "not enough raw bytes to read!");
  if (length > size)
    Logger::log(LogLevel::WARNING, resource, "Reading %zu bytes although %d are actually available", size,
                static_cast<int>(length));
  // Takes the whole entry rather than `size` bytes, so the stream ends at the next tag and the
  // caller gets any surplus too.
  std::vector<std::byte> bytes(length);
  read->read(bytes.data(), length);
  return Read::from(std::move(bytes));
}

// Skips one tagged item, not a whole field. A keyed integer takes two calls, one for the hash tag
// and its 4 bytes and one for the integer tag and its 4; an object marker takes one.
void ReadArchiveBinsafe::skip_entry() {
  switch (static_cast<ArchiveEntryType>(read->read_ubyte())) {
    case ArchiveEntryType::INTEGER:
    case ArchiveEntryType::FLOAT:
    case ArchiveEntryType::BOOL:
    case ArchiveEntryType::COLOR:
    case ArchiveEntryType::ENUM:
    case ArchiveEntryType::HASH:
      read->seek(4, Whence::CUR);
      break;
    case ArchiveEntryType::BYTE:
      read->seek(1, Whence::CUR);
      break;
    case ArchiveEntryType::WORD:
      read->seek(2, Whence::CUR);
      break;
    case ArchiveEntryType::VEC3:
      read->seek(12, Whence::CUR);
      break;
    case ArchiveEntryType::STRING:
    case ArchiveEntryType::RAW:
    case ArchiveEntryType::RAW_FLOAT:
      // The length is read before the seek starts, so the distance counts from the first byte of
      // the content.
      read->seek(read->read_ushort(), Whence::CUR);
      break;
    default:
      break;
  }
}

// Consumes the hash tag and index, leaving the stream at the type tag. `skip_entry` can follow
// directly, but the value readers expect the hash tag again and would throw.
const std::string& ReadArchiveBinsafe::get_entry_key() {
  if (read->read_ubyte() != static_cast<std::uint8_t>(ArchiveEntryType::HASH)) invalid_format();
  const std::uint32_t index = read->read_uint();
  // The table is empty until `read_header` has filled it, so before that every index is refused.
  if (index >= _m_hash_table_entries.size()) invalid_format();
  // The reference points into the table and is valid only while this reader exists.
  return _m_hash_table_entries[index].key;
}
}  // namespace skarda

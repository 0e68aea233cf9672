/*
 * Decodes the text encoding a line at a time from the shared stream. The two object probes
 * remember where they started and go back there when the line is something else, so a caller can
 * try a begin, then an end, then read an entry. Value readers all go through `read_entry`, which
 * checks the kind word and returns the text after it for conversion. The key is never compared, so
 * fields must be asked for in stored order. `read_header` has to run first, as it moves the stream
 * past the "objects" and "END" lines.
 */
#include <skarda/archive/ascii.h>
#include <skarda/archive/line.h>
#include <skarda/archive/number.h>
#include <skarda/errors.h>
#include <skarda/logger.h>

#include <locale>
#include <stdexcept>
#include <vector>

namespace skarda {
namespace {
constexpr const char* resource = "ReadArchive.Ascii";

// `substr` clamps the count, so a line shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

/// One field of the begin pattern "[%127s %127s %hu %u]": whitespace, then a run of at most 127
/// non-white characters.
bool scan_word(std::string_view line, std::size_t& at, std::string& out) {
  while (at < line.size() && detail::is_c_space(line[at])) ++at;
  // The cut at 127 leaves the rest of a longer run for the next field: a 130-character object name
  // would hand its last 3 characters to the class name.
  const std::size_t start = at;
  while (at < line.size() && at - start < 127 && !detail::is_c_space(line[at])) ++at;
  if (at == start) return false;
  out.assign(line.substr(start, at - start));
  return true;
}

/// An unsigned decimal field as the scan reads it; keeps the low 32 bits of the number.
bool scan_number(std::string_view line, std::size_t& at, std::uint32_t& out) {
  while (at < line.size() && detail::is_c_space(line[at])) ++at;
  std::size_t i = at;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // A sign without digits is no number.
  if (i == digits) return false;
  out = detail::to_uint_wrapping(line.substr(at, i - at));
  at  = i;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Pairs of hexadecimal digits; a pair stops at its first non-hex character.
std::vector<std::byte> hex_bytes(std::string_view text, std::size_t count) {
  // `text` must hold at least 2 * `count` characters. Bytes start at zero, so a pair whose first
  // character is not hex stays 0: "4F" gives 79, "4G" gives 4 and "G4" gives 0.
  std::vector<std::byte> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int high = hex_digit(text[2 * i]);
    if (high < 0) continue;
    const int low = hex_digit(text[2 * i + 1]);
    bytes[i]      = std::byte(low < 0 ? high : high * 16 + low);
  }
  return bytes;
}

// Runs a converter and turns its `std::invalid_argument` into a `ParserError`; other exceptions
// pass through unchanged.
template <typename T, typename Convert>
T convert(std::string_view text, Convert&& fn) {
  try {
    return fn(text);
  } catch (const std::invalid_argument& e) {
    throw ParserError(resource, e, "reading int");
  }
}
}  // namespace

ReadArchiveAscii::ReadArchiveAscii(ArchiveHeader&& head, Read* r) : ReadArchive(std::move(head), r) {
  // A stream takes on the global locale when built; the classic one keeps '.' as the decimal point
  // whatever the program has set.
  _m_list.imbue(std::locale::classic());
}

ReadArchiveAscii::ReadArchiveAscii(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned)
    : ReadArchive(std::move(head), r, std::move(owned)) {
  _m_list.imbue(std::locale::classic());
}

void ReadArchiveAscii::read_header() {
  const std::string objects = detail::read_line_skipping_blanks(*read);
  if (!starts_with(objects, "objects ")) throw ParserError(resource, "objects field missing");
  // The prefix check has placed the first space at position 7, so the number starts at 8: "objects
  // 42" converts "42".
  _m_objects = convert<std::int32_t>(std::string_view(objects).substr(objects.find(' ') + 1), detail::to_int);
  if (detail::read_line_skipping_blanks(*read) != "END") throw ParserError(resource, "second END missing");
}

bool ReadArchiveAscii::read_object_begin(ArchiveObject& obj) {
  if (read->eof()) return false;
  const std::size_t mark = read->tell();

  // Most lines are entries: their first character settles it without reading the whole line.
  if (read->read_char() != '[') {
    read->seek(static_cast<ssize_t>(mark), Whence::BEG);
    return false;
  }
  read->seek(static_cast<ssize_t>(mark), Whence::BEG);
  const std::string line = detail::read_line_skipping_blanks(*read);

  // The end marker "[]" has only two characters, so it falls through to the rewind and
  // `read_object_end` can still find it.
  if (line.size() >= 3) {
    std::size_t at = 1;
    std::string name, class_name;
    std::uint32_t version = 0, index = 0;
    // "[a b 3 7]" gives name a, class b, version 3 and index 7; what follows the index is not
    // looked at. `obj` is written only once all four fields have scanned.
    if (scan_word(line, at, name) && scan_word(line, at, class_name) && scan_number(line, at, version) &&
        scan_number(line, at, index)) {
      obj.object_name = std::move(name);
      obj.class_name  = std::move(class_name);
      obj.version     = static_cast<std::uint16_t>(version);
      obj.index       = index;
      return true;
    }
  }

  read->seek(static_cast<ssize_t>(mark), Whence::BEG);
  return false;
}

bool ReadArchiveAscii::read_object_end() {
  if (read->eof()) return true;
  const std::size_t mark = read->tell();

  // The line must start with blanks or the marker itself.
  const char first = read->read_char();
  read->seek(static_cast<ssize_t>(mark), Whence::BEG);
  // An entry's first letter is turned away here without reading its line. Indentation goes on to
  // the full comparison below.
  if (first != '[' && (first == '\r' || first == '\n' || !detail::is_c_space(first))) return false;

  const std::string line = detail::read_line_skipping_blanks(*read);

  std::size_t at = 0;
  while (at < line.size() && detail::is_c_space(line[at])) ++at;
  if (std::string_view(line).substr(at) == "[]") return true;

  read->seek(static_cast<ssize_t>(mark), Whence::BEG);
  return false;
}

std::string ReadArchiveAscii::read_entry(std::string_view kind) {
  const std::string line = detail::read_line_skipping_blanks(*read);
  std::string_view rest(line);
  // Drops the key up to the first '='. A line without one is taken whole as kind and value.
  if (const auto eq = rest.find('='); eq != std::string_view::npos) rest.remove_prefix(eq + 1);

  // Only the first colon splits, so "a=string:x:y" has the value "x:y".
  const auto colon             = rest.find(':');
  const std::string_view found = rest.substr(0, colon);
  if (found != kind)
    throw ParserError(resource,
                      "type mismatch: expected " + std::string(kind) + ", got: " + std::string(found));
  return std::string(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
}

std::uint32_t ReadArchiveAscii::read_unsigned(std::string_view kind) {
  // The string from `read_entry` lives until this full expression ends, so the view passed to the
  // converter stays valid.
  return convert<std::uint32_t>(read_entry(kind), detail::to_uint);
}

std::string ReadArchiveAscii::read_string() {
  return read_entry("string");
}

std::int32_t ReadArchiveAscii::read_int() {
  return convert<std::int32_t>(read_entry("int"), detail::to_int);
}

float ReadArchiveAscii::read_float() {
  return convert<float>(read_entry("float"), detail::to_float);
}

std::uint8_t ReadArchiveAscii::read_byte() {
  // Bytes and words have no kind of their own in text; they are stored as "int" and narrowed here,
  // so 300 becomes 44.
  return static_cast<std::uint8_t>(read_unsigned("int"));
}

std::uint16_t ReadArchiveAscii::read_word() {
  return static_cast<std::uint16_t>(read_unsigned("int"));
}

std::uint32_t ReadArchiveAscii::read_enum() {
  return read_unsigned("enum");
}

bool ReadArchiveAscii::read_bool() {
  return read_unsigned("bool") != 0;
}

Color ReadArchiveAscii::read_color() {
  // Reading the last number of a list leaves the end-of-file bit set, and `str` does not reset it;
  // without `clear` the next list would yield nothing.
  _m_list.clear();
  _m_list.str(read_entry("color"));
  std::uint8_t c[4]{};
  for (auto& component : c) {
    // Extracting into a `std::uint8_t` would take a single character, turning "65" into the code
    // of '6', hence the wider type.
    unsigned short v = 0;
    _m_list >> v;
    component = static_cast<std::uint8_t>(v);
    if (!_m_list) break;
  }
  return {c[0], c[1], c[2], c[3]};
}

void ReadArchiveAscii::read_floats(std::string_view kind, float* out, std::size_t count) {
  _m_list.clear();
  _m_list.str(read_entry(kind));
  for (std::size_t i = 0; i < count; ++i) {
    float v = 0;
    // A malformed token ends the list: "1 x 3" gives 1, 0, 0 from a zeroed array.
    if (!(_m_list >> v)) break;
    out[i] = v;
  }
}

Vec3 ReadArchiveAscii::read_vec3() {
  float v[3]{};
  read_floats("vec3", v, 3);
  return {v[0], v[1], v[2]};
}

Vec2 ReadArchiveAscii::read_vec2() {
  float v[2]{};
  read_floats("rawFloat", v, 2);
  return {v[0], v[1]};
}

AxisAlignedBoundingBox ReadArchiveAscii::read_bbox() {
  float v[6]{};
  read_floats("rawFloat", v, 6);
  return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
}

Mat3 ReadArchiveAscii::read_mat3x3() {
  const std::string text = read_entry("raw");
  // Nine 4-byte floats are 36 bytes, or 72 hex digits; digits beyond those are ignored.
  if (text.size() <= 71)
    throw ParserError(resource, "raw entry does not contain enough bytes to be a 3x3 matrix");

  const auto bytes = hex_bytes(text, 36);
  auto r           = Read::from(bytes.data(), bytes.size());
  return r->read_mat3();
}

std::unique_ptr<Read> ReadArchiveAscii::read_raw(std::size_t size) {
  const std::string text = read_entry("raw");
  // Division drops an odd last digit: 5 characters make 2 bytes.
  const std::size_t n    = text.size() / 2;
  if (n < size) throw ParserError(resource, "not enough raw bytes to read!");
  if (n > size)
    Logger::log(LogLevel::WARNING, resource, "Reading %zu bytes although %zu are actually available", size,
                n);
  // The stream covers all `n` bytes of the entry, not just the `size` asked for.
  return Read::from(hex_bytes(text, n));
}

void ReadArchiveAscii::skip_entry() {
  // An entry is exactly one line, so reading and dropping it skips any kind.
  detail::read_line_skipping_blanks(*read);
}
}  // namespace skarda

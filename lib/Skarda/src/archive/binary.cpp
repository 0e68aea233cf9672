/*
 * Decodes the untagged binary encoding, where most value reads pass straight to the stream and
 * nothing reveals a field read in the wrong order. Framing comes from record sizes alone:
 * `read_object_begin` pushes the absolute end of the record on `_m_object_end`, and
 * `read_object_end` or `skip_object(true)` pops it. That stack therefore follows the nesting of
 * open objects, innermost last. `read_header` must run first to bring the stream to the first
 * record.
 */
#include <skarda/archive/binary.h>
#include <skarda/archive/number.h>
#include <skarda/errors.h>

#include <stdexcept>

namespace skarda {
namespace {
constexpr const char* resource = "ReadArchiveBinary";
}

ReadArchiveBinary::ReadArchiveBinary(ArchiveHeader&& head, Read* r) : ReadArchive(std::move(head), r) {}

ReadArchiveBinary::ReadArchiveBinary(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned)
    : ReadArchive(std::move(head), r, std::move(owned)) {}

void ReadArchiveBinary::read_header() {
  const std::string objects = read->read_line(true);
  if (objects.substr(0, 8) != "objects ") throw ParserError(resource, "objects header field missing");
  try {
    _m_objects = detail::to_int(std::string_view(objects).substr(objects.find(' ') + 1));
  } catch (const std::invalid_argument& e) {
    throw ParserError(resource, e, "reading int");
  }
  // The writer puts an empty line after "END", other tools more than one; every line feed there
  // belongs to the header, which is why a writer never starts a record whose size ends in 0x0A.
  if (read->read_line_then_ignore("\n") != "END") throw ParserError(resource, "second END missing");
}

bool ReadArchiveBinary::read_object_begin(ArchiveObject& obj) {
  if (read->eof()) return false;
  // The record size counts from its own first byte, so the start is noted before reading it.
  const std::uint64_t start = read->tell();
  const std::uint32_t size  = read->read_uint();
  obj.version               = read->read_ushort();
  obj.index                 = read->read_uint();
  obj.object_name           = read_string();
  obj.class_name            = read_string();

  // With names "a" and "b" the header takes 4 + 2 + 4 + 2 + 2 = 14 bytes: a size of 13 is refused,
  // while 14 is an object without fields.
  if (size < read->tell() - start)
    throw ParserError(resource,
                      "object record of " + std::to_string(size) + " bytes is smaller than its header");
  // The sum is made in 64 bits, so a large size cannot wrap round to an earlier position.
  _m_object_end.push_back(start + size);
  return true;
}

bool ReadArchiveBinary::read_object_end() {
  // Only the exact end counts. After a loader that stopped short this does not match, and
  // `skip_object(true)` can still jump to the recorded end.
  if (!_m_object_end.empty() && read->tell() == _m_object_end.back()) {
    _m_object_end.pop_back();
    return true;
  }
  return read->eof();
}

std::string ReadArchiveBinary::read_string() {
  // As `Read::read_line(false)`, but a block at a time: names and strings are read for every
  // object, and byte-wise reads dominated the reader's time.
  std::string text;
  char block[64];
  for (;;) {
    const std::size_t n = read->read(block, sizeof block);
    // At the end of the stream an unterminated text is returned as far as it got.
    if (n == 0) return text;
    for (std::size_t i = 0; i < n; ++i) {
      if (block[i] == '\0' || block[i] == '\n' || block[i] == '\r') {
        text.append(block, i);
        // Gives back what was read past the terminator: with 64 bytes read and the terminator at
        // index 5, it steps back 58, to the byte right after it.
        read->seek(-static_cast<ssize_t>(n - i - 1), Whence::CUR);
        return text;
      }
    }
    text.append(block, n);
  }
}

std::int32_t ReadArchiveBinary::read_int() {
  return read->read_int();
}

float ReadArchiveBinary::read_float() {
  return read->read_float();
}

std::uint8_t ReadArchiveBinary::read_byte() {
  return read->read_ubyte();
}

std::uint16_t ReadArchiveBinary::read_word() {
  return read->read_ushort();
}

std::uint32_t ReadArchiveBinary::read_enum() {
  // Enums take one byte in this encoding and are widened to the common return type.
  return read->read_ubyte();
}

bool ReadArchiveBinary::read_bool() {
  return read->read_ubyte() != 0;
}

Color ReadArchiveBinary::read_color() {
  // Colours are stored blue first; separate statements fix the read order before the components
  // are rearranged.
  const std::uint8_t b = read->read_ubyte();
  const std::uint8_t g = read->read_ubyte();
  const std::uint8_t r = read->read_ubyte();
  const std::uint8_t a = read->read_ubyte();
  return {r, g, b, a};
}

Vec3 ReadArchiveBinary::read_vec3() {
  return read->read_vec3();
}

Vec2 ReadArchiveBinary::read_vec2() {
  return read->read_vec2();
}

AxisAlignedBoundingBox ReadArchiveBinary::read_bbox() {
  AxisAlignedBoundingBox box;
  box.load(read);
  return box;
}

Mat3 ReadArchiveBinary::read_mat3x3() {
  return read->read_mat3();
}

std::unique_ptr<Read> ReadArchiveBinary::read_raw(std::size_t size) {
  const std::size_t left = read->remaining();
  // The first test keeps the unsigned subtraction from wrapping. With 100 bytes left, 4196 passes
  // and 4197 is refused, before anything is allocated.
  if (size > left && size - left > raw_slack)
    throw ParserError(resource, "raw block of " + std::to_string(size) + " bytes with only " +
                                    std::to_string(left) + " left");
  // Elements start at zero, which supplies the bytes the stream cannot deliver.
  std::vector<std::byte> bytes(size);
  read->read(bytes.data(), size);
  return Read::from(std::move(bytes));
}

void ReadArchiveBinary::seek_clamped(std::uint64_t target) {
  const std::uint64_t end = read->tell() + read->remaining();
  if (target > end) {
    read->seek(0, Whence::END);
  } else {
    read->seek(static_cast<ssize_t>(target), Whence::BEG);
  }
}

void ReadArchiveBinary::skip_object(bool skip_current) {
  if (skip_current) {
    if (_m_object_end.empty()) throw ParserError(resource, "no object open to skip");
    const std::uint64_t end = _m_object_end.back();
    _m_object_end.pop_back();
    seek_clamped(end);
    return;
  }

  // Skips a record not yet begun, so nothing is pushed or popped: one at 100 with size 40 leaves
  // the stream at 140.
  const std::uint64_t start = read->tell();
  const std::uint32_t size  = read->read_uint();
  if (size < min_record_size)
    throw ParserError(resource,
                      "object record of " + std::to_string(size) + " bytes is smaller than a record header");
  seek_clamped(start + size);
}

void ReadArchiveBinary::skip_entry() {
  // Values carry neither tag nor length, so their extent cannot be known.
  throw ParserError("archive_reader", "cannot skip entry in binary archive");
}
}  // namespace skarda

/*
 * Builds typed values, strings and lines on the virtual `read`, `write`, `seek`, `tell` and `eof`,
 * and picks a backend for each kind of source or target. Numbers are copied in memory order, while
 * matrices change between rows in the stream and columns in memory. The typed reads start from
 * zeroed storage, so missing bytes become zeros instead of an error.
 */
#include <skarda/stream.h>
#include <skarda/stream/file.h>
#include <skarda/stream/host_file.h>
#include <skarda/stream/memory.h>

#include <fstream>
#include <stdexcept>

namespace skarda {
std::string Read::read_line_then_ignore(std::string_view chars) {
  std::string result;
  for (;;) {
    const char c = read_any<char>(this);
    // NUL is also what a read past the end yields, so this ends the loop there. It returns without
    // skipping any `chars`.
    if (c == '\0') return result;
    // Of a CR LF pair only the CR is consumed here; the LF stays for the next read unless `chars`
    // contains it.
    if (c == '\r' || c == '\n') break;
    result.push_back(c);
  }
  if (chars.empty() || eof()) return result;

  char c;
  do {
    c = read_any<char>(this);
  } while (c != '\0' && chars.find(c) != std::string_view::npos);

  // A zero at the end means nothing was read, so there is nothing to give back. Otherwise the loop
  // has read one character too many, and the seek returns it: skipping blanks in "a\n  b" leaves
  // the position on "b".
  if (eof() && c == '\0') return result;
  seek(-1, Whence::CUR);
  return result;
}

char Read::read_char() {
  return read_any<char>(this);
}
std::int8_t Read::read_byte() {
  return read_any<std::int8_t>(this);
}
std::uint8_t Read::read_ubyte() {
  return read_any<std::uint8_t>(this);
}
std::int16_t Read::read_short() {
  return read_any<std::int16_t>(this);
}
std::uint16_t Read::read_ushort() {
  return read_any<std::uint16_t>(this);
}
std::int32_t Read::read_int() {
  return read_any<std::int32_t>(this);
}
std::uint32_t Read::read_uint() {
  return read_any<std::uint32_t>(this);
}
float Read::read_float() {
  return read_any<float>(this);
}

Vec2 Read::read_vec2() {
  float v[2]{};
  read(v, sizeof v);
  return {v[0], v[1]};
}

Vec3 Read::read_vec3() {
  float v[3]{};
  read(v, sizeof v);
  return {v[0], v[1], v[2]};
}

Mat3 Read::read_mat3() {
  float v[9]{};
  read(v, sizeof v);
  Mat3 m;
  // The stream holds whole rows, the matrix whole columns: `v[1]`, row 0 and column 1, lands in
  // `columns[1][0]`.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m.columns[col][row] = v[row * 3 + col];
  return m;
}

Mat4 Read::read_mat4() {
  float v[16]{};
  read(v, sizeof v);
  Mat4 m;
  // As in `read_mat3`, with four per row: `v[7]` is row 1, column 3 and lands in `columns[3][1]`.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) m.columns[col][row] = v[row * 4 + col];
  return m;
}

// Measures by seeking to the end and back, so it works only on a stream that can seek.
std::size_t Read::remaining() {
  const std::size_t here = tell();
  seek(0, Whence::END);
  const std::size_t end = tell();
  seek(static_cast<ssize_t>(here), Whence::BEG);
  // A failed `tell` arrives as -1, the largest `size_t`. If `here` failed, `end` is smaller or
  // also -1; if only `end` failed, the second test catches it. Each case gives 0.
  return end >= here && end != static_cast<std::size_t>(-1) ? end - here : 0;
}

std::string Read::read_string(std::size_t n) {
  const std::size_t left = remaining();
  // Testing `n > left` first keeps the subtraction from wrapping. With 100 bytes left, 4196
  // characters are still allowed and 4197 throw. A stream that cannot tell counts as having 0
  // left, so it allows at most 4096.
  if (n > left && n - left > read_string_slack)
    throw std::length_error("read_string: " + std::to_string(n) + " bytes requested with only " +
                            std::to_string(left) + " left");
  std::string s(n, '\0');
  read(s.data(), n);
  return s;
}

std::string Read::read_line(bool skip_whitespace) {
  // The set includes CR and LF, so skipping also swallows the LF of a CR LF pair, blank lines and
  // the indentation of the next text.
  return read_line_then_ignore(skip_whitespace ? std::string_view(" \t\r\n\v\f") : std::string_view());
}

std::unique_ptr<Read> Read::from(const std::byte* bytes, std::size_t length) {
  return std::make_unique<detail::ReadMemory>(bytes, length);
}

std::unique_ptr<Read> Read::from(std::vector<std::byte> bytes) {
  return std::make_unique<detail::ReadVector>(std::move(bytes));
}

std::unique_ptr<Read> Read::from(const std::vector<std::byte>* bytes) {
  // Pointer and size are taken at the time of the call, so later growth of the vector is not
  // followed.
  return std::make_unique<detail::ReadMemory>(bytes->data(), bytes->size());
}

std::unique_ptr<Read> Read::from(const std::filesystem::path& path) {
  detail::HostFile file(path);
  // The whole file is loaded up front and moved into the stream, which does not need the host file
  // afterwards.
  std::vector<std::byte> bytes(file.size());
  file.read_into(bytes.data());
  return std::make_unique<detail::ReadVector>(std::move(bytes));
}

std::unique_ptr<Read> Read::from(std::FILE* stream) {
  return std::make_unique<detail::ReadFile>(stream);
}

std::unique_ptr<Read> Read::from(std::istream* stream) {
  return std::make_unique<detail::ReadStream>(stream);
}

void Write::write_char(char v) {
  write(&v, 1);
}
void Write::write_byte(std::int8_t v) {
  write(&v, 1);
}
void Write::write_ubyte(std::uint8_t v) {
  write(&v, 1);
}
void Write::write_short(std::int16_t v) {
  write(&v, sizeof v);
}
void Write::write_ushort(std::uint16_t v) {
  write(&v, sizeof v);
}
void Write::write_int(std::int32_t v) {
  write(&v, sizeof v);
}
void Write::write_uint(std::uint32_t v) {
  write(&v, sizeof v);
}
void Write::write_float(float v) {
  write(&v, sizeof v);
}
void Write::write_vec2(const Vec2& v) {
  write(v.pointer(), 8);
}
void Write::write_vec3(const Vec3& v) {
  write(v.pointer(), 12);
}

void Write::write_mat3(const Mat3& m) {
  // Row by row, the order `read_mat3` expects, so a matrix written here reads back unchanged.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) write_float(m.columns[col][row]);
}

void Write::write_mat4(const Mat4& m) {
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) write_float(m.columns[col][row]);
}

void Write::write_string(std::string_view v) {
  write(v.data(), v.size());
}

void Write::write_string0(std::string_view v) {
  write(v.data(), v.size());
  // The terminator comes after all of `v`; a NUL inside `v` would end the string early for a
  // reader that stops at NUL.
  write_char('\0');
}

void Write::write_line(std::string_view v) {
  write(v.data(), v.size());
  write_char('\n');
}

std::unique_ptr<Write> Write::to(std::vector<std::byte>* bytes) {
  return std::make_unique<detail::WriteDynamic>(bytes);
}

std::unique_ptr<Write> Write::to(std::byte* bytes, std::size_t length) {
  return std::make_unique<detail::WriteStatic>(bytes, length);
}

std::unique_ptr<Write> Write::to(std::FILE* stream) {
  return std::make_unique<detail::WriteFile>(stream);
}

std::unique_ptr<Write> Write::to(std::ostream* stream) {
  // `false` leaves the stream with the caller, who must keep it alive while the writer is in use.
  return std::make_unique<detail::WriteStream>(stream, false);
}

std::unique_ptr<Write> Write::to(const std::filesystem::path& path) {
  auto* out = new std::ofstream(path, std::ios::binary | std::ios::out | std::ios::trunc);
  // `true` passes ownership on: destroying the writer deletes the `std::ofstream`, which flushes
  // and closes the file.
  return std::make_unique<detail::WriteStream>(out, true);
}
}  // namespace skarda

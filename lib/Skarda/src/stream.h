#pragma once
#include <skarda/vecmath.h>

#include <sys/types.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
static_assert(std::endian::native == std::endian::little,
              "the typed reads and writes copy bytes as they lie");

enum class Whence : std::uint32_t {
  BEG = 0,
  CUR = 1,
  END = 2,
};

/// A little-endian input stream that never fails at its end: reads past the end yield zero bytes,
/// and format readers find damage by their own checks.
class Read {
 public:
  /// How far `read_string` may reach past the bytes left before the request counts as impossible.
  /// Readers take fixed-width name fields near the end of a stream and rely on NUL padding there.
  static constexpr std::size_t read_string_slack = 4096;

  virtual ~Read() = default;

  /// Reads one line (up to CR, LF or NUL), then skips every following character in `chars`.
  virtual std::string read_line_then_ignore(std::string_view chars);

  virtual std::size_t read(void* buffer, std::size_t count) = 0;
  virtual void seek(ssize_t offset, Whence whence)          = 0;
  [[nodiscard]] virtual std::size_t tell() const            = 0;
  [[nodiscard]] virtual bool eof() const                    = 0;

  char read_char();
  std::int8_t read_byte();
  std::uint8_t read_ubyte();
  std::int16_t read_short();
  std::uint16_t read_ushort();
  std::int32_t read_int();
  std::uint32_t read_uint();
  float read_float();
  Vec2 read_vec2();
  Vec3 read_vec3();
  Mat3 read_mat3();
  Mat4 read_mat4();

  /// Exactly `n` characters; a short read leaves NULs at the end. Throws `std::length_error`
  /// when `n` exceeds the bytes left by more than `read_string_slack`, before allocating.
  std::string read_string(std::size_t n);
  std::string read_line(bool skip_whitespace);

  /// Bytes between the position and the end (0 when the stream cannot tell).
  [[nodiscard]] std::size_t remaining();

  static std::unique_ptr<Read> from(const std::byte* bytes, std::size_t length);
  static std::unique_ptr<Read> from(std::vector<std::byte> bytes);
  static std::unique_ptr<Read> from(const std::vector<std::byte>* bytes);
  /// Reads the whole host file; throws `std::length_error` naming the path when it cannot be
  /// opened or is not a regular file.
  static std::unique_ptr<Read> from(const std::filesystem::path& path);
  static std::unique_ptr<Read> from(std::FILE* stream);
  static std::unique_ptr<Read> from(std::istream* stream);
};

/// Reads a value of `sizeof(T)` bytes in file order, zero-filled past the end.
template <typename T>
T read_any(Read* r) {
  unsigned char bytes[sizeof(T)]{};
  r->read(bytes, sizeof(T));
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

class Write {
 public:
  virtual ~Write() = default;

  virtual std::size_t write(const void* buffer, std::size_t count) = 0;
  virtual void seek(ssize_t offset, Whence whence)                 = 0;
  [[nodiscard]] virtual std::size_t tell() const                   = 0;

  void write_char(char v);
  void write_byte(std::int8_t v);
  void write_ubyte(std::uint8_t v);
  void write_short(std::int16_t v);
  void write_ushort(std::uint16_t v);
  void write_int(std::int32_t v);
  void write_uint(std::uint32_t v);
  void write_float(float v);
  void write_vec2(const Vec2& v);
  void write_vec3(const Vec3& v);
  void write_mat3(const Mat3& v);
  void write_mat4(const Mat4& v);
  void write_string(std::string_view v);
  void write_string0(std::string_view v);
  void write_line(std::string_view v);

  static std::unique_ptr<Write> to(std::vector<std::byte>* bytes);
  static std::unique_ptr<Write> to(std::byte* bytes, std::size_t length);
  static std::unique_ptr<Write> to(std::FILE* stream);
  static std::unique_ptr<Write> to(std::ostream* stream);
  static std::unique_ptr<Write> to(const std::filesystem::path& path);
};
}  // namespace skarda

#pragma once
#include <skarda/archive.h>

#include <sstream>
#include <string_view>

namespace skarda {
/// The text encoding: one object begin, object end or "key=kind:value" entry per line.
///
/// Object begins whose version or index do not fit their 16 or 32 bits keep the low bits of the
/// decimal number, as the reader converts them digit by digit.
class ReadArchiveAscii : public ReadArchive {
 public:
  ReadArchiveAscii(ArchiveHeader&& head, Read* r);
  ReadArchiveAscii(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned);

  bool read_object_begin(ArchiveObject& obj) override;
  /// Also true at the end of the stream, so that skipping a cut-off object ends.
  bool read_object_end() override;
  std::string read_string() override;
  std::int32_t read_int() override;
  float read_float() override;
  std::uint8_t read_byte() override;
  std::uint16_t read_word() override;
  std::uint32_t read_enum() override;
  bool read_bool() override;
  Color read_color() override;
  Vec3 read_vec3() override;
  Vec2 read_vec2() override;
  AxisAlignedBoundingBox read_bbox() override;
  Mat3 read_mat3x3() override;
  std::unique_ptr<Read> read_raw(std::size_t size) override;

  /// The object count of the encoding header; nothing checks it.
  [[nodiscard]] std::int32_t get_object_count() const noexcept { return _m_objects; }

 protected:
  void read_header() override;
  void skip_entry() override;

  /// The value text of the next entry, whose kind word must be `kind`.
  std::string read_entry(std::string_view kind);

 private:
  std::uint32_t read_unsigned(std::string_view kind);
  /// Reads up to `count` floats of a whitespace-separated list into `out`; missing ones stay 0.
  void read_floats(std::string_view kind, float* out, std::size_t count);

  std::int32_t _m_objects = 0;
  std::istringstream _m_list;
};
}  // namespace skarda

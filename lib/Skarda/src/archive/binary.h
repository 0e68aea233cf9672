#pragma once
#include <skarda/archive.h>

#include <vector>

namespace skarda {
/// The untagged encoding: values follow one another in the order the loaders ask for them, and
/// only objects are framed, by a record header that states the record's size.
///
/// Record sizes are checked before they steer the stream, so that the end of every record lies
/// past its header and skipping can never return to a record's start and read it again:
/// `read_object_begin` refuses a size smaller than the record's own header and
/// `skip_object(false)` one smaller than `min_record_size`, both with a `ParserError` of type
/// "ReadArchiveBinary". A size reaching past the end of the stream is kept: a cut-off archive
/// reads zeros, and skipping over such a record ends at the end of the stream.
class ReadArchiveBinary : public ReadArchive {
 public:
  /// Size, version, index and two empty names.
  static constexpr std::uint32_t min_record_size = 12;
  /// How far `read_raw` may reach past the bytes left; the missing bytes read as zero.
  static constexpr std::size_t raw_slack = 4096;

  ReadArchiveBinary(ArchiveHeader&& head, Read* r);
  ReadArchiveBinary(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned);

  bool read_object_begin(ArchiveObject& obj) override;
  /// With no object open, answers whether the stream is at its end.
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
  /// `true` with no object open throws, as there is no end to go to.
  void skip_object(bool skip_current) override;

  /// The object count of the encoding header; nothing checks it.
  [[nodiscard]] std::int32_t get_object_count() const noexcept { return _m_objects; }

 protected:
  void read_header() override;
  void skip_entry() override;

 private:
  /// Moves to `target`, or to the end of the stream when the target lies beyond it.
  void seek_clamped(std::uint64_t target);

  std::vector<std::uint64_t> _m_object_end;
  std::int32_t _m_objects = 0;
};
}  // namespace skarda

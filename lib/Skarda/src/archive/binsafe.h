#pragma once
#include <skarda/archive.h>

#include <vector>

namespace skarda {
/// The one-byte type tag in front of every binsafe value.
enum class ArchiveEntryType : std::uint8_t {
  STRING    = 1,
  INTEGER   = 2,
  FLOAT     = 3,
  BYTE      = 4,
  WORD      = 5,
  BOOL      = 6,
  VEC3      = 7,
  COLOR     = 8,
  RAW       = 9,
  RAW_FLOAT = 16,
  ENUM      = 17,
  HASH      = 18,

  string    = STRING,
  integer   = INTEGER,
  float_    = FLOAT,
  byte      = BYTE,
  word      = WORD,
  bool_     = BOOL,
  vec3      = VEC3,
  color     = COLOR,
  raw       = RAW,
  raw_float = RAW_FLOAT,
  enum_     = ENUM,
  hash      = HASH,
};

struct hash_table_entry {
  std::string key;
  std::uint32_t hash = 0;
};

/// The tagged binary encoding: every value carries its type tag behind a reference into a key
/// table stored after the data; objects are framed by bracketed text markers.
///
/// The key table is bounded by the file: a key count the bytes left cannot hold (8 bytes a key at
/// least) and an insertion index outside the table are refused before anything is sized.
class ReadArchiveBinsafe : public ReadArchive {
 public:
  ReadArchiveBinsafe(ArchiveHeader&& head, Read* r);
  ReadArchiveBinsafe(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned);

  bool read_object_begin(ArchiveObject& obj) override;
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

  /// The object count of the header; nothing checks it.
  [[nodiscard]] std::uint32_t get_object_count() const noexcept { return _m_object_count; }

  /// Reads a key part and returns the name it refers to.
  const std::string& get_entry_key();

 protected:
  void read_header() override;
  void skip_entry() override;

 private:
  /// Checks the key part and the tag of the next value; returns the payload length of the
  /// length-prefixed kinds and 0 for the others.
  std::uint16_t ensure_entry_meta(ArchiveEntryType type);
  std::string read_text(std::size_t length);

  std::uint32_t _m_object_count = 0;
  std::uint32_t _m_bs_version   = 0;
  std::vector<hash_table_entry> _m_hash_table_entries;
};
}  // namespace skarda

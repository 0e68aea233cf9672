#pragma once
#include <skarda/bounding_box.h>
#include <skarda/game_version.h>
#include <skarda/object.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace skarda {
namespace detail {
class RecordSet;
}

enum class ArchiveFormat : int {
  BINARY  = 0,
  BINSAFE = 1,
  ASCII   = 2,

  binary  = BINARY,
  binsafe = BINSAFE,
  ascii   = ASCII,
};

/// The text header every archive starts with, whatever the encoding of its body.
struct ArchiveHeader {
  std::int32_t version = 0;
  std::string archiver;
  ArchiveFormat format = ArchiveFormat::BINARY;
  bool save            = false;
  std::string user;
  std::string date;

  /// Reads the header from the current position; throws `ParserError` ("ReadArchive", ...).
  void load(Read* r);
};

/// The header of one object as the encoding stores it.
struct ArchiveObject {
  std::string object_name;
  std::string class_name;
  std::uint16_t version = 0;
  std::uint32_t index   = 0;
};

/// Archive class names to object types, and back (the writer's direction).
extern const std::unordered_map<std::string, ObjectType> OBJECTS;
extern const std::unordered_map<ObjectType, std::string> CLASS_NAMES;

/// Reads the objects of one archive. The encoding readers implement the positional field
/// reads; this class owns what all share: the object cache that resolves references, the
/// creation of objects by class name and the generic skipping.
///
/// Records may hold each other in rings, which the archive's record set frees once the archive
/// and every owner sharing the set (a world keeps what it read) are gone. A record taken straight
/// from `read_object` has no owner but the archive: one that is dropped before the archive goes
/// is freed whole, while one held past it keeps its rings.
class ReadArchive {
 public:
  /// `read_object` calls nested deeper than this (through the objects' `load`) are refused, so a
  /// hostile archive cannot overflow the native stack.
  static constexpr std::size_t max_object_depth = 1024;

  ReadArchive(const ReadArchive&)            = delete;
  ReadArchive& operator=(const ReadArchive&) = delete;
  virtual ~ReadArchive();

  /// Reads the common header at the current position of `r` and returns the reader of its
  /// encoding over `r`, which the caller keeps alive. Every error is thrown.
  static std::unique_ptr<ReadArchive> from(Read* r);

  virtual bool read_object_begin(ArchiveObject& obj)       = 0;
  virtual bool read_object_end()                           = 0;
  virtual std::string read_string()                        = 0;
  virtual std::int32_t read_int()                          = 0;
  virtual float read_float()                               = 0;
  virtual std::uint8_t read_byte()                         = 0;
  virtual std::uint16_t read_word()                        = 0;
  virtual std::uint32_t read_enum()                        = 0;
  virtual bool read_bool()                                 = 0;
  virtual Color read_color()                               = 0;
  virtual Vec3 read_vec3()                                 = 0;
  virtual Vec2 read_vec2()                                 = 0;
  virtual AxisAlignedBoundingBox read_bbox()               = 0;
  virtual Mat3 read_mat3x3()                               = 0;
  virtual std::unique_ptr<Read> read_raw(std::size_t size) = 0;
  virtual void skip_object(bool skip_current);

  /// The next object, whole; null for the null object, an unresolved reference, an unknown class
  /// or when no object begins here.
  std::shared_ptr<Object> read_object(GameVersion version);

  /// `read_object`, refusing any result whose type is not exactly `T`'s.
  template <typename T>
  std::shared_ptr<T> read_object(GameVersion version) {
    auto obj = read_object(version);
    if (obj == nullptr) return nullptr;
    if (obj->get_object_type() != T::TYPE) throw_unexpected_object();
    return std::static_pointer_cast<T>(std::move(obj));
  }

  [[nodiscard]] const ArchiveHeader& get_header() const noexcept { return header; }
  [[nodiscard]] bool is_save_game() const noexcept { return header.save; }
  [[nodiscard]] Read* get_stream() const noexcept { return read; }
  /// Every record this archive made, for an owner to share so that their rings go with it.
  [[nodiscard]] const std::shared_ptr<detail::RecordSet>& get_records() const noexcept { return _m_records; }

 protected:
  ReadArchive(ArchiveHeader&& head, Read* r);
  ReadArchive(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned);

  virtual void read_header() = 0;
  virtual void skip_entry()  = 0;

  ArchiveHeader header;
  Read* read;

 private:
  [[noreturn]] static void throw_unexpected_object();

  std::unordered_map<std::uint32_t, std::shared_ptr<Object>> _m_cache;
  std::shared_ptr<detail::RecordSet> _m_records;
  std::unique_ptr<Read> _m_owned;
  std::size_t _m_depth = 0;
};

/// The write direction keeps its place in `Object::save`, which refuses; no encoder is built, as
/// nothing in the program writes archives.
class WriteArchive {
 public:
  virtual ~WriteArchive() = default;
};

namespace detail {
/// Creates the object of one table row, default-constructed.
std::shared_ptr<Object> create_object(ObjectType type);

/// Stands in for `create_object` in `read_object` while set (null restores the table). Tests use
/// it for objects whose `load` reads nested objects; nothing else may.
using ObjectFactory = std::shared_ptr<Object> (*)(ObjectType type);
void set_object_factory(ObjectFactory factory) noexcept;
}  // namespace detail
}  // namespace skarda

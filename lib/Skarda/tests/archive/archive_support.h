#pragma once
#include <skarda/archive.h>
#include <skarda/stream.h>
#include <skarda_kit/archive_writer.h>

#include <memory>
#include <vector>

namespace archive_test {
/// An archive over bytes it keeps alive.
struct Opened {
  std::vector<std::byte> bytes;
  std::unique_ptr<skarda::Read> stream;
  std::unique_ptr<skarda::ReadArchive> archive;

  skarda::ReadArchive& operator*() const { return *archive; }
  skarda::ReadArchive* operator->() const { return archive.get(); }
};

inline Opened open(std::vector<std::byte> bytes) {
  Opened o;
  o.bytes   = std::move(bytes);
  o.stream  = skarda::Read::from(o.bytes.data(), o.bytes.size());
  o.archive = skarda::ReadArchive::from(o.stream.get());
  return o;
}

inline Opened open(const skarda_kit::ArchiveDocument& doc) {
  return open(doc.write());
}

inline skarda_kit::ArchiveDocument document(skarda_kit::ArchiveEncoding encoding) {
  skarda_kit::ArchiveDocument doc;
  doc.encoding = encoding;
  return doc;
}
}  // namespace archive_test

#include <skarda/world/vob.h>

namespace archive_test {
/// A world object whose record reads no field, of any world-object type.
class BareVob : public skarda::VirtualObject {
 public:
  explicit BareVob(skarda::ObjectType t) : _m_type(t) {}
  [[nodiscard]] skarda::ObjectType get_object_type() const override { return _m_type; }
  void load(skarda::ReadArchive&, skarda::GameVersion) override {}

 private:
  skarda::ObjectType _m_type;
};

/// Any other object that reads no field.
class BareObject : public skarda::Object {
 public:
  explicit BareObject(skarda::ObjectType t) : _m_type(t) {}
  [[nodiscard]] skarda::ObjectType get_object_type() const override { return _m_type; }

 private:
  skarda::ObjectType _m_type;
};

/// While alive, the archive reader creates records that read no fields, so that tests of the
/// archive's own mechanics can use any class name with any content. The records of the real
/// classes read their fields in the tests of their own.
class BareRecords {
 public:
  BareRecords() { skarda::detail::set_object_factory(&create); }
  ~BareRecords() { skarda::detail::set_object_factory(nullptr); }
  BareRecords(const BareRecords&)            = delete;
  BareRecords& operator=(const BareRecords&) = delete;

 private:
  static std::shared_ptr<skarda::Object> create(skarda::ObjectType type) {
    if (static_cast<int>(type) <= static_cast<int>(skarda::ObjectType::zCZoneVobFarPlaneDefault))
      return std::make_shared<BareVob>(type);
    return std::make_shared<BareObject>(type);
  }
};
}  // namespace archive_test

#include <skarda/object.h>

namespace skarda {
ObjectType Object::get_object_type() const {
  return ObjectType::unknown;
}

std::uint16_t Object::get_version_identifier(GameVersion) const {
  return 0;
}

void Object::load(ReadArchive&, GameVersion) {}

void Object::save(WriteArchive&, GameVersion) const {}
}  // namespace skarda

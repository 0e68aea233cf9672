/*
 * Supplies the defaults a subclass inherits unless it overrides them: unknown type, version 0, a
 * load that reads nothing and a save that throws.
 */
#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/object.h>

#include <string>

namespace skarda {
ObjectType Object::get_object_type() const {
  return ObjectType::unknown;
}

std::uint16_t Object::get_version_identifier(GameVersion) const {
  return 0;
}

void Object::load(ReadArchive&, GameVersion) {}

void Object::save(WriteArchive&, GameVersion) const {
  // A type missing from the table still gets a readable message.
  const auto name = CLASS_NAMES.find(get_object_type());
  throw Error("writing " + (name != CLASS_NAMES.end() ? name->second : std::string("this kind of object")) +
              " to an archive is not supported");
}
}  // namespace skarda

#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/object.h>

#include <gtest/gtest.h>

#include <string>

namespace {
using skarda::GameVersion;
using skarda::Object;
using skarda::ObjectType;

std::string save_error(const Object& object) {
  skarda::WriteArchive archive;
  try {
    object.save(archive, GameVersion::MORRAK_2);
  } catch (const skarda::Error& e) {
    return e.what();
  }
  return "<saved>";
}

// Nothing writes archives, so every kind of object must refuse through the base class rather than
// report a save that wrote nothing.
TEST(ObjectSave, EveryKindRefusesAndNamesItsClass) {
  EXPECT_EQ(save_error(Object{}), "writing this kind of object to an archive is not supported");
  for (int value = 0; value <= static_cast<int>(ObjectType::zCCSProps); ++value) {
    const auto type   = static_cast<ObjectType>(value);
    const auto object = skarda::detail::create_object(type);
    if (!object) continue;
    SCOPED_TRACE(value);
    EXPECT_EQ(save_error(*object), "writing " + skarda::CLASS_NAMES.at(object->get_object_type()) +
                                       " to an archive is not supported");
  }
}
}  // namespace

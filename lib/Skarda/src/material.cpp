#include <skarda/material.h>

namespace skarda {
void Material::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
}
}  // namespace skarda

#pragma once

#include <skarda/texture.h>
#include <skarda_kit/ztex_writer.h>

#include <cstddef>
#include <vector>

namespace texture_test {

/// The texture that these bytes of a texture file load into.
inline skarda::Texture load(const std::vector<std::byte>& bytes) {
  auto r = skarda::Read::from(bytes.data(), bytes.size());
  skarda::Texture tex;
  tex.load(r.get());
  return tex;
}

inline skarda::Texture load(const skarda_kit::ZtexWriter& writer) { return load(writer.build()); }

}  // namespace texture_test

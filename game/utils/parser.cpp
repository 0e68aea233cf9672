#include "parser.h"

#include <cstdlib>
#include <string>

namespace {

// Reads up to n numbers as strtof does, one after the other. Returns how many were read before the
// first that was not there.
size_t readFloats(std::string_view src, float* v, size_t n) {
  // strtof needs a terminated text; script fields have no length limit.
  const std::string text(src);
  const char* at = text.c_str();
  for (size_t i = 0; i < n; ++i) {
    char* end = nullptr;
    v[i]      = std::strtof(at, &end);
    if (end == at) {
      v[i] = 0;
      return i;
    }
    at = end;
  }
  return n;
}

}  // namespace

Vantor::Vec2 Parser::loadVec2(std::string_view src) {
  if (src == "=") return {};
  float v[2] = {};
  if (readFloats(src, v, 2) == 1) v[1] = v[0];
  return {v[0], v[1]};
}

Vantor::Vec3 Parser::loadVec3(std::string_view src) {
  if (src == "=") return {};
  float v[3]     = {};
  const size_t n = readFloats(src, v, 3);
  if (n == 1) v[1] = v[2] = v[0];
  return {v[0], v[1], v[2]};
}

Material::AlphaFunc Parser::loadAlpha(std::string_view src) {
  if (src == "NONE") return Material::AlphaTest;
  if (src == "BLEND") return Material::Transparent;
  if (src == "ADD") return Material::AdditiveLight;
  if (src == "MUL") return Material::Multiply;
  return Material::Solid;
}

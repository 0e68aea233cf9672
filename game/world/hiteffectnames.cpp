/*
 * Builds the names of hit sounds and particles from a scheme and two material tags, which the
 * materialTag overloads supply.
 */
#include "hiteffectnames.h"

std::string_view materialTag(ItemMaterial m) {
  switch (m) {
    case MAT_WOOD:
      return "WO";
    case MAT_STONE:
      return "ST";
    case MAT_METAL:
      return "ME";
    case MAT_LEATHER:
      return "LE";
    case MAT_CLAY:
      return "CL";
    case MAT_GLAS:
      return "GL";
  }
  // Reached by a number cast to ItemMaterial that matches no case.
  return "UD";
}

std::string_view materialTag(skarda::MaterialGroup g) {
  switch (g) {
    case skarda::MaterialGroup::METAL:
      return "ME";
    case skarda::MaterialGroup::STONE:
      return "ST";
    case skarda::MaterialGroup::WOOD:
      return "WO";
    case skarda::MaterialGroup::EARTH:
      return "EA";
    case skarda::MaterialGroup::WATER:
      return "WA";
    case skarda::MaterialGroup::SNOW:
      return "SA";
    default:
      return "UD";
  }
}

namespace {
std::string joined(std::string_view prefix, std::string_view scheme, std::string_view a, std::string_view b) {
  std::string s;
  s.reserve(prefix.size() + scheme.size() + a.size() + b.size() + 2);
  s.append(prefix).append(scheme).append("_").append(a);
  // An empty b drops its underscore too, which the whole-material name relies on.
  if (!b.empty()) s.append("_").append(b);
  return s;
}
}  // namespace

std::string hitSoundName(std::string_view scheme, std::string_view first, std::string_view second) {
  return joined("CS_", scheme, first, second);
}

std::string hitParticleName(std::string_view scheme, std::string_view first, std::string_view second,
                            const std::function<bool(std::string_view)>& exists) {
  // With scheme IAM, first WO and second ME the name is CPFX_IAM_WO_ME; if that is missing,
  // CPFX_IAM_METAL is tried. The first tag plays no part in the fallback, and a second tag such as
  // LE has none.
  std::string name = joined("CPFX_", scheme, first, second);
  if (exists(name)) return name;
  std::string_view whole;
  if (second == "ME")
    whole = "METAL";
  else if (second == "WO")
    whole = "WOOD";
  else if (second == "ST")
    whole = "STONE";
  else
    return {};
  name = joined("CPFX_", scheme, whole, "");
  return exists(name) ? name : std::string();
}

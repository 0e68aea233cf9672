/*
 * Fills a material from the entries of an archive. The embedded form checks the object's class,
 * derives the edition from its version and hands over to the field reader, then closes the object
 * and skips whatever was left in it. The entries are read strictly in stored order, so moving,
 * adding or dropping a read shifts every value after it.
 */
#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/material.h>

#include <locale>
#include <sstream>

namespace skarda {
namespace {
constexpr const char* logger_name            = "Material";
constexpr std::uint16_t first_edition_version  = 0x4400;
constexpr std::uint16_t second_edition_version = 0x9C03;

/// Two numbers as the writer formats them ("%.9g %.9g"); a number that is missing or cannot be
/// read counts as 0.
Vec2 parse_pair(const std::string& text) {
  std::istringstream in(text);
  // The classic locale fixes the decimal separator as a point; under a global locale with a
  // decimal comma, "0.5" would otherwise stop after the 0.
  in.imbue(std::locale::classic());
  float x = 0;
  float y = 0;
  in >> x;
  // The reset matters for overflow, where the stream stores the largest float and fails. The
  // failed state persists, so y then stays 0 too: "2" gives {2, 0} and "abc 5" gives {0, 0}.
  if (!in) x = 0;
  in >> y;
  if (!in) y = 0;
  return {x, y};
}
}  // namespace

std::uint16_t Material::get_version_identifier(GameVersion game) const {
  return game == GameVersion::MORRAK_1 ? first_edition_version : second_edition_version;
}

void Material::load(ReadArchive& r, GameVersion version) {
  name                  = r.read_string();
  group                 = static_cast<MaterialGroup>(r.read_enum() & 0xFF);
  color                 = r.read_color();
  smooth_angle          = r.read_float();
  texture               = r.read_string();
  texture_scale         = parse_pair(r.read_string());
  texture_anim_fps      = r.read_float();
  texture_anim_map_mode = static_cast<AnimationMapping>(r.read_enum());
  texture_anim_map_dir  = parse_pair(r.read_string());
  disable_collision     = r.read_bool();
  disable_lightmap      = r.read_bool();
  dont_collapse         = r.read_bool();
  detail_object         = r.read_string();

  // These entries lie between detail_object and default_mapping, so a wrong edition would also
  // misread the mapping that follows.
  if (version == GameVersion::MORRAK_2) {
    detail_object_scale          = r.read_float();
    force_occluder               = r.read_bool();
    environment_mapping          = r.read_bool();
    environment_mapping_strength = r.read_float();
    wave_mode                    = static_cast<WaveMode>(r.read_enum() & 0xFF);
    wave_speed                   = static_cast<WaveSpeed>(r.read_enum() & 0xFF);
    wave_max_amplitude           = r.read_float();
    wave_grid_size               = r.read_float();
    ignore_sun                   = r.read_bool();
    alpha_func                   = static_cast<AlphaFunction>(r.read_enum());
  } else {
    // Set explicitly because a new material starts with NONE, not DEFAULT.
    alpha_func = AlphaFunction::DEFAULT;
  }

  default_mapping = r.read_vec2();
}

void Material::load(ReadArchive& r) {
  (void) r.read_string();

  ArchiveObject obj;
  if (!r.read_object_begin(obj)) throw ParserError(logger_name, "expected archive object begin which was not found");
  if (obj.class_name != "zCMaterial")
    throw ParserError(logger_name, "expected archive class zCMaterial; got " + obj.class_name);

  load(r, obj.version == first_edition_version ? GameVersion::MORRAK_1 : GameVersion::MORRAK_2);

  if (!r.read_object_end()) {
    Logger::log(LogLevel::WARNING, logger_name, "\"%s\" not fully parsed", name.c_str());
    r.skip_object(true);
  }
}

Material Material::parse(ReadArchive& in) {
  Material material;
  material.load(in);
  return material;
}
}  // namespace skarda

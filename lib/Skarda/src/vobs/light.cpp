/*
 * Reads a light's settings in storage order, for a preset on its own or, behind the base object
 * record, for a placed light, and turns the two animation texts into lists.
 */
#include <skarda/archive.h>
#include <skarda/vobs/light.h>
#include <skarda/vobs/light_animation.h>

namespace skarda {
void LightPreset::load(ReadArchive& r, GameVersion version) {
  preset       = r.read_string();
  light_type   = static_cast<LightType>(r.read_enum());
  range        = r.read_float();
  color        = r.read_color();
  cone_angle   = r.read_float();
  is_static    = r.read_bool();
  quality      = static_cast<LightQuality>(r.read_enum());
  lensflare_fx = r.read_string();
  // A static light's record ends here; reading on would consume entries of whatever follows.
  if (is_static) return;

  on                           = r.read_bool();
  const std::string range_text = r.read_string();
  range_animation_fps          = r.read_float();
  range_animation_smooth       = r.read_bool();
  const std::string color_text = r.read_string();
  color_animation_fps          = r.read_float();
  color_animation_smooth       = r.read_bool();

  // Replaces any previous list; a text such as "1 0.5" gives two scales, an empty one none.
  range_animation_scale = parse_range_animation(range_text);
  color_animation_list  = parse_color_animation(color_text);

  if (version == GameVersion::MORRAK_2) can_move = r.read_bool();
}

LightPreset LightPreset::parse(ReadArchive& r, GameVersion version) {
  LightPreset preset;
  preset.load(r, version);
  return preset;
}

void VLight::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  LightPreset::load(r, version);
}
}  // namespace skarda

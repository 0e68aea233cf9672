#pragma once
#include <skarda_kit/archive_writer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skarda_kit {
/// The stored entries of one material object, as their writer would give them.
struct MaterialEntries {
  std::string name           = "STONE_WALL";
  std::uint32_t group        = 2;
  std::uint8_t color[4]      = {10, 20, 30, 255};
  float smooth_angle         = 60;
  std::string texture        = "WALL.TGA";
  std::string texture_scale  = "2 0.5";
  float texture_anim_fps     = 0.25f;
  std::uint32_t map_mode     = 1;
  std::string map_dir        = "0.125 -1";
  bool no_collision          = true;
  bool no_lightmap           = false;
  bool dont_collapse         = true;
  std::string detail_object  = "DETAIL.TGA";
  float detail_scale         = 3;
  bool force_occluder        = true;
  bool environment_mapping   = true;
  float environment_strength = 0.75f;
  std::uint32_t wave_mode    = 4;
  std::uint32_t wave_speed   = 2;
  float wave_amplitude       = 30;
  float wave_grid            = 100;
  bool ignore_sun            = true;
  std::uint32_t alpha_func   = 2;
  float default_mapping[2]   = {1.5f, -2.5f};
};

inline constexpr std::uint16_t material_version_first  = 0x4400;
inline constexpr std::uint16_t material_version_second = 0x9C03;

/// A "zCMaterial" object with the first edition's entries, or the second's when `second_edition`.
/// `version` is the object version (0x9C03 or 0x4400 by edition unless given); extra entries
/// after the last one test leftovers.
ArchiveObjectNode material_object(const MaterialEntries& m, bool second_edition,
                                  std::optional<std::uint16_t> version   = std::nullopt,
                                  const std::vector<ArchiveEntry>& extra = {});

/// The material list as meshes embed it: the archive header, then for the static mesh's form
/// (`raw_count`) a raw u32 count, then per object an unnamed string entry with its name and the
/// object. `base_offset` is the position the archive will have in its stream: the binsafe key
/// table offset is absolute there.
std::vector<std::byte> material_list(ArchiveEncoding encoding, const std::vector<ArchiveObjectNode>& objects,
                                     std::optional<std::uint32_t> raw_count, std::size_t base_offset = 0);
}  // namespace skarda_kit

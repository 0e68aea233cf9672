/*
 * Builds material objects entry by entry and packs them into an archive the way a mesh embeds it.
 * The first function lays down the entries in stored order, with a middle group for the second
 * edition alone. The second puts each object behind a string entry repeating its name, writes the
 * document, and then corrects one offset in the finished bytes if the encoding is binsafe.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/mesh_material.h>

#include <cstring>

namespace skarda_kit {
ArchiveObjectNode material_object(const MaterialEntries& m, bool second_edition,
                                  std::optional<std::uint16_t> version,
                                  const std::vector<ArchiveEntry>& extra) {
  ArchiveObjectNode obj =
      archive_object("zCMaterial", 0, "%",
                     version.value_or(second_edition ? material_version_second : material_version_first));
  obj.add(ArchiveEntry::string("name", m.name))
      .add(ArchiveEntry::enumeration("matGroup", m.group))
      .add(ArchiveEntry::color("color", m.color[0], m.color[1], m.color[2], m.color[3]))
      .add(ArchiveEntry::floating("smoothAngle", m.smooth_angle))
      .add(ArchiveEntry::string("texture", m.texture))
      .add(ArchiveEntry::string("texScale", m.texture_scale))
      .add(ArchiveEntry::floating("texAniFPS", m.texture_anim_fps))
      .add(ArchiveEntry::enumeration("texAniMapMode", m.map_mode))
      .add(ArchiveEntry::string("texAniMapDir", m.map_dir))
      .add(ArchiveEntry::boolean("noCollDet", m.no_collision))
      .add(ArchiveEntry::boolean("noLightmap", m.no_lightmap))
      .add(ArchiveEntry::boolean("losDontCollapse", m.dont_collapse))
      .add(ArchiveEntry::string("detailObject", m.detail_object));
  // These entries sit between detailObject and defaultMapping, so the order of the add calls
  // matters: defaultMapping closes the regular entries in both editions.
  if (second_edition) {
    obj.add(ArchiveEntry::floating("detailObjectScale", m.detail_scale))
        .add(ArchiveEntry::boolean("forceOccluder", m.force_occluder))
        .add(ArchiveEntry::boolean("environmentalMapping", m.environment_mapping))
        .add(ArchiveEntry::floating("environmentalMappingStrength", m.environment_strength))
        .add(ArchiveEntry::enumeration("waveMode", m.wave_mode))
        .add(ArchiveEntry::enumeration("waveSpeed", m.wave_speed))
        .add(ArchiveEntry::floating("waveMaxAmplitude", m.wave_amplitude))
        .add(ArchiveEntry::floating("waveGridSize", m.wave_grid))
        .add(ArchiveEntry::boolean("ignoreSunLight", m.ignore_sun))
        .add(ArchiveEntry::enumeration("alphaFunc", m.alpha_func));
  }
  obj.add(ArchiveEntry::vec2("defaultMapping", m.default_mapping[0], m.default_mapping[1]));
  for (const auto& e : extra) obj.add(e);
  return obj;
}

std::vector<std::byte> material_list(ArchiveEncoding encoding, const std::vector<ArchiveObjectNode>& objects,
                                     std::optional<std::uint32_t> raw_count, std::size_t base_offset) {
  ArchiveDocument doc;
  doc.encoding = encoding;
  // The count is written as given and not compared with the number of objects, so a test can make
  // the two disagree. Without a value no count is written at all.
  if (raw_count) {
    ByteWriter count;
    count.u32(*raw_count);
    doc.add(ArchiveBytes::same(count.take()));
  }
  for (const auto& obj : objects) {
    // Takes the first entry with the key "name"; an object without one gets an empty string here.
    std::string name;
    for (const auto& item : obj.items)
      if (const auto* e = std::get_if<ArchiveEntry>(&item.value); e != nullptr && e->key == "name") {
        name = e->ascii_value;
        break;
      }
    doc.add(ArchiveEntry::string("", name));
    doc.add(obj);
  }
  std::vector<std::byte> bytes = doc.write();
  if (encoding == ArchiveEncoding::BINSAFE) {
    // The key table offset is the u32 eight bytes past the common header. The writer counts it
    // from the start of the archive, so the archive's position in the stream is added: a table at
    // 500 in an archive placed at 100 becomes 600.
    const std::size_t at = doc.write_common_header().size() + 8;
    std::uint32_t table;
    // Copied through memcpy because the position need not be aligned for a u32.
    std::memcpy(&table, bytes.data() + at, 4);
    table += static_cast<std::uint32_t>(base_offset);
    std::memcpy(bytes.data() + at, &table, 4);
  }
  return bytes;
}
}  // namespace skarda_kit

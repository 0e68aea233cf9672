/*
 * Turns record descriptions into archive objects and documents, and packs key frames and poses
 * into raw floats. The add overloads collect items in call order, record_object appends those that
 * stored accepts to the base record, and record_document adds the sentinel behind it. A
 * description is only read when written, so one serves every edition and form.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/record_writer.h>

namespace skarda_kit {
RecordDescription& RecordDescription::add(ArchiveEntry entry, StoredWhen when) {
  items.push_back({when, ArchiveItem{std::move(entry)}});
  return *this;
}

RecordDescription& RecordDescription::add(ArchiveObjectNode child, StoredWhen when) {
  items.push_back({when, ArchiveItem{std::move(child)}});
  return *this;
}

bool stored(StoredWhen when, bool second, bool save) {
  switch (when) {
    case StoredWhen::ALWAYS:
      return true;
    case StoredWhen::FIRST:
      return !second;
    case StoredWhen::SECOND:
      return second;
    case StoredWhen::WORLD_FIRST:
      return !save && !second;
    case StoredWhen::WORLD_SECOND:
      return !save && second;
    case StoredWhen::SAVE:
      return save;
    case StoredWhen::SAVE_FIRST:
      return save && !second;
    case StoredWhen::SAVE_SECOND:
      return save && second;
  }
  // Reached only with a value outside the enumeration; such an item is left out.
  return false;
}

ArchiveObjectNode record_object(const RecordDescription& record, VobRecord base, bool second, bool save,
                                std::uint32_t index, std::string object_name) {
  // Replaces whatever the caller's base held, so the base record and the filter below always agree
  // on the form.
  base.second_edition = second;
  base.save_game      = save;
  auto node           = vob_object(base, index, record.class_name, std::move(object_name));
  for (const auto& it : record.items)
    if (stored(it.when, second, save)) node.items.push_back(it.item);
  return node;
}

ArchiveDocument record_document(ArchiveEncoding encoding, const RecordDescription& record,
                                const VobRecord& base, bool second, bool save) {
  ArchiveDocument doc;
  doc.encoding = encoding;
  doc.save     = save ? "saveGame 1" : "saveGame 0";
  doc.add(record_object(record, base, second, save, 1));
  doc.add(ArchiveEntry::string("sentinel", sentinel_text));
  return doc;
}

// Seven floats per key without a count, so the reader needs numKeyframes to know the length.
std::vector<std::byte> mover_keyframe_bytes(const std::vector<MoverKey>& keys) {
  ByteWriter w;
  for (const auto& k : keys) {
    for (const float f : k.position) w.f32(f);
    for (const float f : k.rotation_xyzw) w.f32(f);
  }
  return w.take();
}

std::vector<std::byte> camera_pose_bytes(const std::array<float, 16>& rows) {
  ByteWriter w;
  for (const float f : rows) w.f32(f);
  return w.take();
}
}  // namespace skarda_kit

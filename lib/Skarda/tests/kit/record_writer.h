#pragma once
#include <skarda_kit/archive_writer.h>
#include <skarda_kit/world_builder.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skarda_kit {
/// When an entry of a record description is stored.
enum class StoredWhen {
  ALWAYS,
  FIRST,         ///< first edition only
  SECOND,        ///< second edition only
  WORLD_FIRST,   ///< first edition, not a saved game
  WORLD_SECOND,  ///< second edition, not a saved game
  SAVE,          ///< saved games only
  SAVE_FIRST,    ///< saved games of the first edition only
  SAVE_SECOND,   ///< saved games of the second edition only
};

/// One entry, child object or run of bytes of a record, with its condition.
struct RecordItem {
  StoredWhen when = StoredWhen::ALWAYS;
  ArchiveItem item;
};

/// A world-object record as a list of its own entries after the base record, in reading order.
/// The same description writes the record for either edition, plain or saved, in every encoding.
struct RecordDescription {
  std::string class_name;
  std::vector<RecordItem> items;

  RecordDescription& add(ArchiveEntry entry, StoredWhen when = StoredWhen::ALWAYS);
  RecordDescription& add(ArchiveObjectNode child, StoredWhen when = StoredWhen::ALWAYS);
};

/// Whether an entry of that condition is stored for this edition and save flag.
bool stored(StoredWhen when, bool second, bool save);

/// The record's object: the base record (`base`, with its edition and save flag set from the
/// arguments), then the items stored under that edition and flag.
ArchiveObjectNode record_object(const RecordDescription& record, VobRecord base, bool second, bool save,
                                std::uint32_t index, std::string object_name = "%");

/// A document of one record followed by a top-level string entry "sentinel" holding
/// `sentinel_text`, so a reader can tell that the record ended where its last entry did.
inline constexpr const char* sentinel_text = "end of record";
ArchiveDocument record_document(ArchiveEncoding encoding, const RecordDescription& record,
                                const VobRecord& base, bool second, bool save);

/// Key frames of a mover as stored: per frame position x, y, z, then rotation x, y, z, w.
struct MoverKey {
  std::array<float, 3> position{};
  std::array<float, 4> rotation_xyzw{};
};
std::vector<std::byte> mover_keyframe_bytes(const std::vector<MoverKey>& keys);

/// A camera pose of sixteen floats as stored, row by row.
std::vector<std::byte> camera_pose_bytes(const std::array<float, 16>& rows);
}  // namespace skarda_kit

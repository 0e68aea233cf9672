#pragma once
#include <skarda_kit/record_writer.h>

#include <array>
#include <string>
#include <vector>

namespace skarda_kit {
/// One kit record of a world-object kind, under a name of its own.
struct SampleRecord {
  std::string kind;
  RecordDescription record;
};

/// A record of every world-object kind but the character, with both mover forms (with and
/// without key frames) and both light forms (static and dynamic). Saved triggers hold a plain
/// object named "OTHER"; the camera holds three position keys and one target key.
std::vector<SampleRecord> sample_records();

/// The sample trigger as a saved game of the second edition stores it, with `other` (a whole
/// object, a reference or the null object) as its saved other object.
ArchiveObjectNode saved_trigger_object(std::uint32_t index, ArchiveObjectNode other, std::string object_name = "%");

/// One key of a cutscene camera's path: its time and its pose, row by row (the translation ends
/// the first three rows).
struct CameraKey {
  float time = 0;
  std::array<float, 16> pose{};
};
/// A cutscene camera whose path and target follow these keys (each key object also placed at its
/// pose's translation); every other field as the sample camera holds it.
RecordDescription camera_path(const std::vector<CameraKey>& positions, const std::vector<CameraKey>& targets);

/// Values of the samples that checks compare against.
extern const std::vector<MoverKey> sample_mover_keys;
extern const std::array<float, 16> sample_pose_rows;
extern const std::array<bool, 8> sample_damage_types;
}  // namespace skarda_kit

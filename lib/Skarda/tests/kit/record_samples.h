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

/// Values of the samples that checks compare against.
extern const std::vector<MoverKey> sample_mover_keys;
extern const std::array<float, 16> sample_pose_rows;
extern const std::array<bool, 8> sample_damage_types;
}  // namespace skarda_kit

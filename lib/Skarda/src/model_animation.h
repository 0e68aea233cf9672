#pragma once
#include <skarda/bounding_box.h>
#include <skarda/date.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
/// One decoded sample of one node in one frame.
struct AnimationSample {
  Vec3 position;
  Quat rotation;

  bool operator==(const AnimationSample& other) const {
    return position == other.position && rotation == other.rotation;
  }
};

enum class AnimationEventType : std::uint32_t {
  TAG                    = 0,
  SOUND_EFFECT           = 1,
  SOUND_EFFECT_GROUND    = 2,
  BATCH                  = 3,
  SWAP_MESH              = 4,
  HEADING                = 5,
  PARTICLE_EFFECT        = 6,
  PARTICLE_EFFECT_GROUND = 7,
  PARTICLE_EFFECT_STOP   = 8,
  SET_MESH               = 9,
  MORPH_MESH_ANIMATION   = 10,
  CAMERA_TREMOR          = 11,

  tag             = TAG,
  sound           = SOUND_EFFECT,
  sound_ground    = SOUND_EFFECT_GROUND,
  animation_batch = BATCH,
  swap_mesh       = SWAP_MESH,
  heading         = HEADING,
  pfx             = PARTICLE_EFFECT,
  pfx_ground      = PARTICLE_EFFECT_GROUND,
  pfx_stop        = PARTICLE_EFFECT_STOP,
  set_mesh        = SET_MESH,
  start_animation = MORPH_MESH_ANIMATION,
  tremor          = CAMERA_TREMOR,
};

struct AnimationEvent {
  static constexpr std::size_t VMAX = 4;

  AnimationEventType type = AnimationEventType::TAG;
  union {
    std::uint32_t frame = 0;
    std::uint32_t no;
  };
  std::string tag;
  std::array<std::string, VMAX> content;
  std::array<float, VMAX> values{};
  float probability = 0;
};

/// One skeletal animation (MAN files) with every sample unpacked.
class ModelAnimation {
 public:
  std::string name;
  std::string next;
  std::uint32_t layer       = 0;
  std::uint32_t frame_count = 0;
  std::uint32_t node_count  = 0;
  float fps                 = 0;
  float fps_source          = 0;
  union {
    float sample_position_range_min = 0;
    float sample_position_min;
  };
  union {
    float sample_position_scalar = 0;
    float sample_position_scale;
  };
  AxisAlignedBoundingBox bbox;
  std::uint32_t checksum = 0;
  std::string source_path;
  Date source_date;
  std::string source_script;
  /// Frame after frame: the sample of column k in frame f is at f * `node_count` + k. A SAMPLES
  /// chunk read after the last HEADER holds exactly `frame_count` * `node_count` of them.
  std::vector<AnimationSample> samples;
  std::vector<AnimationEvent> events;
  /// Hierarchy node of each column, carried unchecked; consumers bound-check it.
  std::vector<std::uint32_t> node_indices;

  /// Reads chunks to the end of the stream. Throws only `ParserError` for counts the stream
  /// cannot hold.
  void load(Read* r);

 private:
  void read_events(Read* r);
  void read_samples(Read* r);
};
}  // namespace skarda

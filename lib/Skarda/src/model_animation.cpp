// Built with floating-point contraction off: a position is the rounded product plus the offset,
// and a fused multiply-add would round once and give other bits.
#include <skarda/chunk_types.h>
#include <skarda/count_check.h>
#include <skarda/model_animation.h>
#include <skarda/proto.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace skarda {
namespace {
constexpr const char* logger_name = "ModelAnimation";
constexpr std::size_t packed_sample_size = 12;
/// Bytes an event takes at least: its numbers (the lines may be swallowed by skipping).
constexpr std::size_t min_event_size = 4 + 4 + 4 * 4 + 4;
/// Maps a stored rotation component to about [-1.05, 1.05].
constexpr float rotation_factor = std::bit_cast<float>(std::uint32_t{0x380666EC});

// Rebuilds a unit quaternion from its three stored components; w is not stored but follows from
// the unit length, so it is never negative. Three components of 32767 map to 0, 0, 0 and give w =
// 1, the identity.
Quat unpack_rotation(const std::uint16_t* packed) {
  float c[3];
  for (int i = 0; i < 3; ++i) c[i] = (static_cast<float>(packed[i]) - 32767.0f) * rotation_factor;
  // This is the squared length; the root is taken only where it is needed.
  const float length = (c[0] * c[0] + c[1] * c[1]) + c[2] * c[2];
  Quat q;
  // Components can reach about 1.05, so their squares may add up to more than 1. The root below
  // would then be NaN, so the vector is scaled back to length 1 and w becomes 0.
  if (length > 1.0f) {
    const float scale = 1.0f / std::sqrt(length);
    q.w               = 0;
    q.x               = c[0] * scale;
    q.y               = c[1] * scale;
    q.z               = c[2] * scale;
  } else {
    q.w = std::sqrt(1.0f - length);
    q.x = c[0];
    q.y = c[1];
    q.z = c[2];
  }
  return q;
}
}  // namespace

void ModelAnimation::load(Read* r) {
  proto::read_chunked<AnimationChunkType>(r, logger_name, [this](Read* c, AnimationChunkType type) {
    switch (type) {
      case AnimationChunkType::SOURCE:
        source_date.load(c);
        source_path   = c->read_line(false);
        source_script = c->read_line(false);
        break;
      case AnimationChunkType::HEADER:
        (void) c->read_ushort();
        name                      = c->read_line(false);
        layer                     = c->read_uint();
        frame_count               = c->read_uint();
        node_count                = c->read_uint();
        fps                       = c->read_float();
        fps_source                = c->read_float();
        sample_position_range_min = c->read_float();
        sample_position_scalar    = c->read_float();
        bbox.load(c);
        next = c->read_line(false);
        break;
      case AnimationChunkType::EVENTS:
        read_events(c);
        break;
      // Depends on the counts from HEADER: in a fresh object whose samples come first, both counts
      // are still 0 and only the checksum is read.
      case AnimationChunkType::SAMPLES:
        read_samples(c);
        break;
      case AnimationChunkType::MARKER:
        break;
    }
    // No chunk type ends an animation, so reading goes on to the end of the stream.
    return false;
  });
}

void ModelAnimation::read_events(Read* r) {
  const std::uint32_t count = r->read_uint();
  // Checked before the resize, so a corrupt count throws instead of allocating. Each event needs
  // at least 28 bytes, so 1000 events need 28000.
  detail::check_count(r, logger_name, "event", count, min_event_size);
  // Every field of every element is overwritten below, so a second EVENTS chunk replaces the first
  // one's events.
  events.resize(count);
  for (auto& e : events) {
    e.type  = static_cast<AnimationEventType>(r->read_uint());
    e.frame = r->read_uint();
    e.tag   = r->read_line(true);
    for (auto& text : e.content) text = r->read_line(true);
    for (auto& value : e.values) value = r->read_float();
    e.probability = r->read_float();
  }
}

void ModelAnimation::read_samples(Read* r) {
  checksum = r->read_uint();
  detail::check_count(r, logger_name, "node index", node_count, 4);
  node_indices.resize(node_count);
  detail::read_elements(r, node_indices.data(), node_indices.size());

  // In 64 bits: a product that wraps would size the samples short of what consumers index.
  const std::uint64_t count = std::uint64_t(frame_count) * node_count;
  detail::check_count(r, logger_name, "sample", count, packed_sample_size);
  samples.resize(static_cast<std::size_t>(count));

  // Six 16-bit words per sample, rotation first and then position: 2 frames of 3 nodes make 6
  // samples, 36 words or 72 bytes.
  std::vector<std::uint16_t> packed(static_cast<std::size_t>(count) * 6);
  detail::read_elements(r, packed.data(), packed.size());
  const float scalar = sample_position_scalar;
  const float min    = sample_position_range_min;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint16_t* p = packed.data() + i * 6;
    samples[i].rotation    = unpack_rotation(p);
    for (int k = 0; k < 3; ++k) {
      const float product      = static_cast<float>(p[3 + k]) * scalar;
      // A stored 0 lands exactly on the range minimum, and 65535 on the minimum plus 65535 times
      // the scalar.
      samples[i].position[k] = product + min;
    }
  }
}
}  // namespace skarda

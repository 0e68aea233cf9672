/*
 * Builds animation files in memory for tests. The payload functions turn a header, events or
 * samples into raw bytes through a `ByteWriter`, and the two file functions wrap the header and
 * sample payloads in numbered chunks through a `ChunkBuilder`. The node and frame counts travel
 * only in the header and are not compared with the samples, so a file can contradict itself.
 * Events are in neither file; a caller adds that payload as a chunk of its own.
 */
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/chunk_builder.h>

#include <bit>
#include <cmath>

namespace skarda_kit {
std::vector<std::byte> man_header_payload(const ManHeader& h) {
  ByteWriter w;
  w.u16(h.version).line(h.name).u32(h.layer).u32(h.frame_count).u32(h.node_count);
  w.f32(h.fps).f32(h.fps_source).f32(h.position_min).f32(h.position_scalar);
  w.vec3(h.bbox[0], h.bbox[1], h.bbox[2]).vec3(h.bbox[3], h.bbox[4], h.bbox[5]).line(h.next);
  return w.take();
}

std::vector<std::byte> man_events_payload(const std::vector<ManEvent>& events) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(events.size()));
  for (const auto& e : events) {
    w.u32(e.type).u32(e.frame).line(e.tag);
    // No count precedes the four strings or the four values, so unused ones are still written, as
    // empty lines and zeros.
    for (const auto& c : e.content) w.line(c);
    for (float v : e.values) w.f32(v);
    w.f32(e.probability);
  }
  return w.take();
}

std::vector<std::byte> man_samples_payload(std::uint32_t checksum,
                                           const std::vector<std::uint32_t>& node_indices,
                                           const std::vector<PackedSample>& samples) {
  ByteWriter w;
  w.u32(checksum);
  for (auto n : node_indices) w.u32(n);
  for (const auto& s : samples)
    for (auto v : s) w.u16(v);
  return w.take();
}

std::vector<std::byte> man_file(const ManHeader& h, const std::vector<std::uint32_t>& node_indices,
                                const std::vector<PackedSample>& samples) {
  ChunkBuilder b;
  b.add(std::uint16_t{0xA000})
      .add(std::uint16_t{0xA020}, man_header_payload(h))
      .add(std::uint16_t{0xA090}, man_samples_payload(0, node_indices, samples));
  return b.data();
}

// 32767 is the zero point of a rotation component. A coordinate must lie between `position_min`
// and `position_min` + 65535 or the cast wraps: -5 with a minimum of -32767 is stored as 32762.
PackedSample pack_exact(int x, int y, int z, int position_min) {
  return {32767,
          32767,
          32767,
          static_cast<std::uint16_t>(x - position_min),
          static_cast<std::uint16_t>(y - position_min),
          static_cast<std::uint16_t>(z - position_min)};
}

std::uint16_t pack_rotation(float component) {
  // The reader's step: a stored value v stands for (v - 32767) times this.
  const float step = std::bit_cast<float>(std::uint32_t{0x380666EC});
  // A component of 1 is about 31207.1 steps and gives 63974, and -1 gives 1560, so the whole unit
  // range fits in sixteen bits.
  return static_cast<std::uint16_t>(32767 + std::lround(component / step));
}

std::vector<std::byte> synthetic_man(std::uint32_t node_count, std::uint32_t frame_count) {
  ManHeader h;
  h.node_count  = node_count;
  h.frame_count = frame_count;
  std::vector<std::uint32_t> nodes(node_count);
  for (std::uint32_t i = 0; i < node_count; ++i) nodes[i] = i;
  std::vector<PackedSample> samples(std::size_t(node_count) * frame_count);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Multiplying scatters neighbouring indices but gives the same values on every run: sample 0
    // gives 0 and sample 1 gives 40503.
    const auto v = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    samples[i]   = {v,
                    static_cast<std::uint16_t>(32767 + (v & 0xFF)),
                    static_cast<std::uint16_t>(v ^ 0x5555),
                    static_cast<std::uint16_t>(i),
                    v,
                    static_cast<std::uint16_t>(i * 3)};
  }
  ChunkBuilder b;
  b.add(std::uint16_t{0xA000})
      .add(std::uint16_t{0xA020}, man_header_payload(h))
      .add(std::uint16_t{0xA090}, man_samples_payload(7, nodes, samples));
  return b.data();
}
}  // namespace skarda_kit

#pragma once
#include <skarda_kit/byte_writer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skarda_kit {
struct ManHeader {
  std::uint16_t version = 12;
  std::string name      = "S_RUN";
  std::uint32_t layer = 1, frame_count = 0, node_count = 0;
  float fps = 25, fps_source = 30;
  float position_min = -100, position_scalar = 0.5f;
  std::array<float, 6> bbox = {-1, -2, -3, 4, 5, 6};
  std::string next          = "S_RUNL";
};

struct ManEvent {
  std::uint32_t type  = 0;
  std::uint32_t frame = 0;
  std::string tag;
  std::array<std::string, 4> content;
  std::array<float, 4> values{};
  float probability = 1;
};

/// Six stored u16 of one sample: rotation x, y, z, then position x, y, z.
using PackedSample = std::array<std::uint16_t, 6>;

std::vector<std::byte> man_header_payload(const ManHeader& h);
std::vector<std::byte> man_events_payload(const std::vector<ManEvent>& events);
/// The SAMPLES payload: checksum, node indices, then the packed samples frame after frame.
std::vector<std::byte> man_samples_payload(std::uint32_t checksum,
                                           const std::vector<std::uint32_t>& node_indices,
                                           const std::vector<PackedSample>& samples);
/// A whole MAN file: the HEADER `h` (its counts as given, so a test may make them disagree with
/// the samples), then the SAMPLES of `node_indices` and `samples`.
std::vector<std::byte> man_file(const ManHeader& h, const std::vector<std::uint32_t>& node_indices,
                                const std::vector<PackedSample>& samples);
/// A sample with the identity rotation (32767 three times) whose position reads back exactly
/// under `position_scalar` 1 and the given `position_min` (0, or -32767 for negative positions):
/// each stored value is the whole-numbered coordinate minus the minimum.
PackedSample pack_exact(int x, int y, int z, int position_min = 0);
/// The stored value of one rotation component (x, y or z of a quaternion whose w is not negative:
/// the reader finds w from the other three), rounded to the nearest step of the format.
std::uint16_t pack_rotation(float component);
/// A MAN file of `node_count` x `frame_count` samples with varying values, for benchmarks.
std::vector<std::byte> synthetic_man(std::uint32_t node_count, std::uint32_t frame_count);
}  // namespace skarda_kit

// Writes the first corpus of fuzz_game_pose: sound and hostile MAN files for the input's sequence
// (a second HEADER claiming more frames than the samples, frame rates of 0 and NaN), the records
// of a pose and a solver that played over the target's model, and runs of operations.
#include "../game_pose_ops.h"

#include "game/serialize.h"
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"

#include <game_kit/saves/archives.h>
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/chunk_builder.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// Opens the file in binary mode so that no byte is translated as a line end; a file of the same
// name is replaced.
void save(const std::filesystem::path& dir, const std::string& name, const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies n raw bytes from p, so an integer passed by address lands in the host's byte order.
void append(std::vector<std::byte>& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::byte*>(p);
  out.insert(out.end(), b, b + n);
}

// Puts a 32-bit length in front of the bytes, so blocks of differing size can follow one another.
// An empty vector still yields four zero bytes.
void block(std::vector<std::byte>& out, const std::vector<std::byte>& bytes) {
  const auto n = std::uint32_t(bytes.size());
  append(out, &n, 4);
  append(out, bytes.data(), bytes.size());
}

// The records come as uint8_t while block takes std::byte; the result is sized first because
// memcpy needs the room.
std::vector<std::byte> asBytes(const std::vector<uint8_t>& v) {
  std::vector<std::byte> r(v.size());
  std::memcpy(r.data(), v.data(), v.size());
  return r;
}

// The first header agrees with its samples: 2 frames of 4 nodes make the 8 packed samples. The
// node list ends in 200, far from its neighbours 0, 1 and 2. A secondFrames of 0 means that no
// second header is added.
std::vector<std::byte> hostileMan(float fps, uint32_t secondFrames) {
  skarda_kit::ManHeader h;
  h.name            = "S_HOSTILE";
  h.frame_count     = 2;
  h.node_count      = 4;
  h.fps             = fps;
  h.position_min    = 0;
  h.position_scalar = 1;
  std::vector<skarda_kit::PackedSample> samples(8, skarda_kit::pack_exact(1, 2, 3));
  skarda_kit::ChunkBuilder c;
  c.add(std::uint16_t{0xA000})
      .add(std::uint16_t{0xA020}, skarda_kit::man_header_payload(h))
      .add(std::uint16_t{0xA090}, skarda_kit::man_samples_payload(0, {0, 1, 2, 200}, samples));
  // Reuses h with only the frame count changed, and comes after the samples. With 40 frames the
  // header speaks for 40 * 4 = 160 samples while 8 are stored.
  if (secondFrames != 0) {
    h.frame_count = secondFrames;
    c.add(std::uint16_t{0xA020}, skarda_kit::man_header_payload(h));
  }
  return c.data();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  // Records of a pose that played a while, and of a solver with one overlay.
  const game_kit::PoseModel base(pose_fuzz::specs(), pose_fuzz::hierarchy(), "HUM");
  const game_kit::PoseModel overlay(pose_fuzz::specs(), pose_fuzz::hierarchy(), "OVERLAY");
  AnimationSolver solver;
  solver.setSkeleton(base.skeleton());
  solver.addOverlay(overlay.skeleton(), 9000);
  Pose pose;
  pose.setSkeleton(base.skeleton());
  pose.setObjectMatrix(Vantor::Matrix4x4::mkIdentity(), false);
  // The start times 100, 300 and 300 and the updates at 350 and 420 keep the clock from running
  // backwards. The sequences are looked up in the base model, not in the overlay.
  pose.startAnim(solver, base.seq("S_WALK"), 0, BS_WALK, Pose::NoHint, 100);
  pose.startAnim(solver, base.seq("S_RUN"), 0, BS_RUN, Pose::NoHint, 300);
  pose.startAnim(solver, base.seq("S_FLY"), 0, BS_JUMP, Pose::NoHint, 300);
  pose.update(350, false);
  pose.update(420, false);
  // Both records are taken after the last update, so the pose is saved in the middle of playing;
  // saving earlier would store a different state.
  const auto poseRec   = asBytes(SavesKit::encoded([&](Serialize& s) { pose.save(s); }));
  const auto solverRec = asBytes(SavesKit::encoded([&](Serialize& s) { solver.save(s); }));

  // The first entry names itself as its next sequence. The NaN entry claims 3 * 4 = 12 samples in
  // its second header against 8 stored; the entries with rates 0 and -25 have one header, so the
  // frame rate is what sets them apart.
  const std::vector<std::byte> mans[] = {
      game_kit::PoseModel::man({.name = "S_HOSTILE", .next = "S_HOSTILE", .layer = 4}, 4),
      hostileMan(25, 40),
      hostileMan(0, 0),
      hostileMan(std::numeric_limits<float>::quiet_NaN(), 3),
      hostileMan(-25, 0),
  };
  // Start the hostile sequence, walk, turn, attack and drink, sampling in between.
  const std::vector<uint8_t> ops = {0, 13, 0, 2,  8, 3, 0, 1,  0, 3, 8, 10, 0,  0,  0, 2, 4,  30, 8, 40,
                                    7, 2,  1, 8,  9, 7, 2, 8,  5, 0, 1, 4,  60, 6,  0, 4, 70, 10, 5, 10,
                                    5, 12, 3, 11, 1, 0, 8, 15, 9, 1, 9, 8,  1,  14, 1, 8, 2,  15, 0};
  int n                          = 0;
  // Five animations, each without and then with the records, give pose_0 to pose_9; even numbers
  // lack the records and odd ones have them.
  for (const auto& man : mans)
    for (bool records : {false, true}) {
      std::vector<std::byte> input;
      block(input, man);
      // Without records an empty block is written rather than none, so the input still has three
      // length-prefixed blocks before the version byte.
      block(input, records ? poseRec : std::vector<std::byte>{});
      block(input, records ? solverRec : std::vector<std::byte>{});
      // The byte is 1 for n = 0, 3, 6 and 9. As 3 does not divide evenly into the pairs, both
      // values occur with and without records. It must be chosen before n++ below.
      const uint8_t version = n % 3 == 0 ? 1 : 0;
      append(input, &version, 1);
      append(input, ops.data(), ops.size());
      save(dir, "pose_" + std::to_string(n++), input);
    }
  return 0;
}

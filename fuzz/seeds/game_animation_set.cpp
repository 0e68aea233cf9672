// Writes the first corpus of fuzz_game_animation_set: a kit-made model script with MAN files for
// its first animations and a few times, and model hierarchies with out-of-order and missing parents.
#include "seedfolder.h"

#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/mds_sample.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/model_builders.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds two families of inputs, told apart by their first byte. Byte 0 is followed by a
// length-prefixed model script, up to four length-prefixed MAN files and then raw times; byte 1 is
// followed by a bare hierarchy file that runs to the end. The helpers append to one byte vector in
// that order, and save writes it out unchanged.
void save(const std::filesystem::path& dir, const std::string& name, const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void append(std::vector<std::byte>& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::byte*>(p);
  out.insert(out.end(), b, b + n);
}

// The length is four bytes in the machine's own byte order and does not count itself.
void block(std::vector<std::byte>& out, const std::vector<std::byte>& bytes) {
  const auto n = std::uint32_t(bytes.size());
  append(out, &n, 4);
  append(out, bytes.data(), bytes.size());
}

std::vector<std::byte> man(const std::string& name, std::uint32_t frames, std::uint32_t nodes) {
  skarda_kit::ManHeader h;
  h.name            = name;
  h.frame_count     = frames;
  h.node_count      = nodes;
  h.position_min    = 0;
  h.position_scalar = 1;
  std::vector<std::uint32_t> index(nodes);
  for (std::uint32_t k = 0; k < nodes; ++k) index[k] = k;
  std::vector<skarda_kit::PackedSample> samples;
  // Samples are stored frame by frame, with all nodes of a frame together: frame 2, node 1 holds
  // (6, 0, 1).
  for (std::uint32_t f = 0; f < frames; ++f)
    for (std::uint32_t k = 0; k < nodes; ++k)
      samples.push_back(skarda_kit::pack_exact(int(f) * 3, 0, int(k)));
  return skarda_kit::man_file(h, index, samples);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  const auto script              = skarda_kit::sample_model_script(4);
  const auto text                = skarda_kit::to_bytes(skarda_kit::mds_script(script));
  const std::uint64_t times[][3] = {{0, 0, 500}, {2800, 0, 3200}, {0, 1000, 1500}, {~0ull, 5, 0}};
  int n                          = 0;
  for (const auto& t : times) {
    std::vector<std::byte> in{std::byte{0}};
    block(in, text);
    // Each MAN takes its name from the script's animation, and the frame counts differ: 10, 11,
    // 12, 13.
    for (std::size_t i = 0; i < script.animations.size() && i < 4; ++i)
      block(in, man(script.animations[i].name, 10 + std::uint32_t(i), 2));
    // t is a reference to an array, so sizeof gives 24 bytes, and eight copies add 192.
    for (int k = 0; k < 8; ++k) append(in, t, sizeof(t));
    save(dir, "set" + std::to_string(n++), in);
  }

  using skarda_kit::HierarchyNode;
  std::array<float, 16> identity{};
  for (int i = 0; i < 4; ++i) identity[i * 5] = 1;
  // The number is the parent's index. In the first tree node 2 hangs from node 3, which comes
  // after it; in the second, C names index 40 of four nodes and D names itself.
  const std::vector<std::vector<HierarchyNode>> trees = {
      {{"BIP01", -1, identity},
       {"BIP01 HEAD", 0, identity},
       {"BIP01 SPINE", 3, identity},
       {"X", 1, identity}},
      {{"A", -1, identity}, {"B", -1, identity}, {"C", 40, identity}, {"D", 3, identity}},
  };
  // Numbering can restart because the skeleton files have their own prefix.
  n = 0;
  for (const auto& tree : trees) {
    std::vector<std::byte> in{std::byte{1}};
    const auto file = skarda_kit::hierarchy_file(tree);
    append(in, file.data(), file.size());
    save(dir, "skeleton" + std::to_string(n++), in);
  }
  return 0;
}

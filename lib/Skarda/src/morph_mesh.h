#pragma once
#include <skarda/date.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
/// A vertex animation: `frame_count` frames of the listed vertices' positions, vertex-major within
/// each frame as stored. Vertex indices are carried unchecked.
struct MorphAnimation {
  std::string name;
  std::int32_t layer      = 0;
  float blend_in          = 0;
  float blend_out         = 0;
  float duration          = 0;
  float speed             = 0;
  std::uint8_t flags      = 0;
  std::uint32_t frame_count = 0;
  std::vector<std::uint32_t> vertices;
  std::vector<Vec3> samples;
};

struct MorphSource {
  Date file_date;
  std::string file_name;
};

/// The MMB format: a progressive mesh with vertex animations (heads and faces).
class MorphMesh {
 public:
  std::string name;
  MultiResolutionMesh mesh;
  std::vector<Vec3> morph_positions;
  std::vector<MorphAnimation> animations;
  std::vector<MorphSource> sources;

  /// Reads chunks to the end of the stream (the format has no end chunk). Throws `ParserError`
  /// for a broken section and for counts the stream cannot hold.
  void load(Read* r);

 private:
  void read_animations(Read* r);
};
}  // namespace skarda

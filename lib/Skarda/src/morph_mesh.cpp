/*
 * Fills a MorphMesh from a chunked stream: the loop hands over one chunk at a time, and its type
 * decides which member is read. The embedded mesh is loaded by MultiResolutionMesh, whose position
 * count then sizes the morph positions, so the PROTO chunk has to come before the MORPH chunk.
 */
#include <skarda/chunk_types.h>
#include <skarda/count_check.h>
#include <skarda/morph_mesh.h>
#include <skarda/proto.h>

namespace skarda {
namespace {
constexpr const char* logger_name = "MorphMesh";
/// Bytes a source takes at least: its date.
constexpr std::size_t min_source_size = 16;
/// Bytes an animation record takes at least: the name's terminator and the fixed fields.
constexpr std::size_t min_animation_size = 30;
}  // namespace

void MorphMesh::load(Read* r) {
  proto::read_chunked<MorphMeshChunkType>(r, logger_name, [this](Read* c, MorphMeshChunkType type) {
    switch (type) {
      case MorphMeshChunkType::SOURCES: {
        const std::uint16_t count = c->read_ushort();
        detail::check_count(c, logger_name, "source", count, min_source_size);
        sources.resize(count);
        for (auto& source : sources) {
          source.file_date.load(c);
          source.file_name = c->read_line(true);
        }
        break;
      }
      case MorphMeshChunkType::HEADER:
        (void) c->read_uint();
        name = c->read_line(true);
        break;
      case MorphMeshChunkType::ANIMATIONS:
        read_animations(c);
        break;
      case MorphMeshChunkType::PROTO:
        mesh.load_from_section(c);
        // The MORPH case reads no count of its own: it fills exactly this many vectors, and none
        // while the list is empty.
        morph_positions.resize(mesh.positions.size());
        break;
      case MorphMeshChunkType::MORPH:
        for (auto& p : morph_positions) p = c->read_vec3();
        break;
    }
    return false;
  });
}

void MorphMesh::read_animations(Read* r) {
  const std::uint16_t count = r->read_ushort();
  // The 30 bytes are 1 for the terminator, 16 for four floats, 4 for the layer, 1 for the flags
  // and 8 for the two counts.
  detail::check_count(r, logger_name, "animation", count, min_animation_size);
  animations.reserve(animations.size() + count);
  for (std::uint16_t i = 0; i < count; ++i) {
    MorphAnimation& a = animations.emplace_back();
    a.name            = r->read_line(false);
    a.blend_in        = r->read_float();
    a.blend_out       = r->read_float();
    a.duration        = r->read_float();
    a.layer           = r->read_int();
    a.speed           = r->read_float();
    a.flags           = r->read_ubyte();

    const std::uint32_t vertex_count = r->read_uint();
    a.frame_count                    = r->read_uint();
    detail::check_count(r, logger_name, "morph vertex", vertex_count, 4);
    a.vertices.resize(vertex_count);
    detail::read_elements(r, a.vertices.data(), a.vertices.size());

    // Widened before multiplying: 70000 vertices in 70000 frames make 4,900,000,000 samples, which
    // 32 bits would wrap to 605,032,704, a count the check could wrongly accept.
    const std::uint64_t sample_count = std::uint64_t(vertex_count) * a.frame_count;
    detail::check_count(r, logger_name, "morph sample", sample_count, sizeof(Vec3));
    a.samples.resize(static_cast<std::size_t>(sample_count));
    detail::read_elements(r, a.samples.data(), a.samples.size());
  }
}
}  // namespace skarda

/*
 * Loads a skinned mesh from a chunked stream: the embedded mesh, then the per-vertex weights,
 * wedge normals, node indices and node boxes. `read_nodes` takes the number of weight lists from
 * the positions already in `mesh`, so the mesh chunk has to come before the node chunk.
 */
#include <skarda/chunk_types.h>
#include <skarda/count_check.h>
#include <skarda/logger.h>
#include <skarda/proto.h>
#include <skarda/soft_skin_mesh.h>

#include <cstring>

namespace skarda {
namespace {
constexpr const char* logger_name = "SoftSkinMesh";
// Four bytes of weight, twelve of position and one of node index, packed. The struct in memory is
// padded, so entries go through a byte buffer.
constexpr std::size_t stored_weight_size = 17;
constexpr std::size_t stored_wedge_normal_size = 16;
}  // namespace

void SoftSkinMesh::load(Read* r) {
  proto::read_chunked<SoftSkinMeshChunkType>(r, logger_name, [this](Read* c, SoftSkinMeshChunkType type) {
    switch (type) {
      case SoftSkinMeshChunkType::HEADER:
        (void) c->read_uint();
        break;
      case SoftSkinMeshChunkType::PROTO:
        mesh.load_from_section(c);
        break;
      case SoftSkinMeshChunkType::NODES:
        read_nodes(c);
        break;
      case SoftSkinMeshChunkType::END:
        return true;
    }
    return false;
  });
}

void SoftSkinMesh::read_nodes(Read* r) {
  const std::uint32_t block_size = r->read_uint();
  const std::size_t block_end    = r->tell() + block_size;

  weights.resize(mesh.positions.size());
  unsigned char entry[stored_weight_size];
  for (auto& list : weights) {
    const std::uint32_t count = r->read_uint();
    // Checked before the resize, so a damaged count throws instead of causing a huge allocation.
    detail::check_count(r, logger_name, "weight", count, stored_weight_size);
    list.resize(count);
    for (auto& w : list) {
      // Cleared for each entry, so bytes missing from a short read become zero and not leftovers
      // of the previous entry.
      std::memset(entry, 0, sizeof entry);
      r->read(entry, sizeof entry);
      std::memcpy(&w.weight, entry, 4);
      std::memcpy(&w.position, entry + 4, 12);
      w.node_index = entry[16];
    }
  }

  const std::size_t position = r->tell();
  if (position < block_end) {
    Logger::log(LogLevel::WARNING, logger_name, "%zu bytes remaining in weight section", block_end - position);
  } else if (position > block_end) {
    // An overrun would otherwise print a wrapped difference; the seek below repairs it alike.
    Logger::log(LogLevel::ERROR, logger_name, "%zu bytes overflowed in weight section", position - block_end);
  }
  // The stored block size decides where the wedge normals start. Two vertices with one weight each
  // use 2 * (4 + 17) = 42 bytes; with a stored size of 50, the seek skips the other 8.
  if (position != block_end) r->seek(static_cast<ssize_t>(block_end), Whence::BEG);

  const std::uint32_t normal_count = r->read_uint();
  detail::check_count(r, logger_name, "wedge normal", normal_count, stored_wedge_normal_size);
  wedge_normals.resize(normal_count);
  for (auto& n : wedge_normals) {
    n.normal = r->read_vec3();
    n.index  = r->read_uint();
  }

  const std::uint16_t node_count = r->read_ushort();
  // Each node needs a four-byte index and at least a minimal box, so one check covers both arrays.
  detail::check_count(r, logger_name, "node", node_count, 4 + OrientedBoundingBox::min_child_size);
  nodes.resize(node_count);
  for (auto& node : nodes) node = r->read_int();
  bboxes.resize(node_count);
  for (auto& box : bboxes) box.load(r);
}
}  // namespace skarda

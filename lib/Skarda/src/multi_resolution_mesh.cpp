/*
 * Reads a progressive mesh whose header lies behind the data it describes. The section loader
 * skips the content block, reads the array tables, materials and bounding boxes after it, then
 * seeks back to fetch each array by absolute position. All arrays go through one template that
 * checks the count, reads the bytes in one go and unpacks them at a fixed stride. Since those
 * reads move the stream about, the section's end is worked out beforehand and sought last.
 */
#include <skarda/archive.h>
#include <skarda/chunk_types.h>
#include <skarda/count_check.h>
#include <skarda/errors.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/proto.h>

#include <algorithm>
#include <cstring>

namespace skarda {
namespace {
constexpr const char* logger_name       = "MultiResolutionMesh";
constexpr std::uint16_t second_edition  = 0x0905;
constexpr std::size_t trailing_size     = 16;

/// Sizes `out` from the section's count and reads its elements of `stored` bytes each with
/// `parse`, after checking that the bytes from the section's offset to `stream_end` hold them.
template <typename T, typename Parse>
void read_array(Read* r, std::size_t stream_end, const char* field, const MeshSection& at, std::size_t stored,
                std::vector<T>& out, Parse parse) {
  // An offset at or past the end leaves 0 bytes instead of wrapping the unsigned subtraction: with
  // offset 500 and end 400, any non-zero count is too large.
  const std::size_t available = at.offset < stream_end ? stream_end - at.offset : 0;
  detail::check_count(logger_name, field, at.size, stored, available);
  out.resize(at.size);
  // An empty array returns before the seek, so its offset is never used, whatever the table holds.
  if (at.size == 0) return;
  r->seek(static_cast<ssize_t>(at.offset), Whence::BEG);

  std::vector<unsigned char> bytes(std::size_t(at.size) * stored);
  const std::size_t got = r->read(bytes.data(), bytes.size());
  // After a short read the rest of the buffer is zeroed, so the elements it covers are parsed from
  // zeros.
  std::memset(bytes.data() + got, 0, bytes.size() - got);
  for (std::size_t i = 0; i < out.size(); ++i) parse(bytes.data() + i * stored, out[i]);
}

template <typename T>
void copy_from(const unsigned char* at, T& value) {
  std::memcpy(&value, at, sizeof(T));
}

void parse_u16x3(const unsigned char* at, std::array<std::uint16_t, 3>& v) {
  std::memcpy(v.data(), at, 6);
}

std::size_t end_of(Read* r) {
  return r->tell() + r->remaining();
}
}  // namespace

void SubMesh::load(Read* r, const SubMeshSection& map) {
  const std::size_t end = end_of(r);
  read_array(r, end, "triangle", map.triangles, 6, triangles,
             [](const unsigned char* at, MeshTriangle& t) { parse_u16x3(at, t.wedges); });
  // A stored wedge takes 24 bytes: normal at 0, texture at 12, index at 20. The last two bytes are
  // not read, but the stride has to count them.
  read_array(r, end, "wedge", map.wedges, 24, wedges, [](const unsigned char* at, MeshWedge& w) {
    copy_from(at, w.normal);
    copy_from(at + 12, w.texture);
    copy_from(at + 20, w.index);
  });
  read_array(r, end, "colour", map.colors, 4, colors, [](const unsigned char* at, float& c) { copy_from(at, c); });
  read_array(r, end, "triangle plane index", map.triangle_plane_indices, 2, triangle_plane_indices,
             [](const unsigned char* at, std::uint16_t& v) { copy_from(at, v); });
  read_array(r, end, "triangle plane", map.triangle_planes, 16, triangle_planes,
             [](const unsigned char* at, MeshPlane& p) {
               copy_from(at, p.distance);
               copy_from(at + 4, p.normal);
             });
  read_array(r, end, "triangle edge", map.triangle_edges, 6, triangle_edges,
             [](const unsigned char* at, MeshTriangleEdge& e) { parse_u16x3(at, e.edges); });
  read_array(r, end, "edge", map.edges, 4, edges,
             [](const unsigned char* at, MeshEdge& e) { std::memcpy(e.edges.data(), at, 4); });
  read_array(r, end, "edge score", map.edge_scores, 4, edge_scores,
             [](const unsigned char* at, float& s) { copy_from(at, s); });
  read_array(r, end, "wedge map", map.wedge_map, 2, wedge_map,
             [](const unsigned char* at, std::uint16_t& v) { copy_from(at, v); });
}

void MultiResolutionMesh::load(Read* r) {
  proto::read_chunked<MrmChunkType>(r, logger_name, [this](Read* c, MrmChunkType type) {
    // Other chunks are left unread here; the chunk loop then seeks to their declared end.
    if (type == MrmChunkType::MESH) load_from_section(c);
    return type == MrmChunkType::END;
  });
}

void MultiResolutionMesh::load_from_section(Read* r) {
  const std::uint16_t version      = r->read_ushort();
  const std::uint32_t content_size = r->read_uint();
  // Table offsets count from this position, after the 2-byte version and 4-byte size. For a
  // section starting at 100 it is 106, so a stored offset of 24 means stream position 130.
  const std::size_t content_start  = r->tell();
  // The skip below would be refused by the stream and leave the header reads inside the block.
  detail::check_count(r, logger_name, "content byte", content_size, 1);
  r->seek(static_cast<ssize_t>(content_size), Whence::CUR);

  const std::uint8_t count = r->read_ubyte();
  MeshSection position_section;
  MeshSection normal_section;
  position_section.offset = content_start + r->read_uint();
  position_section.size   = r->read_uint();
  normal_section.offset   = content_start + r->read_uint();
  normal_section.size     = r->read_uint();

  std::vector<SubMeshSection> tables(count);
  for (auto& table : tables) {
    // The list follows the stored order, 8 bytes per entry and 80 per sub-mesh. The vertex_updates
    // entry must be read although its array is not, or the three entries after it would shift.
    for (MeshSection* s : {&table.triangles, &table.wedges, &table.colors, &table.triangle_plane_indices,
                           &table.triangle_planes, &table.wedge_map, &table.vertex_updates, &table.triangle_edges,
                           &table.edges, &table.edge_scores}) {
      s->offset = content_start + r->read_uint();
      s->size   = r->read_uint();
    }
  }

  const auto archive = ReadArchive::from(r);
  materials.resize(count);
  for (auto& material : materials) material.load(*archive);

  // Only this version stores the byte. For others nothing may be read here, or the bounding boxes
  // would start one byte late; alpha_test then keeps its value.
  if (version == second_edition) alpha_test = r->read_byte() != 0;
  bbox.load(r);
  obbox.load(r);
  // A stream cut inside the trailing bytes ends the section at its end.
  const std::size_t stream_end  = end_of(r);
  // With the stream at 1000 and its end at 1010, the section ends at 1010, not 1016.
  const std::size_t section_end = std::min(r->tell() + trailing_size, stream_end);
  r->seek(static_cast<ssize_t>(section_end), Whence::BEG);

  read_array(r, stream_end, "position", position_section, 12, positions,
             [](const unsigned char* at, Vec3& v) { copy_from(at, v); });
  read_array(r, stream_end, "normal", normal_section, 12, normals,
             [](const unsigned char* at, Vec3& v) { copy_from(at, v); });

  sub_meshes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    sub_meshes[i].load(r, tables[i]);
    // Tables, materials and sub-meshes share one index, and each sub-mesh gets its own copy of its
    // material.
    sub_meshes[i].mat = materials[i];
  }
  // The array reads left the stream somewhere inside the content block; a caller's chunk loop
  // compares this position with the chunk's declared end.
  r->seek(static_cast<ssize_t>(section_end), Whence::BEG);
}
}  // namespace skarda

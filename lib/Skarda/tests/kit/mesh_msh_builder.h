#pragma once
#include <skarda_kit/archive_writer.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skarda_kit {
/// One polygon record's fields as stored; the flag bytes are raw so that every bit can be set.
struct MshPolygon {
  std::uint16_t material = 0;
  std::int16_t lightmap  = -1;
  float distance         = 0;
  std::array<float, 3> normal{0, 0, 1};
  std::uint8_t flags0 = 0;
  std::uint8_t flags1 = 0;  ///< older layout only
  std::int16_t sector = 0;
  /// Vertex index, feature index.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> corners;
};

/// One polygon record: the version-265 layout (`second_edition`, one flag byte, wide indices) or
/// the older one (two flag bytes, u16 vertex indices unless `wide`).
std::vector<std::byte> msh_polygon(const MshPolygon& p, bool second_edition, bool wide);

struct MshLightmap {
  std::array<float, 3> origin{};
  std::array<float, 3> normal0{};
  std::array<float, 3> normal1{};
  std::uint32_t texture = 0;  ///< LIGHTMAPS_SHARED only
};

/// Writes MSH streams chunk by chunk, MARKER through END, in the order the calls are made.
class MshBuilder {
 public:
  static constexpr std::uint16_t version_first  = 9;
  static constexpr std::uint16_t version_second = 265;

  MshBuilder& marker(std::uint16_t version, const std::string& name = "MESH.3DS");
  MshBuilder& bbox(std::array<float, 6> min_then_max = {-1, -1, -1, 1, 1, 1});
  /// A MATERIAL chunk of `objects` in `encoding`, `count` overriding the stored raw count.
  MshBuilder& materials(ArchiveEncoding encoding, const std::vector<ArchiveObjectNode>& objects,
                        std::optional<std::uint32_t> count = std::nullopt);
  MshBuilder& vertices(const std::vector<std::array<float, 3>>& v,
                       std::optional<std::uint32_t> count = std::nullopt);
  /// Features of texture (u, v), light, normal; `count` overrides the stored count.
  MshBuilder& features(std::size_t n, std::optional<std::uint32_t> count = std::nullopt);
  /// LIGHTMAPS: each light map with a texture of its own, each a ZTEX file.
  MshBuilder& lightmaps(const std::vector<MshLightmap>& maps,
                        const std::vector<std::vector<std::byte>>& textures);
  /// LIGHTMAPS_SHARED: the textures once, then the light maps naming them by index.
  MshBuilder& shared_lightmaps(const std::vector<std::vector<std::byte>>& textures,
                               const std::vector<MshLightmap>& maps);
  /// POLYGONS in the layout of `second_edition`; `count` overrides the stored count.
  MshBuilder& polygons(const std::vector<MshPolygon>& polys, bool second_edition, bool wide = false,
                       std::optional<std::uint32_t> count = std::nullopt);
  MshBuilder& chunk(std::uint16_t type, const std::vector<std::byte>& body = {});
  MshBuilder& end();

  /// A small 1x1 ZTEX texture (format B8G8R8A8) whose one pixel carries `fill`.
  static std::vector<std::byte> tiny_texture(std::uint8_t fill);

  [[nodiscard]] const std::vector<std::byte>& data() const noexcept { return _m_chunks.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return _m_chunks.size(); }

 private:
  ChunkBuilder _m_chunks;
};

/// A synthetic world mesh of `polygon_count` quads over a grid of vertices, second-edition layout:
/// marker, one material, vertices, features and polygons, then END. Used by benchmarks.
std::vector<std::byte> synthetic_world_msh(std::size_t polygon_count);
}  // namespace skarda_kit

#include <skarda/count_check.h>
#include <skarda/logger.h>
#include <skarda/proto.h>
#include <skarda/world/bsp_tree.h>

#include <algorithm>

namespace skarda {
namespace {
constexpr const char* logger_name = "BspTree";

/// Bytes a node takes at least: a leaf's box and range.
constexpr std::size_t leaf_size = 32;
/// Bytes a sector takes at least: the end of its name and its two counts.
constexpr std::size_t sector_size = 9;

struct NodeFlags {
  static constexpr std::uint8_t has_front  = 1u << 0;
  static constexpr std::uint8_t has_back   = 1u << 1;
  static constexpr std::uint8_t front_leaf = 1u << 2;
  static constexpr std::uint8_t back_leaf  = 1u << 3;
};

std::vector<std::uint32_t> read_u32_list(Read* r, std::uint32_t count, const char* field) {
  detail::check_count(r, logger_name, field, count, sizeof(std::uint32_t));
  std::vector<std::uint32_t> list(count);
  detail::read_elements(r, list.data(), count);
  return list;
}
}  // namespace

void BspTree::load(Read* r, std::uint32_t version) {
  proto::read_chunked<BspChunkType>(r, logger_name, [&](Read* c, BspChunkType type) {
    Logger::log(LogLevel::INFO, logger_name, "Parsing chunk %x", static_cast<unsigned>(type));
    switch (type) {
      case BspChunkType::HEADER:
        (void)c->read_ushort();
        mode = static_cast<BspTreeType>(c->read_uint());
        break;
      case BspChunkType::POLYGONS:
        read_polygons(c);
        break;
      case BspChunkType::TREE:
        read_tree(c, version);
        break;
      case BspChunkType::LIGHT:
        read_light(c);
        break;
      case BspChunkType::OUTDOORS:
        read_outdoors(c);
        break;
      case BspChunkType::END:
        (void)c->read_ubyte();
        return true;
    }
    return false;
  });
}

void BspTree::read_polygons(Read* r) {
  polygon_indices = read_u32_list(r, r->read_uint(), "polygon index");
}

void BspTree::read_tree(Read* r, std::uint32_t version) {
  const std::uint32_t node_count = r->read_uint();
  const std::uint32_t leaf_count = r->read_uint();

  // The counts only reserve room, so they are clamped to what the stream could hold.
  const std::size_t most = r->remaining() / leaf_size + 1;
  nodes.reserve(std::min<std::size_t>(node_count, most));
  leaf_node_indices.reserve(std::min<std::size_t>(leaf_count, most));

  read_nodes(r, node_count, version);
  gather_leaf_polygons();
}

void BspTree::read_nodes(Read* r, std::uint32_t node_count, std::uint32_t version) {
  // Nodes still to be read, the next one last: a back child waits here while the whole front
  // subtree of its parent is read, so no file decides how deep the native stack grows. A stream
  // cut off inside the tree reads zero flags, which add no children, so the walk ends.
  struct Next {
    std::int32_t parent;
    bool leaf;
    bool is_back;  ///< links into the parent's `back_index` rather than its `front_index`
  };
  std::vector<Next> pending{{-1, node_count == 1, false}};

  while (!pending.empty()) {
    const Next next = pending.back();
    pending.pop_back();

    const auto p = static_cast<std::int32_t>(nodes.size());
    if (next.parent >= 0) {
      auto& parent                                            = nodes[static_cast<std::size_t>(next.parent)];
      (next.is_back ? parent.back_index : parent.front_index) = p;
    }

    BspNode& node     = nodes.emplace_back();
    node.parent_index = next.parent;
    node.bbox.load(r);
    node.polygon_index = r->read_uint();
    node.polygon_count = r->read_uint();

    if (next.leaf) {
      leaf_node_indices.push_back(static_cast<std::uint64_t>(p));
      continue;
    }

    const std::uint8_t flags = r->read_ubyte();
    node.plane.w             = r->read_float();
    node.plane.x             = r->read_float();
    node.plane.y             = r->read_float();
    node.plane.z             = r->read_float();
    if (version == BSP_VERSION_FIRST) node.lod = r->read_ubyte();

    // Pushed back first so that the front subtree is read first.
    if ((flags & NodeFlags::has_back) != 0) pending.push_back({p, (flags & NodeFlags::back_leaf) != 0, true});
    if ((flags & NodeFlags::has_front) != 0)
      pending.push_back({p, (flags & NodeFlags::front_leaf) != 0, false});
  }
}

void BspTree::gather_leaf_polygons() {
  bool clipped = false;
  for (const std::uint64_t at : leaf_node_indices) {
    const BspNode& leaf     = nodes[at];
    const std::size_t first = std::min<std::size_t>(leaf.polygon_index, polygon_indices.size());
    const std::size_t last  = std::min<std::size_t>(first + leaf.polygon_count, polygon_indices.size());
    clipped                 = clipped || last - first != leaf.polygon_count;
    leaf_polygons.insert(leaf_polygons.end(), polygon_indices.begin() + static_cast<std::ptrdiff_t>(first),
                         polygon_indices.begin() + static_cast<std::ptrdiff_t>(last));
  }
  if (clipped)
    Logger::log(LogLevel::WARNING, logger_name, "Leaf polygon ranges beyond the polygon list are clipped");
  std::sort(leaf_polygons.begin(), leaf_polygons.end());
}

void BspTree::read_light(Read* r) {
  detail::check_count(r, logger_name, "light point", leaf_node_indices.size(), sizeof(Vec3));
  light_points.resize(leaf_node_indices.size());
  detail::read_elements(r, light_points.data(), light_points.size());
}

void BspTree::read_outdoors(Read* r) {
  const std::uint32_t count = r->read_uint();
  detail::check_count(r, logger_name, "sector", count, sector_size);
  sectors.resize(count);
  for (auto& sector : sectors) {
    sector.name                      = r->read_line(false);
    const std::uint32_t node_count   = r->read_uint();
    const std::uint32_t portal_count = r->read_uint();
    sector.node_indices              = read_u32_list(r, node_count, "sector node");
    sector.portal_polygon_indices    = read_u32_list(r, portal_count, "sector portal");
  }
  portal_polygon_indices = read_u32_list(r, r->read_uint(), "portal polygon");
}
}  // namespace skarda

/*
 * Fills a skeleton from a chunked stream: one chunk carries the nodes with their boxes, root
 * translation and checksum, another the source information. END stops the reading at once, which
 * lets a model file continue with its mesh in the same stream. Parent indices are stored without a
 * look at the node list.
 */
#include <skarda/chunk_types.h>
#include <skarda/count_check.h>
#include <skarda/logger.h>
#include <skarda/model_hierarchy.h>
#include <skarda/proto.h>

namespace skarda {
namespace {
constexpr const char* logger_name = "ModelHierarchy";
/// Bytes a node takes at least: its parent index and transform.
constexpr std::size_t min_node_size = 2 + 64;
}  // namespace

void ModelHierarchy::load(Read* r) {
  proto::read_chunked<ModelHierarchyChunkType>(r, logger_name, [this](Read* c, ModelHierarchyChunkType type) {
    switch (type) {
      case ModelHierarchyChunkType::HIERARCHY: {
        const std::uint32_t version = c->read_uint();
        // Another version is only reported; the chunk is still read with the version 3 layout.
        if (version != 3)
          Logger::log(LogLevel::WARNING, logger_name, "Trying to parse ModelHierarchy with unsupported version %d",
                      static_cast<int>(version));
        const std::uint16_t count = c->read_ushort();
        // With 66 bytes as the least per node, 100 nodes need 6600 bytes in the stream.
        detail::check_count(c, logger_name, "node", count, min_node_size);
        nodes.resize(count);
        for (auto& node : nodes) {
          node.name         = c->read_line(false);
          node.parent_index = c->read_short();
          node.transform    = c->read_mat4();
        }
        bbox.load(c);
        collision_bbox.load(c);
        root_translation = c->read_vec3();
        checksum         = c->read_uint();
        break;
      }
      case ModelHierarchyChunkType::SOURCE:
        source_date.load(c);
        source_path = c->read_line(false);
        break;
      case ModelHierarchyChunkType::END:
        return true;
    }
    return false;
  });
}
}  // namespace skarda

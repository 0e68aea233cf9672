/*
 * Reads the geometry of an animated model, chunk by chunk, into skinned meshes and named rigid
 * attachments. Node names are collected in a list that lives only for one load, and each
 * attachment chunk takes its key from that list, so the names must come before the meshes that use
 * them. Nested meshes read themselves from the same stream. Attachments that cannot be given a
 * free name are logged and passed over, while broken counts throw.
 */
#include <skarda/chunk_types.h>
#include <skarda/count_check.h>
#include <skarda/date.h>
#include <skarda/logger.h>
#include <skarda/model_mesh.h>
#include <skarda/proto.h>

namespace skarda {
namespace {
constexpr const char* logger_name = "ModelMesh";
/// Bytes a node name takes at least: its terminator.
constexpr std::size_t min_name_size = 1;
/// Bytes a soft-skin mesh takes at least: one chunk frame.
constexpr std::size_t min_soft_skin_size = 6;
}  // namespace

void ModelMesh::load(Read* r) {
  std::vector<std::string> names;
  const std::function<bool(Read*, ModelMeshChunkType, std::size_t&)> handler =
      [&](Read* c, ModelMeshChunkType type, std::size_t& end) {
        switch (type) {
          case ModelMeshChunkType::HEADER:
            (void) c->read_uint();
            break;
          case ModelMeshChunkType::SOURCE: {
            Date date;
            date.load(c);
            (void) c->read_line(false);
            break;
          }
          case ModelMeshChunkType::NODES: {
            const std::uint16_t count = c->read_ushort();
            detail::check_count(c, logger_name, "node name", count, min_name_size);
            // Names are appended, so a further NODES chunk extends the list and leaves earlier
            // positions unchanged.
            names.reserve(names.size() + count);
            for (std::uint16_t i = 0; i < count; ++i) names.push_back(c->read_line(true));
            break;
          }
          case ModelMeshChunkType::PROTO: {
            // The number of attachments so far selects the name: with names "a" and "b", the first
            // mesh goes to "a" and the second to "b".
            const std::size_t k = attachments.size();
            if (k >= names.size()) {
              Logger::log(LogLevel::WARNING, logger_name, "mesh %zu has no node name (%zu listed); skipped", k,
                          names.size());
              break;
            }
            // An existing entry is left untouched and reported through `fresh`, so the first mesh
            // under a name wins.
            const auto [slot, fresh] = attachments.try_emplace(names[k]);
            if (!fresh) {
              Logger::log(LogLevel::WARNING, logger_name, "node \"%s\" already has a mesh; skipped",
                          names[k].c_str());
              break;
            }
            slot->second.load_from_section(c);
            break;
          }
          case ModelMeshChunkType::SOFTSKINS: {
            checksum                  = c->read_uint();
            const std::uint16_t count = c->read_ushort();
            detail::check_count(c, logger_name, "soft-skin mesh", count, min_soft_skin_size);
            meshes.resize(count);
            for (auto& mesh : meshes) mesh.load(c);
            // Hands back the position after the last nested mesh as the end of this chunk.
            end = c->tell();
            break;
          }
          case ModelMeshChunkType::END:
            return true;
        }
        return false;
      };
  proto::read_chunked<ModelMeshChunkType>(r, logger_name, handler);
}
}  // namespace skarda

#pragma once
#include <skarda/multi_resolution_mesh.h>
#include <skarda/soft_skin_mesh.h>
#include <skarda/stream.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace skarda {
/// The geometry of an animated model (MDM files): skinned meshes and rigid attachments keyed by
/// the name of the node they hang on.
class ModelMesh {
 public:
  std::vector<SoftSkinMesh> meshes;
  std::unordered_map<std::string, MultiResolutionMesh> attachments;
  std::uint32_t checksum = 0;

  /// Reads chunks up to END or the end of the stream. A PROTO chunk fills the attachment of the
  /// node name at the position of the attachment count; one without such a name (before NODES,
  /// more PROTOs than names, or a name already filled) is skipped with a warning. Throws
  /// `ParserError` for broken nested meshes and for counts the stream cannot hold.
  void load(Read* r);
};
}  // namespace skarda

#pragma once

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/skeleton.h"
#include "graphics/mesh/staticmesh.h"
#include "physics/physicmeshshape.h"
#include "resources.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PackedMesh;

namespace skarda {
class Model;
class ModelHierarchy;
class ModelMesh;
struct MorphAnimation;
}  // namespace skarda

// What all instances of one model or mesh share: its skeleton, its rigid attachments and skinned
// meshes, the nodes they hang on, the drawable sub-meshes grouped by node, the named positions and
// the morph animations. Built once by the resource cache, which owns it; read-only afterwards.
class ProtoMesh {
 public:
  using Morph = StaticMesh::Morph;

  static constexpr size_t none = size_t(-1);

  struct Attach : StaticMesh {
    using StaticMesh::StaticMesh;
    std::string name;
    bool hasNode = false;
    // The attachment's collision shape; null without collidable triangles.
    std::unique_ptr<PhysicMeshShape> shape;
  };

  struct Node {
    size_t attachId = none;
    size_t parentId = none;
    bool hasChild   = false;
    Vantor::Matrix4x4 transform;
    size_t submeshIdB = 0;
    size_t submeshIdE = 0;
  };

  struct SubMeshId {
    size_t id    = 0;
    size_t subId = 0;
  };

  struct Pos {
    std::string name;
    Vantor::Matrix4x4 transform;
    size_t node = 0;
  };

  // A skeleton without meshes.
  ProtoMesh(const skarda::ModelHierarchy& lib, std::unique_ptr<Skeleton>&& sk, std::string_view fname);
  // A model mesh laid onto a skeleton (which may be null).
  ProtoMesh(const skarda::ModelMesh& lib, std::unique_ptr<Skeleton>&& sk, std::string_view fname);
  ProtoMesh(const skarda::Model& lib, std::unique_ptr<Skeleton>&& sk, std::string_view fname);
  // One rigid mesh.
  ProtoMesh(PackedMesh&& pm, std::string_view fname);
  // A rigid mesh with its vertex animations, whose index and sample buffers it owns.
  ProtoMesh(PackedMesh&& pm, const std::vector<skarda::MorphAnimation>& aniList, std::string_view fname);
  // A decal quad, without file name.
  ProtoMesh(const Material& mat, std::vector<Resources::Vertex> vbo, std::vector<uint32_t> ibo);
  ProtoMesh(const ProtoMesh&)            = delete;
  ProtoMesh& operator=(const ProtoMesh&) = delete;
  ~ProtoMesh();

  size_t skinedNodesCount() const;
  size_t findNode(std::string_view name, size_t def = none) const;
  const Vantor::Vec3* bbox() const;

  // The scheme of a file name: the text before the first '_', else before the last '.', else all.
  static std::string schemeOf(std::string_view fname);
  // One morph animation's record, its block index left 0.
  static Morph mkAnimation(const skarda::MorphAnimation& a);

  std::unique_ptr<Skeleton> skeleton;
  std::vector<AnimMesh> skined;
  std::vector<Morph> morph;
  Vantor::StorageBuffer morphIndex;
  Vantor::StorageBuffer morphSamples;
  std::vector<Attach> attach;
  std::vector<Node> nodes;
  std::vector<SubMeshId> submeshId;
  std::vector<Pos> pos;
  Vantor::Vec3 bboxMesh[2];
  std::string scheme;
  std::string fname;

 private:
  void setupScheme(std::string_view s);
  void fromModelMesh(const skarda::ModelMesh& mesh, bool warnShortWeights);
  void mkNodes(bool matchAttachments);
  void mkSubmeshIds();
  void mkPositions();
  void mkSingleNode();
  void mkMorph(const std::vector<uint32_t>& verticesId, const std::vector<skarda::MorphAnimation>& aniList);
  static void remap(const skarda::MorphAnimation& a, size_t samplesPerFrame,
                    const std::vector<uint32_t>& verticesId, std::vector<int32_t>& block,
                    std::vector<Vantor::Vec4>& samples, size_t sampleOffset);
};

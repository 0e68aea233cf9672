#pragma once

#include "graphics/mesh/animation.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/model_hierarchy.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The node hierarchy of one model: local transforms, bind pose, head node, boxes and the model's
// animation set. Built once, shared read-only by every visual, pose and solver of the model.
class Skeleton {
 public:
  static constexpr size_t none = size_t(-1);

  struct Node {
    size_t parent = none;
    Vantor::Matrix4x4 tr;
    std::string name;
  };

  Skeleton(const skarda::ModelHierarchy& src, const Animation* anim, std::string_view name);

  size_t findNode(std::string_view name, size_t def) const;
  size_t findRootNode() const;
  std::string_view name() const { return fileName; }
  const Animation* animation() const { return anim; }
  const Animation::Sequence* sequence(std::string_view name) const;
  std::string_view defaultMesh() const;
  float colisionHeight() const;
  void debug() const;

  bool ordered = true;
  std::vector<Node> nodes;
  std::vector<size_t> rootNodes;
  std::vector<Vantor::Matrix4x4> tr;
  Vantor::Vec3 rootTr;
  size_t BIP01_HEAD = none;
  Vantor::Vec3 bbox[2];
  Vantor::Vec3 bboxCol[2];

 private:
  void mkSkeleton();

  std::string fileName;
  const Animation* anim = nullptr;
};

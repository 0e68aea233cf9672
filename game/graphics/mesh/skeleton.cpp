#include "graphics/mesh/skeleton.h"

#include <cmath>

namespace {

Vantor::Vec3 toVec3(const skarda::Vec3& v) {
  return {v.x, v.y, v.z};
}

Vantor::Matrix4x4 toMatrix(const skarda::Mat4& m) {
  float columnMajor[16];
  for (size_t c = 0; c < 4; ++c)
    for (size_t r = 0; r < 4; ++r) columnMajor[c * 4 + r] = m[c][r];
  return Vantor::Matrix4x4(columnMajor);
}

}  // namespace

Skeleton::Skeleton(const skarda::ModelHierarchy& src, const Animation* anim, std::string_view name)
    : fileName(name), anim(anim) {
  bbox[0]    = toVec3(src.bbox.min);
  bbox[1]    = toVec3(src.bbox.max);
  bboxCol[0] = toVec3(src.collision_bbox.min);
  bboxCol[1] = toVec3(src.collision_bbox.max);

  nodes.resize(src.nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = src.nodes[i];
    // Widened with its sign: -1 becomes none.
    nodes[i].parent = size_t(int64_t(n.parent_index));
    nodes[i].tr     = toMatrix(n.transform);
    nodes[i].name   = n.name;
  }
  tr.assign(nodes.size(), Vantor::Matrix4x4::mkIdentity());

  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].parent != none && nodes[i].parent >= i) {
      ordered = false;
      break;
    }
  }
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent == none) rootNodes.push_back(i);

  rootTr = toVec3(src.root_translation);
  for (size_t r : rootNodes) nodes[r].tr.translate(rootTr);

  BIP01_HEAD = findNode("BIP01 HEAD", none);
  mkSkeleton();
}

// Every node reached from a root gets parent matrix x own matrix. A 16-bit parent index allows
// chains of tens of thousands of nodes, so the walk keeps its own stack instead of recursing.
// Parents beyond the node count, nodes that are their own parent and cycles are never reached
// from a root and keep the identity.
void Skeleton::mkSkeleton() {
  const size_t n = nodes.size();
  std::vector<size_t> childStart(n + 1, 0);
  for (const auto& node : nodes)
    if (node.parent < n) ++childStart[node.parent + 1];
  for (size_t i = 0; i < n; ++i) childStart[i + 1] += childStart[i];
  std::vector<size_t> children(childStart[n]);
  std::vector<size_t> fill(childStart.begin(), childStart.end() - 1);
  for (size_t i = 0; i < n; ++i)
    if (nodes[i].parent < n) children[fill[nodes[i].parent]++] = i;

  std::vector<size_t> stack;
  stack.reserve(n);
  for (size_t r : rootNodes) {
    tr[r] = Vantor::Matrix4x4::mkIdentity() * nodes[r].tr;
    stack.push_back(r);
    while (!stack.empty()) {
      const size_t p = stack.back();
      stack.pop_back();
      for (size_t k = childStart[p]; k < childStart[p + 1]; ++k) {
        const size_t c = children[k];
        tr[c]          = tr[p] * nodes[c].tr;
        stack.push_back(c);
      }
    }
  }
}

size_t Skeleton::findNode(std::string_view name, size_t def) const {
  if (name.empty()) return def;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return i;
  return def;
}

size_t Skeleton::findRootNode() const {
  return rootNodes.empty() ? none : rootNodes[0];
}

const Animation::Sequence* Skeleton::sequence(std::string_view name) const {
  return anim != nullptr ? anim->sequence(name) : nullptr;
}

std::string_view Skeleton::defaultMesh() const {
  return anim != nullptr ? anim->defaultMesh() : std::string_view();
}

float Skeleton::colisionHeight() const {
  return std::fabs(bboxCol[1].y - bboxCol[0].y);
}

void Skeleton::debug() const {
  if (anim != nullptr) anim->debug();
}

#pragma once

#include <cstddef>
#include <vector>

class ProtoMesh;
class Skeleton;

// Which skeleton node carries each drawable rigid sub-mesh of a prototype: one entry per entry of
// the prototype's sub-mesh list, none where no node has the attachment's name.
class AttachBinder {
 public:
  AttachBinder() = default;
  AttachBinder(const Skeleton& s, const ProtoMesh& m);

  std::vector<size_t> bind;
};

/*
 * Resolves the names once, at construction; an id past the end of m.attach gives Skeleton::none,
 * like an unknown name.
 */
#include "graphics/mesh/attachbinder.h"

#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"

AttachBinder::AttachBinder(const Skeleton& s, const ProtoMesh& m) {
  bind.resize(m.submeshId.size());
  for (size_t i = 0; i < m.submeshId.size(); ++i) {
    const size_t id = m.submeshId[i].id;
    bind[i]         = id < m.attach.size() ? s.findNode(m.attach[id].name, Skeleton::none) : Skeleton::none;
  }
}

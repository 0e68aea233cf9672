/*
 * Creates the mesh for a visual, through the world's view when that can draw and as a plain
 * description otherwise. Callers thus get a Mesh in both cases, and an empty one for a null proto
 * or an item with no visual.
 */
#include "world.h"

#include "graphics/worldview.h"

#include <skarda/addon/item.h>
#include <skarda/world/visual.h>

namespace {

// A view may exist while its objGroup is not set; both are needed before meshes can be added.
bool canDraw(const WorldView* v) { return v != nullptr && v->objGroup; }

}  // namespace

MeshObjects::Mesh World::addView(const ProtoMesh* proto) const {
  if (proto == nullptr) return MeshObjects::Mesh();
  if (canDraw(wview.get())) return wview->addView(proto);
  return MeshObjects::Mesh(proto, proto->fname, 0, false);
}

MeshObjects::Mesh World::addStaticView(const ProtoMesh* proto, bool staticDraw) const {
  if (proto == nullptr) return MeshObjects::Mesh();
  if (canDraw(wview.get())) return wview->addStaticView(proto, staticDraw);
  return MeshObjects::Mesh(proto, proto->fname, 0, staticDraw);
}

// With no proto at hand, the fallback keeps only the name and version.
MeshObjects::Mesh World::addAtachView(const ProtoMesh::Attach& attach, int32_t version) const {
  if (canDraw(wview.get())) return wview->addAtachView(attach, version);
  return MeshObjects::Mesh(nullptr, attach.name, version, false);
}

MeshObjects::Mesh World::addDecalView(const skarda::VisualDecal& decal) const {
  if (canDraw(wview.get())) return wview->addDecalView(decal);
  return MeshObjects::Mesh(nullptr, decal.name, 0, true);
}

MeshObjects::Mesh World::addView(const skarda::IItem& item) const {
  if (item.visual.empty()) return MeshObjects::Mesh();
  if (canDraw(wview.get())) return wview->addItmView(item.visual, item.material);
  return MeshObjects::Mesh(nullptr, item.visual, item.material, true);
}

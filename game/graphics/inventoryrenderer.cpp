/*
 * Queues item models with their cell and placement, then records a draw for each textured part of
 * them. drawItem finds the item's model, turns its category and rotations into angles, turns
 * angles and box into a matrix, and queues that with a mesh instance. draw walks the queue and
 * leaves it intact, so the same previews are recorded again until reset empties it. The mesh
 * instances belong to a group built over this class's own scene.
 */
#include "graphics/inventoryrenderer.h"

#include "game/itmflags.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/shaders.h"
#include "resources.h"
#include "world/objects/item.h"

#include <skarda/addon/item.h>

#include <algorithm>
#include <cmath>

namespace {
// The previews share no world: a box that contains nothing keeps the store's space empty.
const std::pair<Vantor::Vec3, Vantor::Vec3> NoBox = {Vantor::Vec3(), Vantor::Vec3()};
}  // namespace

// The member order matters: visual is built on scene and itmGroup on visual. The queue is declared
// after them, so its mesh handles are destroyed before the group they belong to.
InventoryRenderer::InventoryRenderer() : visual(scene, NoBox), itmGroup(visual) {
  Vantor::Matrix4x4 view = Vantor::Matrix4x4::mkIdentity();
  view[0][0] = 0.8f;
  const Vantor::Matrix4x4 zero[2] = {Vantor::Matrix4x4(), Vantor::Matrix4x4()};
  Vantor::Matrix4x4 sh[2];
  for(int i = 0; i < 2; ++i)
    sh[i] = zero[i];
  scene.setViewProject(view, Vantor::Matrix4x4::mkIdentity(), 0, 1, sh);
}

InventoryRenderer::~InventoryRenderer() = default;

// The first matching test decides, so an item with several category bits takes the turn of the
// earliest branch. Rings are recognised by the item flag instead of the category, and only once
// the three tests before theirs have failed.
Vantor::Vec3 InventoryRenderer::rotationAngles(int32_t mainFlag, int32_t flags, int32_t rx, int32_t ry,
                                               int32_t rz) {
  const uint32_t m = uint32_t(mainFlag);
  const auto has   = [m](uint32_t bits) { return (m & bits) != 0; };
  float ox = 0, oz = 0, oy = 0;
  if(has(ITM_CAT_NF | ITM_CAT_FF | ITM_CAT_MUN)) {
    ox = float(rx - 45), oz = float(rz + 90), oy = float(ry);
  } else if(has(ITM_CAT_ARMOR)) {
    ox = float(rx), oz = float(rz + 180), oy = float(ry - 90);
  } else if(has(ITM_CAT_RUNE)) {
    ox = float(rx + 90), oz = float(rz + 90), oy = float(ry);
  } else if(has(ITM_CAT_MAGIC) || (uint32_t(flags) & ITM_RING) != 0) {
    ox = float(rx + 200), oz = float(rz + 90), oy = float(ry);
  } else if(has(ITM_CAT_POTION)) {
    ox = float(rx + 180), oz = float(rz), oy = float(ry);
  } else if(has(ITM_CAT_FOOD)) {
    ox = float(rx + 180), oz = float(rz + 45), oy = float(ry);
  } else if(has(ITM_CAT_DOCS)) {
    // The item's own rotations are ignored here: all items of this category get the same pose.
    ox = 180, oz = -90, oy = 90;
  } else if(has(ITM_CAT_NONE)) {
    ox = float(135 - rx), oz = float(45 - rz), oy = float(90 - ry);
  } else {
    ox = float(rx + 180), oz = float(rz - 90), oy = float(ry - 90);
  }
  return Vantor::Vec3(ox, oz, oy);
}

Vantor::Matrix4x4 InventoryRenderer::itemMatrix(const std::pair<Vantor::Vec3, Vantor::Vec3>& bbox,
                                                const Vantor::Vec3& angles) {
  const Vantor::Vec3 d    = bbox.second - bbox.first;
  // The diagonal bounds the model however it is turned, so scaling it to 2 keeps the model within
  // one unit of the origin. A diagonal of 40 gives 0.05; one of 10 would give 0.2 and is held at
  // 0.1, so small items still look small.
  const float diagonal    = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A degenerate box would divide by zero; it is shown at the cap like any small item.
  const float s           = diagonal > 0 ? std::min(2.f / diagonal, 0.1f) : 0.1f;
  const Vantor::Vec3 centre = (bbox.first + bbox.second) * 0.5f;

  Vantor::Matrix4x4 mat = Vantor::Matrix4x4::mkIdentity();
  mat.rotateOX(angles.x);
  mat.rotateOZ(angles.y);
  mat.rotateOY(angles.z);
  mat.scale(s);
  // The offset is in model units, so it has to act on the vertices before the scale and the turns,
  // which is why it is the last call.
  mat.translate(-centre.x, -centre.y, -centre.z);
  return mat;
}

Vantor::Matrix4x4 InventoryRenderer::projection() {
  return Vantor::Matrix4x4(0.8f, 0, 0, 0,  //
                           0, 1, 0, 0,     //
                           0, 0, 0.25f, 0.5f, //
                           0, 0, 0, 1);
}

void InventoryRenderer::drawItem(int x, int y, int w, int h, const Item& item) {
  if(item.hitem == nullptr)
    return;
  if(const ProtoMesh* mesh = Resources::loadMesh(item.hitem->visual))
    drawItem(x, y, w, h, *mesh, *item.hitem);
}

void InventoryRenderer::drawItem(int x, int y, int w, int h, const ProtoMesh& mesh, const skarda::IItem& it) {
  // A model without a box is shown at the smallest scale around its origin.
  std::pair<Vantor::Vec3, Vantor::Vec3> box = NoBox;
  if(const Vantor::Vec3* b = mesh.bbox())
    box = {b[0], b[1]};
  const Vantor::Vec3 angles = rotationAngles(it.main_flag, int32_t(it.flags), it.inv_rot_x, it.inv_rot_y, it.inv_rot_z);

  Itm itm;
  itm.mesh = MeshObjects::Mesh(itmGroup, mesh, it.material, 0, it.material, false);
  // The instance itself stays unplaced; the turn, scale and centring are kept in viewMat and
  // multiplied in by draw.
  itm.mesh.setObjMatrix(Vantor::Matrix4x4::mkIdentity());
  itm.viewMat = itemMatrix(box, angles);
  itm.x = x, itm.y = y, itm.w = w, itm.h = h;
  items.push_back(std::move(itm));
}

void InventoryRenderer::reset(bool /*full*/) {
  items.clear();
}

void InventoryRenderer::draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  if(items.empty())
    return;
  const Vantor::RenderPipeline& pso = Shaders::inst().inventory;
  const Vantor::Matrix4x4 proj      = projection();
  for(const Itm& itm : items) {
    cmd.setViewport(itm.x, itm.y, itm.w, itm.h);
    for(size_t i = 0; i < itm.mesh.nodesCount(); ++i) {
      const MeshObjects::Node node = itm.mesh.node(i);
      const StaticMesh* sm         = node.mesh();
      const Vantor::Texture2d* tex = node.material().tex;
      if(sm == nullptr || tex == nullptr)
        continue;
      Vantor::Matrix4x4 mvp = proj;
      mvp.mul(node.position());
      mvp.mul(itm.viewMat);
      // A slice that claims more than the index buffer holds is cut to what is there.
      const auto [offset, claimed] = node.meshSlice();
      // Must come before the subtraction below, where an offset past the end would become a huge
      // length. With 360 indices, a slice at 300 claiming 90 is cut to 60.
      if(offset >= sm->ibo.size())
        continue;
      const size_t length = std::min<size_t>(claimed, sm->ibo.size() - offset);
      cmd.setPushData(mvp.data(), 64);
      cmd.setBinding(0, *tex, Vantor::Sampler::anisotrophy());
      cmd.setPipeline(pso);
      cmd.draw(sm->vbo, sm->ibo, offset, length);
    }
  }
}

#pragma once

#include "graphics/meshobjects.h"
#include "graphics/sceneglobals.h"
#include "graphics/visualobjects.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class Item;
class ProtoMesh;

namespace skarda {
class IItem;
}

// The 3D previews of items in the cells of the inventory and trade screens. The menu queues one
// preview per visible cell while it paints and the frame records them all after the interface,
// each confined to its cell by the viewport. The previews live in a small scene of their own with a
// fixed view and are drawn unlit by one pipeline.
class InventoryRenderer {
 public:
  InventoryRenderer();
  InventoryRenderer(const InventoryRenderer&)            = delete;
  InventoryRenderer& operator=(const InventoryRenderer&) = delete;
  ~InventoryRenderer();

  // Queues a preview of the item in the cell; nothing when its visual cannot be loaded.
  void drawItem(int x, int y, int w, int h, const Item& item);
  // The same for a loaded model and the item's script record.
  void drawItem(int x, int y, int w, int h, const ProtoMesh& mesh, const skarda::IItem& item);
  // Drops the queued previews and their mesh instances. The argument is not used.
  void reset(bool full = false);
  // Records the queued previews.
  void draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd);

  // How an item of these category bits and item flags with these inventory rotations (degrees) is
  // turned in its cell: the angles about x, z and y, applied in that order.
  static Vantor::Vec3 rotationAngles(int32_t mainFlag, int32_t flags, int32_t rx, int32_t ry, int32_t rz);
  // The placement of a model of this box inside its cell: turned by the angles, scaled to fit and
  // centred on the origin.
  static Vantor::Matrix4x4 itemMatrix(const std::pair<Vantor::Vec3, Vantor::Vec3>& bbox, const Vantor::Vec3& angles);
  // The fixed projection of every cell.
  static Vantor::Matrix4x4 projection();

  size_t queued() const { return items.size(); }
  // The cell of queued preview i: x, y, w, h in framebuffer pixels.
  std::array<int, 4> queuedCell(size_t i) const { return {items[i].x, items[i].y, items[i].w, items[i].h}; }

 private:
  struct Itm {
    MeshObjects::Mesh mesh;
    Vantor::Matrix4x4 viewMat = Vantor::Matrix4x4::mkIdentity();
    int x = 0, y = 0, w = 0, h = 0;
  };

  SceneGlobals scene;
  VisualObjects visual;
  MeshObjects itmGroup;
  std::vector<Itm> items;
};

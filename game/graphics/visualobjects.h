#pragma once

#include "graphics/bounds.h"
#include "graphics/drawbuckets.h"
#include "graphics/drawclusters.h"
#include "graphics/drawcommands.h"
#include "graphics/instancestorage.h"
#include "graphics/material.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/rtscene.h"
#include "graphics/sceneglobals.h"

#include <skarda/world/vob.h>

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

class AnimMesh;

// The object store of one scene for GPU-driven drawing. Every drawable piece (one submesh of a
// mesh instance, one landscape submesh) is an object with a bucket, a draw command, clusters and,
// unless it is landscape, a 64-byte instance record. Game code holds `Item` handles only.
class VisualObjects {
 public:
  struct MorphAnim {
    size_t id          = 0;
    uint64_t timeStart = 0;
    uint64_t timeUntil = 0;
    float intensity    = 0;
  };

  // The GPU record `Instance`: the first three rows of the four matrix columns.
  struct InstanceDesc {
    float pos[4][3]  = {};
    float fatness    = 0;
    uint32_t animPtr = 0;
    uint32_t padd0   = 0;
    uint32_t padd1   = 0;
  };

  struct MorphDesc {
    uint32_t indexOffset = 0;
    uint32_t sample0     = 0;
    uint32_t sample1     = 0;
    uint16_t alpha       = 0;
    uint16_t intensity   = 0;
  };

  struct MorphData {
    MorphDesc morph[4];
  };

  class Item {
   public:
    Item() = default;
    Item(VisualObjects& owner, size_t id) : owner(&owner), id(id) {}
    Item(Item&& other) noexcept : owner(other.owner), id(other.id) { other.owner = nullptr; }
    Item& operator=(Item&& other) noexcept {
      std::swap(owner, other.owner);
      std::swap(id, other.id);
      return *this;
    }
    Item(const Item&)            = delete;
    Item& operator=(const Item&) = delete;
    ~Item();

    bool isEmpty() const { return owner == nullptr; }

    void setObjMatrix(const Vantor::Matrix4x4& m);
    void setFatness(float f);
    void setAsGhost(bool g);
    void setWind(skarda::AnimationType type, float intensity);
    void startMMAnim(std::string_view anim, float intensity, uint64_t timeUntil);

    const Material& material() const;
    const Bounds& bounds() const;
    Vantor::Matrix4x4 position() const;
    const StaticMesh* mesh() const;
    std::pair<uint32_t, uint32_t> meshSlice() const;

   private:
    VisualObjects* owner = nullptr;
    size_t id            = 0;

    friend struct VisualObjectsAccess;
  };

  VisualObjects(const SceneGlobals& scene, const std::pair<Vantor::Vec3, Vantor::Vec3>& bbox);
  VisualObjects(const VisualObjects&)            = delete;
  VisualObjects& operator=(const VisualObjects&) = delete;
  ~VisualObjects();

  Item get(const StaticMesh& mesh, const Material& mat, size_t iboOff, size_t iboLen, bool staticDraw);
  Item get(const AnimMesh& mesh, const Material& mat, size_t iboOff, size_t iboLen,
           const InstanceStorage::Id& anim);
  // World-space geometry with one cluster per meshlet (the landscape).
  Item get(const StaticMesh& mesh, const Material& mat, size_t iboOff, size_t iboLen,
           const PackedMesh::Cluster* cluster, DrawCommands::Type type);

  InstanceStorage::Id alloc(size_t size) { return instanceMem.alloc(size); }
  bool realloc(InstanceStorage::Id& id, size_t size) { return instanceMem.realloc(id, size); }
  const Vantor::StorageBuffer& instanceSsbo() const { return instanceMem.ssbo(); }

  // Clusters for a command, counted into its payload; 0xFFFFFFFF for the "not drawn" command.
  uint32_t clusterId(const PackedMesh::Cluster* cx, size_t firstMeshlet, size_t meshletCount, uint16_t bucketId,
                     uint16_t commandId);
  uint32_t clusterId(const DrawBuckets::Bucket& b, size_t firstMeshlet, size_t meshletCount, uint16_t bucketId,
                     uint16_t commandId);

  void preFrameUpdate();
  void prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);
  void postFrameupdate();
  void resetRendering();

  void visibilityPass(Vantor::Encoder<Vantor::CommandBuffer>& cmd, int pass);
  void drawHiZ(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, int layer);
  void drawWater(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  // Virtual-shadow visibility, forwarded to the draw commands (vsmvisibility.cpp).
  void visibilityVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd);

  const DrawCommands& commands() const { return drawCmd; }
  const DrawClusters& clusterTable() const { return clustersMem; }
  const DrawBuckets& bucketTable() const { return bucketsMem; }

  // The ray-tracing scene: told of every solid or alpha-tested static piece that comes, goes or
  // moves, and rebuilt from all objects when it asked for it. True when it was rebuilt.
  bool updateRtScene(RtScene& out);
  void notifyTlas(const Material& m, RtScene::Category cat) const;

 private:
  struct Object {
    Vantor::Matrix4x4 pos;
    InstanceStorage::Id objInstance;
    InstanceStorage::Id objMorphAnim;
    DrawCommands::Type type = DrawCommands::Landscape;
    uint32_t iboOff         = 0;
    uint32_t iboLen         = 0;
    uint32_t animPtr        = 0;
    DrawBuckets::Id bucketId;
    uint16_t cmdId             = DrawCommands::noCommand;
    uint32_t clusterId         = 0;
    uint64_t timeShift         = 0;
    Material::AlphaFunc alpha  = Material::Solid;
    MorphAnim morphAnim[4];
    skarda::AnimationType wind = skarda::AnimationType::NONE;
    float windIntensity        = 0;
    float fatness              = 0;
    bool isGhost               = false;

    Object();
    size_t clusterCount() const { return type == DrawCommands::Landscape ? iboLen / 192 : 1; }
  };

  size_t implAlloc();
  // A slot holding the fields every kind of object has; its clusters are counted for the command.
  size_t implAdd(DrawBuckets::Id&& bucket, const Material& mat, DrawCommands::Type type, uint16_t cmd,
                 size_t iboOff, size_t iboLen, uint32_t cluster);
  void free(size_t id);
  void updateInstance(size_t id, const Vantor::Matrix4x4* pos = nullptr);
  void preFrameUpdateWind();
  void preFrameUpdateMorph();
  const std::vector<StaticMesh::Morph>* morphList(const Object& obj) const;
  // Ray-tracing scene.
  void updateRtAs(size_t id);
  static RtScene::Category rtCategory(DrawCommands::Type t);

  const SceneGlobals& scene;
  InstanceStorage instanceMem;
  DrawBuckets bucketsMem;
  DrawClusters clustersMem;
  DrawCommands drawCmd;
  std::vector<Object> objects;
  std::unordered_set<size_t> objectsWind;
  std::unordered_set<size_t> objectsMorph;
  std::unordered_set<size_t> objectsFree;

  friend struct VisualObjectsAccess;
};

static_assert(sizeof(VisualObjects::InstanceDesc) == 64);
static_assert(sizeof(VisualObjects::MorphData) == 64);

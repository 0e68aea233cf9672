#pragma once

#include "graphics/frustrum.h"
#include "graphics/lightgroup.h"
#include "graphics/mesh/landscape/landscape.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/meshobjects.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/sceneglobals.h"
#include "graphics/sky/sky.h"
#include "graphics/visualobjects.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace Vantor {
class Painter;
class StorageBuffer;
class StorageImage;
class Texture2d;
class ZBuffer;
}  // namespace Vantor

namespace skarda {
class VisualDecal;
}

class Camera;
class DbgPainter;
class PackedMesh;
class World;

// The render-side facade of one world: it owns the scene parts, builds them in order, and is what
// the renderer drives each frame. A world made without a level, or loaded where no resource manager
// (and so no device) exists, has a view without a scene: its entry points then do nothing.
class WorldView {
 public:
  explicit WorldView(const World& owner) : owner(owner) { pfxGroup.emplace(); }
  WorldView(const World& owner, const PackedMesh& landscape);
  WorldView(const WorldView&)            = delete;
  WorldView& operator=(const WorldView&) = delete;
  // Waits for the device before any scene part goes.
  ~WorldView();

  size_t landscapeVertices = 0;
  size_t landscapeIndices  = 0;

  void dbgLights(DbgPainter& p) const;
  // Advances the scene: counts the ticks and gives the particles the game camera's place.
  void tick(uint64_t dt);

  size_t ticks = 0;
  void dbgClusters(Vantor::Painter& p, Vantor::Vec2 screenSize) const;

  bool hasScene() const { return sGlobal.has_value(); }
  const std::pair<Vantor::Vec3, Vantor::Vec3>& bbox() const { return aabb; }

  // The sun's direction: the sky's once the sky exists, until then the scene's own.
  Vantor::Vec3 mainLightDir() const;

  // Rebuilds the ray-tracing scene when it has to and says whether it did; never with ray query off.
  bool updateRtScene();
  // Moves the sun to the time of day and updates the point lights.
  void updateLights();
  void updateFrustrum(const Frustrum fr[SceneGlobals::V_Count]);
  void preFrameUpdate(const Camera& camera, uint64_t tickCount, uint8_t fId);
  void prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  // The pass entry points of the frame, in the order the renderer calls them.
  void visibilityPass(Vantor::Encoder<Vantor::CommandBuffer>& cmd, int pass);
  void drawHiZ(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);
  void drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId, uint8_t layer);
  void drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);
  void postFrameupdate();
  // Drops and rebuilds the per-view draw buffers after a change of shadow or GI technique.
  void resetRendering();
  // Counts the resets, for the renderer's toggles to be seen doing theirs.
  size_t renderingResets = 0;

  void setGbuffer(const Vantor::Texture2d& diffuse, const Vantor::Texture2d& normals);
  // Null or empty maps become the black fallback, so the cascades always sample something.
  void setShadowMaps(const Vantor::Texture2d* sh[2]);
  void setVirtualShadowMap(bool enabled, const Vantor::ZBuffer& pageData, const Vantor::StorageImage& pageTbl,
                           const Vantor::StorageImage& pageHiZ, const Vantor::StorageBuffer& pageList);
  void setHiZ(const Vantor::Texture2d& hiZ);
  void setSceneImages(const Vantor::Texture2d& colour, const Vantor::Texture2d& depthAux,
                      const Vantor::ZBuffer& depthNative);

  // The particle systems of the world: over the scene once it draws, else one that only keeps the
  // effects' slots. Always present.
  std::optional<PfxObjects> pfxGroup;
  bool isInPfxRange(const Vantor::Vec3& pos) const { return pfxGroup->isInPfxRange(pos); }

 private:
  const World& owner;
  std::pair<Vantor::Vec3, Vantor::Vec3> aabb;

 public:
  // The scene parts, in the order they are built (destroyed in reverse).
  std::optional<SceneGlobals> sGlobal;

  // Point lights of the world.
  std::optional<LightGroup> gLights;
  LightGroup::Light addLight(const skarda::VLight& vob);
  LightGroup::Light addLight(std::string_view preset);

  // The sky of the world: the sun by the time of day.
  std::optional<Sky> gSky;
  const LightSource& mainLight() const;
  Vantor::Vec3 ambientLight() const;
  // GPU-driven drawing of the world's objects and landscape: built with the scene once a renderer
  // has made the pipelines.
  std::optional<VisualObjects> visuals;
  std::optional<MeshObjects> objGroup;
  std::optional<Landscape> land;

  // Water surfaces of the visual objects.
  void drawWater(Vantor::Encoder<Vantor::CommandBuffer>& cmd);

  // Scene content; an empty handle when the mesh cannot be loaded or the view has no scene.
  MeshObjects::Mesh addView(std::string_view visual, int32_t headTex, int32_t teethTex, int32_t bodyColor);
  MeshObjects::Mesh addView(const ProtoMesh* mesh);
  MeshObjects::Mesh addItmView(std::string_view visual, int32_t material);
  MeshObjects::Mesh addAtachView(const ProtoMesh::Attach& visual, int32_t version);
  MeshObjects::Mesh addStaticView(const ProtoMesh* mesh, bool staticDraw);
  MeshObjects::Mesh addStaticView(std::string_view visual);
  MeshObjects::Mesh addDecalView(const skarda::VisualDecal& vob);

  // What the ray-traced shadow and software-rendering passes read of the visual objects; null
  // while the view has no drawing parts.
  const DrawClusters* clusters() const;
  const DrawCommands* drawCommands() const;
  const DrawBuckets* drawBuckets() const;
  const Vantor::StorageBuffer* instanceSsbo() const;

  // Virtual shadow pages: the visual objects' culling per page and their draws into the pages
  // (vsmvisibility.cpp).
  void visibilityVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
};

/*
 * Passes the renderer's calls on to the parts of one world's scene and makes mesh handles over
 * those parts. How much exists is settled in the constructor: the particle group alone, or with it
 * the globals, lights and sky, or the drawing parts as well. That is why some methods test
 * hasScene() and others test visuals or objGroup. The parts share sGlobal: the setters fill it
 * with images and matrices, and preFrameUpdate commits it for one frame slot, after the sun has
 * been moved for that frame.
 */
#include "worldview.h"

#include "camera.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/shaders.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/texturecast.h>
#include <Vantor/graphics/zbuffer.h>

void WorldView::dbgLights(DbgPainter& /*p*/) const {}

void WorldView::dbgClusters(Vantor::Painter& /*p*/, Vantor::Vec2 /*screenSize*/) const {
  // The cluster grid exists only once the renderer lights the scene.
  (void)owner;
}

WorldView::WorldView(const World& owner, const PackedMesh& landscape)
    : landscapeVertices(landscape.vertices.size()), landscapeIndices(landscape.indices.size()), owner(owner),
      aabb(landscape.bbox()) {
  if (Resources::instance() == nullptr || !Shaders::isMade()) pfxGroup.emplace();
  if (Resources::instance() == nullptr) return;
  sGlobal.emplace();
  gLights.emplace(*sGlobal);
  gSky.emplace(*sGlobal, owner);
  if (!Shaders::isMade()) return;
  // Everything from here on refers to visuals or sGlobal, so both must be in place first and must
  // outlive what is built over them.
  visuals.emplace(*sGlobal, aabb);
  objGroup.emplace(*visuals);
  pfxGroup.emplace(*this, *sGlobal, *visuals);
  land.emplace(*visuals, landscape);
  pfxGroup->resetTicks();
}

WorldView::~WorldView() {
  // Without a scene there may be no resource manager to ask for a device, so the wait is left out
  // and the particle group goes with the other members.
  if (!hasScene()) return;
  Resources::device().waitIdle();
  // The order is spelled out because member order would not do: pfxGroup is declared before
  // sGlobal and visuals and would be destroyed after them, although it was built over both.
  // Visuals goes after land, pfxGroup and objGroup, and sGlobal goes last.
  gSky.reset();
  gLights.reset();
  land.reset();
  pfxGroup.reset();
  objGroup.reset();
  visuals.reset();
  sGlobal.reset();
}

Vantor::Vec3 WorldView::mainLightDir() const {
  if (!hasScene()) return SceneGlobals::UboGlobal().sunDir;
  // The sun as updateLights moved it for this frame: the scene block still holds the previous
  // frame's until preFrameUpdate hands the sky on. Before the sun first moves, the block's own.
  const Vantor::Vec3& sun = gSky->sunLight().dir();
  return sun == Vantor::Vec3() ? sGlobal->uboGlobalCpu.sunDir : sun;
}

bool WorldView::updateRtScene() {
  if (!Morrak::options().doRayQuery || !hasScene() || !visuals) return false;
  // Visuals was built over this same sGlobal, so the scene filled here belongs to the globals the
  // view hands to its other parts.
  return visuals->updateRtScene(sGlobal->rtScene);
}


void WorldView::visibilityPass(Vantor::Encoder<Vantor::CommandBuffer>& cmd, int pass) {
  if (!hasScene()) return;
  cmd.setDebugMarker("Visibility");
  if (visuals) visuals->visibilityPass(cmd, pass);
}

void WorldView::drawHiZ(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  if (visuals) visuals->drawHiZ(cmd);
}

void WorldView::drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  if (!visuals) return;
  visuals->drawGBuffer(cmd);
  // No test is needed for pfxGroup: once visuals exists, the constructor has also made the
  // particle group over it. The shadow and translucent passes rely on the same rule.
  pfxGroup->drawGBuffer(cmd, fId);
}

void WorldView::drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId, uint8_t layer) {
  if (!visuals) return;
  visuals->drawShadow(cmd, layer);
  pfxGroup->drawShadow(cmd, fId, layer);
}

void WorldView::drawWater(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  if (visuals) visuals->drawWater(cmd);
}

void WorldView::drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  if (!visuals) return;
  visuals->drawTranslucent(cmd);
  pfxGroup->drawTranslucent(cmd, fId);
}

void WorldView::postFrameupdate() {
  if (visuals) visuals->postFrameupdate();
}

void WorldView::resetRendering() {
  // Counted before the test, so a reset shows up even in a view that has nothing to draw.
  ++renderingResets;
  if (visuals) visuals->resetRendering();
}

void WorldView::updateFrustrum(const Frustrum fr[SceneGlobals::V_Count]) {
  if (!hasScene()) return;
  // The caller's array must hold V_Count entries, one for each view, as all of them are copied.
  for (size_t i = 0; i < SceneGlobals::V_Count; ++i) sGlobal->frustrum[i] = fr[i];
}

// Expects updateLights to have moved the sun for this frame. The direction is read once, so both
// cascades and the virtual shadow view agree on it even though setSky changes the scene block
// halfway through.
void WorldView::preFrameUpdate(const Camera& camera, uint64_t tickCount, uint8_t fId) {
  if (!hasScene()) return;
  SceneGlobals& sg = *sGlobal;
  // This frame's sun, which the renderer's cascade frustums were made from as well.
  const Vantor::Vec3 ldir              = mainLightDir();
  const Vantor::Matrix4x4 shadow[2]    = {camera.viewShadow(ldir, 0), camera.viewShadow(ldir, 1)};
  const Vantor::Matrix4x4 shadowLwc[2] = {camera.viewShadowLwc(ldir, 0), camera.viewShadowLwc(ldir, 1)};
  sg.setViewProject(camera.view(), camera.projective(), camera.zNear(), camera.zFar(), shadow);
  sg.setViewLwc(camera.viewLwc(), camera.projective(), shadowLwc);
  sg.setViewVsm(camera.viewShadowVsm(ldir), camera.viewShadowVsmLwc(ldir));
  // The eye position includes the camera shake: an origin of (10, 2, 5) with a shake of (0, 0.5,
  // 0) gives (10, 2.5, 5). The same sum is made in tick for the particles.
  sg.originLwc = Vantor::Vec3(camera.origin.x + camera.shake.x, camera.origin.y + camera.shake.y,
                              camera.origin.z + camera.shake.z);
  sg.setUnderWater(camera.isInWater());
  sg.setSky(*gSky);
  sg.setWorld(aabb.first);
  pfxGroup->tick(tickCount);
  gLights->tick(tickCount);
  sg.setTime(tickCount);
  // Comes after the setters and setTime: a value set later would miss this frame's commit.
  sg.commitUbo(fId);
  pfxGroup->preFrameUpdate(fId);
  if (visuals) visuals->preFrameUpdate();
}

void WorldView::prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  if (!hasScene()) return;
  sGlobal->prepareGlobals(cmd, fId);
  gLights->prepareGlobals(cmd, fId);
  if (visuals) visuals->prepareGlobals(cmd, fId);
}

void WorldView::setGbuffer(const Vantor::Texture2d& diffuse, const Vantor::Texture2d& normals) {
  if (!hasScene()) return;
  // Only the addresses are kept, so both textures must stay alive until others are set. The scene
  // resolution follows the diffuse image.
  sGlobal->gbufDiffuse = &diffuse;
  sGlobal->gbufNormals = &normals;
  sGlobal->setResolution(uint32_t(diffuse.w()), uint32_t(diffuse.h()));
}

void WorldView::setShadowMaps(const Vantor::Texture2d* sh[2]) {
  if (!hasScene()) return;
  // The fallback is put into a local copy, which leaves the caller's array with its null entries.
  const Vantor::Texture2d* maps[2] = {sh[0], sh[1]};
  for (auto& m : maps)
    if (m == nullptr || m->w() < 1 || m->h() < 1) m = &Resources::fallbackBlack();
  sGlobal->setShadowMap(maps);
}

void WorldView::setVirtualShadowMap(bool enabled, const Vantor::ZBuffer& pageData,
                                    const Vantor::StorageImage& pageTbl, const Vantor::StorageImage& pageHiZ,
                                    const Vantor::StorageBuffer& pageList) {
  if (!hasScene()) return;
  sGlobal->setVirtualShadowMap(enabled, pageData, pageTbl, pageHiZ, pageList);
}

void WorldView::setHiZ(const Vantor::Texture2d& hiZ) {
  if (!hasScene()) return;
  sGlobal->setHiZ(hiZ);
}

void WorldView::setSceneImages(const Vantor::Texture2d& colour, const Vantor::Texture2d& depthAux,
                               const Vantor::ZBuffer& depthNative) {
  if (!hasScene()) return;
  sGlobal->sceneColor = &colour;
  sGlobal->sceneDepth = &depthAux;
  // The depth buffer is kept as a texture view of the same object; like the two images above it,
  // it is held by address and must outlive its use.
  sGlobal->zbuffer    = &textureCast(depthNative);
}

MeshObjects::Mesh WorldView::addView(std::string_view visual, int32_t headTex, int32_t teethTex, int32_t bodyColor) {
  // Tested before the load, so a view that cannot draw does not load meshes for nothing.
  if (!objGroup) return MeshObjects::Mesh();
  const ProtoMesh* m = Resources::loadMesh(visual);
  if (m == nullptr) return MeshObjects::Mesh();
  return MeshObjects::Mesh(*objGroup, *m, headTex, teethTex, bodyColor, false);
}

MeshObjects::Mesh WorldView::addView(const ProtoMesh* mesh) {
  if (!objGroup || mesh == nullptr) return MeshObjects::Mesh();
  return MeshObjects::Mesh(*objGroup, *mesh, 0, 0, 0, false);
}

MeshObjects::Mesh WorldView::addItmView(std::string_view visual, int32_t material) {
  if (!objGroup) return MeshObjects::Mesh();
  const ProtoMesh* m = Resources::loadMesh(visual);
  if (m == nullptr) return MeshObjects::Mesh();
  // The material variant travels in the argument that addView uses for the head texture, and the
  // last flag asks for static drawing.
  return MeshObjects::Mesh(*objGroup, *m, material, 0, 0, true);
}

MeshObjects::Mesh WorldView::addAtachView(const ProtoMesh::Attach& visual, int32_t version) {
  if (!objGroup) return MeshObjects::Mesh();
  return MeshObjects::Mesh(*objGroup, visual, version, false);
}

MeshObjects::Mesh WorldView::addStaticView(const ProtoMesh* mesh, bool staticDraw) {
  if (!objGroup || mesh == nullptr) return MeshObjects::Mesh();
  return MeshObjects::Mesh(*objGroup, *mesh, 0, 0, 0, staticDraw);
}

MeshObjects::Mesh WorldView::addStaticView(std::string_view visual) {
  if (!objGroup) return MeshObjects::Mesh();
  // A failed load needs no test here, since the pointer overload turns null into an empty handle.
  return addStaticView(Resources::loadMesh(visual), true);
}

MeshObjects::Mesh WorldView::addDecalView(const skarda::VisualDecal& vob) {
  if (!objGroup) return MeshObjects::Mesh();
  return addStaticView(Resources::decalMesh(vob), true);
}

const DrawClusters* WorldView::clusters() const {
  return visuals ? &visuals->clusterTable() : nullptr;
}

const DrawCommands* WorldView::drawCommands() const {
  return visuals ? &visuals->commands() : nullptr;
}

const DrawBuckets* WorldView::drawBuckets() const {
  return visuals ? &visuals->bucketTable() : nullptr;
}

const Vantor::StorageBuffer* WorldView::instanceSsbo() const {
  return visuals ? &visuals->instanceSsbo() : nullptr;
}

void WorldView::tick(uint64_t /*dt*/) {
  // Ticks are counted even without a game or camera; only the viewer position depends on them.
  ++ticks;
  Morrak* game         = Morrak::inst();
  const Camera* camera = game != nullptr ? game->camera() : nullptr;
  if (camera == nullptr) return;
  pfxGroup->setViewerPos(Vantor::Vec3(camera->origin.x + camera->shake.x, camera->origin.y + camera->shake.y,
                                      camera->origin.z + camera->shake.z));
}

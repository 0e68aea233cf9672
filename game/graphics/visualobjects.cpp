/*
 * Keeps the drawable pieces of a scene in slots and mirrors them into GPU tables: a get() call
 * takes a bucket, a draw command and clusters, claims a slot and returns an Item that frees it
 * when destroyed. Item setters change the slot and, where needed, its instance record or clusters,
 * while wind and morph movement is worked out per frame from scene.tickCount for the ids in
 * objectsWind and objectsMorph. preFrameUpdate belongs before prepareGlobals, which commits the
 * tables; the draw calls then go through drawCmd. An id is an index into objects, so live slots
 * must not move.
 */
#include "visualobjects.h"

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/staticmesh.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// Index ranges are divided by this to get meshlets: iboOff 384 with iboLen 576 is first meshlet 2,
// count 3. Object::clusterCount repeats the number, so both must change together.
constexpr uint32_t meshletIndices = 192;

Vantor::Matrix4x4 zeroMatrix() {
  const float zero[16] = {};
  return Vantor::Matrix4x4(zero);
}

// Compares bytes, not values: 0 and -0 count as different, while a NaN equals the same NaN, so an
// unchanged matrix is recognised whatever it holds.
bool sameBits(const Vantor::Matrix4x4& a, const Vantor::Matrix4x4& b) {
  return std::memcmp(a.data(), b.data(), sizeof(float) * 16) == 0;
}

// The clamp keeps the cast in range, and the fraction is cut off: 0.5 becomes 32767, and 1 or more
// becomes 65535.
uint16_t unorm16(float v) {
  return uint16_t(std::clamp(v, 0.f, 1.f) * 65535.f);
}

}  // namespace

// An all-zero matrix collapses the piece to a single point until setObjMatrix gives it a real
// place.
VisualObjects::Object::Object() : pos(zeroMatrix()) {}

// drawCmd gets references to the bucket and cluster tables, which is why the class declares it
// after them.
VisualObjects::VisualObjects(const SceneGlobals& scene, const std::pair<Vantor::Vec3, Vantor::Vec3>& /*bbox*/)
    : scene(scene), drawCmd(*this, bucketsMem, clustersMem, scene) {
  objectsMorph.reserve(1024);
}

// Members die in reverse order of declaration, so the bucket and instance ids inside objects go
// before the stores they came from. Items must be gone by then, since their destructor calls
// free() on this object.
VisualObjects::~VisualObjects() = default;

// Any freed slot is taken before the vector grows. free() has already reset it to a default
// Object, so the new owner sees no old state. Growing may reallocate, so references to other
// objects do not survive this call.
size_t VisualObjects::implAlloc() {
  if (!objectsFree.empty()) {
    const size_t id = *objectsFree.begin();
    objectsFree.erase(objectsFree.begin());
    return id;
  }
  objects.emplace_back();
  return objects.size() - 1;
}

size_t VisualObjects::implAdd(DrawBuckets::Id&& bucket, const Material& mat, DrawCommands::Type type, uint16_t cmd,
                              size_t iboOff, size_t iboLen, uint32_t cluster) {
  // The command counts meshlets, even for objects that own just one cluster. free() and setAsGhost
  // subtract the same iboLen / meshletIndices, so iboLen must stay fixed for the life of the
  // object.
  drawCmd.addClusters(cmd, uint32_t(iboLen / meshletIndices));
  const size_t id = implAlloc();
  Object& obj     = objects[id];
  obj.iboOff      = uint32_t(iboOff);
  obj.iboLen      = uint32_t(iboLen);
  obj.type        = type;
  obj.cmdId       = cmd;
  obj.clusterId   = cluster;
  obj.bucketId    = std::move(bucket);
  obj.alpha       = mat.alpha;
  // Unsigned wrap-around is intended: adding a later tickCount gives the ticks since creation, so
  // 1500 added to 0 - 1000 is 500.
  obj.timeShift   = uint64_t(0) - scene.tickCount;
  return id;
}

VisualObjects::Item VisualObjects::get(const StaticMesh& mesh, const Material& mat, size_t iboOff, size_t iboLen,
                                       bool staticDraw) {
  if (mat.tex == nullptr) {
    Vantor::Log::e("no texture?!");
    return Item();
  }
  // Morph animations win over staticDraw: such a mesh needs a morph record that changes per frame.
  const bool morph = mesh.morph.anim != nullptr && !mesh.morph.anim->empty();
  const DrawCommands::Type type =
      morph ? DrawCommands::Morph : (staticDraw ? DrawCommands::Static : DrawCommands::Movable);
  DrawBuckets::Id bucket = bucketsMem.alloc(mat, mesh);
  if (bucket.isEmpty()) return Item();
  const uint16_t cmd = drawCmd.commandId(mat, type, bucket.toInt());
  // A material that nothing draws takes no slot at all, so none is left behind in the middle.
  if (cmd == DrawCommands::noCommand) return Item();

  // The bucket's number is read here because implAdd moves the bucket into the slot afterwards.
  const uint32_t cluster =
      clustersMem.alloc(*bucket.operator->(), iboOff / meshletIndices, iboLen / meshletIndices, bucket.toInt(), cmd);
  const size_t id = implAdd(std::move(bucket), mat, type, cmd, iboOff, iboLen, cluster);
  Object& obj     = objects[id];
  obj.objInstance                          = instanceMem.alloc(sizeof(InstanceDesc));
  // The cluster is allocated before the instance record exists, so the link to that record is
  // filled in afterwards.
  clustersMem[obj.clusterId].instanceId    = obj.objInstance.offsetId();
  if (type == DrawCommands::Morph) {
    obj.objMorphAnim = instanceMem.alloc(sizeof(MorphData));
    const MorphData none{};
    obj.objMorphAnim.set(&none, 0, sizeof(none));
    // Counted in 16-byte MorphDesc units, not bytes: byte offset 256 gives 16. It must be set
    // before updateInstance, which copies it into the instance record.
    obj.animPtr = uint32_t(obj.objMorphAnim.byteOffset() / sizeof(MorphDesc));
  }
  updateInstance(id);
  updateRtAs(id);
  return Item(*this, id);
}

VisualObjects::Item VisualObjects::get(const AnimMesh& mesh, const Material& mat, size_t iboOff, size_t iboLen,
                                       const InstanceStorage::Id& anim) {
  if (mat.tex == nullptr) {
    Vantor::Log::e("no texture?!");
    return Item();
  }
  DrawBuckets::Id bucket = bucketsMem.alloc(mat, mesh);
  if (bucket.isEmpty()) return Item();
  const uint16_t cmd = drawCmd.commandId(mat, DrawCommands::Animated, bucket.toInt());
  if (cmd == DrawCommands::noCommand) return Item();

  const uint32_t cluster =
      clustersMem.alloc(*bucket.operator->(), iboOff / meshletIndices, iboLen / meshletIndices, bucket.toInt(), cmd);
  const size_t id = implAdd(std::move(bucket), mat, DrawCommands::Animated, cmd, iboOff, iboLen, cluster);
  Object& obj     = objects[id];
  obj.objInstance                       = instanceMem.alloc(sizeof(InstanceDesc));
  clustersMem[obj.clusterId].instanceId = obj.objInstance.offsetId();
  // For a skinned mesh animPtr refers to the caller's own allocation; the object stores just its
  // offset and does not own it.
  obj.animPtr                           = anim.offsetId();
  updateInstance(id);
  updateRtAs(id);
  return Item(*this, id);
}

VisualObjects::Item VisualObjects::get(const StaticMesh& mesh, const Material& mat, size_t iboOff, size_t iboLen,
                                       const PackedMesh::Cluster* cluster, DrawCommands::Type type) {
  DrawBuckets::Id bucket = bucketsMem.alloc(mat, mesh);
  if (bucket.isEmpty()) return Item();
  const uint16_t cmd = drawCmd.commandId(mat, type, bucket.toInt());
  if (cmd == DrawCommands::noCommand) return Item();

  const uint32_t clusters =
      clustersMem.alloc(cluster, iboOff / meshletIndices, iboLen / meshletIndices, bucket.toInt(), cmd);
  // The slot is typed Landscape whatever type the command was made for, so it owns one cluster per
  // meshlet and gets no instance record. The real type can still be read from the command, as
  // setAsGhost does.
  const size_t id = implAdd(std::move(bucket), mat, DrawCommands::Landscape, cmd, iboOff, iboLen, clusters);
  updateRtAs(id);
  return Item(*this, id);
}

// Makes clusters without an object behind them, so no Item gives them back or lowers the command's
// count.
uint32_t VisualObjects::clusterId(const PackedMesh::Cluster* cx, size_t firstMeshlet, size_t meshletCount,
                                  uint16_t bucketId, uint16_t commandId) {
  if (commandId == DrawCommands::noCommand) return 0xFFFFFFFF;
  const uint32_t id = clustersMem.alloc(cx, firstMeshlet, meshletCount, bucketId, commandId);
  drawCmd.addClusters(commandId, uint32_t(meshletCount));
  return id;
}

uint32_t VisualObjects::clusterId(const DrawBuckets::Bucket& b, size_t firstMeshlet, size_t meshletCount,
                                  uint16_t bucketId, uint16_t commandId) {
  if (commandId == DrawCommands::noCommand) return 0xFFFFFFFF;
  const uint32_t id = clustersMem.alloc(b, firstMeshlet, meshletCount, bucketId, commandId);
  drawCmd.addClusters(commandId, uint32_t(meshletCount));
  return id;
}

void VisualObjects::free(size_t id) {
  Object& obj = objects[id];
  // Runs while the slot still has its bucket and matrix, because the reset below wipes what the
  // ray-tracing side needs to know about the piece.
  updateRtAs(id);
  if (obj.cmdId != DrawCommands::noCommand) {
    // Adding the negated count modulo 2^32 subtracts it: for 3 meshlets the argument is
    // 4294967293.
    drawCmd.addClusters(obj.cmdId, uint32_t(0) - obj.iboLen / meshletIndices);
    clustersMem.free(obj.clusterId, uint32_t(obj.clusterCount()));
  }
  if (obj.wind != skarda::AnimationType::NONE) objectsWind.erase(id);
  if (obj.type == DrawCommands::Morph) objectsMorph.erase(id);
  obj = Object();

  // noCommand marks a free slot, which works because get() and setAsGhost never store it in a live
  // one. Free slots at the end are dropped: with five slots, 3 already free and 4 being freed,
  // both go and three remain. Their ids must leave objectsFree too, or implAlloc would hand out an
  // index past the end.
  while (!objects.empty() && objects.back().cmdId == DrawCommands::noCommand) {
    objectsFree.erase(objects.size() - 1);
    objects.pop_back();
  }
  if (id < objects.size()) objectsFree.insert(id);
}

// Writes the instance record from the given matrix, or from the stored one if null. The wind
// passes a swayed copy this way, leaving obj.pos untouched.
void VisualObjects::updateInstance(size_t id, const Vantor::Matrix4x4* pos) {
  Object& obj = objects[id];
  if (obj.type == DrawCommands::Landscape) return;
  const Vantor::Matrix4x4& m = pos != nullptr ? *pos : obj.pos;
  InstanceDesc d;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) d.pos[c][r] = m[c][r];
  d.fatness = 0.5f * obj.fatness;
  d.animPtr = obj.animPtr;
  obj.objInstance.set(&d, 0, sizeof(d));

  DrawClusters::Cluster& cl = clustersMem[obj.clusterId];
  const Vantor::Vec3 at(m[3][0], m[3][1], m[3][2]);
  // Clusters are marked only when the translation changed, so turning, fattening or swaying in
  // place costs no cluster update.
  if (!(cl.pos == at)) {
    cl.pos = at;
    clustersMem.markClusters(obj.clusterId);
  }
}

// Null when there is nothing to morph: no bucket, a skinned mesh, or a static mesh without a morph
// list. Callers must check.
const std::vector<StaticMesh::Morph>* VisualObjects::morphList(const Object& obj) const {
  if (obj.bucketId.isEmpty()) return nullptr;
  const StaticMesh* sm = obj.bucketId->staticMesh;
  return sm != nullptr ? sm->morph.anim : nullptr;
}

void VisualObjects::preFrameUpdate() {
  preFrameUpdateWind();
  preFrameUpdateMorph();
}

void VisualObjects::preFrameUpdateWind() {
  if (!scene.zWindEnabled) return;
  const uint64_t t      = scene.tickCount;
  // At least 1, as it is a divisor below.
  const uint64_t period = std::max<uint64_t>(scene.windPeriod, 1);
  const Vantor::Vec2 dir = scene.windDir;
  for (size_t id : objectsWind) {
    const Object& obj = objects[id];
    float a           = 0;
    // WIND uses its intensity just as a switch, with a fixed amplitude; WIND_ALT scales with it
    // from above 0 up to 1, and outside that range the amplitude stays 0.
    if (obj.wind == skarda::AnimationType::WIND && obj.windIntensity > 0) a = 0.03f;
    if (obj.wind == skarda::AnimationType::WIND_ALT && obj.windIntensity > 0 && obj.windIntensity <= 1)
      a = 0.1f * obj.windIntensity;
    const float x   = obj.pos[3][0];
    const float z   = obj.pos[3][2];
    // The position term shifts the phase so that neighbours do not sway in step. The time term
    // runs from -pi to pi over one period, e.g. -pi/2 at a quarter of it, and the cosine has no
    // jump where it wraps.
    const float phi = (dir.y * z + dir.x * x) * 0.0001f +
                      (2.f * float(t % period) / float(period) - 1.f) * std::numbers::pi_v<float>;
    Vantor::Matrix4x4 m = obj.pos;
    // Tilts the local up column, so the sway grows with height above the object's origin and
    // points at the origin's height stay put. The y of the 2D wind direction acts along world z.
    m[1][0] += dir.x * a * std::cos(phi);
    m[1][2] += dir.y * a * std::cos(phi);
    updateInstance(id, &m);
  }
}

void VisualObjects::preFrameUpdateMorph() {
  const uint64_t now = scene.tickCount;
  // Ids are collected and erased after the loop, because erasing the current element would
  // invalidate the iterator of the range-for.
  std::vector<size_t> done;
  for (size_t id : objectsMorph) {
    Object& obj = objects[id];
    const auto* list = morphList(obj);
    if (list == nullptr || obj.objMorphAnim.isEmpty()) {
      done.push_back(id);
      continue;
    }
    // Starts at zero, so slots skipped below are written with intensity 0 and an ended animation
    // leaves no trace in the record.
    MorphData data{};
    bool moving = false;
    for (size_t i = 0; i < 4; ++i) {
      const MorphAnim& slot = obj.morphAnim[i];
      if (slot.timeUntil < now || slot.id >= list->size()) continue;
      const StaticMesh::Morph& anim = (*list)[slot.id];
      MorphDesc& d                  = data.morph[i];
      d.indexOffset                 = uint32_t(anim.index);
      d.intensity                   = unorm16(slot.intensity);
      // A broken animation without frames or frame time is one still frame.
      if (anim.tickPerFrame == 0 || anim.numFrames == 0) continue;
      const uint64_t dt = now - slot.timeStart;
      const uint64_t T  = anim.tickPerFrame;
      const uint64_t F  = anim.numFrames;
      const uint64_t S  = anim.samplesPerFrame;
      // The two samples are the current and next frame, with alpha as the blend between them. For
      // dt 250, T 100, F 4 and S 50 they are 100 and 150 with alpha 32767; at dt 350 the next
      // frame wraps to sample 0.
      d.sample0         = uint32_t(((dt / T) % F) * S);
      d.sample1         = uint32_t(((dt / T + 1) % F) * S);
      d.alpha           = uint16_t(float(dt % T) / float(T) * 65535.f);
      if (F > 1) moving = true;
    }
    obj.objMorphAnim.set(&data, 0, sizeof(data));
    // With no multi-frame animation running, the record just written stays valid and the object
    // leaves the set until startMMAnim puts it back.
    if (!moving) done.push_back(id);
  }
  for (size_t id : done) objectsMorph.erase(id);
}

void VisualObjects::prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  instanceMem.commit(cmd, fId);
  clustersMem.commit(cmd, fId);
  drawCmd.commit(cmd);
  bucketsMem.commit(cmd, fId);
}

void VisualObjects::postFrameupdate() {
  instanceMem.join();
}

void VisualObjects::resetRendering() {
  drawCmd.resetRendering();
}

void VisualObjects::visibilityPass(Vantor::Encoder<Vantor::CommandBuffer>& cmd, int pass) {
  drawCmd.visibilityPass(cmd, pass);
}

void VisualObjects::drawHiZ(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  drawCmd.drawHiZ(cmd);
}

void VisualObjects::drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  drawCmd.drawVsm(cmd);
}

void VisualObjects::drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  drawCmd.drawCommon(cmd, SceneGlobals::V_Main, Material::Solid);
  drawCmd.drawCommon(cmd, SceneGlobals::V_Main, Material::AlphaTest);
}

void VisualObjects::drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, int layer) {
  // Layer 0 is the first shadow view; every other number selects the second.
  const auto v = layer == 0 ? SceneGlobals::V_Shadow0 : SceneGlobals::V_Shadow1;
  drawCmd.drawCommon(cmd, v, Material::Solid);
  drawCmd.drawCommon(cmd, v, Material::AlphaTest);
}

void VisualObjects::drawWater(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  drawCmd.drawCommon(cmd, SceneGlobals::V_Main, Material::Water);
}

void VisualObjects::drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  // Draw order follows this list: multiplying looks first, plain transparency last.
  for (auto a : {Material::Multiply, Material::Multiply2, Material::Ghost, Material::AdditiveLight,
                 Material::Transparent})
    drawCmd.drawCommon(cmd, SceneGlobals::V_Main, a);
}

// Handles.

VisualObjects::Item::~Item() {
  // A moved-from Item has a null owner, so a slot is freed once.
  if (owner != nullptr) owner->free(id);
}

void VisualObjects::Item::setObjMatrix(const Vantor::Matrix4x4& m) {
  if (owner == nullptr) return;
  Object& obj = owner->objects[id];
  if (sameBits(obj.pos, m)) return;
  // Called before the matrix is replaced, while the slot still describes the old place.
  owner->updateRtAs(id);
  obj.pos = m;
  owner->updateInstance(id);
}

void VisualObjects::Item::setFatness(float f) {
  if (owner == nullptr) return;
  Object& obj = owner->objects[id];
  if (obj.fatness == f) return;
  obj.fatness = f;
  owner->updateInstance(id);
}

void VisualObjects::Item::setAsGhost(bool g) {
  if (owner == nullptr) return;
  Object& obj = owner->objects[id];
  if (obj.isGhost == g || obj.bucketId.isEmpty()) return;
  const DrawBuckets::Bucket& old = *obj.bucketId.operator->();
  Material mat                   = old.mat;
  mat.alpha                      = g ? Material::Ghost : obj.alpha;

  // Read from the command because obj.type is Landscape for pieces whose command may have another
  // type.
  const DrawCommands::Type type = owner->drawCmd.commands()[obj.cmdId].type;
  DrawBuckets::Id bucket = old.staticMesh != nullptr ? owner->bucketsMem.alloc(mat, *old.staticMesh)
                                                     : owner->bucketsMem.alloc(mat, *old.animMesh);
  if (bucket.isEmpty()) return;
  const uint16_t cmd = owner->drawCmd.commandId(mat, type, bucket.toInt());
  // Nothing draws the other look: the object keeps the one it has, rather than pointing its
  // clusters at the "not drawn" command.
  if (cmd == DrawCommands::noCommand) return;

  const uint32_t meshlets = obj.iboLen / meshletIndices;
  // Has to use the old cmdId, so it comes before the slot is overwritten; the same meshlets are
  // then added to the new command.
  owner->drawCmd.addClusters(obj.cmdId, uint32_t(0) - meshlets);
  obj.isGhost  = g;
  obj.bucketId = std::move(bucket);
  obj.cmdId    = cmd;
  owner->drawCmd.addClusters(cmd, meshlets);
  const size_t n = obj.clusterCount();
  for (size_t i = 0; i < n; ++i) {
    DrawClusters::Cluster& c = owner->clustersMem[obj.clusterId + i];
    c.bucketId               = obj.bucketId.toInt();
    c.commandId              = cmd;
  }
  owner->clustersMem.markClusters(obj.clusterId, n);
}

// Intensity 0 turns the wind off, and NONE with any other intensity means WIND_ALT. An id is in
// objectsWind exactly while obj.wind is not NONE; free() relies on that to decide whether to erase
// it.
void VisualObjects::Item::setWind(skarda::AnimationType type, float intensity) {
  if (owner == nullptr) return;
  Object& obj = owner->objects[id];
  if (intensity == 0) {
    if (obj.wind != skarda::AnimationType::NONE) owner->objectsWind.erase(id);
    obj.wind          = skarda::AnimationType::NONE;
    obj.windIntensity = 0;
    return;
  }
  if (type == skarda::AnimationType::NONE) type = skarda::AnimationType::WIND_ALT;
  if (obj.wind != type) {
    if (obj.wind != skarda::AnimationType::NONE) owner->objectsWind.erase(id);
    owner->objectsWind.insert(id);
  }
  obj.wind          = type;
  obj.windIntensity = intensity;
}

void VisualObjects::Item::startMMAnim(std::string_view anim, float intensity, uint64_t timeUntil) {
  if (owner == nullptr) return;
  Object& obj      = owner->objects[id];
  const auto* list = owner->morphList(obj);
  if (list == nullptr || obj.type != DrawCommands::Morph) return;
  size_t k = list->size();
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].name == anim) {
      k = i;
      break;
    }
  if (k == list->size()) return;
  // The object may have left the set when it last stood still; without this, preFrameUpdateMorph
  // would not write the new animation.
  owner->objectsMorph.insert(id);

  const uint64_t now = owner->scene.tickCount;
  const StaticMesh::Morph& m = (*list)[k];
  // The maximum means "no end given": an animation with duration 800 started at 5000 then ends at
  // 5800, while one with duration 0 runs on without end.
  if (timeUntil == std::numeric_limits<uint64_t>::max() && m.duration != 0) timeUntil = now + m.duration;

  // The same animation still running is prolonged with the new intensity; timeStart stays, so it
  // does not jump back to its first frame.
  for (MorphAnim& s : obj.morphAnim)
    if (s.id == k && s.timeUntil >= now) {
      s.timeUntil = timeUntil;
      s.intensity = intensity;
      return;
    }
  // Otherwise a running animation on the same layer gives up its slot, so two of one layer do not
  // play together.
  for (MorphAnim& s : obj.morphAnim)
    if (s.timeUntil >= now && s.id < list->size() && (*list)[s.id].layer == m.layer) {
      s.id        = k;
      s.timeUntil = timeUntil;
      s.intensity = intensity;
      return;
    }
  // Failing both, the slot with the earliest start is overwritten. Unused slots start at 0 and so
  // go first: with starts 100, 0, 300, 0 the second is taken.
  MorphAnim* oldest = &obj.morphAnim[0];
  for (MorphAnim& s : obj.morphAnim)
    if (s.timeStart < oldest->timeStart) oldest = &s;
  *oldest = MorphAnim{k, now, timeUntil, intensity};
}

// Returns the bucket's material, so a ghosted object reports Ghost as its alpha. The reference
// should not be kept across setAsGhost, which replaces the bucket.
const Material& VisualObjects::Item::material() const {
  static const Material none;
  if (owner == nullptr || owner->objects[id].bucketId.isEmpty()) return none;
  return owner->objects[id].bucketId->mat;
}

// The box is the mesh's own, without the object's matrix applied.
const Bounds& VisualObjects::Item::bounds() const {
  static const Bounds none;
  if (owner == nullptr || owner->objects[id].bucketId.isEmpty()) return none;
  const DrawBuckets::Bucket& b = *owner->objects[id].bucketId.operator->();
  if (b.staticMesh != nullptr) return b.staticMesh->bbox;
  if (b.animMesh != nullptr) return b.animMesh->bbox;
  return none;
}

// An empty handle gives the zero matrix, not the identity.
Vantor::Matrix4x4 VisualObjects::Item::position() const {
  if (owner == nullptr) return zeroMatrix();
  return owner->objects[id].pos;
}

const StaticMesh* VisualObjects::Item::mesh() const {
  if (owner == nullptr || owner->objects[id].bucketId.isEmpty()) return nullptr;
  return owner->objects[id].bucketId->staticMesh;
}

// Offset and length are in indices, not meshlets.
std::pair<uint32_t, uint32_t> VisualObjects::Item::meshSlice() const {
  if (owner == nullptr) return {0, 0};
  return {owner->objects[id].iboOff, owner->objects[id].iboLen};
}

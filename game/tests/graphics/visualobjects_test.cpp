/*
 * Tests the bookkeeping of VisualObjects without a real device. Items are created and changed
 * through their handles, and the effects are read back from the object table, the cluster table,
 * the draw commands, the CPU copy of the instance memory and the recorded device calls. Time and
 * wind are set by hand on the scene; preFrameUpdate() then turns them into instance and morph
 * records, so a test has to set the tick before that call. Dropping a handle frees its object,
 * which is why handles are kept alive while slots are counted.
 */
#include "visualobjects_fixture.h"

#include "graphics/mesh/animmesh.h"
#include "instancestorageaccess.h"

#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

struct VisualObjectsAccess {
  static size_t slots(const VisualObjects& v) { return v.objects.size(); }
  static const std::unordered_set<size_t>& freeSet(const VisualObjects& v) { return v.objectsFree; }
  static const std::unordered_set<size_t>& windSet(const VisualObjects& v) { return v.objectsWind; }
  static const std::unordered_set<size_t>& morphSet(const VisualObjects& v) { return v.objectsMorph; }
  // The id is an index into the object table and is handed out again after the object is freed, so
  // it is valid while the handle lives.
  static size_t idOf(const VisualObjects::Item& i) { return i.id; }
  static uint16_t cmdOf(const VisualObjects& v, size_t id) { return v.objects[id].cmdId; }
  static uint16_t bucketOf(const VisualObjects& v, size_t id) { return v.objects[id].bucketId.toInt(); }
  static uint32_t clusterOf(const VisualObjects& v, size_t id) { return v.objects[id].clusterId; }
  static DrawCommands::Type typeOf(const VisualObjects& v, size_t id) { return v.objects[id].type; }
  static const VisualObjects::MorphAnim& slot(const VisualObjects& v, size_t id, size_t s) {
    return v.objects[id].morphAnim[s];
  }
  // Copies the record out of the CPU-side bytes at the object's offset, so it shows what has been
  // written there without a device upload. The copy is a snapshot: read it again after each
  // change.
  static VisualObjects::InstanceDesc instance(VisualObjects& v, size_t id) {
    VisualObjects::InstanceDesc d;
    const auto& o = v.objects[id];
    std::memcpy(&d, cpu(v).data() + o.objInstance.byteOffset(), sizeof(d));
    return d;
  }
  static VisualObjects::MorphData morph(VisualObjects& v, size_t id) {
    VisualObjects::MorphData d;
    std::memcpy(&d, cpu(v).data() + v.objects[id].objMorphAnim.byteOffset(), sizeof(d));
    return d;
  }
  static std::vector<uint32_t> dirty(VisualObjects& v);
  static const std::vector<uint8_t>& cpu(VisualObjects& v);
  static void clearDirty(VisualObjects& v);
  // The store sees its scene as constant; tests need to move the clock and the wind behind it.
  static SceneGlobals& scene(VisualObjects& v) { return const_cast<SceneGlobals&>(v.scene); }
};

namespace {

using Access = VisualObjectsAccess;
using Vantor::Matrix4x4;
using DrawItem = VisualObjects::Item;

// The translation ends up in row 3, so x is m[3][0]; the tests on instance records index it that
// way.
Matrix4x4 translation(float x, float y, float z) {
  Matrix4x4 m = Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

// Function statics, so the reference stays valid for as long as a mesh built on it may live.
const PackedMesh& emptySkin() {
  static const skarda::SoftSkinMesh none;
  static const PackedMesh packed(none);
  return packed;
}

}  // namespace

const std::vector<uint8_t>& VisualObjectsAccess::cpu(VisualObjects& v) {
  return InstanceStorageAccess::cpu(v.instanceMem);
}
std::vector<uint32_t> VisualObjectsAccess::dirty(VisualObjects& v) {
  return InstanceStorageAccess::mask(v.instanceMem);
}
// Building a patch resets the dirty mask, which is what is wanted here; the patch itself is thrown
// away.
void VisualObjectsAccess::clearDirty(VisualObjects& v) {
  (void)InstanceStorageAccess::buildPatch(v.instanceMem);
}

TEST_F(VisualObjectsFake, GetFormsGiveTheirKindsAndClusters) {
  StaticMesh rock, morphing, land;
  const std::vector<StaticMesh::Morph> anims(1);
  // The morph list decides the kind: this mesh is requested with the same flag as the static rock
  // below, yet becomes Morph.
  morphing.morph.anim = &anims;
  AnimMesh body(emptySkin());
  InstanceStorage::Id bones = store->alloc(4 * 64);
  const std::vector<PackedMesh::Cluster> spheres(3, PackedMesh::Cluster{Vantor::Vec3(1, 2, 3), 5});

  DrawItem a = store->get(rock, material(Material::Solid, &texA), 0, 384, true);
  DrawItem b = store->get(rock, material(Material::Solid, &texA), 0, 384, false);
  DrawItem c = store->get(morphing, material(Material::AlphaTest, &texA), 192, 192, true);
  DrawItem d = store->get(body, material(Material::Solid, &texA), 0, 192, bones);
  DrawItem e = store->get(land, material(Material::Solid, &texA), 192, 576, spheres.data(), DrawCommands::Static);
  struct Expect {
    const DrawItem* item;
    DrawCommands::Type type;
    DrawCommands::Type cmdType;
  };
  // The object's kind and its command's kind can differ. World-space geometry is Landscape as an
  // object but is drawn by the kind of command passed to get(), here Static.
  const Expect expect[] = {{&a, DrawCommands::Static, DrawCommands::Static},
                           {&b, DrawCommands::Movable, DrawCommands::Movable},
                           {&c, DrawCommands::Morph, DrawCommands::Morph},
                           {&d, DrawCommands::Animated, DrawCommands::Animated},
                           {&e, DrawCommands::Landscape, DrawCommands::Static}};
  for (const Expect& x : expect) {
    ASSERT_FALSE(x.item->isEmpty());
    const size_t id = Access::idOf(*x.item);
    EXPECT_EQ(Access::typeOf(*store, id), x.type) << id;
    EXPECT_EQ(store->commands().commands()[Access::cmdOf(*store, id)].type, x.cmdType) << id;
  }
  // One cluster per object, one per meshlet for world-space geometry.
  const DrawClusters& cl = store->clusterTable();
  EXPECT_EQ(cl.size(), 4u + 3u);
  // An object's clusters lie in one run, and clusterOf gives the first. The land starts at index
  // 192 with 192 indices to a meshlet, so its three clusters name meshlets 1, 2 and 3.
  const uint32_t land0 = Access::clusterOf(*store, Access::idOf(e));
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(cl[land0 + k].firstMeshlet, 1 + k);
    EXPECT_EQ(cl[land0 + k].instanceId, DrawClusters::noInstance);
  }
  const uint32_t rock0 = Access::clusterOf(*store, Access::idOf(a));
  // 384 indices are two meshlets of 192, held by a single cluster because they move with the
  // instance.
  EXPECT_EQ(cl[rock0].meshletCount, 2u);
  EXPECT_NE(cl[rock0].instanceId, DrawClusters::noInstance);
  // The skinned instance points at its bones, the morph one at its morph record (in 16-byte units).
  EXPECT_EQ(Access::instance(*store, Access::idOf(d)).animPtr, bones.offsetId());
  EXPECT_NE(Access::instance(*store, Access::idOf(c)).animPtr, 0u);
  // The payload of the commands counts the meshlets.
  EXPECT_EQ(store->commands().commands()[Access::cmdOf(*store, Access::idOf(e))].maxPayload, 3u);
}

TEST_F(VisualObjectsFake, UntexturedOrUndrawnMaterialsGiveEmptyHarmlessHandles) {
  game_kit::LogCapture log;
  StaticMesh rock;
  // A missing texture is an error and is refused before any slot is taken.
  DrawItem none = store->get(rock, material(Material::Solid, nullptr), 0, 192, true);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_TRUE(log.has(Vantor::Log::Error, "no texture?!"));
  EXPECT_EQ(Access::slots(*store), 0u);

  // 0xFF makes the table return no pipeline for Multiply in any pass.
  undrawn.push_back({Material::Multiply, 0xFF});
  // This handle and the last one stay in scope to the end; dropping either would free its slot and
  // change the count below.
  DrawItem keep = store->get(rock, material(Material::Solid, &texA), 0, 192, true);
  DrawItem undrawnItem = store->get(rock, material(Material::Multiply, &texA), 0, 192, true);
  DrawItem last = store->get(rock, material(Material::Solid, &texB), 0, 192, true);
  EXPECT_TRUE(undrawnItem.isEmpty());
  // No slot is spent on it, so none is stranded between the two drawn objects.
  EXPECT_EQ(Access::slots(*store), 2u);
  EXPECT_TRUE(Access::freeSet(*store).empty());

  // Calls on an empty handle have to be ignored, since callers may hold one for a material that is
  // not drawn. The getters answer with neutral values, and the position is a matrix of zeros, not
  // an identity.
  undrawnItem.setObjMatrix(translation(1, 2, 3));
  undrawnItem.setFatness(2);
  undrawnItem.setAsGhost(true);
  undrawnItem.setWind(skarda::AnimationType::WIND, 1);
  undrawnItem.startMMAnim("ANY", 1, 100);
  EXPECT_EQ(undrawnItem.material(), Material());
  EXPECT_EQ(undrawnItem.bounds().rConservative, 0.f);
  EXPECT_EQ(undrawnItem.mesh(), nullptr);
  EXPECT_EQ(undrawnItem.meshSlice(), std::make_pair(0u, 0u));
  const Matrix4x4 zero = undrawnItem.position();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zero.data()[i], 0.f);
  (void)keep;
  (void)last;
}

TEST_F(VisualObjectsFake, PlacementWritesTheRecordOnlyWhenItChanges) {
  StaticMesh rock;
  DrawItem a = store->get(rock, material(Material::Solid, &texA), 0, 192, true);
  const size_t id = Access::idOf(a);
  // Creation has already marked the record, so the mask is reset to see later writes by
  // themselves.
  Access::clearDirty(*store);

  Matrix4x4 m = translation(10, 20, 30);
  // An entry off the diagonal, with no equal across it, would expose a transposed copy.
  m[0][1]     = 0.5f;
  a.setObjMatrix(m);
  const auto rec = Access::instance(*store, id);
  EXPECT_EQ(rec.pos[3][0], 10.f);
  EXPECT_EQ(rec.pos[3][2], 30.f);
  EXPECT_EQ(rec.pos[0][1], 0.5f);
  EXPECT_EQ(rec.fatness, 0.f);
  EXPECT_EQ(rec.padd0, 0u);
  const DrawClusters& cl = store->clusterTable();
  // The cluster follows the object too; otherwise culling would test the old place.
  EXPECT_EQ(cl[Access::clusterOf(*store, id)].pos, Vantor::Vec3(10, 20, 30));
  auto anyDirty = [&] {
    for (uint32_t w : Access::dirty(*store))
      if (w != 0) return true;
    return false;
  };
  EXPECT_TRUE(anyDirty());

  Access::clearDirty(*store);
  // The same matrix again must leave every mask word at zero, so nothing is uploaded for objects
  // at rest.
  a.setObjMatrix(m);
  EXPECT_FALSE(anyDirty());
  a.setFatness(3);
  // The record holds half of the fatness given: 3 becomes 1.5.
  EXPECT_EQ(Access::instance(*store, id).fatness, 1.5f);
  EXPECT_TRUE(anyDirty());
  EXPECT_EQ(a.position(), m);
}

TEST_F(VisualObjectsFake, FreeingTrimsTheTailAndReusesMiddleSlots) {
  StaticMesh rock;
  // Moving a handle into a block's local variable, as done below, frees the object at the closing
  // brace.
  auto make = [&] { return store->get(rock, material(Material::Solid, &texA), 0, 192, true); };
  DrawItem a = make(), b = make(), c = make();
  ASSERT_EQ(Access::slots(*store), 3u);
  const size_t middle = Access::idOf(b);
  // Put into the wind set on purpose: freeing has to take it out, or the slot's next owner would
  // sway.
  b.setWind(skarda::AnimationType::WIND, 1);
  { DrawItem drop = std::move(b); }
  // A slot with live ones after it cannot be cut off, so it is remembered as free and the table
  // keeps its length.
  EXPECT_EQ(Access::freeSet(*store).count(middle), 1u);
  EXPECT_TRUE(Access::windSet(*store).empty());
  // The next object takes the middle slot and does not sway.
  DrawItem d = make();
  EXPECT_EQ(Access::idOf(d), middle);
  EXPECT_TRUE(Access::windSet(*store).empty());
  EXPECT_TRUE(Access::freeSet(*store).empty());

  { DrawItem drop = std::move(a); }
  EXPECT_EQ(Access::slots(*store), 3u);
  // Freeing the last one trims it and the free slot before... only trailing slots go.
  { DrawItem drop = std::move(c); }
  // The table was a-free, d, c. Cutting c leaves length 2, because d in slot 1 stops the trimming
  // although slot 0 is free.
  EXPECT_EQ(Access::slots(*store), 2u);
  { DrawItem drop = std::move(d); }
  // With d gone both remaining slots are trailing and free. Slot 0 has to leave the free set as
  // well, or a later object would be given an index past the end.
  EXPECT_EQ(Access::slots(*store), 0u);
  EXPECT_TRUE(Access::freeSet(*store).empty());
  // Freed clusters hold radius -1.
  for (size_t i = 0; i < store->clusterTable().size(); ++i) EXPECT_EQ(store->clusterTable()[i].r, -1.f);
}

TEST_F(VisualObjectsFake, GhostModeGoesAndComesBackWithItsClusters) {
  StaticMesh land;
  const std::vector<PackedMesh::Cluster> spheres(2, PackedMesh::Cluster{Vantor::Vec3(), 1});
  DrawItem a = store->get(land, material(Material::AlphaTest, &texA), 0, 384, spheres.data(), DrawCommands::Static);
  const size_t id        = Access::idOf(a);
  const uint16_t cmd     = Access::cmdOf(*store, id);
  const uint16_t bucket  = Access::bucketOf(*store, id);
  const uint32_t cluster = Access::clusterOf(*store, id);
  // Looks the command up afresh on each call, as switching to ghost may add a command and move the
  // array.
  auto payload = [&](uint16_t c) { return store->commands().commands()[c].maxPayload; };

  a.setAsGhost(true);
  const uint16_t ghostCmd = Access::cmdOf(*store, id);
  EXPECT_NE(ghostCmd, cmd);
  EXPECT_NE(Access::bucketOf(*store, id), bucket);
  EXPECT_EQ(store->commands().commands()[ghostCmd].alpha, Material::Ghost);
  EXPECT_EQ(a.material().alpha, Material::Ghost);
  // The two meshlets are taken from the old command and added to the new one, so the sum of
  // payloads stays 2.
  EXPECT_EQ(payload(cmd), 0u);
  EXPECT_EQ(payload(ghostCmd), 2u);
  // The clusters keep their place in the table and are relabelled; every one of the run has to
  // change, not just the first.
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(store->clusterTable()[cluster + k].commandId, ghostCmd);
    EXPECT_EQ(store->clusterTable()[cluster + k].bucketId, Access::bucketOf(*store, id));
  }
  // Repeating the switch must not count the meshlets twice, which would give 4.
  a.setAsGhost(true);
  EXPECT_EQ(payload(ghostCmd), 2u);

  a.setAsGhost(false);
  // Going back finds the former command and bucket again instead of making new ones.
  EXPECT_EQ(Access::cmdOf(*store, id), cmd);
  EXPECT_EQ(Access::bucketOf(*store, id), bucket);
  EXPECT_EQ(payload(cmd), 2u);
  EXPECT_EQ(payload(ghostCmd), 0u);
  EXPECT_EQ(store->clusterTable()[cluster + 1].commandId, cmd);
  EXPECT_EQ(a.material().alpha, Material::AlphaTest);
}

TEST_F(VisualObjectsFake, WindSwaysTheUpAxisByTypeAndIntensity) {
  StaticMesh tree;
  SceneGlobals& sg = Access::scene(*store);
  // Wind along x moves the x part of row 1, the up axis, and leaves its z part at 0.
  sg.windDir       = Vantor::Vec2(1, 0);
  sg.windPeriod    = 6000;
  // Half a period at the origin: the phase is 0, the sway its full amplitude.
  sg.tickCount    = 3000;
  sg.zWindEnabled = true;
  struct Case {
    skarda::AnimationType type;
    float intensity;
    float amplitude;
    bool listed;
  };
  using T = skarda::AnimationType;
  // WIND sways by 0.03 at intensity 1 and at 5 alike, while WIND_ALT and NONE at 0.5 give 0.05.
  // WIND_ALT at 2 is listed but does not move. An intensity of 0 keeps the object out of the set.
  const Case cases[] = {{T::WIND, 1, 0.03f, true},     {T::WIND, 5, 0.03f, true},
                        {T::WIND_ALT, 0.5f, 0.05f, true}, {T::NONE, 0.5f, 0.05f, true},
                        {T::WIND_ALT, 2, 0, true},     {T::WIND, 0, 0, false}};
  for (const Case& c : cases) {
    // The item dies at the end of each round, so no case inherits the wind of the one before.
    DrawItem a = store->get(tree, material(Material::Solid, &texA), 0, 192, true);
    a.setWind(c.type, c.intensity);
    EXPECT_EQ(Access::windSet(*store).count(Access::idOf(a)), c.listed ? 1u : 0u);
    store->preFrameUpdate();
    const auto rec = Access::instance(*store, Access::idOf(a));
    EXPECT_NEAR(rec.pos[1][0], c.amplitude, 1e-6f) << int(c.type) << " " << c.intensity;
    EXPECT_EQ(rec.pos[1][2], 0.f);
    // The object's own matrix stays put.
    EXPECT_EQ(a.position()[1][0], 0.f);
  }

  DrawItem still = store->get(tree, material(Material::Solid, &texA), 0, 192, true);
  still.setWind(T::WIND, 1);
  // Turning wind off globally leaves the object in the set; the frame update writes its unswayed
  // matrix.
  sg.zWindEnabled = false;
  store->preFrameUpdate();
  EXPECT_EQ(Access::instance(*store, Access::idOf(still)).pos[1][0], 0.f);
  still.setWind(T::WIND, 0);
  EXPECT_TRUE(Access::windSet(*store).empty());
}

TEST_F(VisualObjectsFake, MorphSlotsFollowNameLayerAndAge) {
  StaticMesh face;
  std::vector<StaticMesh::Morph> anims(6);
  const char* names[] = {"BLINK", "TALK", "SMILE", "FROWN", "ANGRY", "STILL"};
  for (size_t i = 0; i < anims.size(); ++i) {
    anims[i].name            = names[i];
    anims[i].numFrames       = 4;
    anims[i].samplesPerFrame = 10;
    anims[i].tickPerFrame    = 100;
    // Each animation gets a layer of its own at first, since animations sharing a layer compete
    // for one slot.
    anims[i].layer           = int32_t(i);
    anims[i].index           = 1000 + i;
  }
  anims[1].duration  = 500;
  anims[5].numFrames = 1;
  anims[4].layer     = 0;  // takes over BLINK's layer
  face.morph.anim    = &anims;
  SceneGlobals& sg   = Access::scene(*store);
  sg.tickCount       = 1000;

  DrawItem a = store->get(face, material(Material::Solid, &texA), 0, 192, true);
  const size_t id = Access::idOf(a);
  constexpr uint64_t forever = std::numeric_limits<uint64_t>::max();
  // An unknown name changes nothing and does not put the object into the morph set.
  a.startMMAnim("NOPE", 1, forever);
  EXPECT_TRUE(Access::morphSet(*store).empty());

  a.startMMAnim("BLINK", 1, forever);
  EXPECT_EQ(Access::slot(*store, id, 0).id, 0u);
  EXPECT_EQ(Access::slot(*store, id, 0).timeUntil, forever);
  sg.tickCount = 1010;
  a.startMMAnim("TALK", 0.5f, forever);
  // A duration ends it: now + 500.
  const size_t talk = Access::slot(*store, id, 0).id == 1 ? 0 : 1;
  // The tick is 1010 and TALK lasts 500, so 1510 replaces the endless time that was asked for.
  EXPECT_EQ(Access::slot(*store, id, talk).timeUntil, 1510u);
  // Renewing the same animation keeps its slot.
  a.startMMAnim("TALK", 0.25f, 2000);
  // On renewal the given time stands as it is, 2000, without the duration being applied.
  EXPECT_EQ(Access::slot(*store, id, talk).timeUntil, 2000u);
  EXPECT_EQ(Access::slot(*store, id, talk).intensity, 0.25f);
  // Same layer as BLINK: takes BLINK's slot, keeping its start.
  a.startMMAnim("ANGRY", 1, forever);
  EXPECT_EQ(Access::slot(*store, id, 0).id, 4u);
  // The start time is taken over from BLINK, so the new animation continues at the phase of the
  // old one.
  EXPECT_EQ(Access::slot(*store, id, 0).timeStart, 1000u);

  sg.tickCount = 1250;
  store->preFrameUpdate();
  const auto data = Access::morph(*store, id);
  // Slot 0 started at 1000: 250 ticks are frame 2 of 4, a half of the way to frame 3.
  EXPECT_EQ(data.morph[0].indexOffset, 1004u);
  // Samples are frame times samplesPerFrame: 250 / 100 is frame 2, giving 2 * 10 = 20 and 30 for
  // the next. The remaining 50 ticks are the blend of 0.5, stored as a 16-bit fraction of 65535.
  EXPECT_EQ(data.morph[0].sample0, 20u);
  EXPECT_EQ(data.morph[0].sample1, 30u);
  EXPECT_EQ(data.morph[0].alpha, uint16_t(0.5f * 65535));
  EXPECT_EQ(data.morph[0].intensity, 65535);
  EXPECT_EQ(data.morph[2].indexOffset, 0u);
  EXPECT_EQ(Access::morphSet(*store).count(id), 1u);

  // Fill the other two slots, then a fifth animation of a new layer overwrites the earliest.
  sg.tickCount = 1300;
  // SMILE and FROWN bring layers 2 and 3, so all four slots are taken afterwards.
  a.startMMAnim("SMILE", 1, forever);
  a.startMMAnim("FROWN", 1, forever);
  sg.tickCount = 1400;
  a.startMMAnim("STILL", 1, forever);
  EXPECT_EQ(Access::slot(*store, id, 0).id, 5u);
  // BLINK's old start of 1000 is the earliest against 1010 and 1300, so slot 0 goes. Unlike a
  // takeover within a layer, the start is new.
  EXPECT_EQ(Access::slot(*store, id, 0).timeStart, 1400u);
}

TEST_F(VisualObjectsFake, StillOrBrokenMorphsAreWrittenOnceAndLeaveTheSet) {
  StaticMesh face;
  std::vector<StaticMesh::Morph> anims(3);
  anims[0].name = "ONE";
  anims[0].numFrames = 1;
  anims[0].samplesPerFrame = 8;
  anims[1].name = "NOTICK";
  anims[1].numFrames = 3;
  // Neither a tick length of 0 nor a frame count of 0 can be divided by, so such animations have
  // to be held at sample 0.
  anims[1].tickPerFrame = 0;
  anims[2].name = "NOFRAMES";
  anims[2].numFrames = 0;
  anims[1].layer = 1;
  anims[2].layer = 2;
  face.morph.anim = &anims;
  for (const char* name : {"ONE", "NOTICK", "NOFRAMES"}) {
    DrawItem a = store->get(face, material(Material::Solid, &texA), 0, 192, true);
    const size_t id = Access::idOf(a);
    a.startMMAnim(name, 0.5f, std::numeric_limits<uint64_t>::max());
    // Starting lists the object even if it will not move, because its record still has to be
    // written once; the update below writes it and then drops it from the set.
    EXPECT_EQ(Access::morphSet(*store).count(id), 1u) << name;
    store->preFrameUpdate();
    EXPECT_EQ(Access::morphSet(*store).count(id), 0u) << name;
    const auto data = Access::morph(*store, id);
    EXPECT_EQ(data.morph[0].sample0, 0u) << name;
    EXPECT_EQ(data.morph[0].intensity, uint16_t(0.5f * 65535)) << name;
  }
}

TEST_F(VisualObjectsFake, DrawEntryPointsGoThroughTheirAlphasInOrder) {
  StaticMesh rock;
  std::vector<DrawItem> items;
  // The translucent alphas are created in the reverse of their drawing order, so drawing in
  // creation order would fail.
  const Material::AlphaFunc order[] = {Material::Transparent, Material::AdditiveLight, Material::Ghost,
                                       Material::Multiply2, Material::Multiply, Material::Water,
                                       Material::AlphaTest, Material::Solid};
  for (auto a : order) items.push_back(store->get(rock, material(a, &texA), 0, 192, true));
  record([&](auto& enc) { store->prepareGlobals(enc, 0); });
  store->postFrameupdate();
  Vantor::Attachment rt = fake.attachment(Vantor::TextureFormat::RGBA8, 4, 4);
  // Wraps a draw call in a framebuffer. The inner lambda copies draw, since the parameter is gone
  // by the time the result is run.
  auto pass = [&](auto draw) {
    return [&, draw](auto& enc) {
      enc.setFramebuffer({{rt, Vantor::Discard, Vantor::Preserve}});
      draw(enc);
    };
  };

  auto drawnAlphas = [&](auto&& fn) {
    const auto log = record(fn);
    return size_t(std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("drawIndirect", 0) == 0; }));
  };
  // Two, one and five draws add up to the eight items, one command for each alpha.
  EXPECT_EQ(drawnAlphas(pass([&](auto& enc) { store->drawGBuffer(enc); })), 2u);
  EXPECT_EQ(drawnAlphas(pass([&](auto& enc) { store->drawWater(enc); })), 1u);
  EXPECT_EQ(drawnAlphas(pass([&](auto& enc) { store->drawTranslucent(enc); })), 5u);

  // The translucent order: the indirect offsets name the commands, 20 bytes each.
  const auto log = record(pass([&](auto& enc) { store->drawTranslucent(enc); }));
  std::vector<size_t> offsets;
  // The number after the plus sign is the byte offset of the indirect record; an offset of 40
  // divided by 20 means command 2, whose alpha is then compared.
  for (const std::string& l : log)
    if (l.rfind("drawIndirect", 0) == 0) offsets.push_back(std::stoul(l.substr(l.find('+') + 1)));
  const Material::AlphaFunc want[] = {Material::Multiply, Material::Multiply2, Material::Ghost,
                                      Material::AdditiveLight, Material::Transparent};
  ASSERT_EQ(offsets.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(store->commands().commands()[offsets[i] / 20].alpha, want[i]) << i;
}

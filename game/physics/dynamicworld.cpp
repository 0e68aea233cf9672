/*
 * Builds the level's fixed collision from the world mesh and hands out handles for bodies created
 * later. Construction scales the vertices to metres, sorts the mesh segments into land and water
 * triangle trees over one shared vertex array, and then sets up the lists for characters,
 * projectiles and trigger boxes. Objects and dropped items pass through createObj into the
 * collision world, while trigger boxes are entered in their own list by address. Handles own their
 * bodies and hold a pointer back to this object, which they use when they are moved, updated or
 * released.
 */
#include "dynamicworld.h"

#include "graphics/bounds.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/skeleton.h"
#include "physics/bboxlist.h"
#include "physics/bulletslist.h"
#include "physics/npcbody.h"
#include "physics/npcbodylist.h"
#include "physics/physicmeshshape.h"
#include "physics/physicvbo.h"
#include "world/objects/item.h"
#include "world/objects/sound.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Vec3 = Vantor::Vec3;

// Only ever widens the box. The constructor starts it at the origin, so the origin always stays
// within: land from 10 to 50 metres in x gives 0 to 50.
void growBox(btVector3 (&box)[2], const btCollisionObject& obj) {
  btVector3 a, b;
  obj.getCollisionShape()->getAabb(obj.getWorldTransform(), a, b);
  // Only finite corners count: the box decides where items are given up as fallen out.
  for (int i = 0; i < 3; ++i) {
    if (std::isfinite(a[i])) box[0][i] = std::min(box[0][i], a[i]);
    if (std::isfinite(b[i])) box[1][i] = std::max(box[1][i], b[i]);
  }
}

}  // namespace

DynamicWorld::DynamicWorld(World& owner, const skarda::Mesh& worldMesh) : owner(owner) {
  world = std::make_unique<CollisionWorld>();

  PackedMesh packed(worldMesh, PackedMesh::PK_Physic);
  sectors.reserve(packed.subMeshes.size());
  // One name per segment, including those skipped below, so that sectors[i] matches subMeshes[i].
  // The list is complete before c_str pointers are taken from it; growing it afterwards could
  // leave them dangling.
  for (const auto& sub : packed.subMeshes) sectors.push_back(sub.material.name);

  landVbo.resize(packed.vertices.size());
  for (size_t i = 0; i < packed.vertices.size(); ++i) {
    const auto& p = packed.vertices[i].pos;
    landVbo[i]    = btVector3(p[0] * 0.01f, p[1] * 0.01f, p[2] * 0.01f);
  }

  // Both meshes get a pointer to landVbo, so the vector must stay alive and unchanged in size
  // while they are in use.
  landMesh  = std::make_unique<PhysicVbo>(&landVbo);
  waterMesh = std::make_unique<PhysicVbo>(&landVbo);
  for (size_t i = 0; i < packed.subMeshes.size(); ++i) {
    const auto& sub = packed.subMeshes[i];
    if (sub.material.disable_collision || sub.iboLength == 0) continue;
    if (sub.material.group == skarda::MaterialGroup::WATER)
      waterMesh->addIndex(packed.indices, sub.iboOffset, sub.iboLength, skarda::MaterialGroup::WATER);
    else
      landMesh->addIndex(packed.indices, sub.iboOffset, sub.iboLength, sub.material.group, sectors[i].c_str());
  }

  btVector3 box[2] = {btVector3(0, 0, 0), btVector3(0, 0, 0)};
  const auto identity = Vantor::Matrix4x4::mkIdentity();
  // The landscape's triangles carry their surface through their segment, so the shapes are plain
  // triangle trees: the library's multi-material kind adds a per-triangle table nobody reads and
  // sends every ray through its slow generic path (rays over a large world several times slower).
  if (!landMesh->isEmpty()) {
    landShape = std::make_unique<btBvhTriangleMeshShape>(landMesh.get(), landMesh->useQuantization(), true);
    landBody  = world->addCollisionBody(*landShape, identity, 0.75f);
    landBody->setUserIndex(C_Landscape);
    growBox(box, *landBody);
  }
  if (!waterMesh->isEmpty()) {
    waterShape = std::make_unique<btBvhTriangleMeshShape>(waterMesh.get(), waterMesh->useQuantization(), true);
    waterBody = world->addCollisionBody(*waterShape, identity, 0);
    waterBody->setUserIndex(C_Water);
    // setCollisionFlags replaces the whole set, so the static flag is given again beside the one
    // that stops water from pushing bodies back.
    waterBody->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    growBox(box, *waterBody);
  }
  world->setBBox(box[0], box[1]);

  npcList    = std::make_unique<NpcBodyList>(*this);
  bulletList = std::make_unique<BulletsList>(*this);
  bboxList   = std::make_unique<BBoxList>();

  world->setItemHitCallback([this](::Item& itm, skarda::MaterialGroup group, float impulse, float mass) {
    onLandHit(itm, group, impulse, mass);
  });
}

DynamicWorld::~DynamicWorld() {
  bboxList.reset();
  bulletList.reset();
  npcList.reset();
  waterMesh.reset();
  waterBody.reset();
  waterShape.reset();
  // The body goes before the shape it points to, and the shape before the mesh and vertices it
  // reads.
  landBody.reset();
  landShape.reset();
  landMesh.reset();
  landVbo.clear();
  sectors.clear();
  world.reset();
}

void DynamicWorld::onLandHit(::Item& itm, skarda::MaterialGroup group, float impulse, float mass) {
  // An item without script data counts as material 0.
  const int32_t material = itm.hitem != nullptr ? itm.hitem->material : 0;
  Sound snd              = owner.addLandHitEffect(material, group, itm.transform());
  snd.setVolume(snd.volume() * landHitVolume(impulse, mass));
  snd.play();
}

// The impulse is divided by the mass, so heavy and light items are equally loud at the same change
// of speed. Impulse 20 on mass 4 gives 5, hence volume 0.5; from a ratio of 10 upwards it stays at
// 1.
float DynamicWorld::landHitVolume(float impulse, float mass) {
  return std::min(1.f, (impulse / mass) / 10.f);
}

float DynamicWorld::materialFriction(skarda::MaterialGroup mat) {
  switch (mat) {
    case skarda::MaterialGroup::UNDEFINED: return 0.5f;
    case skarda::MaterialGroup::METAL: return 1.1f;
    case skarda::MaterialGroup::STONE: return 0.65f;
    case skarda::MaterialGroup::WOOD: return 0.4f;
    case skarda::MaterialGroup::EARTH: return 0.4f;
    case skarda::MaterialGroup::WATER: return 0.01f;
    case skarda::MaterialGroup::SNOW: return 0.2f;
    default: return 0.75f;
  }
}

// Kilograms per cubic metre, which dynamicObj multiplies by a volume in cubic metres.
float DynamicWorld::materialDensity(skarda::MaterialGroup mat) {
  switch (mat) {
    case skarda::MaterialGroup::UNDEFINED: return 2000;
    case skarda::MaterialGroup::METAL: return 7800;
    case skarda::MaterialGroup::STONE: return 2200;
    case skarda::MaterialGroup::WOOD: return 700;
    case skarda::MaterialGroup::EARTH: return 1500;
    case skarda::MaterialGroup::WATER: return 1000;
    case skarda::MaterialGroup::SNOW: return 1000;
    default: return 2000;
  }
}

// Only the land mesh is asked, since water segments are added without a sector name.
std::string_view DynamicWorld::validateSectorName(std::string_view name) const {
  return landMesh->validateSectorName(name);
}

// The shape is borrowed, not owned by the returned handle, so the PhysicMeshShape must outlive it.
// A missing shape gives an empty handle, on which the setters do nothing.
DynamicWorld::Item DynamicWorld::staticObj(const PhysicMeshShape* shape, const Vantor::Matrix4x4& m) {
  if (shape == nullptr || shape->collisionShape() == nullptr) return Item();
  return createObj(shape->collisionShape(), false, m, 0, shape->friction(), IT_Static);
}

DynamicWorld::Item DynamicWorld::movableObj(const PhysicMeshShape* shape, const Vantor::Matrix4x4& m) {
  if (shape == nullptr || shape->collisionShape() == nullptr) return Item();
  return createObj(shape->collisionShape(), false, m, 0, shape->friction(), IT_Movable);
}

DynamicWorld::Item DynamicWorld::dynamicObj(const Vantor::Matrix4x4& m, const Bounds& b,
                                            skarda::MaterialGroup group) {
  // A wooden item of 100 x 20 x 10 cm becomes 1 x 0.2 x 0.1 m, so its mass is 700 * 0.02 = 14. Its
  // half extents are 0.5, 0.15 and 0.15: the two thin sides are raised to the minimum, which
  // affects the collision box but not the mass.
  const Vec3 size  = (b.bbox[1] - b.bbox[0]) * 0.01f;
  const float mass = materialDensity(group) * size.x * size.y * size.z;
  const btVector3 half(std::max(0.15f, size.x * 0.5f), std::max(0.15f, size.y * 0.5f),
                       std::max(0.15f, size.z * 0.5f));
  return createObj(new btBoxShape(half), true, m, mass, materialFriction(group), IT_Dynamic);
}

// Only IT_Dynamic bodies are simulated and use the mass; static and movable ones are created
// alike. With ownShape the handle takes over the shape and deletes it after the body.
DynamicWorld::Item DynamicWorld::createObj(btCollisionShape* shape, bool ownShape, const Vantor::Matrix4x4& m,
                                           float mass, float friction, ItemType type) {
  std::unique_ptr<CollisionWorld::CollisionBody> obj;
  if (type == IT_Dynamic) {
    obj = world->addDynamicBody(*shape, m, friction, mass);
    obj->setUserIndex(C_Item);
  } else {
    obj = world->addCollisionBody(*shape, m, friction);
    obj->setUserIndex(C_Object);
  }
  return Item(this, std::move(obj), ownShape ? shape : nullptr);
}

DynamicWorld::NpcItem DynamicWorld::ghostObj(const Skeleton* sk) {
  Vec3 min, max;
  if (sk != nullptr) {
    min = sk->bboxCol[0];
    max = sk->bboxCol[1];
    // The root's height is added to both ends, which shifts the box vertically without changing
    // its size.
    min.y += sk->rootTr.y;
    max.y += sk->rootTr.y;
  }
  return ghostObj(min, max);
}

DynamicWorld::NpcItem DynamicWorld::ghostObj(const Vec3& min, const Vec3& max) {
  return NpcItem(this, npcList->create(min, max));
}

bool DynamicWorld::hasCollision(const NpcItem& obj, CollisionTest& out) {
  // Cleared before the early return, so an empty handle does not leave the normal of an earlier
  // test behind.
  out.normal = {};
  if (obj.obj == nullptr) return false;
  return npcList->hasCollision(*obj.obj, out);
}

DynamicWorld::BulletBody* DynamicWorld::bulletObj(BulletCallback* cb) {
  return bulletList->add(cb);
}

void DynamicWorld::deleteObj(BulletBody* obj) {
  bulletList->del(obj);
}

DynamicWorld::BBoxBody DynamicWorld::bboxObj(BBoxCallback* cb, const skarda::AxisAlignedBoundingBox& bbox) {
  return BBoxBody(this, cb, bbox);
}

// The order matters: the character list is updated before projectiles fly, and the collision world
// steps last.
void DynamicWorld::tick(uint64_t dt) {
  npcList->tickAabbs();
  bulletList->tick(dt);
  world->tick(dt);
}

// Object and item handles.

DynamicWorld::Item::Item(DynamicWorld* owner, std::unique_ptr<CollisionWorld::CollisionBody>&& obj,
                         btCollisionShape* ownShape)
    : owner(owner), shp(ownShape), obj(std::move(obj)) {}

DynamicWorld::Item::Item(Item&& other) noexcept
    : owner(std::exchange(other.owner, nullptr)), shp(std::move(other.shp)), obj(std::move(other.obj)) {}

DynamicWorld::Item& DynamicWorld::Item::operator=(Item&& other) noexcept {
  if (this != &other) {
    // The old body must go before the old shape, because it still points to it.
    obj.reset();
    shp.reset();
    owner = std::exchange(other.owner, nullptr);
    shp   = std::move(other.shp);
    obj   = std::move(other.obj);
  }
  return *this;
}

DynamicWorld::Item::~Item() {
  obj.reset();
  shp.reset();
}

void DynamicWorld::Item::setObjMatrix(const Vantor::Matrix4x4& m) {
  if (obj == nullptr) return;
  const btTransform tr = CollisionWorld::toTransform(m);
  const btTransform& was = obj->getWorldTransform();
  // An exact comparison, so an object that has not moved costs no update of its bounds in the
  // collision world.
  if (was.getBasis() == tr.getBasis() && was.getOrigin() == tr.getOrigin()) return;
  obj->setWorldTransform(tr);
  // Setting the transform alone leaves the world's stored bounding box at the old place, where
  // rays and contact tests would go on looking for the body.
  owner->world->updateSingleAabb(obj.get());
}

// Shares the user pointer and user index 2 with setInteractive, so the later call wins. The
// category in the first user index is untouched.
void DynamicWorld::Item::setItem(::Item* it) {
  if (obj == nullptr) return;
  obj->setUserIndex2(1);
  obj->setUserPointer(it);
}

void DynamicWorld::Item::setInteractive(Interactive* it) {
  if (obj == nullptr) return;
  obj->setUserIndex2(2);
  obj->setUserPointer(it);
}

// Trigger boxes.

DynamicWorld::BBoxBody::BBoxBody(DynamicWorld* owner, BBoxCallback* cb, const skarda::AxisAlignedBoundingBox& bbox)
    : owner(owner), cb(cb) {
  const Vec3 min{bbox.min.x, bbox.min.y, bbox.min.z}, max{bbox.max.x, bbox.max.y, bbox.max.z};
  // The box arrives as two corners in centimetres; the shape needs half extents in metres, and the
  // body sits at the midpoint. Corners 100 and 300 give a half extent of 1 and a centre at 2.
  const btVector3 half = CollisionWorld::toMeters((max - min) * 0.5f);
  shape                = std::make_unique<btBoxShape>(half);
  btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, shape.get(), btVector3(0, 0, 0));
  obj = std::make_unique<btRigidBody>(ci);
  btTransform tr;
  tr.setIdentity();
  tr.setOrigin(CollisionWorld::toMeters((min + max) * 0.5f));
  obj->setWorldTransform(tr);
  obj->setUserIndex(C_Ghost);
  obj->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  owner->bboxList->add(this);
}

DynamicWorld::BBoxBody::BBoxBody(BBoxBody&& other) noexcept
    : owner(std::exchange(other.owner, nullptr)),
      cb(std::exchange(other.cb, nullptr)),
      shape(std::move(other.shape)),
      obj(std::move(other.obj)) {
  // The list knows boxes by address, so the entry is pointed at the new object. The source has
  // lost its owner and will not remove anything when destroyed.
  if (owner != nullptr) owner->bboxList->replace(&other, this);
}

DynamicWorld::BBoxBody& DynamicWorld::BBoxBody::operator=(BBoxBody&& other) noexcept {
  if (this == &other) return *this;
  // This box's own entry is removed first, while owner still names the list that holds it; the
  // entry of other is then taken over below.
  if (owner != nullptr) owner->bboxList->del(this);
  obj.reset();
  shape.reset();
  owner = std::exchange(other.owner, nullptr);
  cb    = std::exchange(other.cb, nullptr);
  shape = std::move(other.shape);
  obj   = std::move(other.obj);
  if (owner != nullptr) owner->bboxList->replace(&other, this);
  return *this;
}

DynamicWorld::BBoxBody::~BBoxBody() {
  if (owner != nullptr) owner->bboxList->del(this);
}

// Projectiles.

void DynamicWorld::BulletBody::setPosition(const Vec3& p) {
  pos     = p;
  lastPos = p;
}

void DynamicWorld::BulletBody::move(const Vec3& p) {
  lastPos = pos;
  pos     = p;
}

// The vector carries both heading and speed; its length is cached for speed() and for matrix(), so
// dir should not be changed without it.
void DynamicWorld::BulletBody::setDirection(const Vec3& d) {
  dir  = d;
  dirL = d.length();
}

Vantor::Matrix4x4 DynamicWorld::BulletBody::matrix() const {
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(pos);
  // Without a direction there is no heading to turn to.
  if (dirL == 0) return m;
  const double toDeg = 180.0 / std::numbers::pi;
  // a is the heading in the horizontal plane and b the climb. Direction (0, 3, 4) has length 5,
  // giving a = 90 and b about 36.9 degrees. The clamp keeps a rounding error just beyond 1 from
  // turning asin into NaN.
  const float a      = float(std::atan2(dir.z / dirL, dir.x / dirL) * toDeg);
  const float b      = float(std::asin(std::clamp(dir.y / dirL, -1.f, 1.f)) * toDeg);
  m.rotateOY(-(a + 180.f));
  m.rotateOZ(-b);
  return m;
}

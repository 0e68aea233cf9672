/*
 * Turns static and prototype meshes into draw handles in the parent store, resolving texture
 * variants on the way, then passes placement and look on to them. The handle array is sized once
 * at construction, and subCount marks its used part. The look setters also record their values, so
 * an instance without handles still answers its getters. Attachments follow bones through the
 * binder that setSkeleton sets, while skinned submeshes share one bone block that setPose fills.
 */
#include "meshobjects.h"

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/attachbinder.h"
#include "graphics/mesh/pose.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "graphics/mesh/staticmesh.h"
#include "resources.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <limits>

namespace {

// An upper-case V or C counts anywhere in the name, not just in an ending such as _V0, so many
// plain names also lead to a lookup.
bool hasVariant(std::string_view name) {
  return name.find('V') != std::string_view::npos || name.find('C') != std::string_view::npos;
}

void notFound(std::string_view name) {
  if (!name.empty()) Vantor::Log::e("texture not found: \"", name, "\"");
}

}  // namespace

// Falls back to def when the variant can't be loaded, so the result is null only if def is null.
const Vantor::Texture2d* MeshObjects::solveTex(const Vantor::Texture2d* def, std::string_view name, int32_t v,
                                               int32_t c) {
  if (!hasVariant(name)) return def;
  const Vantor::Texture2d* t = Resources::loadTexture(name, v, c);
  return t != nullptr ? t : def;
}

VisualObjects::Item MeshObjects::implGet(const StaticMesh& mesh, const StaticMesh::SubMesh& sub, int32_t texVar,
                                         int32_t teethTex, int32_t bodyColor, bool staticDraw) {
  Material mat = sub.material;
  if (texVar != 0 || teethTex != 0 || bodyColor != 0) {
    const std::string_view name = sub.texName;
    if (name == "HUM_TEETH_V0.TGA" || name == "HUM_MOUTH_V0.TGA")
      mat.tex = solveTex(mat.tex, name, teethTex, bodyColor);
    else
      mat.tex = solveTex(mat.tex, name, texVar, bodyColor);
  }
  if (mat.tex == nullptr) {
    notFound(sub.texName);
    return VisualObjects::Item();
  }
  return parent.get(mesh, mat, sub.iboOffset, sub.iboLength, staticDraw);
}

MeshObjects::Mesh::Mesh(MeshObjects& owner, const ProtoMesh& mesh, int32_t texVar, int32_t teethTex,
                        int32_t bodyColor, bool staticDraw)
    : proto(&mesh), made{texVar, teethTex, bodyColor} {
  rec.staticDraw = staticDraw;
  // An upper bound: append doesn't check the array's size, so there must be room for each submesh,
  // including those skipped later.
  size_t room = mesh.submeshId.size();
  for (const AnimMesh& s : mesh.skined) room += s.sub.size();
  sub = std::make_unique<VisualObjects::Item[]>(room);

  // Attachments go in before skinned meshes because implSetObjMatrix pairs handle i with entry i
  // of the binder.
  for (const ProtoMesh::SubMeshId& id : mesh.submeshId) {
    if (id.id >= mesh.attach.size() || id.subId >= mesh.attach[id.id].sub.size()) continue;
    const StaticMesh& att = mesh.attach[id.id];
    VisualObjects::Item it = owner.implGet(att, att.sub[id.subId], texVar, teethTex, bodyColor, staticDraw);
    if (!it.isEmpty()) append(std::move(it));
  }

  size_t bones = 0;
  // One block serves all skinned meshes, so the largest decides: 30 and 45 bones give 45 matrices.
  // It must exist before the loop below hands it to the items.
  for (const AnimMesh& s : mesh.skined) bones = std::max(bones, s.bonesCount);
  if (bones != 0) anim = owner.parent.alloc(bones * sizeof(Vantor::Matrix4x4));

  for (const AnimMesh& s : mesh.skined)
    for (const AnimMesh::SubMesh& sm : s.sub) {
      Material mat = sm.material;
      mat.tex      = solveTex(mat.tex, sm.texName, texVar, bodyColor);
      if (mat.tex == nullptr) {
        notFound(sm.texName);
        continue;
      }
      append(owner.parent.get(s, mat, sm.iboOffset, sm.iboSize, anim));
    }

  // The first morph starts on all handles with no practical end time. It bypasses startMMAnim, so
  // lastMorph still reports no call.
  if (!mesh.morph.empty())
    for (size_t i = 0; i < subCount; ++i)
      sub[i].startMMAnim(mesh.morph[0].name, 1.f, std::numeric_limits<uint64_t>::max());
}

// The version is passed on as the body colour, with the other variants at zero; version 0 takes
// all submeshes with their own textures.
MeshObjects::Mesh::Mesh(MeshObjects& owner, const StaticMesh& mesh, int32_t version, bool staticDraw) {
  sub = std::make_unique<VisualObjects::Item[]>(mesh.sub.size());
  for (const StaticMesh::SubMesh& s : mesh.sub) {
    if (version != 0 && !hasVariant(s.texName)) continue;
    VisualObjects::Item it = owner.implGet(mesh, s, 0, 0, version, staticDraw);
    if (!it.isEmpty()) append(std::move(it));
  }
}

MeshObjects::Mesh::Mesh(MeshObjects& owner, const StaticMesh& mesh, int32_t texVar, int32_t teethTex,
                        int32_t bodyColor)
    : made{texVar, teethTex, bodyColor} {
  sub = std::make_unique<VisualObjects::Item[]>(mesh.sub.size());
  for (const StaticMesh::SubMesh& s : mesh.sub) {
    VisualObjects::Item it = owner.implGet(mesh, s, texVar, teethTex, bodyColor, false);
    if (!it.isEmpty()) append(std::move(it));
  }
}

MeshObjects::Mesh::Mesh(const ProtoMesh* mesh, std::string_view visual, int32_t texVar, bool staticDraw)
    : proto(mesh), name(visual), made{texVar, 0, 0} {
  rec.staticDraw = staticDraw;
}

MeshObjects::Mesh::Mesh(Mesh&& other) noexcept
    : sub(std::move(other.sub)), subCount(other.subCount), anim(std::move(other.anim)), proto(other.proto),
      skeleton(other.skeleton), binder(other.binder), name(std::move(other.name)), made(other.made), fat(other.fat), placed(other.placed), rec(std::move(other.rec)) {
  // A moved-from string may keep its text, which isEmpty would see. A zero subCount keeps the
  // destructor and the loops off the array that has moved away.
  other.name.clear();
  other.subCount = 0;
  other.proto    = nullptr;
  other.skeleton = nullptr;
  other.binder   = nullptr;
}

// Swaps instead of releasing: the old handles and bone block pass to other and go when it is
// destroyed.
MeshObjects::Mesh& MeshObjects::Mesh::operator=(Mesh&& other) noexcept {
  std::swap(sub, other.sub);
  std::swap(subCount, other.subCount);
  std::swap(anim, other.anim);
  std::swap(proto, other.proto);
  std::swap(skeleton, other.skeleton);
  std::swap(binder, other.binder);
  std::swap(name, other.name);
  std::swap(made, other.made);
  std::swap(fat, other.fat);
  std::swap(placed, other.placed);
  std::swap(rec, other.rec);
  return *this;
}

MeshObjects::Mesh::~Mesh() {
  // The bones go first, then the handles from the last to the first.
  { InstanceStorage::Id drop = std::move(anim); }
  for (size_t i = subCount; i > 0; --i) { VisualObjects::Item drop = std::move(sub[i - 1]); }
}

// Handles stay where they are until the next setObjMatrix or setPose. A null skeleton keeps the
// old binder, but setObjMatrix needs both and then uses the object matrix alone.
void MeshObjects::Mesh::setSkeleton(const Skeleton* sk) {
  skeleton = sk;
  if (sk != nullptr && proto != nullptr) binder = Resources::bindMesh(*proto, *sk);
}

// A bone matrix is used as it stands, without multiplying in mt. With bind {5, 70} and 60
// matrices, handle 0 takes tr[5] and handle 1 takes mt.
void MeshObjects::Mesh::implSetObjMatrix(const Vantor::Matrix4x4& mt, const Vantor::Matrix4x4* tr, size_t trCount) {
  size_t i = 0;
  if (binder != nullptr && tr != nullptr) {
    for (; i < binder->bind.size() && i < subCount; ++i) {
      const size_t bone = binder->bind[i];
      // An attachment without its bone stays with the object.
      sub[i].setObjMatrix(bone < trCount ? tr[bone] : mt);
    }
  }
  for (; i < subCount; ++i) sub[i].setObjMatrix(mt);
}

void MeshObjects::Mesh::setObjMatrix(const Vantor::Matrix4x4& mt) {
  placed = mt;
  if (binder != nullptr && skeleton != nullptr)
    implSetObjMatrix(mt, skeleton->tr.data(), skeleton->tr.size());
  else
    implSetObjMatrix(mt, nullptr, 0);
}

// Skinned submeshes and attachments read the same matrices, so both follow one pose. Only the
// pose's address is kept for posedBy.
void MeshObjects::Mesh::setPose(const Vantor::Matrix4x4& obj, const Pose& pose) {
  placed = obj;
  rec.pose = &pose;
  ++rec.poses;
  const size_t trCount = std::min(pose.boneCount(), Pose::maxBones);
  if (!anim.isEmpty()) {
    // The pose holds at most its own bones: a block sized for more keeps the rest as it was.
    const size_t bytes = std::min(anim.asize(), trCount * sizeof(Vantor::Matrix4x4));
    anim.set(pose.transform(), 0, bytes);
  }
  implSetObjMatrix(obj, pose.transform(), trCount);
}

void MeshObjects::Mesh::setAsGhost(bool g) {
  rec.ghost = g;
  for (size_t i = 0; i < subCount; ++i) sub[i].setAsGhost(g);
}

void MeshObjects::Mesh::setFatness(float f) {
  fat = f;
  for (size_t i = 0; i < subCount; ++i) sub[i].setFatness(f);
}

void MeshObjects::Mesh::setWind(skarda::AnimationType type, float intensity) {
  rec.windType     = type;
  rec.windStrength = intensity;
  for (size_t i = 0; i < subCount; ++i) sub[i].setWind(type, intensity);
}

// The count rises on each call, so a repeat with the same values can still be told apart.
void MeshObjects::Mesh::startMMAnim(std::string_view name, float intensity, uint64_t timeUntil) {
  rec.morph.name.assign(name);
  rec.morph.intensity = intensity;
  rec.morph.timeUntil = timeUntil;
  ++rec.morph.count;
  for (size_t i = 0; i < subCount; ++i) sub[i].startMMAnim(name, intensity, timeUntil);
}

Bounds MeshObjects::Mesh::bounds() const {
  Bounds b;
  if (subCount == 0) return b;
  b = sub[0].bounds();
  for (size_t i = 1; i < subCount; ++i) b.assign(b, sub[i].bounds());
  return b;
}

// Null without a prototype, since the lookup goes by the prototype's file name.
const PfxEmitterMesh* MeshObjects::Mesh::toMeshEmitter() const {
  if (proto == nullptr) return nullptr;
  return Resources::loadEmiterMesh(proto->fname);
}

/*
 * Holds whatever represents a world object: nothing, an animated model, a plain mesh, a particle
 * emitter or a bundle of further objects, one at a time in a variant. setVisual clears the old
 * content and picks the kind from the item's or object's data; the remaining methods look at the
 * kind held and pass the call on, doing nothing or giving an empty answer where it does not apply.
 * Models and meshes may also carry a physics body, which has to follow the view.
 */
#include "objvisual.h"

#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "resources.h"
#include "world/world.h"

#include <skarda/addon/item.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <cctype>
#include <string>

namespace {

// A name longer than three letters ending in "." and the extension, in any case.
bool hasExtension(std::string_view name, std::string_view ext) {
  // ext must be given in capitals, as only the name's letters are converted. For "chest.zen" and
  // "ZEN", dot is 9 - 3 - 1 = 5, where the '.' stands.
  if (name.size() <= 3 || name.size() < ext.size() + 1) return false;
  const size_t dot = name.size() - ext.size() - 1;
  if (name[dot] != '.') return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (std::toupper(uint8_t(name[dot + 1 + i])) != ext[i]) return false;
  return true;
}

const Vantor::Matrix4x4& zeroMatrix() {
  // Kept for the whole program, because bone() returns a reference.
  static const Vantor::Matrix4x4 zero = [] {
    Vantor::Matrix4x4 m;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) m.set(c, r, 0.f);
    return m;
  }();
  return zero;
}

}  // namespace

// A variant that was moved from still holds its old alternative, so the source is emptied
// explicitly.
ObjVisual::ObjVisual(ObjVisual&& other) noexcept : val(std::move(other.val)) { other.cleanup(); }

ObjVisual& ObjVisual::operator=(ObjVisual&& other) noexcept {
  if (this == &other) return *this;
  // The old member goes before the new one comes, as when the kind changes.
  cleanup();
  val = std::move(other.val);
  other.cleanup();
  return *this;
}

ObjVisual::~ObjVisual() = default;

void ObjVisual::cleanup() { val.emplace<std::monostate>(); }

void ObjVisual::setType(Type t) {
  // Asking for the kind already held keeps its content; only a change of kind starts afresh.
  if (t == type()) return;
  cleanup();
  switch (t) {
    case M_None:
      break;
    case M_Mdl:
      val.emplace<Mdl>();
      break;
    case M_Mesh:
      val.emplace<Mesh>();
      break;
    case M_Pfx:
      val.emplace<PfxEmitter>();
      break;
    case M_Bundle:
      val.emplace<VobBundle>();
      break;
  }
}

void ObjVisual::setVisual(const skarda::IItem& item, World& world, bool staticDraw) {
  cleanup();
  if (hasExtension(item.visual, "ZEN")) {
    // An item whose visual is a ZEN becomes a bundle. Without loaded resources the bundle is built
    // from an empty tree, so the kind is the same either way.
    const Vob::Flags flags = staticDraw ? Vob::Static : Vob::None;
    if (Resources::instance() != nullptr)
      val.emplace<VobBundle>(world, item.visual, flags);
    else
      val.emplace<VobBundle>(world, Resources::VobTree{}, flags);
    return;
  }
  setType(M_Mesh);
  std::get<Mesh>(val).view = world.addView(item);
}

void ObjVisual::setVisual(const skarda::VirtualObject& vob, World& world, bool staticDraw) {
  using skarda::VisualType;
  cleanup();
  if (vob.visual == nullptr || vob.visual->name.empty()) return;
  const std::string& name = vob.visual->name;
  DynamicWorld* physics   = world.physic();

  switch (vob.visual->type) {
    case VisualType::PARTICLE_EFFECT: {
      auto& pfx = val.emplace<PfxEmitter>(world, vob);
      pfx.setActive(true);
      pfx.setLooped(true);
      return;
    }
    case VisualType::MESH:
    case VisualType::MULTI_RESOLUTION_MESH: {
      const ProtoMesh* proto = Resources::loadMesh(name);
      // A mesh that cannot be loaded leaves the visual empty, as cleanup has already run.
      if (proto == nullptr) return;
      auto& m = val.emplace<Mesh>();
      m.proto = proto;
      if (vob.show_visual) {
        m.view = world.addStaticView(proto, staticDraw);
        m.view.setWind(vob.anim_mode, vob.anim_strength);
      }
      // A mesh moved by the wind gets no collision body, and neither does a hidden one, which
      // keeps only its proto.
      const bool sways = vob.anim_mode != skarda::AnimationType::NONE && vob.anim_strength > 0;
      if (vob.show_visual && vob.cd_dynamic && !sways && physics != nullptr) m.physic.emplace(*proto, *physics, false);
      return;
    }
    case VisualType::DECAL: {
      // A decal that turns towards the camera is run as a particle emitter; a fixed one becomes a
      // mesh.
      if (vob.sprite_camera_facing_mode != skarda::SpriteAlignment::NONE) {
        auto& pfx = val.emplace<PfxEmitter>(world, vob);
        pfx.setActive(true);
        pfx.setLooped(true);
        return;
      }
      if (auto* decal = dynamic_cast<const skarda::VisualDecal*>(vob.visual.get())) {
        auto& m = val.emplace<Mesh>();
        m.view  = world.addDecalView(*decal);
      }
      return;
    }
    case VisualType::MODEL:
    case VisualType::MORPH_MESH: {
      std::string file = name;
      // Models are loaded under their MDL name: "LEVER.ASC" is looked up as "LEVER.MDL".
      if (hasExtension(file, "ASC")) file.replace(file.size() - 3, 3, "MDL");
      const ProtoMesh* proto = Resources::loadMesh(file);
      if (proto == nullptr) return;
      auto& m = val.emplace<Mdl>();
      m.proto = proto;
      m.view.setYTranslationEnable(false);
      const Skeleton* sk = proto->skeleton.get();
      m.view.setVisual(sk);
      // A hidden model keeps its skeleton and proto, but has neither body mesh nor collision.
      if (!vob.show_visual) return;
      const bool animated = sk != nullptr && sk->animation() != nullptr;
      // The static view is used only for a model that has no animation and does collide; with
      // animations, or without collision, it gets an ordinary view.
      MeshObjects::Mesh body = animated || !vob.cd_dynamic ? world.addView(proto) : world.addStaticView(proto, true);
      m.view.setVisualBody(world, std::move(body));
      if (vob.cd_dynamic && physics != nullptr) {
        m.physic.emplace(*proto, *physics, true);
        m.physic->setSkeleton(sk);
      }
      return;
    }
    case VisualType::AI_CAMERA:
    case VisualType::UNKNOWN:
    default:
      return;
  }
}

void ObjVisual::setObjMatrix(const Vantor::Matrix4x4& m) {
  if (auto* v = std::get_if<Mdl>(&val)) {
    v->view.setObjMatrix(m, true);
    // The physics body has its own matrix and would stay behind if only the view were moved.
    if (v->physic) v->physic->setObjMatrix(m);
  } else if (auto* v = std::get_if<Mesh>(&val)) {
    v->view.setObjMatrix(m);
    if (v->physic) v->physic->setObjMatrix(m);
  } else if (auto* v = std::get_if<PfxEmitter>(&val)) {
    v->setObjMatrix(m);
  } else if (auto* v = std::get_if<VobBundle>(&val)) {
    v->setObjMatrix(m);
  }
}

void ObjVisual::setSlotItem(MeshObjects::Mesh&& itm, std::string_view slot) {
  if (auto* v = std::get_if<Mdl>(&val)) {
    v->view.setSlotItem(std::move(itm), slot);
    return;
  }
  // Only models have slots. For the other kinds the mesh is still taken from the caller and
  // released here.
  MeshObjects::Mesh drop = std::move(itm);
}

void ObjVisual::setInteractive(Interactive* it) {
  if (auto* v = std::get_if<Mdl>(&val)) {
    if (v->physic) v->physic->setInteractive(it);
  } else if (auto* v = std::get_if<Mesh>(&val)) {
    if (v->physic) v->physic->setInteractive(it);
  }
}

const Animation::Sequence* ObjVisual::startAnimAndGet(std::string_view name, uint64_t tickCount, bool force) {
  if (auto* v = std::get_if<Mdl>(&val)) return v->view.startAnimAndGet(name, tickCount, force);
  return nullptr;
}

bool ObjVisual::hasAnim(std::string_view name) const {
  if (auto* v = std::get_if<Mdl>(&val)) return v->view.hasAnim(name);
  return false;
}

bool ObjVisual::updateAnimation(Npc* npc, Interactive* mobsi, World& world, uint64_t dt, bool force) {
  auto* v = std::get_if<Mdl>(&val);
  if (v == nullptr) return false;
  const bool changed = v->view.updateAnimation(npc, mobsi, world, dt, force);
  // The model's own update leaves its attachments behind, so they are brought to the new bone
  // positions here.
  if (changed) v->view.syncAttaches();
  return changed;
}

void ObjVisual::processLayers(World& world) {
  if (auto* v = std::get_if<Mdl>(&val)) v->view.processLayers(world);
}

// updateAnimation does not touch the collision body; it takes on the current pose only through
// this call.
void ObjVisual::syncPhysics() {
  auto* v = std::get_if<Mdl>(&val);
  if (v == nullptr || !v->physic) return;
  v->physic->setPose(v->view.pose().transform());
}

const ProtoMesh* ObjVisual::protoMesh() const {
  if (auto* v = std::get_if<Mdl>(&val)) return v->proto;
  if (auto* v = std::get_if<Mesh>(&val)) return v->proto;
  return nullptr;
}

const Vantor::Matrix4x4& ObjVisual::bone(size_t i) const {
  // A bone the pose lacks reads as none at all.
  if (auto* v = std::get_if<Mdl>(&val); v != nullptr && i < v->view.pose().boneCount()) return v->view.pose().bone(i);
  return zeroMatrix();
}

// Only a model writes a record, and load reads one only into a model, so the visual must be set to
// the same kind before loading.
void ObjVisual::save(Serialize& fout, const Interactive& owner) const {
  if (auto* v = std::get_if<Mdl>(&val)) v->view.save(fout, owner);
}

void ObjVisual::load(Serialize& fin, Interactive& owner) {
  if (auto* v = std::get_if<Mdl>(&val)) v->view.load(fin, owner);
}

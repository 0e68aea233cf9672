#pragma once

#include "graphics/mesh/mdlvisual.h"
#include "graphics/meshobjects.h"
#include "physics/physicmesh.h"
#include "world/objects/pfxemitter.h"
#include "world/objects/vobbundle.h"

#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace skarda {
class VirtualObject;
class IItem;
}  // namespace skarda

class Interactive;
class Npc;
class ProtoMesh;
class Serialize;
class World;

// The visual of a world object that is not a character: an animated model, a mesh, a particle
// emitter, a bundle of objects loaded from a file, or nothing. The kind follows from the visual's
// type and file name, and the owner never needs to know it.
class ObjVisual {
 public:
  enum Type : uint8_t {
    M_None   = 0,
    M_Mdl    = 1,
    M_Mesh   = 2,
    M_Pfx    = 3,
    M_Bundle = 4,
  };

  struct Mdl {
    // Empty while the object has nothing to collide with.
    std::optional<PhysicMesh> physic;
    MdlVisual view;
    const ProtoMesh* proto = nullptr;
  };
  struct Mesh {
    std::optional<PhysicMesh> physic;
    MeshObjects::Mesh view;
    const ProtoMesh* proto = nullptr;
  };

  ObjVisual() = default;
  ObjVisual(ObjVisual&& other) noexcept;
  ObjVisual& operator=(ObjVisual&& other) noexcept;
  ObjVisual(const ObjVisual&)            = delete;
  ObjVisual& operator=(const ObjVisual&) = delete;
  ~ObjVisual();

  void setVisual(const skarda::IItem& item, World& world, bool staticDraw);
  void setVisual(const skarda::VirtualObject& vob, World& world, bool staticDraw);

  Type type() const { return Type(val.index()); }
  void setObjMatrix(const Vantor::Matrix4x4& m);
  // Only a model takes slot items; any other kind drops the mesh.
  void setSlotItem(MeshObjects::Mesh&& itm, std::string_view slot);
  void setInteractive(Interactive* it);

  const Animation::Sequence* startAnimAndGet(std::string_view name, uint64_t tickCount, bool force);
  bool hasAnim(std::string_view name) const;
  // True when the pose changed; the attachments then follow it.
  bool updateAnimation(Npc* npc, Interactive* mobsi, World& world, uint64_t dt, bool force);
  void processLayers(World& world);
  void syncPhysics();

  const ProtoMesh* protoMesh() const;
  // The pose's bone of a model; one shared all-zero matrix for every other kind.
  const Vantor::Matrix4x4& bone(size_t i) const;

  // Only a model has a record: its solver's, then its pose's.
  void save(Serialize& fout, const Interactive& owner) const;
  void load(Serialize& fin, Interactive& owner);

  // The member of the current kind, null for another kind.
  const Mdl* mdl() const { return std::get_if<Mdl>(&val); }
  const Mesh* mesh() const { return std::get_if<Mesh>(&val); }
  const PfxEmitter* pfx() const { return std::get_if<PfxEmitter>(&val); }
  const VobBundle* bundle() const { return std::get_if<VobBundle>(&val); }

 private:
  void cleanup();
  void setType(Type t);

  std::variant<std::monostate, Mdl, Mesh, PfxEmitter, VobBundle> val;
};

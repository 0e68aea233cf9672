// The geometry loaders of the resource manager: meshes, skeletons, animation sets, emitter shapes,
// attachment binders, decal quads and object bundles.
#include "resources.h"

#include "graphics/mesh/animation.h"
#include "graphics/mesh/attachbinder.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "morrak.h"
#include "utils/fileext.h"

#include <Vantor/utility/log.h>
#include <skarda/model.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda/model_script.h>
#include <skarda/morph_mesh.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>
#include <skarda/world/world.h>

#include <bit>
#include <functional>
#include <stdexcept>

namespace {

// The named file of the mounted archives, or null when there is none.
std::unique_ptr<skarda::Read> openFile(std::string_view name) {
  // Takes the index from Resources::vdfsIndex, so the loaders below all search the same mounted
  // archives.
  const skarda::VfsNode* node = Resources::vdfsIndex().find(name);
  return node != nullptr ? node->open_read() : nullptr;
}

// False means the file could not be opened. An exception from T::load passes straight through to
// the caller and may leave out partly filled, so each loader decides for itself whether a damaged
// file is remembered.
template <class T>
bool readFile(std::string_view name, T& out) {
  auto r = openFile(name);
  if (r == nullptr) return false;
  out.load(r.get());
  return true;
}

// Falls back to the default VersionInfo when there is no Morrak instance, so the loaders can ask
// for the edition at any time.
uint8_t edition() {
  const Morrak* m = Morrak::inst();
  return m != nullptr ? m->version().game : Morrak::VersionInfo{}.game;
}

}  // namespace

bool Resources::DecalK::operator==(const DecalK& other) const {
  return mat == other.mat && sX == other.sX && sY == other.sY && decal2Sided == other.decal2Sided;
}

size_t Resources::DecalHash::operator()(const DecalK& k) const {
  // Equal keys have the same texture and sizes; 0 and -0 compare equal, so they hash alike.
  auto bits = [](float f) { return f == 0.f ? 0u : std::bit_cast<uint32_t>(f); };
  // Only the texture of the material goes into the hash. Materials that differ in other fields
  // merely collide and are told apart by operator==. A field added here must also be one that
  // operator== compares, or equal decals would miss each other.
  size_t h  = std::hash<const void*>()(k.mat.tex);
  h ^= std::hash<uint32_t>()(bits(k.sX)) + 0x9e3779b9 + (h << 6) + (h >> 2);
  h ^= std::hash<uint32_t>()(bits(k.sY)) + 0x9e3779b9 + (h << 6) + (h >> 2);
  h ^= size_t(k.decal2Sided);
  return h;
}

const ProtoMesh* Resources::loadMesh(std::string_view name) {
  // Without a manager (tools, records read before start-up) nothing loads.
  if (name.empty() || inst == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  return inst->implLoadMesh(name);
}

// Goes through the mesh cache, so the skeleton belongs to the cached ProtoMesh and the first
// request for a skeleton loads the whole mesh. A mesh that failed or has no skeleton gives null.
const Skeleton* Resources::loadSkeleton(std::string_view name) {
  if (name.empty() || inst == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  const ProtoMesh* m = inst->implLoadMesh(name);
  return m != nullptr ? m->skeleton.get() : nullptr;
}

const Animation* Resources::loadAnimation(std::string_view name) {
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  return inst->implLoadAnimation(std::string(name));
}

const PfxEmitterMesh* Resources::loadEmiterMesh(std::string_view name) {
  if (name.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  return inst->implLoadEmiterMesh(name);
}

const AttachBinder* Resources::bindMesh(const ProtoMesh& mesh, const Skeleton& skeleton) {
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  // Meshes without submesh ids have nothing to bind, so they all share one empty binder and take
  // no entry in bindCache.
  if (mesh.submeshId.empty()) {
    if (inst->emptyBinder == nullptr) inst->emptyBinder = std::make_unique<AttachBinder>();
    return inst->emptyBinder.get();
  }
  // The key is the pair of addresses, so an entry is right only while both objects stay alive
  // where they are. If the AttachBinder constructor throws, the slot stays null and the next call
  // builds it again.
  auto& slot = inst->bindCache[{&skeleton, &mesh}];
  if (slot == nullptr) slot = std::make_unique<AttachBinder>(skeleton, mesh);
  return slot.get();
}

const ProtoMesh* Resources::decalMesh(const skarda::VisualDecal& decal) {
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  return inst->implDecalMesh(decal);
}

const Resources::VobTree& Resources::loadVobBundle(std::string_view name) {
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  return inst->implLoadVobBundle(name);
}

Material Resources::loadMaterial(const skarda::Material& src, bool enableAlphaTest) {
  return Material(src, enableAlphaTest);
}

// Takes no lock itself: callers hold sync. A null result is stored too, so a name that cannot be
// loaded is searched for and logged once, then answered from the cache.
const ProtoMesh* Resources::implLoadMesh(std::string_view name) {
  const std::string key(name);
  if (auto it = aniMeshCache.find(key); it != aniMeshCache.end()) return it->second.get();
  // Reader exceptions leave here before anything is stored, so the next call tries again.
  std::unique_ptr<ProtoMesh> t = implLoadMeshMain(key);
  if (t == nullptr) Vantor::Log::e("unable to load mesh \"", key, "\"");
  const ProtoMesh* ret = t.get();
  aniMeshCache[key]    = std::move(t);
  return ret;
}

std::unique_ptr<ProtoMesh> Resources::implLoadMeshMain(std::string name) {
  if (FileExt::hasExt(name, "3DS")) {
    FileExt::exchangeExt(name, "3DS", "MRM");
    skarda::MultiResolutionMesh mesh;
    if (!readFile(name, mesh) || mesh.sub_meshes.empty()) return nullptr;
    PackedMesh packed(mesh, PackedMesh::PK_Visual);
    return std::make_unique<ProtoMesh>(std::move(packed), name);
  }

  if (FileExt::hasExt(name, "MMS") || FileExt::hasExt(name, "MMB")) {
    FileExt::exchangeExt(name, "MMS", "MMB");
    skarda::MorphMesh mesh;
    // A missing morph mesh throws where the other branches return null, so implLoadMesh stores
    // nothing and the exception reaches the caller of loadMesh. A morph mesh that opens but has no
    // submeshes is remembered as a failure.
    if (!readFile(name, mesh)) throw std::runtime_error("failed to open resource: " + name);
    if (mesh.mesh.sub_meshes.empty()) return nullptr;
    PackedMesh packed(mesh.mesh, PackedMesh::PK_VisualMorph);
    return std::make_unique<ProtoMesh>(std::move(packed), mesh.animations, name);
  }

  if (FileExt::hasExt(name, "MDS")) {
    // The set stays owned by animCache. The skeleton built below is only handed a raw pointer to
    // it.
    const Animation* anim = implLoadAnimation(name);
    if (anim == nullptr) return nullptr;

    const std::string defMesh(anim->defaultMesh());
    std::string meshName = defMesh;
    if (!FileExt::exchangeExt(meshName, nullptr, "MDM")) FileExt::exchangeExt(meshName, "ASC", "MDM");

    // The hierarchy is named after the default mesh, or after the script when there is none.
    // Whatever follows the last dot is replaced: BODY.ASC gives BODY.MDH, and BODY without a dot
    // gets one first.
    std::string hierName = defMesh.empty() ? name : defMesh;
    if (const size_t dot = hierName.rfind('.'); dot != std::string::npos)
      hierName.resize(dot + 1);
    else
      hierName += '.';
    hierName += "MDH";

    skarda::ModelHierarchy hierarchy;
    if (readFile(hierName, hierarchy)) {
      auto skeleton = std::make_unique<Skeleton>(hierarchy, anim, name);
      skarda::ModelMesh mdm;
      // The mesh file is optional: without it the ProtoMesh is made from the hierarchy alone. The
      // skeleton is moved only after a successful read, so the next line still owns it.
      if (readFile(meshName, mdm)) return std::make_unique<ProtoMesh>(mdm, std::move(skeleton), name);
      return std::make_unique<ProtoMesh>(hierarchy, std::move(skeleton), name);
    }

    // Tried only when there is no MDH file. An MDL holds the hierarchy and the geometry together,
    // so one read serves both the skeleton and the mesh.
    FileExt::exchangeExt(hierName, "MDH", "MDL");
    skarda::Model model;
    if (readFile(hierName, model)) {
      auto skeleton = std::make_unique<Skeleton>(model.hierarchy, anim, name);
      return std::make_unique<ProtoMesh>(model, std::move(skeleton), name);
    }
    return nullptr;
  }

  if (FileExt::hasExt(name, "MDM") || FileExt::hasExt(name, "ASC")) {
    FileExt::exchangeExt(name, "ASC", "MDM");
    skarda::ModelMesh mdm;
    if (!hasFile(name) || !readFile(name, mdm)) return nullptr;
    return std::make_unique<ProtoMesh>(mdm, nullptr, name);
  }

  if (FileExt::hasExt(name, "MDL")) {
    skarda::Model model;
    if (!hasFile(name) || !readFile(name, model)) return nullptr;
    auto skeleton = std::make_unique<Skeleton>(model.hierarchy, nullptr, name);
    return std::make_unique<ProtoMesh>(model, std::move(skeleton), name);
  }

  // A bare name lacks the size and sidedness that implDecalMesh takes from the VisualDecal, so no
  // quad can be built here.
  if (FileExt::hasExt(name, "TGA")) {
    Vantor::Log::e("decals should be loaded by Resources::implDecalMesh instead");
    return nullptr;
  }
  return nullptr;
}

const Animation* Resources::implLoadAnimation(std::string name) {
  if (auto it = animCache.find(name); it != animCache.end()) return it->second.get();
  // Kept before the extension changes, so that the result is stored under the name callers ask for
  // and the lookup above finds it.
  const std::string key = name;
  std::unique_ptr<Animation> ret;
  // Shorter names cannot hold a dot and a three-letter extension, and the size() - 4 below would
  // wrap around for them.
  if (name.size() > 3) {
    if (edition() == 2) FileExt::exchangeExt(name, "MDS", "MSB");
    auto file = openFile(name);
    if (file != nullptr && (FileExt::hasExt(name, "MSB") || FileExt::hasExt(name, "MDS"))) {
      skarda::ModelScript script;
      script.load(file.get());
      // The Animation gets the name without its extension: HUMANS.MSB is passed as HUMANS.
      ret = std::make_unique<Animation>(script, std::string_view(name).substr(0, name.size() - 4));
    }
  }
  const Animation* p = ret.get();
  animCache[key]     = std::move(ret);
  return p;
}

const PfxEmitterMesh* Resources::implLoadEmiterMesh(std::string_view name) {
  const std::string key(name);
  if (auto it = emiMeshCache.find(key); it != emiMeshCache.end()) return it->second.get();
  // Stored empty first: a reader exception leaves the name known as a failure.
  auto& slot = emiMeshCache[key];
  std::string file(name);
  // The result of the exchange doubles as the test for a 3DS name. Names that are neither 3DS nor
  // MDM leave the slot null and are remembered that way.
  if (FileExt::exchangeExt(file, "3DS", "MRM")) {
    skarda::MultiResolutionMesh mesh;
    if (readFile(file, mesh) && !mesh.sub_meshes.empty()) {
      PackedMesh packed(mesh, PackedMesh::PK_Visual);
      slot = std::make_unique<PfxEmitterMesh>(packed);
    }
  } else if (FileExt::hasExt(file, "MDM")) {
    skarda::ModelMesh mdm;
    if (hasFile(file) && readFile(file, mdm)) slot = std::make_unique<PfxEmitterMesh>(mdm);
  }
  return slot.get();
}

// The corners lie at -1 and 1, so sX and sY are half sizes: sX = 50 spans x from -50 to 50, a
// width of 100. Previous contents of both buffers are replaced.
void Resources::decalGeometry(float sX, float sY, bool twoSided, std::vector<Vertex>& vbo,
                              std::vector<uint32_t>& ibo) {
  static const Vertex quad[8] = {
      {{-1, -1, 0}, {0, 0, -1}, {0, 1}, 0xFFFFFFFF}, {{1, -1, 0}, {0, 0, -1}, {1, 1}, 0xFFFFFFFF},
      {{1, 1, 0}, {0, 0, -1}, {1, 0}, 0xFFFFFFFF},   {{-1, 1, 0}, {0, 0, -1}, {0, 0}, 0xFFFFFFFF},
      {{-1, -1, 0}, {0, 0, 1}, {0, 1}, 0xFFFFFFFF},  {{1, -1, 0}, {0, 0, 1}, {1, 1}, 0xFFFFFFFF},
      {{1, 1, 0}, {0, 0, 1}, {1, 0}, 0xFFFFFFFF},    {{-1, 1, 0}, {0, 0, 1}, {0, 0}, 0xFFFFFFFF},
  };
  vbo.assign(std::begin(quad), std::end(quad));
  for (auto& v : vbo) {
    v.pos[0] *= sX;
    v.pos[1] *= sY;
  }
  ibo = {0, 1, 2, 0, 2, 3};
  // The back uses its own four vertices, whose normals point the other way, and the reverse
  // winding: 4, 6, 5 against 0, 1, 2. A one-sided decal still carries all eight vertices but never
  // indexes the last four.
  if (twoSided) ibo.insert(ibo.end(), {4, 6, 5, 4, 7, 6});
}

const ProtoMesh* Resources::implDecalMesh(const skarda::VisualDecal& decal) {
  DecalK key;
  key.mat = Material(decal);
  // A decal without a texture is turned away before the cache, so nothing is stored and a later
  // call checks again.
  if (key.mat.tex == nullptr) return nullptr;
  key.sX          = decal.dimension.x;
  key.sY          = decal.dimension.y;
  key.decal2Sided = decal.two_sided;
  if (auto it = decalMeshCache.find(key); it != decalMeshCache.end()) return it->second.get();

  std::vector<Vertex> vbo;
  std::vector<uint32_t> ibo;
  decalGeometry(key.sX, key.sY, key.decal2Sided, vbo, ibo);
  // The mesh takes its material from the key, so it must be built before the key is moved into the
  // cache.
  auto mesh            = std::make_unique<ProtoMesh>(key.mat, std::move(vbo), std::move(ibo));
  const ProtoMesh* ret = mesh.get();
  decalMeshCache.emplace(std::move(key), std::move(mesh));
  return ret;
}

// Every failure ends as an empty tree in the cache, so callers get a valid reference and the file
// is not tried again. The tree sits behind a pointer, which keeps the returned reference good
// after the pointer moves into zenCache.
const Resources::VobTree& Resources::implLoadVobBundle(std::string_view name) {
  const std::string key(name);
  if (auto it = zenCache.find(key); it != zenCache.end()) return *it->second;
  auto ret = std::make_unique<VobTree>();
  try {
    auto file = openFile(name);
    // Thrown only to reach the handler below, so a missing file and a damaged one are logged and
    // stored alike.
    if (file == nullptr) throw std::runtime_error("failed to open resource: " + key);
    // Any edition other than 1 is read in the MORRAK_2 layout.
    const auto version = edition() == 1 ? skarda::GameVersion::MORRAK_1 : skarda::GameVersion::MORRAK_2;
    skarda::World world;
    world.load(file.get(), version);
    *ret = std::move(world.world_vobs);
  } catch (...) {
    Vantor::Log::e("unable to load Zen-file: \"", key, "\"");
    ret->clear();
  }
  const VobTree& out = *ret;
  zenCache[key]      = std::move(ret);
  return out;
}

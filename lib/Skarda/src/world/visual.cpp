/*
 * Reads the visual sub-objects of world objects and holds the two shared tables that go with them.
 * Only the decal has fields of its own; the other classes just run the base load. The base load
 * does not set `type`: whoever reads a visual looks its class up in `visual_type_map` and fills it
 * in.
 */
#include <skarda/archive.h>
#include <skarda/world/visual.h>

namespace skarda {
// A class listed here must derive from `Visual`, since a successful lookup is what justifies the
// downcast in `VirtualObject::load_visual`.
const std::unordered_map<ObjectType, VisualType> visual_type_map = {
    {ObjectType::zCDecal, VisualType::DECAL},
    {ObjectType::zCMesh, VisualType::MESH},
    {ObjectType::zCProgMeshProto, VisualType::MULTI_RESOLUTION_MESH},
    {ObjectType::zCParticleFX, VisualType::PARTICLE_EFFECT},
    {ObjectType::zCAICamera, VisualType::AI_CAMERA},
    {ObjectType::zCModel, VisualType::MODEL},
    {ObjectType::zCMorphMesh, VisualType::MORPH_MESH},
};

const std::shared_ptr<Visual> DEFAULT_VISUAL = std::make_shared<Visual>();

void VisualDecal::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
  // For a world object's decal this value is replaced by the object's `visual_name` afterwards.
  name             = r.read_string();
  dimension        = r.read_vec2();
  offset           = r.read_vec2();
  two_sided        = r.read_bool();
  alpha_func       = static_cast<AlphaFunction>(r.read_enum());
  texture_anim_fps = r.read_float();
  if (version == GameVersion::MORRAK_2) {
    alpha_weight    = r.read_byte();
    ignore_daylight = r.read_bool();
  }
}

VisualDecal VisualDecal::parse(ReadArchive& r, GameVersion version) {
  VisualDecal decal;
  decal.load(r, version);
  return decal;
}

void VisualMesh::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualMultiResolutionMesh::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualParticleEffect::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualCamera::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualModel::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualMorphMesh::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}
}  // namespace skarda

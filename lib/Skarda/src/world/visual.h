#pragma once
#include <skarda/object.h>

#include <cstdint>
#include <string>

namespace skarda {
enum class VisualType : std::uint8_t {
  DECAL                 = 0,
  MESH                  = 1,
  MULTI_RESOLUTION_MESH = 2,
  PARTICLE_EFFECT       = 3,
  AI_CAMERA             = 4,
  MODEL                 = 5,
  MORPH_MESH            = 6,
  UNKNOWN               = 7,

  decal                 = DECAL,
  mesh                  = MESH,
  multi_resolution_mesh = MULTI_RESOLUTION_MESH,
  proto_mesh            = MULTI_RESOLUTION_MESH,
  particle_effect       = PARTICLE_EFFECT,
  particle_system       = PARTICLE_EFFECT,
  ai_camera             = AI_CAMERA,
  model                 = MODEL,
  morph_mesh            = MORPH_MESH,
  unknown               = UNKNOWN,
};

/// Base of the visual sub-objects of world objects; never created from a file on its own.
class Visual : public Object {
 public:
  VisualType type = VisualType::UNKNOWN;
  std::string name;
};

// The visual classes read no fields of their own yet.

class VisualDecal : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCDecal;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VisualMesh : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMesh;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VisualMultiResolutionMesh : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCProgMeshProto;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VisualParticleEffect : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCParticleFX;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VisualCamera : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCAICamera;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VisualModel : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCModel;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VisualMorphMesh : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMorphMesh;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda

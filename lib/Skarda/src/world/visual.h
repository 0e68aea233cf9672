#pragma once
#include <skarda/material.h>
#include <skarda/object.h>
#include <skarda/vecmath.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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

class VisualDecal : public Visual {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCDecal;

  Vec2 dimension;
  Vec2 offset;
  bool two_sided            = false;
  AlphaFunction alpha_func  = AlphaFunction::DEFAULT;
  float texture_anim_fps    = 0;
  std::uint8_t alpha_weight = 0;
  bool ignore_daylight      = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  /// A new decal (its `type` UNKNOWN) after `load`.
  static VisualDecal parse(ReadArchive& r, GameVersion version);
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
/// The kind of each visual class, by object type: exactly the seven visual classes.
extern const std::unordered_map<ObjectType, VisualType> visual_type_map;

/// The visual of every record that has none of its own: type UNKNOWN, no name. Shared and never
/// changed, so loads on several threads may hand it out.
extern const std::shared_ptr<Visual> DEFAULT_VISUAL;
}  // namespace skarda

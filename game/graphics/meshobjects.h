#pragma once

#include "graphics/bounds.h"
#include "graphics/instancestorage.h"
#include "graphics/visualobjects.h"

#include <skarda/world/vob.h>

#include <Vantor/math/matrix.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Vantor {
class Texture2d;
}

class AttachBinder;
class PfxEmitterMesh;
class Pose;
class ProtoMesh;
class Skeleton;
class StaticMesh;

// The factory of mesh instances of one scene: what the game holds for a visible model. An instance
// owns one store object per drawable submesh, resolves texture variants when it is made, owns the
// bone block of a skinned model and places its objects from an object matrix or a pose.
class MeshObjects {
 public:
  // A view of one handle of an instance.
  class Node {
   public:
    explicit Node(const VisualObjects::Item* it) : it(it) {}
    const Bounds& bounds() const { return it->bounds(); }
    const Material& material() const { return it->material(); }
    Vantor::Matrix4x4 position() const { return it->position(); }
    const StaticMesh* mesh() const { return it->mesh(); }
    std::pair<uint32_t, uint32_t> meshSlice() const { return it->meshSlice(); }

   private:
    const VisualObjects::Item* it = nullptr;
  };

  class Mesh {
   public:
    Mesh() = default;
    // All attachments and skinned meshes of a model.
    Mesh(MeshObjects& owner, const ProtoMesh& mesh, int32_t texVar, int32_t teethTex, int32_t bodyColor,
         bool staticDraw);
    // One static mesh as an attachment: with a non-zero version only its variant submeshes.
    Mesh(MeshObjects& owner, const StaticMesh& mesh, int32_t version, bool staticDraw);
    // One static mesh with all its submeshes, always movable.
    Mesh(MeshObjects& owner, const StaticMesh& mesh, int32_t texVar, int32_t teethTex, int32_t bodyColor);
    // A handle that draws nothing but keeps its visual's name and its place: what model code
    // attaches while the world has no scene to draw in (tools, tests, a level without a view).
    explicit Mesh(std::string_view visual, int32_t texVar = 0, int32_t teethTex = 0, int32_t bodyColor = 0)
        : name(visual), made{texVar, teethTex, bodyColor} {}
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(Mesh&& other) noexcept;
    Mesh(const Mesh&)            = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    bool isEmpty() const { return subCount == 0 && name.empty(); }
    std::string_view visualName() const { return name; }
    // The texture variant, teeth texture and body colour the mesh was made with.
    int32_t texVar() const { return made.texVar; }
    int32_t teethTex() const { return made.teethTex; }
    int32_t bodyColor() const { return made.bodyColor; }
    float fatness() const { return fat; }
    // The last matrix the mesh was placed with.
    const Vantor::Matrix4x4& objMatrix() const { return placed; }
    const ProtoMesh* protoMesh() const { return proto; }
    size_t nodesCount() const { return subCount; }
    Node node(size_t i) const { return Node(&sub[i]); }
    // The bone block, empty without skinned meshes.
    const InstanceStorage::Id& bones() const { return anim; }

    void setObjMatrix(const Vantor::Matrix4x4& mt);
    void setPose(const Vantor::Matrix4x4& obj, const Pose& pose);
    void setSkeleton(const Skeleton* sk);
    void setAsGhost(bool g);
    void setFatness(float f);
    void setWind(skarda::AnimationType type, float intensity);
    void startMMAnim(std::string_view anim, float intensity, uint64_t timeUntil);

    Bounds bounds() const;
    const PfxEmitterMesh* toMeshEmitter() const;

   private:
    void implSetObjMatrix(const Vantor::Matrix4x4& mt, const Vantor::Matrix4x4* tr, size_t trCount);
    void append(VisualObjects::Item&& it) { sub[subCount++] = std::move(it); }

    std::unique_ptr<VisualObjects::Item[]> sub;
    size_t subCount = 0;
    InstanceStorage::Id anim;
    const ProtoMesh* proto       = nullptr;
    const Skeleton* skeleton     = nullptr;
    const AttachBinder* binder   = nullptr;
    std::string name;
    struct Made {
      int32_t texVar = 0, teethTex = 0, bodyColor = 0;
    } made;
    float fat                = 0;
    Vantor::Matrix4x4 placed = Vantor::Matrix4x4::mkIdentity();

    // The look and binding calls a handle was given last, kept also by a handle that draws
    // nothing, so model code works the same with and without a scene.
   public:
    // A drawless handle of a prototype: keeps the prototype, its name and how it was asked for.
    Mesh(const ProtoMesh* proto, std::string_view visual, int32_t texVar, bool staticDraw);
    struct MorphCall {
      std::string name;
      float intensity    = 0;
      uint64_t timeUntil = 0;
      size_t count       = 0;
    };
    bool isStaticDraw() const { return rec.staticDraw; }
    bool isGhost() const { return rec.ghost; }
    skarda::AnimationType windType() const { return rec.windType; }
    float windStrength() const { return rec.windStrength; }
    const Skeleton* boundSkeleton() const { return skeleton; }
    // The pose of the last setPose, and how many there were.
    const Pose* posedBy() const { return rec.pose; }
    size_t poseCount() const { return rec.poses; }
    const MorphCall& lastMorph() const { return rec.morph; }

   private:
    struct Record {
      bool staticDraw                = false;
      bool ghost                     = false;
      skarda::AnimationType windType = skarda::AnimationType::NONE;
      float windStrength             = 0;
      const Pose* pose               = nullptr;
      size_t poses                   = 0;
      MorphCall morph;
    } rec;
  };

  explicit MeshObjects(VisualObjects& parent) : parent(parent) {}

 private:
  VisualObjects::Item implGet(const StaticMesh& mesh, const StaticMesh::SubMesh& sub, int32_t texVar,
                              int32_t teethTex, int32_t bodyColor, bool staticDraw);
  static const Vantor::Texture2d* solveTex(const Vantor::Texture2d* def, std::string_view name, int32_t v,
                                           int32_t c);

  VisualObjects& parent;
};

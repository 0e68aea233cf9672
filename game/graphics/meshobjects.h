#pragma once

#include <Vantor/math/matrix.h>

#include <cstdint>
#include <string>
#include <string_view>

class ProtoMesh;

// The mesh instances of a scene. This form is the handle alone: it keeps the visual it was made
// for, its texture variant and where it stands; drawing comes with the scene's GPU store.
class MeshObjects {
 public:
  class Mesh {
   public:
    Mesh() = default;
    // A mesh of that visual; an empty name is an empty mesh.
    Mesh(std::string_view visual, int32_t texVar, int32_t teethTex, int32_t bodyColor)
        : visual(visual), texVar(texVar), teethTex(teethTex), bodyColor(bodyColor) {}
    Mesh(Mesh&&) noexcept            = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    Mesh(const Mesh&)                = delete;
    Mesh& operator=(const Mesh&)     = delete;

    bool isEmpty() const { return visual.empty(); }
    // The model prototype behind the mesh; null until meshes are loaded through the scene.
    const ProtoMesh* protoMesh() const { return nullptr; }
    void setObjMatrix(const Vantor::Matrix4x4& m) { matrix = m; }
    const Vantor::Matrix4x4& objMatrix() const { return matrix; }
    void setFatness(float f) { fatness = f; }
    void setAsGhost(bool g) { ghost = g; }

    std::string visual;
    int32_t texVar    = 0;
    int32_t teethTex  = 0;
    int32_t bodyColor = 0;
    float fatness     = 0;
    bool ghost        = false;

   private:
    Vantor::Matrix4x4 matrix = Vantor::Matrix4x4::mkIdentity();
  };
};

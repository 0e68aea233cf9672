#pragma once

#include "resources.h"

#include <Vantor/math/basicpoint.h>

#include <skarda/material.h>
#include <skarda/mesh.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/soft_skin_mesh.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

// The packed form of one mesh: meshlets of at most 64 vertices and 64 triangles laid out at a fixed
// stride (the GPU programs read them by meshlet number), sub-mesh ranges over whole meshlets, and
// optionally the ray-tracing hierarchies of a world. Built once in the constructor, read-only after.
//
// Source meshes come from archives and mods with their indices as stored: every constructor checks
// the indices of each triangle first and leaves out the ones that point outside the mesh, with one
// error line per mesh. No scratch state is shared, so two threads may pack one source at once.
class PackedMesh {
 public:
  using UVec4 = Vantor::BasicPoint<std::uint32_t, 4>;

  enum : std::uint32_t {
    MaxVert     = 64,
    MaxPrim     = 64,
    MaxInd      = MaxPrim * 3,
    MaxMeshlets = 16,
  };

  enum PkgType : std::uint32_t {
    PK_Visual      = 0,
    PK_VisualLnd   = 1,
    PK_VisualMorph = 2,
    PK_Physic      = 3,
  };

  // The kind of a node in the top four bits of a two-wide hierarchy reference.
  enum BVH_NodeType : std::uint32_t {
    BVH_NullNode = 0x00000000,
    BVH_BoxNode  = 0x10000000,
    BVH_Tri1Node = 0x20000000,
    BVH_Tri2Node = 0x30000000,
  };

  struct SubMesh {
    skarda::Material material;
    std::size_t iboOffset = 0;
    std::size_t iboLength = 0;
  };

  struct Cluster {
    Vantor::Vec3 pos;
    float r = 0;
  };

  struct Vert {
    std::uint32_t first                = 0;
    std::uint32_t second               = 0;
    bool operator==(const Vert&) const = default;
  };

  struct Prim {
    std::uint32_t primId = 0;
    std::uint32_t mat    = 0;
  };

  struct SkeletalData {
    Vantor::Vec3 localPositions[4];
    std::uint8_t boneIndices[4] = {};
    float weights[4]            = {};
  };

  struct Fragment {
    Vantor::Vec3 centroid;
    Vantor::Vec3 bbmin;
    Vantor::Vec3 bbmax;
    std::uint32_t ibo[4] = {};
    std::uint32_t prim0  = 0;
    std::uint32_t prim1  = 0xFFFFFFFF;
  };

  struct HalfEdge {
    float sah          = 0;
    std::uint32_t iMax = 0;
    std::uint32_t iMin = 0;
    std::uint32_t prim = 0;
  };

  // The GPU record of the two-wide hierarchy: a box node holds both children's boxes, a leaf its
  // first corner, the edge vectors to the other corners and its first triangle number.
  struct BVHNode {
    Vantor::Vec3 lmin;
    std::uint32_t left = 0;
    Vantor::Vec3 lmax;
    std::uint32_t right = 0;
    Vantor::Vec3 rmin;
    std::uint32_t padd0 = 0;
    Vantor::Vec3 rmax;
    std::uint32_t padd1 = 0;
  };

  // The GPU record of an eight-wide compressed node (five 16-byte words).
  struct CWBVH8 {
    Vantor::Vec3 p;
    std::uint8_t e[3]         = {};
    std::uint8_t imask        = 0;
    std::uint32_t pNodes      = 0;
    std::uint32_t pPrimitives = 0;
    std::uint8_t meta[8]      = {};
    std::uint8_t qmin_x[8]    = {};
    std::uint8_t qmax_x[8]    = {};
    std::uint8_t qmin_y[8]    = {};
    std::uint8_t qmax_y[8]    = {};
    std::uint8_t qmin_z[8]    = {};
    std::uint8_t qmax_z[8]    = {};
  };

  struct Block {
    Vantor::Vec3 bbmin;
    Vantor::Vec3 bbmax;
    Fragment* frag   = nullptr;
    std::size_t size = 0;
  };

  // One entry per triangle corner, sorted by vertex key so the triangles around a vertex are one
  // binary search away.
  class PrimitiveHeap {
   public:
    struct Entry {
      std::uint64_t key   = 0;
      std::uint32_t value = 0;
    };
    using iterator = std::vector<Entry>::iterator;

    void reserve(std::size_t n) { data.reserve(n); }
    void clear() { data.clear(); }
    std::size_t size() const { return data.size(); }
    bool empty() const { return data.empty(); }
    void push_back(std::uint64_t key, std::uint32_t value) { data.push_back({key, value}); }
    void sort();
    iterator begin() { return data.begin(); }
    iterator end() { return data.end(); }
    void erase(iterator b, iterator e) { data.erase(b, e); }
    std::pair<iterator, iterator> equal_range(std::uint64_t key);

   private:
    std::vector<Entry> data;
  };

  // The meshlet under construction.
  struct Meshlet {
    Vert vert[MaxVert];
    std::uint8_t indexes[MaxInd] = {};
    std::uint8_t vertSz          = 0;
    std::uint8_t indSz           = 0;
    Cluster bounds;

    bool insert(const Vert& a, const Vert& b, const Vert& c);
    void clear();
    bool validate() const { return true; }

    // Slots whose position index lies outside the list are not counted.
    void updateBounds(const std::vector<skarda::Vec3>& positions);
    void updateBounds(const skarda::Mesh& mesh);
    void updateBounds(const skarda::MultiResolutionMesh& mesh);

    bool canMerge(const Meshlet& other) const;
    bool hasIntersection(const Meshlet& other) const;
    float qDistance(const Meshlet& other) const;
    // Appends the other meshlet's triangles. Checks canMerge first and changes nothing when the
    // two do not fit together, since the slots would otherwise run past the arrays.
    void merge(const Meshlet& other);

    void flush(std::vector<Resources::Vertex>& vertices, std::vector<std::uint32_t>& indices,
               std::vector<std::uint8_t>& indices8, std::vector<Cluster>& meshletBounds,
               const skarda::Mesh& mesh) const;
    void flush(std::vector<Resources::Vertex>& vertices, std::vector<Resources::VertexA>& verticesA,
               std::vector<std::uint32_t>& indices, std::vector<std::uint8_t>& indices8,
               std::vector<std::uint32_t>* verticesId, const std::vector<skarda::Vec3>& positions,
               const std::vector<skarda::MeshWedge>& wedges, const std::vector<SkeletalData>* skeletal) const;

   private:
    void flushIndices(std::vector<std::uint32_t>& indices, std::vector<std::uint8_t>& indices8,
                      std::size_t base) const;
  };

  PackedMesh(const skarda::Mesh& mesh, PkgType type);
  // As above with the software ray-tracing switch given, instead of read from the game's options.
  PackedMesh(const skarda::Mesh& mesh, PkgType type, bool softwareRT);
  PackedMesh(const skarda::MultiResolutionMesh& mesh, PkgType type);
  explicit PackedMesh(const skarda::SoftSkinMesh& mesh);

  // Whether world packages carry the two-wide hierarchy: the game's option, read here only.
  static bool softwareRayTracing();

  std::pair<Vantor::Vec3, Vantor::Vec3> bbox() const { return {mBbox[0], mBbox[1]}; }
  void debug(std::ostream& out) const;

  // The ray-tracing hierarchies of a world mesh; each replaces its previous content.
  void packBVH2(const skarda::Mesh& mesh);
  void packBVH(const skarda::Mesh& mesh) { packBVH2(mesh); }
  void packCWBVH8(const skarda::Mesh& mesh);

  static std::vector<Fragment> packQuads(const skarda::Mesh& mesh);
  static void quadAddPrim(Fragment& f, const skarda::Mesh& mesh, std::uint32_t prim0, std::uint32_t prim1,
                          std::uint32_t iMin, std::uint32_t iMax);

  static void packBlocks(Block* out, std::uint32_t& outSz, std::uint8_t destSz, Fragment* frag,
                         std::size_t size);
  static std::pair<std::uint32_t, bool> findNodeSplitSah(Fragment* frag, std::size_t size);
  static std::pair<std::uint32_t, float> findNodeSplit(const Fragment* frag, std::size_t size, bool useSah);
  static void computeBbox(Vantor::Vec3& bbmin, Vantor::Vec3& bbmax, const Fragment* frag, std::size_t size);
  static CWBVH8 nodeFromBlocks(Block* blocks);

  // The subtree over a range of fragments, appended to nodes; its reference, 0 for an empty range.
  std::uint32_t packBVH2(const skarda::Mesh& mesh, std::vector<BVHNode>& nodes, Fragment* frag,
                         std::size_t size, std::size_t parentSz);
  // The eight-wide node over a range, its children appended to nodes; a zero node for an empty range.
  CWBVH8 packCWBVH8(const skarda::Mesh& mesh, std::vector<UVec4>& nodes, Fragment* frag, std::size_t size);

  // The median variant: ranges halved along their longest axis for three levels, children in
  // octant order, leaf corners read through the caller's index list at the fragment's first
  // triangle number (entries outside the list or naming a missing vertex give zero corners).
  // Nothing in the game calls it.
  CWBVH8 packCWBVH8(const skarda::Mesh& mesh, std::vector<UVec4>& nodes,
                    const std::vector<std::uint32_t>& ibo, Fragment* frag, std::size_t size);
  static void packCW8Blocks(Block* out, std::uint32_t& outSz, const skarda::Mesh& mesh,
                            std::vector<UVec4>& nodes, Fragment* frag, std::size_t size, std::uint8_t depth);
  // Rearranges the blocks so that slot s holds the block lying most in the direction of octant s.
  // Always writes all eight slots: the caller passes an array of eight.
  static void orderBlocks(Block* blocks, std::uint32_t numBlocks, Vantor::Vec3 bbmin, Vantor::Vec3 bbmax);

  // Over-all meshlet fill, logged; a diagnostic that no packing path calls.
  static void dbgUtilization(const std::vector<Meshlet>& meshlets);
  // Writes the meshlets as "dbg.obj" in the working folder; a diagnostic that no packing path calls.
  static void dbgMeshlets(const skarda::Mesh& mesh, const std::vector<const Meshlet*>& meshlets);

  std::vector<Resources::Vertex> vertices;
  std::vector<Resources::VertexA> verticesA;
  std::vector<std::uint32_t> indices;
  std::vector<std::uint8_t> indices8;
  std::vector<SubMesh> subMeshes;
  std::vector<Cluster> meshletBounds;
  std::vector<std::uint32_t> verticesId;
  bool isUsingAlphaTest = true;
  std::vector<BVHNode> bvhNodes;
  std::vector<UVec4> bvh8Nodes;

 private:
  static bool addTriangle(Meshlet& dest, const skarda::Mesh* mesh, const skarda::SubMesh* proto,
                          std::size_t id);
  static std::vector<Meshlet> buildMeshlets(const skarda::Mesh* mesh, const skarda::SubMesh* proto,
                                            PrimitiveHeap& heap, std::vector<bool>& used);

  void packMeshletsLnd(const skarda::Mesh& mesh, const std::vector<std::uint32_t>& triangles);
  void packMeshletsObj(const skarda::MultiResolutionMesh& mesh, PkgType type,
                       const std::vector<SkeletalData>* skeletal);
  void packPhysics(const skarda::Mesh& mesh, PkgType type, const std::vector<std::uint32_t>& triangles);
  void packBVH2(const skarda::Mesh& mesh, const std::vector<std::uint32_t>& triangles);
  void computeBbox();

  static std::vector<Fragment> packQuads(const skarda::Mesh& mesh,
                                         const std::vector<std::uint32_t>& triangles);
  CWBVH8 buildCW8(const skarda::Mesh& mesh, std::vector<UVec4>& nodes, const std::vector<std::uint32_t>* ibo,
                  Fragment* frag, std::size_t size);

  Vantor::Vec3 mBbox[2];
};

// Whether two materials draw alike: the fields that change how a surface looks, compared in order.
// Name, collision, light-map, collapse and alpha settings do not count.
bool isVisuallySame(const skarda::Material& a, const skarda::Material& b);

static_assert(sizeof(PackedMesh::Cluster) == 16);
static_assert(sizeof(PackedMesh::BVHNode) == 64);
static_assert(offsetof(PackedMesh::BVHNode, left) == 12);
static_assert(offsetof(PackedMesh::BVHNode, lmax) == 16);
static_assert(offsetof(PackedMesh::BVHNode, right) == 28);
static_assert(offsetof(PackedMesh::BVHNode, rmin) == 32);
static_assert(offsetof(PackedMesh::BVHNode, padd0) == 44);
static_assert(offsetof(PackedMesh::BVHNode, rmax) == 48);
static_assert(offsetof(PackedMesh::BVHNode, padd1) == 60);
static_assert(sizeof(PackedMesh::CWBVH8) == 80);
static_assert(offsetof(PackedMesh::CWBVH8, e) == 12);
static_assert(offsetof(PackedMesh::CWBVH8, imask) == 15);
static_assert(offsetof(PackedMesh::CWBVH8, pNodes) == 16);
static_assert(offsetof(PackedMesh::CWBVH8, pPrimitives) == 20);
static_assert(offsetof(PackedMesh::CWBVH8, meta) == 24);
static_assert(offsetof(PackedMesh::CWBVH8, qmin_x) == 32);
static_assert(offsetof(PackedMesh::CWBVH8, qmax_x) == 40);
static_assert(offsetof(PackedMesh::CWBVH8, qmin_y) == 48);
static_assert(offsetof(PackedMesh::CWBVH8, qmax_y) == 56);
static_assert(offsetof(PackedMesh::CWBVH8, qmin_z) == 64);
static_assert(offsetof(PackedMesh::CWBVH8, qmax_z) == 72);
static_assert(sizeof(PackedMesh::UVec4) == 16);

/*
 * Gathers pieces of static geometry on the CPU and turns them into one top-level structure with
 * its lookup tables. Callers add every piece first and then call buildTlas, which uploads what was
 * gathered and empties the lists, so each rebuild starts from nothing. The lists hold plain
 * pointers to textures, buffers and structures, so these must stay alive and in place until
 * buildTlas is done. An instance's id is its position in the record table, and a record's
 * instanceId is its position in the texture, vertex and index arrays.
 */
#include "rtscene.h"

#include "graphics/mesh/staticmesh.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/utility/log.h>

namespace {

// Bytes from one vertex to the next; it has to change together with the mesh's vertex layout.
constexpr size_t vertexStride = 36;

Vantor::RtInstanceFlags operator|(Vantor::RtInstanceFlags a, Vantor::RtInstanceFlags b) {
  return Vantor::RtInstanceFlags(uint8_t(a) | uint8_t(b));
}

bool takesPart(Material::AlphaFunc a) {
  return a == Material::Solid || a == Material::AlphaTest || a == Material::Water;
}

// Alpha-tested pieces get 0, so a set bit tells the GPU that the piece is solid or water.
uint32_t descriptorBits(Material::AlphaFunc a) {
  switch (a) {
    case Material::Solid: return 1;
    case Material::Water: return 2;
    default: return 0;
  }
}

}  // namespace

RtScene::RtScene() = default;

// Only raises the flag; the rebuild is left to the caller. Water does not ask for a rebuild,
// though it joins whichever one comes next.
void RtScene::notifyTlas(const Material& m, Category cat) {
  if (cat != Landscape && cat != Static) return;
  if (m.alpha == Material::Solid || m.alpha == Material::AlphaTest) needToUpdate = true;
}

// A bucket is one combination of texture, vertex buffer and index buffer. The three lists grow
// together, so one index is valid in all of them, and pieces cut from the same mesh with the same
// texture share it.
uint32_t RtScene::aquireBucketId(const Material& mat, const StaticMesh& mesh) {
  // Most neighbours in the object list share the last bucket, so the search runs backwards.
  for (size_t i = build.tex.size(); i > 0; --i) {
    const size_t k = i - 1;
    if (build.tex[k] == mat.tex && build.vbo[k] == &mesh.vbo && build.ibo[k] == &mesh.ibo) return uint32_t(k);
  }
  build.tex.push_back(mat.tex);
  build.vbo.push_back(&mesh.vbo);
  build.ibo.push_back(&mesh.ibo);
  return uint32_t(build.tex.size() - 1);
}

void RtScene::addInstance(const Vantor::Matrix4x4& pos, const Vantor::AccelerationStructure& blas,
                          const Material& mat, const StaticMesh& mesh, size_t firstIndex, size_t iboLength,
                          Category cat) {
  if (cat != Landscape && cat != Static) return;
  if (!takesPart(mat.alpha)) return;
  // The record keeps the first triangle in 24 bits; a larger one would alias another piece.
  if (firstIndex / 3 >= MaxFirstPrimitive) {
    Vantor::Log::e("RtScene: first triangle ", firstIndex / 3, " does not fit 24 bits, piece skipped");
    return;
  }

  RtObjectDesc desc;
  // Reached only after the checks above, so a rejected piece leaves no unused bucket behind.
  desc.instanceId     = aquireBucketId(mat, mesh);
  // Three indices make a triangle: firstIndex 3000 is stored as 1000.
  desc.firstPrimitive = uint32_t(firstIndex / 3);
  desc.bits           = descriptorBits(mat.alpha);

  // Landscape water stays out of the merge and gets its own instance below, which carries the
  // water mask. For merged pieces, pos and blas are not used.
  if (cat == Landscape && mat.alpha != Material::Water) {
    // Landscape is in world space: its pieces merge into one structure per alpha kind.
    BuildBlas& dst = mat.alpha == Material::Solid ? build.staticOpaque : build.staticAt;
    Vantor::RtGeometry g;
    g.vbo       = &mesh.vbo;
    g.vboStride = vertexStride;
    g.ibo       = &mesh.ibo;
    g.icls      = Vantor::Detail::IndexClass::i32;
    g.iboOffset = firstIndex;
    g.iboSize   = iboLength;
    // Geometry and record are pushed as a pair, so the n-th geometry of the merged structure
    // belongs to the n-th record.
    dst.geom.push_back(g);
    dst.rtDesc.push_back(desc);
    return;
  }

  Vantor::RtInstance ix;
  ix.mat  = pos;
  // Taken before the record is pushed, so it is the index that record will get.
  ix.id   = uint32_t(build.rtDesc.size());
  ix.blas = &blas;
  switch (mat.alpha) {
    case Material::Solid:
      ix.mask  = CM_Opaque;
      ix.flags = Vantor::RtInstanceFlags::CullFlip;
      break;
    case Material::AlphaTest:
      ix.mask  = CM_Transparent;
      // Non-opaque makes a ray query report the hit as a candidate, which gives the program the
      // chance to look up the texture's alpha.
      ix.flags = Vantor::RtInstanceFlags::NonOpaque | Vantor::RtInstanceFlags::CullFlip;
      break;
    // Only water gets here, since takesPart turned away the remaining kinds.
    default:
      ix.mask  = CM_Water;
      ix.flags = Vantor::RtInstanceFlags::CullFlip;
      break;
  }
  build.inst.push_back(ix);
  build.rtDesc.push_back(desc);
}

// Builds one structure from all the gathered geometry and adds it as a single instance. The
// instance keeps the address of out, so out has to be a member that outlives the build of the top
// level.
void RtScene::addInstance(const BuildBlas& ctx, Vantor::AccelerationStructure& out, Vantor::RtInstanceFlags flags) {
  Vantor::Device& device = Resources::device();
  Resources::recycle(std::move(out));
  out = device.blas(ctx.geom);

  Vantor::RtInstance ix;
  ix.mat   = Vantor::Matrix4x4::mkIdentity();
  // Points at the first of a run of records. With 5 records present and 3 geometries here, the id
  // is 5, the run is 5 to 7, and the next merged structure starts at 8.
  ix.id    = uint32_t(build.rtDesc.size());
  ix.mask  = 0xFF;
  ix.flags = flags;
  ix.blas  = &out;
  build.inst.push_back(ix);
  build.rtDesc.insert(build.rtDesc.end(), ctx.rtDesc.begin(), ctx.rtDesc.end());
}

void RtScene::buildTlas() {
  needToUpdate = false;
  // The merged landscape has to be added before the uploads below, because it appends to both the
  // instances and the records.
  addInstance(build.staticOpaque, blasStaticOpaque, Vantor::RtInstanceFlags::Opaque | Vantor::RtInstanceFlags::CullFlip);
  addInstance(build.staticAt, blasStaticAt, Vantor::RtInstanceFlags::NonOpaque | Vantor::RtInstanceFlags::CullFlip);

  // Frames in flight still trace the old structures and read the old tables.
  Resources::recycle(std::move(tex));
  Resources::recycle(std::move(vbo));
  Resources::recycle(std::move(ibo));
  Resources::recycle(std::move(rtDesc));
  Resources::recycle(std::move(tlas));

  Vantor::Device& device = Resources::device();
  // Only the alpha-tested lookups read the arrays, and only a device that indexes descriptors
  // runs those programs; elsewhere the arrays would fail to build.
  if (device.properties().descriptors.nonUniformIndexing) {
    tex = device.descriptors(build.tex);
    vbo = device.descriptors(build.vbo);
    ibo = device.descriptors(build.ibo);
  }
  rtDesc = device.ssbo(build.rtDesc.data(), build.rtDesc.size() * sizeof(RtObjectDesc));
  // Comes last, as the instances refer to the merged structures built above.
  tlas   = device.tlas(build.inst);

  // Drops the borrowed pointers as well as the counts; leftovers would shift the ids of the next
  // build and could point at freed meshes.
  build.tex.clear();
  build.vbo.clear();
  build.ibo.clear();
  build.rtDesc.clear();
  build.inst.clear();
  build.staticOpaque.geom.clear();
  build.staticOpaque.rtDesc.clear();
  build.staticAt.geom.clear();
  build.staticAt.rtDesc.clear();
}

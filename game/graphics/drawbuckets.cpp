/*
 * Keeps one bucket per distinct mesh and material and mirrors the list to the GPU. alloc searches
 * the list and appends when nothing matches, which sets the dirty flag; commit then rebuilds the
 * whole record table and, with bindless drawing, the descriptor arrays. Buckets are only appended
 * here, so an index handed out in an Id keeps naming the same bucket. They hold plain mesh
 * pointers that commit reads again for the full list, so a mesh has to outlive its bucket.
 */
#include "drawbuckets.h"

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/utility/log.h>

#include <cstddef>

// The offsets follow from the layout: the two box corners take 2 * 16 = 32 bytes, the period pair
// 8 more, and flags comes after four floats at 40 + 16 = 56.
static_assert(offsetof(DrawBuckets::BucketGpu, texAniMapDirPeriod) == 32);
static_assert(offsetof(DrawBuckets::BucketGpu, bboxRadius) == 40);
static_assert(offsetof(DrawBuckets::BucketGpu, flags) == 56);

namespace {

constexpr size_t texturePage = 1024;

}  // namespace

DrawBuckets::DrawBuckets() : bindless(Morrak::options().doBindless) {}

DrawBuckets::Id DrawBuckets::alloc(const Material& mat, const StaticMesh& mesh) {
  // Meshes are compared by address and materials by value, so two equal meshes at different
  // addresses get separate buckets. The search is linear, a cost paid per object set up and not
  // per frame.
  for (size_t i = 0; i < bucketsCpu.size(); ++i)
    if (bucketsCpu[i].staticMesh == &mesh && bucketsCpu[i].mat == mat) return Id(*this, uint16_t(i));
  return implAlloc(Bucket{&mesh, nullptr, mat});
}

DrawBuckets::Id DrawBuckets::alloc(const Material& mat, const AnimMesh& mesh) {
  for (size_t i = 0; i < bucketsCpu.size(); ++i)
    if (bucketsCpu[i].animMesh == &mesh && bucketsCpu[i].mat == mat) return Id(*this, uint16_t(i));
  return implAlloc(Bucket{nullptr, &mesh, mat});
}

DrawBuckets::Id DrawBuckets::implAlloc(const Bucket& b) {
  // A bucket past the 16-bit ids would alias bucket 0 in every cluster that names it.
  if (bucketsCpu.size() >= limit) {
    Vantor::Log::e("DrawBuckets: too many buckets (", limit, "), the object is not drawn");
    return Id();
  }
  bucketsCpu.push_back(b);
  bucketsDurtyBit = true;
  return Id(*this, uint16_t(bucketsCpu.size() - 1));
}

bool DrawBuckets::commit(Vantor::Encoder<Vantor::CommandBuffer>& /*cmd*/, uint8_t /*fId*/) {
  if (!bucketsDurtyBit) return false;
  bucketsDurtyBit = false;

  std::vector<BucketGpu> gpu(bucketsCpu.size());
  for (size_t i = 0; i < bucketsCpu.size(); ++i) {
    const Bucket& b = bucketsCpu[i];
    BucketGpu& g    = gpu[i];
    const Bounds* bounds = nullptr;
    // alloc sets exactly one of the two mesh pointers, so a bucket is either static, perhaps with
    // morph data, or skinned.
    if (b.staticMesh != nullptr) {
      bounds = &b.staticMesh->bbox;
      if (b.staticMesh->morph.anim != nullptr) g.flags |= BK_MORPH;
    } else if (b.animMesh != nullptr) {
      bounds = &b.animMesh->bbox;
      g.flags |= BK_SKIN;
    }
    if (bounds != nullptr) {
      for (int c = 0; c < 2; ++c) {
        g.bbox[c][0] = bounds->bbox[c].x;
        g.bbox[c][1] = bounds->bbox[c].y;
        g.bbox[c][2] = bounds->bbox[c].z;
      }
      g.bboxRadius = bounds->rConservative;
    }
    g.texAniMapDirPeriod[0] = b.mat.texAniMapDirPeriod.x;
    g.texAniMapDirPeriod[1] = b.mat.texAniMapDirPeriod.y;
    g.waveMaxAmplitude      = b.mat.waveMaxAmplitude;
    g.alphaWeight           = b.mat.alphaWeight;
    g.envMapping            = b.mat.envMapping;
    if (b.mat.alpha == Material::Solid) g.flags |= BK_SOLID;
    if (b.mat.alpha == Material::Water) g.flags |= BK_WATER;
  }

  Vantor::StorageBuffer next;
  // An empty list leaves the new buffer empty, which DrawCommands checks before it culls.
  if (!gpu.empty()) next = Resources::device().ssbo(gpu.data(), gpu.size() * sizeof(BucketGpu));
  Resources::recycle(std::move(bucketsGpu));
  bucketsGpu = std::move(next);
  updateBindlessArrays();
  return true;
}

void DrawBuckets::updateBindlessArrays() {
  if (!bindless) return;
  std::vector<const Vantor::Texture2d*> tex;
  std::vector<const Vantor::StorageBuffer*> vbo, ibo, morphId, morph;
  // Each bucket pushes one entry to every list, null where it has no morph data. Skipping an entry
  // would shift later buckets away from their slot.
  for (const Bucket& b : bucketsCpu) {
    tex.push_back(b.mat.tex);
    if (b.staticMesh != nullptr) {
      vbo.push_back(&b.staticMesh->vbo);
      ibo.push_back(&b.staticMesh->ibo8);
      morphId.push_back(b.staticMesh->morph.index);
      morph.push_back(b.staticMesh->morph.samples);
    } else {
      vbo.push_back(&b.animMesh->vbo);
      ibo.push_back(&b.animMesh->ibo8);
      morphId.push_back(nullptr);
      morph.push_back(nullptr);
    }
  }
  // Whole pages of textures, so the array is re-made rarely in size.
  tex.resize((tex.size() + texturePage - 1) / texturePage * texturePage, nullptr);

  Vantor::Device& device = Resources::device();
  Resources::recycle(std::move(desc.tex));
  Resources::recycle(std::move(desc.vbo));
  Resources::recycle(std::move(desc.ibo));
  Resources::recycle(std::move(desc.morphId));
  Resources::recycle(std::move(desc.morph));
  desc.tex     = device.descriptors(tex);
  desc.vbo     = device.descriptors(vbo);
  desc.ibo     = device.descriptors(ibo);
  desc.morphId = device.descriptors(morphId);
  desc.morph   = device.descriptors(morph);
}

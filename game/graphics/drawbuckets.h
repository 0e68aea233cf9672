#pragma once

#include "graphics/material.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/descriptorarray.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/storagebuffer.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class AnimMesh;
class StaticMesh;

// The distinct (mesh, material) pairs of a scene. Every drawable object refers to one bucket; the
// bucket's GPU record carries what the culling and draw programs need per mesh and material, and
// with bindless drawing its index is also its slot in the five descriptor arrays.
class DrawBuckets {
 public:
  // Ids are 16 bits wide; the last value stays free as the "not drawn" mark of the commands.
  static constexpr size_t maxBuckets = 65536;

  enum BucketFlg : uint32_t {
    BK_SOLID = 0x1,
    BK_SKIN  = 0x2,
    BK_MORPH = 0x4,
    BK_WATER = 0x8,
  };

  struct Bucket {
    const StaticMesh* staticMesh = nullptr;
    const AnimMesh* animMesh     = nullptr;
    Material mat;
  };

  // The GPU record (std140 `Bucket`).
  struct BucketGpu {
    float bbox[2][4]          = {};
    int32_t texAniMapDirPeriod[2] = {};
    float bboxRadius          = 0;
    float waveMaxAmplitude    = 0;
    float alphaWeight         = 1;
    float envMapping          = 0;
    uint32_t flags            = 0;
    uint32_t padd             = 0;
  };

  class Id {
   public:
    Id() = default;
    Id(DrawBuckets& owner, uint16_t id) : owner(&owner), id(id) {}
    Id(Id&& other) noexcept : owner(other.owner), id(other.id) { other.owner = nullptr; other.id = 0; }
    Id& operator=(Id&& other) noexcept {
      std::swap(owner, other.owner);
      std::swap(id, other.id);
      return *this;
    }
    Id(const Id&)            = delete;
    Id& operator=(const Id&) = delete;

    bool isEmpty() const { return owner == nullptr; }
    uint16_t toInt() const { return id; }
    // The bucket; null for an empty handle.
    const Bucket* operator->() const { return owner == nullptr ? nullptr : &owner->bucketsCpu[id]; }

   private:
    DrawBuckets* owner = nullptr;
    uint16_t id        = 0;
  };

  struct Descriptors {
    Vantor::DescriptorArray tex;
    Vantor::DescriptorArray vbo;
    Vantor::DescriptorArray ibo;
    Vantor::DescriptorArray morphId;
    Vantor::DescriptorArray morph;
  };

  DrawBuckets();

  // The bucket of the pair, made when new; an empty handle once the ids run out.
  Id alloc(const Material& mat, const StaticMesh& mesh);
  Id alloc(const Material& mat, const AnimMesh& mesh);

  const std::vector<Bucket>& buckets() const { return bucketsCpu; }
  const Vantor::StorageBuffer& ssbo() const { return bucketsGpu; }
  // Uploads the table when it changed; whether it had.
  bool commit(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  Descriptors desc;

 private:
  Id implAlloc(const Bucket& b);
  void updateBindlessArrays();

  std::vector<Bucket> bucketsCpu;
  Vantor::StorageBuffer bucketsGpu;
  bool bucketsDurtyBit = false;
  bool bindless        = false;
  size_t limit         = maxBuckets;

  friend struct DrawBucketsAccess;
};

static_assert(sizeof(DrawBuckets::BucketGpu) == 64);

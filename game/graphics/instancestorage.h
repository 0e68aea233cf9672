#pragma once

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/math/matrix.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The GPU heap of per-instance data of one scene (instance records, morph records, bone matrices).
// A CPU mirror hands out 64-byte aligned ranges and tracks changed 64-byte blocks; once per frame
// the GPU copy is either re-made whole (when the heap crossed a 4,096-byte step) or patched: the
// changed blocks travel as a list of word-range copies that the "patch" program scatters. Copying a
// patch into host-visible memory runs on a thread of its own while the frame is recorded.
class InstanceStorage {
 public:
  static constexpr size_t blockSz   = 64;
  static constexpr size_t alignment = 64;

  struct Range {
    size_t begin = 0;
    size_t size  = 0;
    size_t asize = 0;
  };

  // One copy job: byte offsets and size while building, 32-bit words once in the patch buffer.
  struct Path {
    uint32_t dst  = 0;
    uint32_t src  = 0;
    uint32_t size = 0;
  };

  class Id {
   public:
    Id() = default;
    Id(InstanceStorage& owner, const Range& r) : owner(&owner), rgn(r) {}
    Id(Id&& other) noexcept;
    Id& operator=(Id&& other) noexcept;
    Id(const Id&)            = delete;
    Id& operator=(const Id&) = delete;
    ~Id();

    bool isEmpty() const { return owner == nullptr; }
    size_t byteOffset() const { return rgn.begin; }
    size_t size() const { return rgn.size; }
    size_t asize() const { return rgn.asize; }
    // The range counted in whole 64-byte records, as the GPU programs index the heap.
    uint32_t offsetId() const { return uint32_t(rgn.begin / blockSz); }

    // An array of matrices over the first asize bytes; always marks them.
    void set(const Vantor::Matrix4x4* m);
    // One matrix at record `offset` of the range; marks nothing when it is already stored.
    void set(const Vantor::Matrix4x4& m, size_t offset);
    // Raw bytes at byte `offset` of the range; marks nothing when they are already stored.
    void set(const void* data, size_t offset, size_t size);

   private:
    InstanceStorage* owner = nullptr;
    Range rgn;

    friend class InstanceStorage;
  };

  InstanceStorage();
  InstanceStorage(const InstanceStorage&)            = delete;
  InstanceStorage& operator=(const InstanceStorage&) = delete;
  ~InstanceStorage();

  Id alloc(size_t size);
  // True when the range moved or was released.
  bool realloc(Id& id, size_t size);

  // True when the whole buffer was re-made; false when nothing changed or a patch was recorded.
  bool commit(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);
  // Returns once the upload thread has finished the patch handed to it.
  void join();

  const Vantor::StorageBuffer& ssbo() const { return dataGpu; }

 private:
  void free(const Range& r);
  void markBlock(size_t byteOffset);
  void markRange(size_t begin, size_t size);
  bool isDirty(size_t block) const;
  // Fills the path table from the dirty mask and clears it; the number of paths.
  size_t buildPatch();
  void uploadMain();

  std::vector<Range> rgn;
  std::vector<uint32_t> durty;
  size_t blockCnt = 0;

  Vantor::StorageBuffer patchGpu[2];
  std::vector<uint8_t> patchCpu;
  std::vector<Path> patchBlock;

  Vantor::StorageBuffer dataGpu;
  std::vector<uint8_t> dataCpu;

  std::thread uploadTh;
  std::mutex sync;
  std::condition_variable uploadCnd;
  int32_t uploadFId = -1;

  friend struct InstanceStorageAccess;
};

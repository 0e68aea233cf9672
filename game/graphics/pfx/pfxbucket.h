#pragma once

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/renderpipeline.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class Npc;
class ParticleFx;
class PfxEmitter;
class PfxEmitterMesh;
class PfxObjects;
class Pose;
class SceneGlobals;
class VisualObjects;

// The running particles of one effect definition in one world: the emitter slots that the world's
// emitters hold, one block of particle slots per emitting slot, and one 48-byte GPU record per
// particle slot. Emitter handles change slots only under the particle system's lock; the tick,
// the record building, the uploads and the draws run on the thread that renders and take none.
class PfxBucket {
 public:
  enum AllocState : uint8_t {
    S_Free     = 0,
    S_Fade     = 1,
    S_Inactive = 2,
    S_Active   = 3,
  };

  // Binding slots of the particle pipelines.
  enum UboLinkpackage : uint8_t {
    L_Scene    = 0,
    L_Pfx      = 2,
    L_Diffuse  = 6,
    L_Sampler  = 7,
    L_Shadow0  = 8,
    L_Shadow1  = 9,
    L_SceneClr = 12,
    L_GDepth   = 13,
  };

  static constexpr size_t none = size_t(-1);
  // Particle lives are 16-bit, so valid effects stay far below this; a script rate of millions
  // with a long life would otherwise ask for gigabytes per block.
  static constexpr size_t maxBlockSize = 65536;

  struct ImplEmitter {
    // Out of line: the chained emitter is complete only there.
    ImplEmitter();
    ImplEmitter(ImplEmitter&&) noexcept;
    ImplEmitter& operator=(ImplEmitter&&) noexcept;
    ~ImplEmitter();

    AllocState st = S_Inactive;
    size_t block  = none;
    Vantor::Vec3 pos;
    Vantor::Vec3 direction[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool isLoop                 = false;
    const Npc* targetNpc        = nullptr;
    const PfxEmitterMesh* mesh  = nullptr;
    const Pose* pose            = nullptr;
    uint64_t waitforNext        = 0;
    std::unique_ptr<PfxEmitter> next;
  };

  struct Block {
    bool allocated     = false;
    uint64_t timeTotal = 0;
    size_t offset      = 0;
    size_t count       = 0;
    Vantor::Vec3 pos;
  };

  struct Trail {
    Vantor::Vec3 pos;
    uint64_t time = 0;
  };

  struct ParState {
    uint16_t life    = 0;
    uint16_t maxLife = 1;
    Vantor::Vec3 pos;
    Vantor::Vec3 dir;
    std::vector<Trail> trail;

    float lifeTime() const { return 1.f - float(life) / float(maxLife); }
  };

  // The GPU record the particle vertex program expands into a billboard or a trail segment.
  struct PfxState {
    Vantor::Vec3 pos;
    uint32_t color = 0;
    Vantor::Vec3 size;
    uint32_t bits0 = 0;
    Vantor::Vec3 dir;
    uint32_t colorB = 0;
  };

  struct Draw {
    const Vantor::RenderPipeline* pMain   = nullptr;
    const Vantor::RenderPipeline* pShadow = nullptr;
    // Holds room for at least `count` records: trail lengths change every frame, and a buffer of
    // the exact size would be made anew each time. A count of 0 always comes with an empty buffer.
    Vantor::StorageBuffer pfxGpu;
    size_t count       = 0;
    uint64_t timeShift = 0;

    bool isEmpty() const { return count == 0; }
  };

  // Records a buffer holds for `needed` records when it holds room for `capacity` now: it doubles
  // when too small and shrinks to twice the need only when less than a quarter is used (nothing
  // at all frees it), so a count that wanders remakes the buffer a logarithmic number of times.
  // The room never passes `limit` (the device's largest buffer, in records) unless the need does.
  static size_t capacityFor(size_t needed, size_t capacity, size_t limit);

  // Without a scene (a world view that does not draw) the bucket simulates but has no pipelines,
  // so it uploads and draws nothing.
  PfxBucket(const ParticleFx& decl, PfxObjects& parent, const SceneGlobals* scene, VisualObjects* visual);
  PfxBucket(const PfxBucket&)            = delete;
  PfxBucket& operator=(const PfxBucket&) = delete;
  ~PfxBucket();

  size_t allocEmitter();
  void freeEmitter(size_t& id);
  ImplEmitter& get(size_t id) { return impl[id]; }
  const ImplEmitter& get(size_t id) const { return impl[id]; }
  Block& getBlock(ImplEmitter& e);
  Block& getBlock(PfxEmitter& e);

  void tick(uint64_t dt, const Vantor::Vec3& viewPos);
  bool isEmpty() const;

  // The render side: records after every tick, uploads per frame in flight, the three passes.
  void buildSsbo();
  void preFrameUpdate(const SceneGlobals& scene, uint8_t fId);
  void drawGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, uint8_t fId);
  void drawShadow(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, uint8_t fId, int layer);
  void drawTranslucent(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, uint8_t fId);

  // The one random source of all buckets of all worlds; used only from the particle tick.
  static std::mt19937 rndEngine;
  static float randf();
  static float randf(float base, float var);

  const ParticleFx& decl;
  PfxObjects& parent;
  VisualObjects* visual = nullptr;

  Draw item[2];
  std::vector<PfxState> pfxCpu;
  Draw itemTrl[2];
  std::vector<PfxState> trlCpu;

  uint64_t maxTrlTime = 0;
  size_t blockSize    = 1;

  std::vector<ParState> particles;
  std::vector<ImplEmitter> impl;
  std::vector<Block> block;
  bool forceUpdate[2] = {};

  // Counts storage-buffer creations, for the frame's upload figures.
  size_t buffersMade = 0;
  // Bytes written to the GPU by the last preFrameUpdate (new buffers and overwrites).
  size_t bytesUploaded = 0;

 private:
  size_t allocBlock();
  void freeBlock(size_t& idx);
  bool shrink();

  void init(Block& b, ImplEmitter& e, size_t particle);
  void finalize(size_t particle);
  void tick(Block& b, ImplEmitter& e, size_t particle, uint64_t dt);
  void tickTrail(ParState& ps, const ImplEmitter& e, uint64_t dt);
  void tickEmit(Block& b, ImplEmitter& e, uint64_t count);
  uint64_t emitCount(const Block& b, const ImplEmitter& e, uint64_t dt) const;
  void implTickCommon(uint64_t dt, const Vantor::Vec3& viewPos);
  void implTickDecals();

  void initPipelines();
  void buildSsboTrails();
  void buildBilboard(PfxState& v, const Block& b, const ParState& ps) const;
  void buildTrailSegment(const Trail& a, const Trail& b, float maxT);
  uint32_t mkTrailColor(float c) const;
  void upload(Draw& d, const std::vector<PfxState>& cpu, bool decal, bool& force);
  void drawCommon(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, const Draw& draw,
                  int view, uint8_t alphaFunc, bool isTrail) const;
  void drawPass(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const SceneGlobals& scene, uint8_t fId, int view,
                const uint8_t* funcs, size_t count) const;
};

static_assert(sizeof(PfxBucket::PfxState) == 48, "the particle vertex program reads 48-byte records");
static_assert(offsetof(PfxBucket::PfxState, color) == 12);
static_assert(offsetof(PfxBucket::PfxState, size) == 16);
static_assert(offsetof(PfxBucket::PfxState, bits0) == 28);
static_assert(offsetof(PfxBucket::PfxState, dir) == 32);
static_assert(offsetof(PfxBucket::PfxState, colorB) == 44);

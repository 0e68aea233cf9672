/*
 * Declares the contract between the engine and its GPU backends. A backend derives from
 * AbstractGraphicsApi and from the resource classes nested in it; once it has made a Device, its
 * other factories take that device and hand out resources, which are bound and used through a
 * CommandBuffer that goes to submit. Flags, formats, samplers and attachment descriptions are
 * plain values that travel with the calls. Commands and factories with a body in the base class
 * are optional, and Props tells callers what a device offers.
 */
#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/dptr.h>
#include <Vantor/utility/export.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Vantor {

// Pixel formats shared by pixmaps, the GPU device and its backends. The values are stored in
// capability bit sets and compared numerically, so they must never be reordered.
enum class TextureFormat : uint8_t {
  Undefined   = 0,
  R8          = 1,
  RG8         = 2,
  RGB8        = 3,
  RGBA8       = 4,
  R16         = 5,
  RG16        = 6,
  RGB16       = 7,
  RGBA16      = 8,
  R32F        = 9,
  RG32F       = 10,
  RGB32F      = 11,
  RGBA32F     = 12,
  R32U        = 13,
  RG32U       = 14,
  RGB32U      = 15,
  RGBA32U     = 16,
  Depth16     = 17,
  Depth24x8   = 18,
  Depth24S8   = 19,
  Depth32F    = 20,
  // From here to DXT5 the data is stored in 4x4 blocks, so the bytes per pixel are zero and sizes
  // go by block.
  DXT1        = 21,
  DXT3        = 22,
  DXT5        = 23,
  R11G11B10UF = 24,
  RGBA16F     = 25,
  Last        = 26,  // number of formats, not a format
};

// Upper limits for fixed arrays; raising one of the first two grows FrameBufferDesc or Bindings
// below.
enum : uint8_t {
  MaxFramebufferAttachments = 9,
  MaxBindings               = 32,
  MaxBarriers               = 64,
  MaxCmdChunks              = 64,
};

VANTOR_API const char* formatName(TextureFormat frm);

// Bit flags, one per use, joined with the operators below. No enumerator stands for zero, so a
// test compares with MemUsage(0).
enum class MemUsage : uint16_t {
  Initialized   = 1 << 0,
  Transfer      = 1 << 1,
  UniformBuffer = 1 << 2,
  VertexBuffer  = 1 << 3,
  IndexBuffer   = 1 << 4,
  StorageBuffer = 1 << 5,
  ScratchBuffer = 1 << 6,
  AsStorage     = 1 << 7,
  Indirect      = 1 << 8,
};

// A scoped enum has no built-in bit operators, so the values pass through uint16_t: VertexBuffer |
// IndexBuffer is 8 | 16 = 24.
inline constexpr MemUsage operator|(MemUsage a, MemUsage b) {
  return MemUsage(uint16_t(a) | uint16_t(b));
}
inline constexpr MemUsage operator&(MemUsage a, MemUsage b) {
  return MemUsage(uint16_t(a) & uint16_t(b));
}

enum class BufferHeap : uint8_t {
  Device   = 0,
  Upload   = 1,
  Readback = 2,
};

enum class DeviceType : uint8_t {
  Unknown    = 0,
  Virtual    = 1,
  Cpu        = 2,
  Integrated = 3,
  Discrete   = 4,
};

namespace Decl {
// Within each family the values run on by component count: float3 is float0 + 3 and uint3 is uint1
// + 2. count is the number of types, not a type.
enum ComponentType : uint8_t {
  float0 = 0,
  float1 = 1,
  float2 = 2,
  float3 = 3,
  float4 = 4,
  int1   = 5,
  int2   = 6,
  int3   = 7,
  int4   = 8,
  uint1  = 9,
  uint2  = 10,
  uint3  = 11,
  uint4  = 12,
  count  = 13,
};
}

enum class Topology : uint8_t {
  Points    = 0,
  Lines     = 1,
  Triangles = 2,
};

// One state at a time, unlike the SyncStage mask below; a barrier names the layout before and the
// one after.
enum class ResourceLayout : uint32_t {
  None          = 0,
  Default       = 1,
  TransferSrc   = 2,
  TransferDst   = 3,
  ColorAttach   = 4,
  DepthAttach   = 5,
  DepthReadOnly = 6,
};

// A mask of the work on either side of a barrier. The enum is unscoped, so its names also land in
// the Vantor namespace.
enum SyncStage : uint32_t {
  None          = 0,
  TransferSrc   = 1 << 0,
  TransferDst   = 1 << 1,
  TransferHost  = 1 << 2,
  Indirect      = 1 << 3,
  GraphicsRead  = 1 << 4,
  GraphicsWrite = 1 << 5,
  GraphicsDraw  = 1 << 6,
  GraphicsDepth = 1 << 7,
  ComputeRead   = 1 << 8,
  ComputeWrite  = 1 << 9,
  RtAsRead      = 1 << 10,
  RtAsWrite     = 1 << 11,
  // Joins the first two bits, 1 | 2 = 3, and leaves out TransferHost.
  Transfer      = TransferSrc | TransferDst,
  Graphics      = GraphicsRead | GraphicsWrite | GraphicsDraw | GraphicsDepth,
  // Leaves out GraphicsDraw and GraphicsDepth, which therefore have to be added by hand where they
  // matter.
  AllRead       = TransferSrc | Indirect | GraphicsRead | ComputeRead | RtAsRead,
};

inline constexpr SyncStage operator|(SyncStage a, SyncStage b) {
  return SyncStage(uint32_t(a) | uint32_t(b));
}
inline constexpr SyncStage& operator|=(SyncStage& a, SyncStage b) {
  return a = a | b;
}

// Consecutive indexes rather than bits, so S_Count can size an array and a loop from S_First below
// S_Count visits the six stages.
enum PipelineStage : uint8_t {
  S_Transfer = 0,
  S_Indirect = 1,
  S_RtAs     = 2,
  S_Compute  = 3,
  S_Graphics = 4,
  S_Draw     = 5,
  S_First    = S_Transfer,
  S_Count    = 6,
};

// Works as a mask: I_All shares a bit with any id but I_None, and I_None with no id at all.
enum NonUniqResId : uint32_t {
  I_None = 0,
  I_All  = 0xFFFFFFFF,
};

inline constexpr NonUniqResId operator|(NonUniqResId a, NonUniqResId b) {
  return NonUniqResId(uint32_t(a) | uint32_t(b));
}
inline constexpr NonUniqResId operator&(NonUniqResId a, NonUniqResId b) {
  return NonUniqResId(uint32_t(a) & uint32_t(b));
}
inline constexpr NonUniqResId& operator|=(NonUniqResId& a, NonUniqResId b) {
  return a = a | b;
}

// An attachment has one of these for load and one for store. The AttachmentDesc constructors use
// Clear for load alone, and Readonly for both together.
enum class AccessOp : uint8_t {
  Discard  = 0,
  Preserve = 1,
  Clear    = 2,
  Readonly = 3,
};

// Identity is zero and the default of ComponentMapping, so an untouched mapping leaves the
// channels in place.
enum class ComponentSwizzle : int32_t {
  Identity = 0,
  R        = 1,
  G        = 2,
  B        = 3,
  A        = 4,
};

enum class Filter : uint8_t {
  Nearest = 0,
  Linear  = 1,
  Count   = 2,
};

enum class ClampMode : uint8_t {
  ClampToBorder  = 0,
  ClampToEdge    = 1,
  MirroredRepeat = 2,
  Repeat         = 3,
  Count          = 4,
};

// Opaque is the absence of bits, so it cannot be tested with a mask; look for NonOpaque instead.
// The other values are separate bits.
enum class RtInstanceFlags : uint8_t {
  Opaque      = 0,
  NonOpaque   = 1,
  CullDisable = 2,
  CullFlip    = 4,
};

namespace Detail {
enum class IndexClass : uint8_t {
  i16 = 0,
  i32 = 1,
};

enum SyncHint : uint32_t {
  None           = 0,
  NoPendingReads = 1,
};
}  // namespace Detail

struct ComponentMapping {
  ComponentSwizzle r = ComponentSwizzle::Identity;
  ComponentSwizzle g = ComponentSwizzle::Identity;
  ComponentSwizzle b = ComponentSwizzle::Identity;
  ComponentSwizzle a = ComponentSwizzle::Identity;

  friend bool operator==(const ComponentMapping&, const ComponentMapping&) = default;
};

// Seven one-byte settings with value equality. The defaults are linear filtering at all three
// steps, Repeat on all axes and anisotropy on, which is what anisotrophy() returns.
class VANTOR_API Sampler final {
 public:
  Filter minFilter = Filter::Linear;
  Filter magFilter = Filter::Linear;
  Filter mipFilter = Filter::Linear;
  ClampMode uClamp = ClampMode::Repeat;
  ClampMode vClamp = ClampMode::Repeat;
  ClampMode wClamp = ClampMode::Repeat;
  bool anisotropic = true;

  static const Sampler& anisotrophy();
  static const Sampler& bilinear();
  static const Sampler& trillinear();
  static const Sampler& nearest();
  // The overloads with a mode return a new value, not a reference, because they change a copy of
  // the shared one.
  static Sampler bilinear(ClampMode c);
  static Sampler trillinear(ClampMode c);
  static Sampler nearest(ClampMode c);

  void setClamping(ClampMode c) { uClamp = vClamp = wClamp = c; }
  // Minification and magnification take the filter; the mip chain keeps its own.
  void setFiltration(Filter f) { minFilter = magFilter = f; }

  friend bool operator==(const Sampler&, const Sampler&) = default;
};
// Without padding the seven fields fill the object, so its raw bytes hold nothing but settings. A
// new field stops the build here.
static_assert(sizeof(Sampler) == 7);

class Attachment;
class ZBuffer;
// A different type from AbstractGraphicsApi::AccelerationStructure: RtInstance points to this one,
// while the backend factories take the nested one.
class AccelerationStructure;

// Empty types whose job is to pick an AttachmentDesc constructor at compile time, so a mix without
// a constructor, such as a read-only colour attachment, does not compile.
struct DiscardTag {};
struct PreserveTag {};
struct ReadonlyTag {};
inline constexpr DiscardTag Discard{};
inline constexpr PreserveTag Preserve{};
inline constexpr ReadonlyTag Readonly{};

// One attachment of a render pass: its target, its clear value and what happens to its contents
// before and after the pass.
class VANTOR_API AttachmentDesc final {
 public:
  AttachmentDesc() = default;
  // The first tag sets load, the second store. Only the address is kept, so the attachment must
  // outlive the description.
  AttachmentDesc(Attachment& a, DiscardTag, DiscardTag)
      : attachment(&a), load(AccessOp::Discard), store(AccessOp::Discard) {}
  AttachmentDesc(Attachment& a, DiscardTag, PreserveTag)
      : attachment(&a), load(AccessOp::Discard), store(AccessOp::Preserve) {}
  AttachmentDesc(Attachment& a, PreserveTag, DiscardTag)
      : attachment(&a), load(AccessOp::Preserve), store(AccessOp::Discard) {}
  AttachmentDesc(Attachment& a, PreserveTag, PreserveTag)
      : attachment(&a), load(AccessOp::Preserve), store(AccessOp::Preserve) {}
  AttachmentDesc(Attachment& a, const Vec4& clr, DiscardTag)
      : clear(clr), attachment(&a), load(AccessOp::Clear), store(AccessOp::Discard) {}
  AttachmentDesc(Attachment& a, const Vec4& clr, PreserveTag)
      : clear(clr), attachment(&a), load(AccessOp::Clear), store(AccessOp::Preserve) {}
  // Turns the colour into a Vec4 and hands on to the Vec4 constructor; the Discard constant stands
  // in for the unnamed tag parameter.
  AttachmentDesc(Attachment& a, const Color& clr, DiscardTag) : AttachmentDesc(a, toVec(clr), Discard) {}
  AttachmentDesc(Attachment& a, const Color& clr, PreserveTag) : AttachmentDesc(a, toVec(clr), Preserve) {}
  AttachmentDesc(ZBuffer& z, DiscardTag, DiscardTag)
      : zbuffer(&z), load(AccessOp::Discard), store(AccessOp::Discard) {}
  AttachmentDesc(ZBuffer& z, DiscardTag, PreserveTag)
      : zbuffer(&z), load(AccessOp::Discard), store(AccessOp::Preserve) {}
  AttachmentDesc(ZBuffer& z, PreserveTag, DiscardTag)
      : zbuffer(&z), load(AccessOp::Preserve), store(AccessOp::Discard) {}
  AttachmentDesc(ZBuffer& z, PreserveTag, PreserveTag)
      : zbuffer(&z), load(AccessOp::Preserve), store(AccessOp::Preserve) {}
  AttachmentDesc(ZBuffer& z, float depth, DiscardTag)
      : clear(depth, depth, depth, depth), zbuffer(&z), load(AccessOp::Clear), store(AccessOp::Discard) {}
  AttachmentDesc(ZBuffer& z, float depth, PreserveTag)
      : clear(depth, depth, depth, depth), zbuffer(&z), load(AccessOp::Clear), store(AccessOp::Preserve) {}
  AttachmentDesc(ZBuffer& z, ReadonlyTag)
      : zbuffer(&z), load(AccessOp::Readonly), store(AccessOp::Readonly) {}

  // Carries a meaning only when load is AccessOp::Clear. For depth, the constructors write the
  // same value to all four components.
  Vec4 clear;
  // The constructors set at most one of these two pointers, and which one tells colour from depth.
  Attachment* attachment = nullptr;
  ZBuffer* zbuffer       = nullptr;
  AccessOp load          = AccessOp::Discard;
  AccessOp store         = AccessOp::Discard;

 private:
  static Vec4 toVec(const Color& c) { return Vec4(c.r(), c.g(), c.b(), c.a()); }
};

// Starts with an identity matrix, all eight mask bits set and opaque geometry; blas starts null
// and has to be filled in.
struct RtInstance {
  Matrix4x4 mat                     = Matrix4x4::mkIdentity();
  uint32_t id                       = 0;
  uint8_t mask                      = 0xFF;
  RtInstanceFlags flags             = RtInstanceFlags::Opaque;
  const AccelerationStructure* blas = nullptr;
};

class RenderState;
class Pixmap;

namespace Detail {
struct FrameBufferDesc;
}

class VANTOR_API AbstractGraphicsApi {
 public:
  // The AllMips value of barrier descriptions and bindings: every level of an image.
  static constexpr uint32_t AllMips = 0xFFFFFFFF;

  // Common base of backend objects. The virtual destructor lets a backend type be deleted through
  // any of these interfaces, and Bindings can hold different resources as one pointer type.
  class VANTOR_API NoCopy {
   public:
    NoCopy()                         = default;
    NoCopy(const NoCopy&)            = delete;
    NoCopy& operator=(const NoCopy&) = delete;
    virtual ~NoCopy()                = default;
  };

  // For resources that several owners hold through counted handles such as PBuffer; a new object
  // starts at zero, with no owner.
  class VANTOR_API Shared : public NoCopy {
   public:
    // Changed only by the counted handles; mutable so handles to const objects count too.
    mutable std::atomic<uint32_t> counter{0};
  };

  class VANTOR_API Device : public NoCopy {
   public:
    virtual void waitIdle() = 0;
  };

  class VANTOR_API Swapchain : public NoCopy {
   public:
    virtual void reset()                      = 0;
    virtual uint32_t currentBackBufferIndex() = 0;
    virtual NonUniqResId syncId() const { return NonUniqResId(1); }
    virtual uint32_t imageCount() const = 0;
    virtual uint32_t w() const          = 0;
    virtual uint32_t h() const          = 0;
  };

  class VANTOR_API Buffer : public Shared {
   public:
    virtual void update(const void* data, size_t offset, size_t size) = 0;
    virtual void read(void* data, size_t offset, size_t size)         = 0;
  };

  class VANTOR_API Texture : public Shared {
   public:
    virtual uint32_t mipCount() const   = 0;
    virtual NonUniqResId syncId() const = 0;
  };

  class VANTOR_API Pipeline : public Shared {
   public:
    virtual IVec3 workGroupSize() const                                   = 0;
    virtual size_t sizeofBuffer(size_t layoutBind, size_t arraylen) const = 0;
  };

  // Has the same queries as Pipeline but no common base for them, so a change to one has to be
  // repeated in the other.
  class VANTOR_API CompPipeline : public Shared {
   public:
    virtual IVec3 workGroupSize() const                                   = 0;
    virtual size_t sizeofBuffer(size_t layoutBind, size_t arraylen) const = 0;
  };

  class VANTOR_API Shader : public Shared {};
  class VANTOR_API AccelerationStructure : public Shared {};
  // The geometry list of one bottom-level build, as a backend describes it.
  class VANTOR_API BlasBuildCtx : public NoCopy {};
  // Not counted, unlike Buffer or Texture: createDescriptors returns a plain pointer.
  class VANTOR_API DescArray : public NoCopy {};

  class VANTOR_API Fence : public NoCopy {
   public:
    virtual void wait()                 = 0;
    virtual bool wait(uint64_t timeout) = 0;
  };

  // GPU clock readings that command buffers write; read once the work that wrote them is done.
  class VANTOR_API TimestampPool : public NoCopy {
   public:
    virtual uint32_t capacity() const = 0;
    // The first `count` readings in nanoseconds, or false while any is not written yet.
    virtual bool read(uint32_t count, uint64_t* nanoseconds) = 0;
  };

  // Refers to a texture, or to a swapchain together with the image index swId. Unless mip is set,
  // the barrier covers all levels.
  struct BarrierDesc {
    Texture* texture     = nullptr;
    Swapchain* swapchain = nullptr;
    uint32_t swId        = 0xFFFFFFFF;
    uint32_t mip         = AllMips;
    ResourceLayout prev  = ResourceLayout::None;
    ResourceLayout next  = ResourceLayout::None;
    bool discard         = false;
  };

  // One per barrier call, shared by all the descriptions passed with it.
  struct SyncDesc {
    SyncStage prev = SyncStage::None;
    SyncStage next = SyncStage::None;
  };

  // Borrows both buffers through plain pointers, so they must stay alive while a build uses them.
  struct RtGeometry {
    Buffer* vbo             = nullptr;
    Buffer* ibo             = nullptr;
    size_t vboSz            = 0;
    size_t stride           = 0;
    size_t iboSz            = 0;
    size_t ioffset          = 0;
    Detail::IndexClass icls = Detail::IndexClass::i16;
  };

  // Records work between begin and end. A backend class that overrides just one begin or
  // setBinding hides the other overloads for callers of its own type; calls through this interface
  // still see them.
  class VANTOR_API CommandBuffer : public NoCopy {
   public:
    virtual void beginRendering(const Detail::FrameBufferDesc& fbo, size_t fboSize, uint32_t width,
                                uint32_t height)                                                         = 0;
    virtual void endRendering()                                                                          = 0;
    virtual void barrier(const SyncDesc& s, const BarrierDesc* desc, size_t cnt)                         = 0;
    virtual void generateMipmap(Texture& img, uint32_t texWidth, uint32_t texHeight, uint32_t mipLevels) = 0;
    virtual void copy(Buffer& dstBuf, size_t offset, Texture& srcTex, uint32_t width, uint32_t height,
                      uint32_t mip)                                                                      = 0;
    virtual bool isRecording() const                                                                     = 0;
    virtual void begin(Detail::SyncHint hint);
    virtual void begin()                                            = 0;
    virtual void end()                                              = 0;
    virtual void reset()                                            = 0;
    virtual void setPipeline(Pipeline& p)                           = 0;
    virtual void setComputePipeline(CompPipeline& p)                = 0;
    virtual void setPushData(const void* data, size_t size)         = 0;
    virtual void setBinding(size_t id, Texture* tex, uint32_t mipLevel, const ComponentMapping& map,
                            const Sampler& smp)                     = 0;
    virtual void setBinding(size_t id, Buffer* buf, size_t offset)  = 0;
    // A bare nullptr is ambiguous between this and the other two-argument pointer overload; give
    // the pointer a type.
    virtual void setBinding(size_t id, DescArray* arr)              = 0;
    virtual void setBinding(size_t id, AccelerationStructure* tlas) = 0;
    virtual void setBinding(size_t id, const Sampler& smp)          = 0;
    virtual void setViewport(const Rect& r)                         = 0;
    virtual void setScissor(const Rect& r)                          = 0;
    virtual void setDebugMarker(std::string_view tag);
    // Outside a render pass, before the pool's readings are written again; backends without a GPU
    // clock record nothing.
    virtual void resetTimestamps(TimestampPool& pool);
    // The GPU clock once the work recorded before has finished.
    virtual void writeTimestamp(TimestampPool& pool, uint32_t index);
    virtual void draw(const Buffer* ivbo, size_t stride, size_t voffset, size_t vsize, size_t firstInstance,
                      size_t instanceCount)                          = 0;
    virtual void drawIndexed(const Buffer* ivbo, size_t stride, size_t voffset, const Buffer& iibo,
                             Detail::IndexClass cls, size_t ioffset, size_t isize, size_t firstInstance,
                             size_t instanceCount)                   = 0;
    virtual void drawIndirect(const Buffer& indirect, size_t offset) = 0;
    // Throws UnsupportedExtension unless overridden; Props::meshlets.meshShader tells whether a
    // device offers it.
    virtual void dispatchMesh(size_t x, size_t y, size_t z);
    virtual void dispatchMeshIndirect(const Buffer& indirect, size_t offset);
    virtual void dispatch(size_t x, size_t y, size_t z)                  = 0;
    virtual void dispatchIndirect(const Buffer& indirect, size_t offset) = 0;
  };

  using PBuffer       = Detail::DSharedPtr<Buffer*>;
  using PTexture      = Detail::DSharedPtr<Texture*>;
  using PShader       = Detail::DSharedPtr<Shader*>;
  using PPipeline     = Detail::DSharedPtr<Pipeline*>;
  using PCompPipeline = Detail::DSharedPtr<CompPipeline*>;

  // The capability record of one GPU; the defaults are the least a backend may report.
  struct VANTOR_API Props {
    char name[256]  = {};
    DeviceType type = DeviceType::Unknown;

    struct {
      bool firstVertex   = false;
      bool firstInstance = false;
    } indirect;
    struct {
      size_t maxAttribs = 16;
      size_t maxStride  = 2047;
    } vbo;
    struct {
      size_t maxValue = 0xFFFFFF;
    } ibo;
    struct {
      // Offsets have to be multiples of this: with 256, an offset of 300 moves up to 512.
      size_t offsetAlign = 256;
      size_t maxRange    = 0x10000000;
    } ssbo;
    struct {
      size_t offsetAlign = 1;
      size_t maxRange    = 16384;
    } ubo;
    struct {
      size_t maxRange = 128;
    } push;
    struct {
      size_t maxColorAttachments  = 1;
      size_t maxClipCullDistances = 0;
      Size maxViewportSize        = Size(4096, 4096);
    } render;
    struct {
      IVec3 maxGroups        = IVec3(65535, 65535, 65535);
      IVec3 maxGroupSize     = IVec3(128, 128, 64);
      // Limits the product of the group size: 16x16x1 fits maxGroupSize on each axis but makes 256
      // invocations, twice this default.
      int maxInvocations     = 128;
      size_t maxSharedMemory = 16384;
    } compute;
    struct {
      uint32_t maxSize = 4096;
    } tex2d;
    struct {
      uint32_t maxSize = 2048;
    } tex3d;
    struct {
      bool nonUniformIndexing = false;
      uint32_t maxStorage     = 500000;
      uint32_t maxTexture     = 500000;
      uint32_t maxSamplers    = 2048;
    } descriptors;
    struct {
      bool rayQuery = false;
    } raytracing;
    struct {
      bool taskShader    = false;
      bool meshShader    = false;
      IVec3 maxGroups    = IVec3(65535, 65535, 65535);
      IVec3 maxGroupSize = IVec3(128, 128, 64);
    } meshlets;

    // Off by default although a default Sampler asks for anisotropy, so the sampler's setting
    // alone does not tell what a device does.
    bool anisotropy        = false;
    float maxAnisotropy    = 1.0f;
    bool tesselationShader = false;
    bool geometryShader    = false;
    bool storeAndAtomicVs  = false;
    bool storeAndAtomicFs  = false;
    bool memoryModel       = false;

    // One bit per format, numbered by the enum value: RGBA8 is bit 4, or 0x10, and DXT1 bit 21, or
    // 0x200000. Zero means that no format is supported for that use.
    uint64_t smpFormat  = 0;
    uint64_t attFormat  = 0;
    uint64_t dattFormat = 0;
    uint64_t storFormat = 0;
    uint64_t atomFormat = 0;

    // Replaces the whole set, so the caller joins the bits of all formats first.
    void setSamplerFormats(uint64_t f) { smpFormat = f; }
    void setAttachFormats(uint64_t f) { attFormat = f; }
    void setDepthFormats(uint64_t f) { dattFormat = f; }
    void setStorageFormats(uint64_t f) { storFormat = f; }
    void setAtomicFormats(uint64_t f) { atomFormat = f; }

    bool hasSamplerFormat(TextureFormat f) const { return bit(smpFormat, f); }
    bool hasAttachFormat(TextureFormat f) const { return bit(attFormat, f); }
    bool hasDepthFormat(TextureFormat f) const { return bit(dattFormat, f); }
    bool hasStorageFormat(TextureFormat f) const { return bit(storFormat, f); }
    bool hasAtomicFormat(TextureFormat f) const { return bit(atomFormat, f); }

   private:
    // For a set of 0x10 and RGBA8, 0x10 >> 4 leaves 1, so the answer is true. The remainder keeps
    // the shift below 64; a format numbered 64 would answer for bit 0, so the scheme holds 64
    // formats.
    static bool bit(uint64_t set, TextureFormat f) { return ((set >> (uint32_t(f) % 64)) & 1) != 0; }
  };

  AbstractGraphicsApi()                                      = default;
  AbstractGraphicsApi(const AbstractGraphicsApi&)            = delete;
  AbstractGraphicsApi& operator=(const AbstractGraphicsApi&) = delete;
  virtual ~AbstractGraphicsApi()                             = default;

  virtual std::vector<Props> devices() const                                                            = 0;
  virtual Device* createDevice(std::string_view gpuName)                                                = 0;
  // Like the other plain-pointer factories, it gives no counted handle, so the caller has to
  // manage the lifetime.
  virtual Swapchain* createSwapchain(SystemApi::Window* w, Device* d)                                   = 0;
  // sh points to cnt shaders, while a compute pipeline takes exactly one.
  virtual PPipeline createPipeline(Device* d, const RenderState& st, Topology tp, const Shader* const* sh,
                                   size_t cnt)                                                          = 0;
  virtual PCompPipeline createComputePipeline(Device* d, Shader* shader)                                = 0;
  virtual PShader createShader(Device* d, const void* source, size_t src_size)                          = 0;
  virtual CommandBuffer* createCommandBuffer(Device* d)                                                 = 0;
  virtual DescArray* createDescriptors(Device* d, Texture** tex, size_t cnt, uint32_t mipLevel)         = 0;
  virtual DescArray* createDescriptors(Device* d, Texture** tex, size_t cnt, uint32_t mipLevel,
                                       const Sampler& smp)                                              = 0;
  virtual DescArray* createDescriptors(Device* d, Buffer** buf, size_t cnt)                             = 0;
  virtual PBuffer createBuffer(Device* d, const void* mem, size_t size, MemUsage usage, BufferHeap flg) = 0;
  virtual PTexture createTexture(Device* d, const Pixmap& p, TextureFormat frm, uint32_t mipCnt)        = 0;
  virtual PTexture createTexture(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt, TextureFormat frm) = 0;
  virtual PTexture createStorage(Device* d, uint32_t w, uint32_t h, uint32_t mipCnt, TextureFormat frm) = 0;
  // depth comes before mipCnt, so adding a depth to a call of the other overload means inserting
  // it, not appending it.
  virtual PTexture createStorage(Device* d, uint32_t w, uint32_t h, uint32_t depth, uint32_t mipCnt,
                                 TextureFormat frm)                                                     = 0;
  // Optional: the base version throws UnsupportedExtension, so a backend without ray tracing can
  // leave it alone.
  virtual AccelerationStructure* createBottomAccelerationStruct(Device* d, const RtGeometry* geom,
                                                                size_t size);
  virtual AccelerationStructure* createTopAccelerationStruct(Device* d, const RtInstance* inst,
                                                             AccelerationStructure* const* as, size_t size);
  virtual void readPixels(Device* d, Pixmap& out, PTexture t, TextureFormat frm, uint32_t w, uint32_t h,
                          uint32_t mip, bool storageImg)                 = 0;
  virtual void readBytes(Device* d, Buffer* buf, void* out, size_t size) = 0;
  virtual void present(Device* d, Swapchain* sw)                         = 0;
  // Not pure, but the base version throws, so a backend that runs command buffers has to override
  // it.
  virtual std::shared_ptr<Fence> submit(Device* d, CommandBuffer* cmd);
  // Null where the device has no GPU clock that command buffers can read.
  virtual TimestampPool* createTimestampPool(Device* d, uint32_t capacity);
  // Fills an existing record in place; fields a backend leaves alone keep what the caller passed
  // in.
  virtual void getCaps(Device* d, Props& props) = 0;
};

namespace Detail {

// What a backend command buffer receives to begin a render pass; depth comes last.
struct FrameBufferDesc {
  // The five arrays run in parallel: one index describes the same attachment in each of them. The
  // extra slot makes ten, nine for colour and one for depth.
  TextureFormat frm[MaxFramebufferAttachments + 1]                  = {};
  AttachmentDesc desc[MaxFramebufferAttachments + 1]                = {};
  AbstractGraphicsApi::Texture* att[MaxFramebufferAttachments + 1]  = {};
  AbstractGraphicsApi::Swapchain* sw[MaxFramebufferAttachments + 1] = {};
  uint32_t imgId[MaxFramebufferAttachments + 1]                     = {};
};

// The binding table of one pipeline. Component mappings take no part in equality: they only pick
// an image view, never a descriptor layout.
struct VANTOR_API Bindings {
  // Plain pointers that own nothing; contains() tells whether a table still refers to a resource
  // about to go away.
  AbstractGraphicsApi::NoCopy* data[MaxBindings] = {};
  Sampler smp[MaxBindings]                       = {};
  ComponentMapping map[MaxBindings]              = {};
  uint32_t offset[MaxBindings]                   = {};
  uint32_t array                                 = 0;

  // Resources are compared by pointer, so two of them with equal contents count as different.
  bool operator==(const Bindings& other) const;
  bool operator!=(const Bindings& other) const { return !(*this == other); }
  bool contains(const AbstractGraphicsApi::NoCopy* res) const;
};

}  // namespace Detail

}  // namespace Vantor

#pragma once

#include "graphics/material.h"
#include "musicplayer/patternlist.h"
#include "sound/soundoutput.h"
#include "utils/deletequeue.h"
#include "utils/vykfont.h"

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/accelerationstructure.h>
#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/descriptorarray.h>
#include <Vantor/graphics/indexbuffer.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/uninitialized.h>
#include <Vantor/graphics/zbuffer.h>
#include <Vantor/sound/sound.h>
#include <Vantor/utility/color.h>
#include <skarda/vfs.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace skarda {
class Material;
class Read;
class ReadArchive;
class Texture;
class VirtualObject;
class VisualDecal;
}  // namespace skarda

class Animation;
class AttachBinder;
class PfxEmitterMesh;
class ProtoMesh;
class Skeleton;

namespace Vantor {
class Device;
class Pixmap;
}  // namespace Vantor

namespace Dx8 {
class DirectMusic;
}  // namespace Dx8

struct DmLoader;
struct DmSegment;

// The program's one resource manager: the mounted game archives, raw access to their files by bare
// name, and every cache of what is loaded from them. All operations are static and work on the one
// instance made by main on the device.
class Resources final {
 public:
  static constexpr std::size_t MAX_NUM_SKELETAL_NODES = 96;
  static constexpr std::size_t MAX_MORPH_LAYERS       = 4;

  enum FontType : uint8_t {
    Normal   = 0,
    Hi       = 1,
    Disabled = 2,
    Yellow   = 3,
    Red      = 4,
  };

  // The static-mesh vertex as mesh packing writes it and the GPU programs read it.
  struct Vertex {
    float pos[3];
    float norm[3];
    float uv[2];
    std::uint32_t color;
  };

  // The skinned-mesh vertex: one position per bone influence.
  struct VertexA {
    float norm[3];
    float uv[2];
    std::uint32_t color;
    float pos[4][3];
    std::uint8_t boneId[4];
    float weights[4];
  };

  // One archive file found in the data folder.
  struct Archive {
    std::u16string name;
    int64_t time = 0;
    uint16_t ord = 0;
    bool isMod   = false;
  };

  using DeleteQueue =
      BasicDeleteQueue<Vantor::StorageBuffer, Vantor::StorageImage, Vantor::Attachment, Vantor::ZBuffer,
                       Vantor::DescriptorArray, Vantor::AccelerationStructure>;

  // Red, then green, then blue, then alpha.
  struct Less {
    bool operator()(const Vantor::Color& a, const Vantor::Color& b) const;
  };

  using FontKey = std::tuple<std::string, FontType, float>;
  struct Hash {
    size_t operator()(const FontKey& k) const;
  };

  // A decal quad is shared by every decal of the same look and size.
  struct DecalK {
    Material mat;
    float sX         = 1;
    float sY         = 1;
    bool decal2Sided = false;
    bool operator==(const DecalK& other) const;
  };
  struct DecalHash {
    size_t operator()(const DecalK& k) const;
  };

  using VobTree = std::vector<std::shared_ptr<skarda::VirtualObject>>;

  explicit Resources(Vantor::Device& device);
  ~Resources();
  Resources(const Resources&)            = delete;
  Resources& operator=(const Resources&) = delete;

  static Resources* instance() { return inst; }
  static Vantor::Device& device();
  static const char* renderer();

  static void mountWork(const std::filesystem::path& path);
  static void loadVdfs(const std::vector<std::u16string>& modvdfs, bool modFilter);
  // The mounted file system; an empty one while no manager exists, so lookups find nothing.
  static const skarda::Vfs& vdfsIndex();

  static bool hasFile(std::string_view name);
  static bool getFileData(std::string_view name, std::vector<uint8_t>& out);
  static std::vector<uint8_t> getFileData(std::string_view name);
  static std::unique_ptr<skarda::Read> getFileBuffer(std::string_view name);
  static std::unique_ptr<skarda::ReadArchive> openReader(std::string_view name,
                                                         std::unique_ptr<skarda::Read>& read);

  static const Vantor::Sampler& shadowSampler();
  static const Vantor::Texture2d& fallbackTexture();
  static const Vantor::Texture2d& fallbackBlack();
  static const Vantor::IndexBuffer<uint16_t>& cubeIbo();
  static Vantor::StorageBuffer ssbo(const void* data, size_t size);
  static Vantor::StorageBuffer ssbo(Vantor::Uninitialized_t, size_t size);

  static const Vantor::Texture2d* loadTexture(std::string_view name, bool forceMips);
  static const Vantor::Texture2d* loadTexture(std::string_view name, int32_t iv, int32_t ic);
  static const Vantor::Texture2d* loadTexture(const Vantor::Color& c);
  static Vantor::Texture2d loadTextureUncached(std::string_view name, bool forceMips);
  static Vantor::Texture2d loadTexturePm(const Vantor::Pixmap& pm);
  static std::vector<const Vantor::Texture2d*> loadTextureAnim(std::string_view name);

  static const ProtoMesh* loadMesh(std::string_view name);
  static const Skeleton* loadSkeleton(std::string_view name);
  static const Animation* loadAnimation(std::string_view name);
  static const PfxEmitterMesh* loadEmiterMesh(std::string_view name);
  static const AttachBinder* bindMesh(const ProtoMesh& mesh, const Skeleton& skeleton);
  static const ProtoMesh* decalMesh(const skarda::VisualDecal& decal);
  static const VobTree& loadVobBundle(std::string_view name);
  static Material loadMaterial(const skarda::Material& src, bool enableAlphaTest);
  // The quad of a decal of half extents sX and sY: eight vertices (front, then back) and the
  // triangles of one side or of both.
  static void decalGeometry(float sX, float sY, bool twoSided, std::vector<Vertex>& vbo,
                            std::vector<uint32_t>& ibo);
  // Decoded anew on every call, through the shared read buffer; empty when the name is empty, the
  // file is missing or the data does not decode.
  static Vantor::Sound loadSoundBuffer(std::string_view name);
  // The capacity of the shared read buffer, which sound loads keep.
  static size_t soundReadCapacity();
  // A segment of the archives through the music library's loader, with one reference the caller
  // releases; null (with an error line) when it cannot be loaded.
  static DmSegment* loadMusicSegment(const char* name);
  // A segment of the game's music folders compiled into patterns by the in-game player; its
  // loader's std::runtime_error (no folder holds the file) and std::bad_alloc reach the caller.
  static Dx8::PatternList loadDxMusic(std::string_view name);

  static const VykFont& font(float scale);
  static const VykFont& font(FontType type, float scale);
  static const VykFont& font(std::string_view name, FontType type, float scale);
  static const VykFont& dialogFont(float scale);

  static void recycle(Vantor::StorageBuffer&& h);
  static void recycle(Vantor::StorageImage&& h);
  static void recycle(Vantor::Attachment&& h);
  static void recycle(Vantor::ZBuffer&& h);
  static void recycle(Vantor::DescriptorArray&& h);
  static void recycle(Vantor::AccelerationStructure&& h);
  static void resetRecycled(uint8_t fId);

  // The steps of loading that need no manager, open to tests and fuzzing.
  static void detectVdf(std::vector<Archive>& out, const std::u16string& root);
  static int64_t vdfTimestamp(const std::u16string& file);
  static void orderArchives(std::vector<Archive>& arch, const std::vector<std::u16string>& modvdfs,
                            bool modFilter);
  static std::string variantName(std::string_view name, int32_t iv, int32_t ic);
  static std::string frameName(std::string_view name, size_t frame);
  static std::array<uint8_t, 4> colorBytes(const Vantor::Color& c);
  // The image a compiled texture file gives, or none when its pixels do not fill the picture. Read
  // errors of the file pass to the caller.
  struct CompiledImage {
    bool isDds = false;
    std::vector<std::byte> dds;  // the whole texture as DDS bytes, for the codecs
    std::vector<uint8_t> rgba;   // level 0 as RGBA8 otherwise
    uint32_t w = 0, h = 0;
  };
  static bool decodeCompiled(skarda::Read& file, CompiledImage& out);
  // The first load of a texture name from a file system, the GPU upload left to the caller.
  using Upload = std::function<Vantor::Texture2d(const Vantor::Pixmap&, bool mips)>;
  static Vantor::Texture2d loadTextureFrom(const skarda::Vfs& vfs, std::string_view name, bool forceMips,
                                           const Upload& upload);
  // The music library's file resolver: a malloc'ed copy of the named file, or null.
  static void* resolveMusic(void* ctx, const char* file, size_t* length);

 private:
  Vantor::Texture2d implLoadTextureUncached(std::string_view name, bool forceMips);
  const Vantor::Texture2d* implLoadTexture(std::string_view name, bool forceMips);
  const VykFont& implLoadFont(std::string_view name, FontType type, float scale);
  const ProtoMesh* implLoadMesh(std::string_view name);
  std::unique_ptr<ProtoMesh> implLoadMeshMain(std::string name);
  const Animation* implLoadAnimation(std::string name);
  const PfxEmitterMesh* implLoadEmiterMesh(std::string_view name);
  const ProtoMesh* implDecalMesh(const skarda::VisualDecal& decal);
  const VobTree& implLoadVobBundle(std::string_view name);
  void implLoadVdfs(const std::vector<std::u16string>& modvdfs, bool modFilter);
  static void detectVdf(std::vector<Archive>& out, const std::u16string& root,
                        std::vector<std::filesystem::path>& path);
  template <class T>
  static void implRecycle(T&& h);

  // Declaration order is destruction order, backwards.
  Vantor::Texture2d fallback;
  Vantor::Texture2d fbZero;
  Vantor::Device& dev;
  SoundOutput sound;
  std::unique_ptr<Dx8::DirectMusic> dxMusic;
  std::recursive_mutex sync;
  skarda::Vfs morrakAssets;
  std::vector<uint8_t> fBuff;
  DmLoader* dmLoader = nullptr;  // released first, in the destructor's body
  Vantor::IndexBuffer<uint16_t> cube;
  DeleteQueue recycled[2];
  uint8_t recycledId = 0;
  std::unordered_map<std::string, std::unique_ptr<Vantor::Texture2d>> texCache;
  std::map<Vantor::Color, std::unique_ptr<Vantor::Texture2d>, Less> pixCache;
  // Geometry refers to the textures above, and skeletons to the animation sets, so each goes
  // before what it refers to.
  std::unordered_map<std::string, std::unique_ptr<Animation>> animCache;
  std::unordered_map<std::string, std::unique_ptr<ProtoMesh>> aniMeshCache;
  std::unordered_map<std::string, std::unique_ptr<PfxEmitterMesh>> emiMeshCache;
  std::map<std::pair<const Skeleton*, const ProtoMesh*>, std::unique_ptr<AttachBinder>> bindCache;
  std::unique_ptr<AttachBinder> emptyBinder;
  std::unordered_map<DecalK, std::unique_ptr<ProtoMesh>, DecalHash> decalMeshCache;
  std::unordered_map<std::string, std::unique_ptr<VobTree>> zenCache;
  std::recursive_mutex syncFont;
  std::unordered_map<FontKey, std::unique_ptr<VykFont>, Hash> morrakFnt;

  static Resources* inst;
};

// GPU programs read both records byte for byte.
static_assert(sizeof(Resources::Vertex) == 36);
static_assert(offsetof(Resources::Vertex, norm) == 12);
static_assert(offsetof(Resources::Vertex, uv) == 24);
static_assert(offsetof(Resources::Vertex, color) == 32);
static_assert(sizeof(Resources::VertexA) == 92);
static_assert(offsetof(Resources::VertexA, uv) == 12);
static_assert(offsetof(Resources::VertexA, color) == 20);
static_assert(offsetof(Resources::VertexA, pos) == 24);
static_assert(offsetof(Resources::VertexA, boneId) == 72);
static_assert(offsetof(Resources::VertexA, weights) == 76);

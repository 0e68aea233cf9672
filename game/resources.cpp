/*
 * Sets up the one resource manager, mounts the game archives into a single virtual file system and
 * reads files from it. loadVdfs collects archives from the data folder, filters and sorts them,
 * then mounts them in that order; file lookups and the music resolver search the result. GPU
 * objects given to recycle go into one of two frame queues under the shared lock. Functions that
 * go through inst need a living manager, while vdfsIndex falls back to an empty file system.
 */
#include "resources.h"

#include "graphics/mesh/animation.h"
#include "graphics/mesh/attachbinder.h"
#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/mesh/protomesh.h"
#include "morrak.h"
#include "musicplayer/directmusic.h"
#include "utils/fileext.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/rfile.h>
#include <Vantor/utility/log.h>
#include <Vantor/utility/textcodec.h>
#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/texture.h>
#include <sonvek/loader.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

Resources* Resources::inst = nullptr;

namespace {

// Twelve triangles over eight corners, two for each face.
constexpr uint16_t kCubeIndices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 1, 5, 2, 2, 5, 6,
                                       4, 0, 7, 7, 0, 3, 3, 2, 7, 7, 2, 6, 4, 5, 0, 0, 5, 1};

Vantor::Pixmap onePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Vantor::Pixmap pm(1, 1, Vantor::TextureFormat::RGBA8);
  auto* px = static_cast<uint8_t*>(pm.data());
  px[0]    = r;
  px[1]    = g;
  px[2]    = b;
  px[3]    = a;
  return pm;
}

// The size comes from seeking to the end. The second resize trims the buffer to what was really
// read, so a short read leaves no zero padding at the tail.
std::vector<uint8_t> readWhole(skarda::Read& r) {
  r.seek(0, skarda::Whence::END);
  const size_t size = r.tell();
  r.seek(0, skarda::Whence::BEG);
  std::vector<uint8_t> out(size);
  out.resize(r.read(out.data(), size));
  return out;
}

std::runtime_error openFailure(std::string_view name) {
  return std::runtime_error("failed to open resource: " + std::string(name));
}

}  // namespace

Resources::Resources(Vantor::Device& device) : dev(device) {
  inst = this;
  cube = dev.ibo(kCubeIndices, std::size(kCubeIndices));

  // The in-game player reads its segments, styles and collections from these folders on disk, in
  // this order.
  dxMusic = std::make_unique<Dx8::DirectMusic>();
  for (std::u16string_view theme : {u"newworld", u"AddonWorld", u"dungeon", u"menu_men", u"orchestra"})
    dxMusic->addPath(Morrak::nestedPath({u"_work", u"Data", u"Music", theme}, Vantor::Dir::FT_Dir));
  dxMusic->addPath(Morrak::nestedPath({u"_work", u"Data", u"Music"}, Vantor::Dir::FT_Dir));

  fBuff.reserve(8 * 1024 * 1024);
  // fallback is opaque red; fbZero is zero in all four channels, so it is transparent as well as
  // black.
  fallback = dev.texture(onePixel(255, 0, 0, 255), true);
  fbZero   = dev.texture(onePixel(0, 0, 0, 0), true);

  // The music library reads its files from the archives through the resolver.
  if (DmLoader_create(&dmLoader, DmLoader_DOWNLOAD) != DmResult_SUCCESS) {
    // Null tells the destructor that there is nothing to release; the manager itself is still
    // constructed.
    dmLoader = nullptr;
    Vantor::Log::e("Failed to created DmLoader object. Out of memory?");
  } else {
    // The loader keeps this object's address and hands it back to resolveMusic as ctx, so it must
    // not call the resolver once the manager is gone.
    DmLoader_addResolver(dmLoader, &Resources::resolveMusic, this);
  }
}

Resources::~Resources() {
  // Members are destroyed after this body, so the archives still exist while the loader is
  // released. Their own destructors then run with inst null and cannot use functions that go
  // through it.
  if (dmLoader != nullptr) DmLoader_release(dmLoader);
  inst = nullptr;
}

Vantor::Device& Resources::device() {
  return inst->dev;
}

const char* Resources::renderer() {
  return inst->dev.properties().name;
}

const skarda::Vfs& Resources::vdfsIndex() {
  static const skarda::Vfs empty;
  return inst != nullptr ? inst->morrakAssets : empty;
}

void Resources::mountWork(const std::filesystem::path& path) {
  inst->morrakAssets.mkdir("/_work");
  inst->morrakAssets.mount_host(path, "/_work", skarda::VfsOverwriteBehavior::NONE);
}

void Resources::loadVdfs(const std::vector<std::u16string>& modvdfs, bool modFilter) {
  inst->implLoadVdfs(modvdfs, modFilter);
}

void Resources::implLoadVdfs(const std::vector<std::u16string>& modvdfs, bool modFilter) {
  std::vector<Archive> arch;
  detectVdf(arch, Morrak::nestedPath({u"Data"}, Vantor::Dir::FT_Dir));
  orderArchives(arch, modvdfs, modFilter);
  for (auto& a : arch) {
    // Each archive has its own try block: a damaged one is logged and the rest are still mounted.
    try {
      morrakAssets.mount_disk(std::filesystem::path(a.name), skarda::VfsOverwriteBehavior::OLDER);
    } catch (const std::exception& e) {
      Vantor::Log::e("unable to load archive: \"", Vantor::TextCodec::toUtf8(a.name),
                     "\", reason: ", e.what());
    }
  }
}

void Resources::orderArchives(std::vector<Archive>& arch, const std::vector<std::u16string>& modvdfs,
                              bool modFilter) {
  if (modFilter) {
    // A mod is listed when its full path ends with an entry, compared case-sensitively: "foo.mod"
    // matches "Data/foo.mod" but also "Data/myfoo.mod". The size test keeps the subtraction from
    // wrapping.
    const auto listed = [&modvdfs](const Archive& a) {
      for (auto& m : modvdfs)
        if (a.name.size() >= m.size() && a.name.compare(a.name.size() - m.size(), m.size(), m) == 0)
          return true;
      return false;
    };
    // Only mods are filtered; ordinary archives stay whatever the list says. An empty list removes
    // every mod.
    std::erase_if(arch, [&](const Archive& a) { return a.isMod && !listed(a); });
  }
  // Mods come first, then newer archives, then higher order numbers. A mod of time 5 and archives
  // of times 9 and 7 are mounted as mod, 9, 7. An unreadable timestamp is -1 and goes last within
  // its group.
  std::stable_sort(arch.begin(), arch.end(), [](const Archive& a, const Archive& b) {
    if (a.isMod != b.isMod) return a.isMod;
    if (a.time != b.time) return a.time > b.time;
    return a.ord > b.ord;
  });
}

void Resources::detectVdf(std::vector<Archive>& out, const std::u16string& root) {
  std::vector<std::filesystem::path> path;
  detectVdf(out, root, path);
}

// path holds the chain of folders from the root down to the current one, not everything visited: a
// loop ends, while a folder linked from two places is scanned twice. root must end with a
// separator, because names are appended to it directly.
void Resources::detectVdf(std::vector<Archive>& out, const std::u16string& root,
                          std::vector<std::filesystem::path>& path) {
  // A folder reached again through a link would be scanned without end. The standard library
  // compares folders by what the system identifies them with (device and file number, or volume
  // and file index), not by name.
  const std::filesystem::path folder(root);
  std::error_code ec;
  // The overload with an error code does not throw, so a missing data folder simply yields no
  // archives.
  if (!std::filesystem::is_directory(folder, ec)) return;
  for (const std::filesystem::path& seen : path)
    if (std::filesystem::equivalent(seen, folder, ec)) return;
  path.push_back(folder);

  // The system lists a folder in no particular order, yet the order numbers break ties between
  // archives: by name, every machine mounts alike.
  std::vector<std::pair<std::u16string, Vantor::Dir::FileType>> entries;
  Vantor::Dir::scan(root, [&entries](const std::u16string& name, Vantor::Dir::FileType t) {
    entries.emplace_back(name, t);
  });
  std::sort(entries.begin(), entries.end());

  for (auto& [name, type] : entries) {
    if (type == Vantor::Dir::FT_File) {
      Archive a;
      a.name = root + name;
      // A pipe or a device would block the first read of its header for good.
      std::error_code regularError;
      if (!std::filesystem::is_regular_file(std::filesystem::path(a.name), regularError)) continue;
      a.time  = vdfTimestamp(a.name);
      // Numbers run on through subfolders because out is shared by the recursion. An entry skipped
      // below is not pushed and so uses up no number.
      a.ord   = uint16_t(out.size());
      // The length test keeps size() - 4 from wrapping on short names. The comparison is
      // case-sensitive.
      a.isMod = name.size() >= 4 && name.compare(name.size() - 4, 4, u".mod") == 0;
      std::error_code ec;
      const auto size = std::filesystem::file_size(std::filesystem::path(a.name), ec);
      // Empty files are left out, but a file whose size cannot be read is kept and left for the
      // mount to judge.
      if (!ec && size == 0) continue;
      out.push_back(std::move(a));
    } else if (type == Vantor::Dir::FT_Dir) {
      // The parent of the root is not in path, so following ".." would lead the scan out of the
      // data folder.
      if (name == u"." || name == u"..") continue;
      if (name.find(u".NX.") != std::u16string::npos) continue;
      detectVdf(out, root + name + u"/", path);
    }
  }
  // Taken off again so that sibling folders are compared with their own ancestors only.
  path.pop_back();
}

// The time field follows 256 + 16 + 4 + 4 = 280 bytes of header, which are read only to step over
// them. Its value orders archives and is not turned into a calendar date.
int64_t Resources::vdfTimestamp(const std::u16string& file) {
  try {
    Vantor::RFile f(file);
    char comment[256];
    char signature[16];
    uint32_t count = 0, skip = 0;
    uint8_t time[4] = {};
    f.read(comment, sizeof(comment));
    f.read(signature, sizeof(signature));
    f.read(&count, sizeof(count));
    f.read(&skip, sizeof(skip));
    f.read(time, sizeof(time));
    // Built byte by byte, so the result does not depend on the machine: 21 43 65 07 in hex gives
    // 0x07654321. Going through uint32_t keeps it from being negative, which leaves -1 free to
    // mean failure.
    return int64_t(uint32_t(time[0]) | uint32_t(time[1]) << 8 | uint32_t(time[2]) << 16 |
                   uint32_t(time[3]) << 24);
  } catch (...) {
    return -1;
  }
}

bool Resources::hasFile(std::string_view name) {
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  return inst->morrakAssets.find(name) != nullptr;
}

// The result tells a missing file from an empty one: both leave out empty, but only the empty file
// returns true. The overload that returns the bytes loses this distinction.
bool Resources::getFileData(std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  const skarda::VfsNode* node = vdfsIndex().find(name);
  if (node == nullptr) return false;
  auto r = node->open_read();
  if (r == nullptr) return false;
  out = readWhole(*r);
  return true;
}

std::vector<uint8_t> Resources::getFileData(std::string_view name) {
  std::vector<uint8_t> out;
  getFileData(name, out);
  return out;
}

std::unique_ptr<skarda::Read> Resources::getFileBuffer(std::string_view name) {
  const skarda::VfsNode* node     = vdfsIndex().find(name);
  std::unique_ptr<skarda::Read> r = node != nullptr ? node->open_read() : nullptr;
  if (r == nullptr) throw openFailure(name);
  return r;
}

// The archive is built on a raw pointer to the reader, so the caller must keep read alive as long
// as the archive. Moving the unique_ptr does not move the reader itself. On failure read keeps its
// old value, and a parser error surfaces as the same exception as a missing file.
std::unique_ptr<skarda::ReadArchive> Resources::openReader(std::string_view name,
                                                           std::unique_ptr<skarda::Read>& read) {
  auto r = getFileBuffer(name);
  std::unique_ptr<skarda::ReadArchive> ar;
  try {
    ar = skarda::ReadArchive::from(r.get());
  } catch (const std::exception&) {
    throw openFailure(name);
  }
  if (ar == nullptr) throw openFailure(name);
  read = std::move(r);
  return ar;
}

// Built once on first use, without the device. Nearest filtering returns stored values unblended,
// and coordinates outside the texture take its edge.
const Vantor::Sampler& Resources::shadowSampler() {
  static const Vantor::Sampler smp = [] {
    Vantor::Sampler s;
    s.setFiltration(Vantor::Filter::Nearest);
    s.mipFilter = Vantor::Filter::Nearest;
    s.setClamping(Vantor::ClampMode::ClampToEdge);
    s.anisotropic = false;
    return s;
  }();
  return smp;
}

const Vantor::Texture2d& Resources::fallbackTexture() {
  return inst->fallback;
}

const Vantor::Texture2d& Resources::fallbackBlack() {
  return inst->fbZero;
}

const Vantor::IndexBuffer<uint16_t>& Resources::cubeIbo() {
  return inst->cube;
}

Vantor::StorageBuffer Resources::ssbo(const void* data, size_t size) {
  return inst->dev.ssbo(data, size);
}

Vantor::StorageBuffer Resources::ssbo(Vantor::Uninitialized_t u, size_t size) {
  return inst->dev.ssbo(u, size);
}

// ctx is the manager registered in the constructor. Null means the file was not delivered, and
// length is then left untouched. malloc(0) may itself return null, so an empty file gets a
// one-byte block and a length of 0.
void* Resources::resolveMusic(void* ctx, const char* file, size_t* length) {
  auto* self                  = static_cast<Resources*>(ctx);
  const skarda::VfsNode* node = self->morrakAssets.find(file);
  if (node == nullptr) return nullptr;
  auto r = node->open_read();
  if (r == nullptr) return nullptr;
  const std::vector<uint8_t> bytes = readWhole(*r);
  // The music library frees the block with free().
  void* block = std::malloc(std::max<size_t>(bytes.size(), 1));
  if (block == nullptr) return nullptr;
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  *length = bytes.size();
  return block;
}

// T is deduced as the plain handle type only from an rvalue, hence the std::move in every
// overload. An empty handle returns before inst or the lock is touched. The final assignment
// leaves the caller's handle empty whatever state the move left it in.
template <class T>
void Resources::implRecycle(T&& h) {
  if (h.isEmpty()) return;
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  FrameSlots<DeleteQueue>::recycle(inst->recycled, inst->recycledId, std::move(h));
  h = T();
}

void Resources::recycle(Vantor::StorageBuffer&& h) {
  implRecycle(std::move(h));
}
void Resources::recycle(Vantor::StorageImage&& h) {
  implRecycle(std::move(h));
}
void Resources::recycle(Vantor::Attachment&& h) {
  implRecycle(std::move(h));
}
void Resources::recycle(Vantor::ZBuffer&& h) {
  implRecycle(std::move(h));
}
void Resources::recycle(Vantor::DescriptorArray&& h) {
  implRecycle(std::move(h));
}
void Resources::recycle(Vantor::AccelerationStructure&& h) {
  implRecycle(std::move(h));
}

void Resources::resetRecycled(uint8_t fId) {
  // The same lock as in implRecycle, since both use the queues and the current slot number.
  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  // Two frames are in flight; a slot beyond them has no queue and changes nothing.
  FrameSlots<DeleteQueue>::reset(inst->recycled, inst->recycledId, fId);
}

/*
 * Implements an image object that owns one heap record of pixels and answers questions about its
 * size and format. Constructors allocate a record, copy one or take one from a decoder, and saving
 * to a path encodes into memory before the file is opened. Default-made images point at one static
 * record, which the deleter must leave alone, and a moved-from image has a null pointer, so reads
 * go through record(). The numbers for each format come from one table, which the level size
 * calculation reads too.
 */
#include "pixmap.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/pixmapcodec.h>
#include <Vantor/formats/pixmapimpl.h>
#include <Vantor/formats/texturesize.h>
#include <Vantor/io/memwriter.h>
#include <Vantor/io/rfile.h>
#include <Vantor/io/wfile.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace Vantor {

namespace {

struct FormatRule {
  // Bytes of one pixel, or of one 4x4 block when compressed is set; DXT1 packs 16 pixels into 8
  // bytes.
  uint8_t blockSize;
  // Zero for the block formats, so a caller must not size their data as width times height times
  // this.
  uint8_t bpp;
  uint8_t components;
  bool compressed;
};

// Indexed by the numeric value of TextureFormat; anything from Last upwards has no rule.
constexpr FormatRule formatRules[] = {
    {0, 0, 0, false},    // Undefined
    {1, 1, 1, false},    // R8
    {2, 2, 2, false},    // RG8
    {3, 3, 3, false},    // RGB8
    {4, 4, 4, false},    // RGBA8
    {2, 2, 1, false},    // R16
    {4, 4, 2, false},    // RG16
    {6, 6, 3, false},    // RGB16
    {8, 8, 4, false},    // RGBA16
    {4, 4, 1, false},    // R32F
    {8, 8, 2, false},    // RG32F
    {12, 12, 3, false},  // RGB32F
    {16, 16, 4, false},  // RGBA32F
    {4, 4, 1, false},    // R32U
    {8, 8, 2, false},    // RG32U
    {12, 12, 3, false},  // RGB32U
    {16, 16, 4, false},  // RGBA32U
    {2, 2, 1, false},    // Depth16
    {4, 4, 1, false},    // Depth24x8
    {4, 4, 2, false},    // Depth24S8
    {4, 4, 1, false},    // Depth32F
    {8, 0, 3, true},     // DXT1
    {16, 0, 4, true},    // DXT3
    {16, 0, 4, true},    // DXT5
    {4, 4, 3, false},    // R11G11B10UF
    {8, 8, 4, false},    // RGBA16F
};
// Stops the build when a format is added without a row; a row in the wrong place still compiles,
// so the order has to be kept by hand.
static_assert(sizeof(formatRules) / sizeof(formatRules[0]) == size_t(TextureFormat::Last));

constexpr FormatRule noRule = {0, 0, 0, false};

const FormatRule& ruleOf(TextureFormat frm) {
  return uint8_t(frm) < uint8_t(TextureFormat::Last) ? formatRules[uint8_t(frm)] : noRule;
}

// The extension save(path) hands on: an explicit non-empty one wins, a null one comes from the
// text after the path's last dot.
std::string extensionFor(const char* path, const char* ext, bool& hasExt) {
  hasExt = false;
  if (ext != nullptr) {
    // An explicit empty extension leaves hasExt false, so save passes null to the codecs, even if
    // the path has an extension of its own.
    if (*ext == '\0') return {};
    hasExt = true;
    return ext;
  }
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr || dot[1] == '\0') return {};
  hasExt = true;
  return dot + 1;
}

}  // namespace

// constinit fills the record at compile time, so a pixmap built by another unit's static
// initialiser already finds it ready.
constinit Pixmap::Impl Pixmap::Impl::zero;

size_t Pixmap::Impl::levelBytes(TextureFormat frm, uint32_t w, uint32_t h) {
  uint64_t bytes = 0;
  // The size is computed in 64 bits and then checked against size_t, which can be narrower. DXT1
  // at 5x5 needs 2x2 blocks of 8 bytes, 32 in all.
  if (!Detail::levelByteSize(frm, w, h, bytes) || bytes > SIZE_MAX) throw std::bad_alloc();
  return size_t(bytes);
}

Pixmap::Impl::Impl(uint32_t w, uint32_t h, TextureFormat frm) : w(w), h(h), frm(frm) {
  dataSz = levelBytes(frm, w, h);
  if (dataSz > 0) {
    data = static_cast<uint8_t*>(std::calloc(dataSz, 1));
    if (data == nullptr) throw std::bad_alloc();
  }
}

// dataSz covers the whole mip chain, so it has to be copied together with mipCnt.
Pixmap::Impl::Impl(const Impl& other)
    : w(other.w), h(other.h), dataSz(other.dataSz), frm(other.frm), mipCnt(other.mipCnt) {
  if (dataSz > 0) {
    data = static_cast<uint8_t*>(std::malloc(dataSz));
    if (data == nullptr) throw std::bad_alloc();
    std::memcpy(data, other.data, dataSz);
  }
}

Pixmap::Impl::~Impl() {
  PixmapCodec::freeImg(data);
}

void Pixmap::Deleter::operator()(Impl* p) const noexcept {
  // zero is a static object that never came from new, so it must not be deleted.
  if (p != &Impl::zero) delete p;
}

Pixmap::Pixmap() : impl(&Impl::zero) {}

Pixmap::Pixmap(uint32_t w, uint32_t h, TextureFormat frm) : impl(new Impl(w, h, frm)) {}

Pixmap::Pixmap(const Pixmap& other) : impl(new Impl(other.record())) {}

Pixmap::Pixmap(Pixmap&& other) noexcept : impl(std::move(other.impl)) {}

Pixmap::Pixmap(const char* path) {
  RFile file(path);
  impl.reset(decode(file));
}

Pixmap::Pixmap(std::string_view path) {
  RFile file(path);
  impl.reset(decode(file));
}

Pixmap::Pixmap(const char16_t* path) {
  RFile file(path);
  impl.reset(decode(file));
}

Pixmap::Pixmap(std::u16string_view path) {
  RFile file(path);
  impl.reset(decode(file));
}

Pixmap::Pixmap(IDevice& input) : impl(decode(input)) {}

Pixmap::~Pixmap() = default;

Pixmap::Impl* Pixmap::decode(IDevice& input) {
  std::unique_ptr<Impl> rec(new Impl());
  rec->frm     = TextureFormat::RGBA8;
  uint32_t bpp = 0;
  // rec owns the record while loadImg may throw, so a failed load frees it. The bpp result is
  // dropped because bpp() derives it from the format.
  rec->data    = PixmapCodec::loadImg(input, rec->w, rec->h, rec->frm, rec->mipCnt, bpp, rec->dataSz);
  return rec.release();
}

Pixmap& Pixmap::operator=(const Pixmap& other) {
  if (other.impl.get() == &Impl::zero) {
    impl.reset(&Impl::zero);
    return *this;
  }
  // Copy first: a failed allocation must leave this pixmap as it was.
  std::unique_ptr<Impl, Deleter> copy(new Impl(other.record()));
  impl = std::move(copy);
  return *this;
}

Pixmap& Pixmap::operator=(Pixmap&& other) noexcept {
  impl = std::move(other.impl);
  return *this;
}

// A moved-from pixmap has no record; its queries answer as the empty image rather than crash.
const Pixmap::Impl& Pixmap::record() const {
  return impl ? *impl : Impl::zero;
}

uint32_t Pixmap::w() const {
  return record().w;
}
uint32_t Pixmap::h() const {
  return record().h;
}
TextureFormat Pixmap::format() const {
  return record().frm;
}
uint32_t Pixmap::mipCount() const {
  return record().mipCnt;
}
size_t Pixmap::dataSize() const {
  return record().dataSz;
}
uint32_t Pixmap::bpp() const {
  return uint32_t(bppForFormat(record().frm));
}
bool Pixmap::isEmpty() const {
  return record().w == 0 || record().h == 0;
}
const void* Pixmap::data() const {
  return record().data;
}
void* Pixmap::data() {
  // No fallback to the shared record here: a moved-from pixmap gives null, as does a default one,
  // whose record holds no pixels.
  return impl ? impl->data : nullptr;
}

void Pixmap::save(ODevice& output, const char* ext) const {
  const Impl& r = record();
  PixmapCodec::saveImg(output, ext, r.data, r.dataSz, r.w, r.h, r.frm);
}

void Pixmap::save(const char* path, const char* ext) const {
  bool hasExt                 = false;
  const std::string extension = extensionFor(path, ext, hasExt);
  // Encode into memory first, so that a failed encoding never truncates an existing file.
  std::vector<uint8_t> encoded;
  {
    MemWriter writer(encoded);
    save(writer, hasExt ? extension.c_str() : nullptr);
  }
  WFile file(path);
  if (file.write(encoded.data(), encoded.size()) != encoded.size())
    throw std::system_error(SystemErrc::UnableToSaveAsset);
}

size_t Pixmap::bppForFormat(TextureFormat frm) {
  return ruleOf(frm).bpp;
}

size_t Pixmap::blockSizeForFormat(TextureFormat frm) {
  return ruleOf(frm).blockSize;
}

uint8_t Pixmap::componentCount(TextureFormat frm) {
  return ruleOf(frm).components;
}

Size Pixmap::blockCount(TextureFormat frm, uint32_t w, uint32_t h) {
  const FormatRule& rule = ruleOf(frm);
  if (rule.blockSize == 0) return Size(0, 0);
  // Rounds up to whole 4x4 blocks: 5x9 gives 2x3. The ull constant widens the sum, so a width near
  // the 32-bit limit does not wrap to zero.
  if (rule.compressed) return Size(int((w + 3ull) / 4), int((h + 3ull) / 4));
  return Size(int(w), int(h));
}

}  // namespace Vantor

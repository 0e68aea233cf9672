#include "pixmapcodeccommon.h"

#include "stbprecheck.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/formats/texturesize.h>
#include <Vantor/io/idevice.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/odevice.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace Vantor::Detail {
namespace {

// The largest single buffer stb may take while it decodes one stream. A tiny file can claim the
// largest dimensions and stb would allocate for them before noticing the data is missing, so
// each decode is given a budget that the stream's size could plausibly expand to.
thread_local size_t stbAllocationLimit = SIZE_MAX;

void* stbMalloc(size_t n) {
  return n > stbAllocationLimit ? nullptr : std::malloc(n);
}
void* stbRealloc(void* p, size_t n) {
  return n > stbAllocationLimit ? nullptr : std::realloc(p, n);
}

}  // namespace
}  // namespace Vantor::Detail

// stb is compiled here and only here, with internal linkage: its format probes and its
// read-ahead buffer are used directly below.
#define STBI_MALLOC(sz) Vantor::Detail::stbMalloc(sz)
#define STBI_REALLOC(p, newsz) Vantor::Detail::stbRealloc(p, newsz)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_STDIO
// The Radiance writer of this stb release sits inside its stdio section, so that stays on.
#define STBI_MAX_DIMENSIONS (Vantor::Detail::maxImageDimension)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace Vantor {

namespace Detail {

// What stb's reader callbacks see of the stream. readAhead is stb's own 128-byte buffer: a short
// read into it is the normal end of the stream, while a short read anywhere else is data that
// the decoder needed and did not get (some of stb's readers would go on with a partly filled
// image).
struct StbContext {
  IDevice& device;
  bool err              = false;
  const void* readAhead = nullptr;
  bool atEnd            = false;
};

}  // namespace Detail

namespace {

// Below 2^127, so the shared exponent still fits its byte.
constexpr float maxRadiance = 1.0e38f;

constexpr uint64_t stbExpansion = 4096;
constexpr uint64_t stbSlack     = 4 << 20;

class AllocationBudget {
 public:
  explicit AllocationBudget(size_t limit) : saved(Detail::stbAllocationLimit) {
    Detail::stbAllocationLimit = limit;
  }
  ~AllocationBudget() { Detail::stbAllocationLimit = saved; }
  AllocationBudget(const AllocationBudget&)            = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;

 private:
  size_t saved;
};

struct StbWriteContext {
  ODevice& out;
  bool err = false;
};

int stbRead(void* user, char* data, int size) {
  auto* ctx = static_cast<Detail::StbContext*>(user);
  if (ctx->err || size <= 0) return 0;
  const size_t got = ctx->device.read(data, size_t(size));
  // Short reads into the read-ahead buffer are the normal end of the stream; an empty one means
  // the decoder wanted bytes past the end, as does any short read of data it asked for directly.
  if (got < size_t(size)) {
    ctx->atEnd = true;
    if (data != ctx->readAhead || got == 0) ctx->err = true;
  }
  return int(got);
}

void stbSkip(void* user, int n) {
  auto* ctx = static_cast<Detail::StbContext*>(user);
  if (n > 0 && ctx->device.seek(size_t(n)) != size_t(n)) ctx->err = true;
}

// The end is reached once a read came back short. stb's JPEG reader skips padding until this
// says so, so an answer of "never" would spin forever on a file that ends in padding.
int stbEof(void* user) {
  const auto* ctx = static_cast<const Detail::StbContext*>(user);
  return ctx->atEnd || ctx->err ? 1 : 0;
}

constexpr stbi_io_callbacks stbCallbacks = {stbRead, stbSkip, stbEof};

void stbWrite(void* user, void* data, int size) {
  auto* ctx = static_cast<StbWriteContext*>(user);
  if (size > 0 && ctx->out.write(data, size_t(size)) != size_t(size)) ctx->err = true;
}

void startReader(stbi__context& s, Detail::StbContext& ctx) {
  ctx.readAhead        = s.buffer_start;
  stbi_io_callbacks cb = stbCallbacks;
  stbi__start_callbacks(&s, &cb, &ctx);
}

TextureFormat formatFor(int bits, int channels) {
  static constexpr TextureFormat floats[] = {TextureFormat::R32F, TextureFormat::RG32F, TextureFormat::RGB32F,
                                             TextureFormat::RGBA32F};
  static constexpr TextureFormat narrow[] = {TextureFormat::R8, TextureFormat::RG8, TextureFormat::RGB8,
                                             TextureFormat::RGBA8};
  static constexpr TextureFormat wide[]   = {TextureFormat::R16, TextureFormat::RG16, TextureFormat::RGB16,
                                             TextureFormat::RGBA16};
  if (channels < 1 || channels > 4) return TextureFormat::Undefined;
  switch (bits) {
    case 32:
      return floats[channels - 1];
    case 8:
      return narrow[channels - 1];
    case 16:
      return wide[channels - 1];
  }
  return TextureFormat::Undefined;
}

bool isNarrow(TextureFormat frm) {
  return frm == TextureFormat::R8 || frm == TextureFormat::RG8 || frm == TextureFormat::RGB8 ||
         frm == TextureFormat::RGBA8;
}

bool isWide(TextureFormat frm) {
  return frm == TextureFormat::R16 || frm == TextureFormat::RG16 || frm == TextureFormat::RGB16 ||
         frm == TextureFormat::RGBA16 || frm == TextureFormat::Depth16;
}

bool isFloat(TextureFormat frm) {
  return frm == TextureFormat::R32F || frm == TextureFormat::RG32F || frm == TextureFormat::RGB32F ||
         frm == TextureFormat::RGBA32F || frm == TextureFormat::Depth32F;
}

bool is(const char* ext, const char* name) {
  return ext != nullptr && std::strcmp(ext, name) == 0;
}

bool writeNarrow(ODevice& output, const char* ext, const uint8_t* data, int w, int h, int cc) {
  if (ext == nullptr || is(ext, "png")) {
    int len            = 0;
    unsigned char* png = stbi_write_png_to_mem(data, w * cc, w, h, cc, &len);
    if (png == nullptr) return false;
    const bool all = output.write(png, size_t(len)) == size_t(len);
    STBIW_FREE(png);
    return all && output.flush();
  }
  StbWriteContext ctx{output};
  if (is(ext, "jpg") || is(ext, "jpeg"))
    stbi_write_jpg_to_func(stbWrite, &ctx, w, h, cc, data, 0);
  else if (is(ext, "bmp"))
    stbi_write_bmp_to_func(stbWrite, &ctx, w, h, cc, data);
  else if (is(ext, "tga"))
    stbi_write_tga_to_func(stbWrite, &ctx, w, h, cc, data);
  else
    return false;
  return !ctx.err;
}

}  // namespace

bool PixmapCodecCommon::testFormat(const Context& ctx) const {
  uint8_t head[128];
  const size_t n = ctx.peek(head, sizeof(head));
  MemReader probe(head, n);
  Detail::StbContext sc{probe};
  stbi__context s;
  startReader(s, sc);
  return stbi__png_test(&s) || stbi__jpeg_test(&s) || stbi__bmp_test(&s) || stbi__gif_test(&s) ||
         stbi__psd_test(&s) || stbi__pic_test(&s) || stbi__pnm_test(&s) || stbi__hdr_test(&s) ||
         stbi__tga_test(&s);
}

uint8_t* PixmapCodecCommon::load(Context& ctx, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt,
                                 size_t& dataSz, uint32_t& bpp) const {
  // The checks look at the stream where it stands now: a codec tried before may have read part
  // of it, and stb starts from here, not from the bytes the codecs were offered.
  bool unrestored  = false;
  const bool sound = Detail::jpegHuffmanTablesFit(ctx.device, unrestored) && !unrestored &&
                     Detail::pnmHeaderNumbersFit(ctx.device, unrestored) && !unrestored &&
                     Detail::hdrScanlinesEnd(ctx.device, unrestored);
  if (unrestored) throw std::system_error(SystemErrc::UnableToLoadAsset);
  if (!sound) return nullptr;

  // Decoded images come from at most this many times their stream's size (GIF's LZW codes can
  // expand the most), plus room for small files.
  const uint64_t budget = uint64_t(ctx.device.size()) * stbExpansion + stbSlack;
  const AllocationBudget limit(budget > SIZE_MAX ? SIZE_MAX : size_t(budget));

  Detail::StbContext sc{ctx.device};
  stbi__context s;
  startReader(s, sc);

  int x    = 0;
  int y    = 0;
  int comp = 0;
  stbi__result_info ri;
  void* pixels         = nullptr;
  TextureFormat format = TextureFormat::Undefined;
  if (stbi__hdr_test(&s)) {
    pixels = stbi__hdr_load(&s, &x, &y, &comp, 0, &ri);
    format = formatFor(32, comp);
  } else {
    // stb's PNG reader reports the file's channel count but adds an alpha channel for a
    // transparency chunk; the buffer holds what its reader actually produced.
    const bool png = stbi__png_test(&s);
    // The probes in the order stb's loader runs them, to know which reader it will pick.
    const bool pnm = !png && !stbi__bmp_test(&s) && !stbi__gif_test(&s) && !stbi__psd_test(&s) &&
                     !stbi__pic_test(&s) && !stbi__jpeg_test(&s) && stbi__pnm_test(&s);
    stbi__rewind(&s);
    pixels = stbi__load_main(&s, &x, &y, &comp, 0, &ri, 16);
    if (pixels != nullptr && png) comp = s.img_out_n;
    format = formatFor(ri.bits_per_channel, comp);
    // This stb release hands 16-bit PNM samples over in file order (big-endian).
    if (pixels != nullptr && pnm && ri.bits_per_channel == 16) {
      auto* b            = static_cast<uint8_t*>(pixels);
      const size_t bytes = size_t(x) * size_t(y) * size_t(comp) * 2;
      for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(b[i], b[i + 1]);
    }
  }
  if (pixels == nullptr) return nullptr;
  if (format == TextureFormat::Undefined || x <= 0 || y <= 0) {
    STBI_FREE(pixels);
    return nullptr;
  }

  // Put back what stb read ahead but did not use, so the stream stands right after the image.
  // Once stb saw the end it reads from a stand-in byte of its own, not from the stream.
  const size_t unread = s.read_from_callbacks ? size_t(s.img_buffer_end - s.img_buffer) : 0;
  if (sc.err || ctx.device.unget(unread) != unread) {
    STBI_FREE(pixels);
    throw std::system_error(SystemErrc::UnableToLoadAsset);
  }

  w      = uint32_t(x);
  h      = uint32_t(y);
  frm    = format;
  mipCnt = 1;
  bpp    = uint32_t(Pixmap::bppForFormat(format));
  dataSz = size_t(w) * h * bpp;
  return static_cast<uint8_t*>(pixels);
}

bool PixmapCodecCommon::save(ODevice& output, const char* ext, const uint8_t* data, size_t dataSz, uint32_t w,
                             uint32_t h, TextureFormat frm) const {
  const bool narrow = isNarrow(frm);
  const bool wide   = isWide(frm);
  const bool real   = isFloat(frm);
  if (!narrow && !wide && !real) return false;
  if (w > uint32_t(INT_MAX) || h > uint32_t(INT_MAX)) return false;
  uint64_t needed = 0;
  if (!Detail::levelByteSize(frm, w, h, needed) || needed > dataSz) return false;
  const int cc = Pixmap::componentCount(frm);

  if (real) {
    if (ext != nullptr && !is(ext, "png") && !is(ext, "hdr")) return false;
    // Radiance holds no negative, NaN or infinite values, and stb's encoder turns them into
    // out-of-range casts; they are written as 0 and as the largest value it can encode.
    const size_t samples = size_t(w) * h * size_t(cc);
    std::vector<float> linear(samples);
    std::memcpy(linear.data(), data, samples * sizeof(float));
    for (float& v : linear) v = v > 0.0f ? (v < maxRadiance ? v : maxRadiance) : 0.0f;
    StbWriteContext ctx{output};
    stbi_write_hdr_to_func(stbWrite, &ctx, int(w), int(h), cc, linear.data());
    return !ctx.err;
  }
  if (narrow) return writeNarrow(output, ext, data, int(w), int(h), cc);

  // The 8-bit writers get 16-bit images as their high bytes, in the matching 8-bit layout.
  const size_t samples = size_t(w) * h * cc;
  std::vector<uint8_t> high(samples);
  for (size_t i = 0; i < samples; ++i) {
    uint16_t v;
    std::memcpy(&v, data + i * 2, 2);
    high[i] = uint8_t(v >> 8);
  }
  return writeNarrow(output, ext, high.data(), int(w), int(h), cc);
}

}  // namespace Vantor

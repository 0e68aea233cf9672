/*
 * Picks an image codec for a stream or an output by trying a fixed list in order. Loading reads
 * the first bytes once into a Context and puts them back, so the codecs test the same bytes
 * without touching the stream. Saving offers the pixels to the codecs until one accepts, and both
 * paths throw when none does.
 */
#include "pixmapcodec.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/image/pixmapcodeccommon.h>
#include <Vantor/formats/image/pixmapcodecdds.h>
#include <Vantor/formats/image/pixmapcodechdr.h>
#include <Vantor/formats/image/pixmapcodecpng.h>
#include <Vantor/io/idevice.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace Vantor {

struct PixmapCodec::Impl {
  Impl() {
    // Order is priority: a new codec goes before those that would also claim its streams.
    codec.emplace_back(std::make_unique<PixmapCodecDDS>());
    codec.emplace_back(std::make_unique<PixmapCodecPng>());
    codec.emplace_back(std::make_unique<PixmapCodecHDR>());
    codec.emplace_back(std::make_unique<PixmapCodecCommon>());
  }

  std::vector<std::unique_ptr<PixmapCodec>> codec;
};

PixmapCodec::~PixmapCodec() = default;

PixmapCodec::Impl& PixmapCodec::instance() {
  static Impl registry;
  return registry;
}

PixmapCodec::Context::Context(IDevice& device) : device(device) {
  bufSiz = device.read(buf, sizeof(buf));
  // Decoding must start at the first byte, so a stream that cannot take back what was read is
  // refused here.
  if (device.unget(bufSiz) != bufSiz) throw std::system_error(SystemErrc::UnableToLoadAsset);
}

size_t PixmapCodec::Context::peek(void* out, size_t n) const {
  n = std::min(n, bufSiz);
  std::memcpy(out, buf, n);
  return n;
}

uint8_t* PixmapCodec::loadImg(IDevice& input, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt,
                              uint32_t& bpp, size_t& dataSz) {
  Context ctx(input);
  for (const auto& c : instance().codec) {
    if (!c->testFormat(ctx)) continue;
    if (uint8_t* data = c->load(ctx, w, h, frm, mipCnt, dataSz, bpp)) return data;
  }
  throw std::system_error(SystemErrc::UnableToLoadAsset);
}

void PixmapCodec::saveImg(ODevice& output, const char* ext, const uint8_t* data, size_t dataSz, uint32_t w,
                          uint32_t h, TextureFormat frm) {
  const auto& codecs = instance().codec;
  if (ext != nullptr) {
    std::string lower(ext);
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    for (const auto& c : codecs)
      if (c->save(output, lower.c_str(), data, dataSz, w, h, frm)) return;
  }
  // Reached with a null ext, or when no codec took the named type; an unknown extension is
  // therefore not an error by itself.
  for (const auto& c : codecs)
    if (c->save(output, nullptr, data, dataSz, w, h, frm)) return;
  throw std::system_error(SystemErrc::UnableToSaveAsset);
}

void PixmapCodec::freeImg(uint8_t* data) {
  std::free(data);
}

}  // namespace Vantor

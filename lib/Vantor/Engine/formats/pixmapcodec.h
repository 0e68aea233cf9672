#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

class IDevice;
class ODevice;

// The process-wide list of image codecs. Each codec claims a stream by its first bytes; loading
// and saving go to the first codec that succeeds.
class VANTOR_API PixmapCodec {
 public:
  virtual ~PixmapCodec();

  // What a codec sees of a stream before it decides: up to the first 128 bytes.
  class VANTOR_API Context {
   public:
    explicit Context(IDevice& device);

    size_t peek(void* out, size_t n) const;
    size_t bufferSize() const { return bufSiz; }

    IDevice& device;

   private:
    size_t bufSiz    = 0;
    uint8_t buf[128] = {};
  };

  // Decodes one image; never returns null. The buffer is released with freeImg.
  static uint8_t* loadImg(IDevice& input, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt,
                          uint32_t& bpp, size_t& dataSz);
  static void saveImg(ODevice& output, const char* ext, const uint8_t* data, size_t dataSz, uint32_t w,
                      uint32_t h, TextureFormat frm);
  static void freeImg(uint8_t* data);

 protected:
  virtual bool testFormat(const Context& ctx) const          = 0;
  virtual uint8_t* load(Context& ctx, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt,
                        size_t& dataSz, uint32_t& bpp) const = 0;
  // A null ext means any file type.
  virtual bool save(ODevice& output, const char* ext, const uint8_t* data, size_t dataSz, uint32_t w,
                    uint32_t h, TextureFormat frm) const = 0;

 private:
  struct Impl;
  static Impl& instance();
};

}  // namespace Vantor

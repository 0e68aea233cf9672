/*
 * Declares a codec that plugs into PixmapCodec by overriding the format test, load and save, all
 * protected, so outside callers cannot invoke them through this type.
 */
#pragma once

#include <Vantor/formats/pixmapcodec.h>

namespace Vantor {

class PixmapCodecCommon : public PixmapCodec {
 protected:
  bool testFormat(const Context& ctx) const override;
  uint8_t* load(Context& ctx, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt, size_t& dataSz,
                uint32_t& bpp) const override;
  bool save(ODevice& output, const char* ext, const uint8_t* data, size_t dataSz, uint32_t w, uint32_t h,
            TextureFormat frm) const override;
};

}  // namespace Vantor

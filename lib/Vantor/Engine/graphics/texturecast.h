/*
 * Gets at the texture a render target or storage image wraps: the handle's type picks a branch at
 * compile time, and a run-time check in that branch throws before the inner texture is returned by
 * reference, so the result must not outlive the handle.
 */
#pragma once

#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/graphics/zbuffer.h>

#include <cstdio>
#include <type_traits>

namespace Vantor {

// The texture inside another handle, for sampling; throws BadTextureCastException for images that
// cannot be sampled as a 2D texture.
template <class T>
const Texture2d& textureCast(T& src) {
  using Src = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<Src, ZBuffer>) {
    if (src.nonSampleFormat) {
      char buf[256] = {};
      std::snprintf(buf, sizeof(buf), "Format \"%s\" is not sampling capable",
                    formatName(src.tImpl.format()));
      throw BadTextureCastException(buf);
    }
    return src.tImpl;
  } else if constexpr (std::is_same_v<Src, Attachment>) {
    if (src.sImpl.swapchain != nullptr)
      throw BadTextureCastException("Cannot cast swapchain image to Texture2d");
    return src.tImpl;
  } else {
    // Any other type stops the build here; const and volatile were stripped above, so const
    // handles are accepted.
    static_assert(std::is_same_v<Src, StorageImage>,
                  "textureCast takes a ZBuffer, an Attachment or a StorageImage");
    if (src.d() > 1) throw BadTextureCastException("Cannot cast 3D storage-image to Texture2d");
    return src.tImpl;
  }
}

}  // namespace Vantor

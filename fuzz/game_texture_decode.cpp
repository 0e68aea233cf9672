// The CPU half of a texture's first load: the input is a file of the game's archives, stored under
// the compiled name (T-C.TEX) when its first byte is even and under the plain name (T.TGA) when it
// is odd. It goes through the texture reader, the DDS conversion and the image codecs into a
// picture; the upload only checks that the picture holds its pixels. Reader errors of a compiled
// file are the loader's documented outcome; nothing else may escape.
#include "resources.h"

#include <Vantor/formats/pixmap.h>
#include <skarda/errors.h>
#include <skarda/vfs.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool compiled = (data[0] & 1) == 0;
  const auto* bytes   = reinterpret_cast<const std::byte*>(data + 1);

  skarda::Vfs vfs;
  vfs.mount(skarda::VfsNode::file(compiled ? "T-C.TEX" : "T.TGA", skarda::VfsFileDescriptor(bytes, size - 1)),
            "/", skarda::VfsOverwriteBehavior::ALL);

  const auto upload = [](const Vantor::Pixmap& pm, bool) {
    if (pm.isEmpty()) std::abort();
    const size_t need = Vantor::Pixmap::blockCount(pm.format(), pm.w(), pm.h()).w *
                        size_t(Vantor::Pixmap::blockCount(pm.format(), pm.w(), pm.h()).h) *
                        Vantor::Pixmap::blockSizeForFormat(pm.format());
    if (pm.dataSize() < need) std::abort();
    // Touch the first and the last byte the upload would read.
    volatile uint8_t sink = static_cast<const uint8_t*>(pm.data())[0];
    sink                  = static_cast<const uint8_t*>(pm.data())[need - 1];
    (void)sink;
    return Vantor::Texture2d();
  };
  try {
    (void)Resources::loadTextureFrom(vfs, "t.tga", false, upload);
  } catch (const skarda::Error&) {
    if (!compiled) std::abort();
  }
  return 0;
}

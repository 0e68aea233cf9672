#pragma once

#include <cstddef>
#include <cstdint>

namespace Vantor {

class IDevice;

namespace Detail {

// stb_image 2.27 builds a Huffman table from its 16 code counts without checking that they add
// up to at most 256 symbols, and writes past its tables when they do not. This walks the JPEG's
// marker segments as stb's reader does and reports whether every table fits. It reads the stream
// to its end and puts it back where it was; unrestored tells that the stream refused that.
bool jpegHuffmanTablesFit(IDevice& in, bool& unrestored);

}  // namespace Detail
}  // namespace Vantor

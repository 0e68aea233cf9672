#pragma once

#include <cstddef>
#include <cstdint>

namespace Vantor {

class IDevice;

namespace Detail {

// Checks for inputs that this stb_image release (2.27) mishandles, run over the stream before
// stb sees it. Each reads what it needs and puts the stream back where it was; unrestored tells
// that the stream refused that.

// stb builds a Huffman table from its 16 code counts without checking that they add up to at
// most 256 symbols, and writes past its tables when they do not. This walks the JPEG's marker
// segments as stb's reader does and reports whether every table fits; a stream that does not
// start like a JPEG fits.
bool jpegHuffmanTablesFit(IDevice& in, bool& unrestored);

// stb reads the numbers of a PNM header into an int without an overflow check; a stream that is
// not a raw PNM fits.
bool pnmHeaderNumbersFit(IDevice& in, bool& unrestored);

// stb reads zeros past the end of a Radiance HDR's run-length scanlines, and a count of zero never
// moves a scanline on, so a stream cut inside them would keep it reading forever. This reads the
// header and the scanlines as stb's reader does and reports whether they all end within the
// stream; a stream that is not a run-length HDR fits.
bool hdrScanlinesEnd(IDevice& in, bool& unrestored);

}  // namespace Detail
}  // namespace Vantor

#pragma once

#include <Vantor/io/idevice.h>

#include <cstdint>
#include <vector>

namespace Vantor::Detail {

// The whole of a font file. The file layer reports the size; a file that delivers fewer bytes than
// that (cut while being read, or a device that lies) throws std::system_error with
// SystemErrc::UnableToLoadAsset.
std::vector<std::uint8_t> readFontFile(IDevice& file);

}  // namespace Vantor::Detail

#include "fontfile.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>

namespace Vantor::Detail {

std::vector<std::uint8_t> readFontFile(IDevice& file) {
  // Faces are addressed with 32-bit offsets, so the size is taken as the file layer's 32-bit size.
  const std::size_t size = file.size();
  if (size > UINT32_MAX) throw std::system_error(SystemErrc::UnableToLoadAsset);
  std::vector<std::uint8_t> bytes(size);
  if (file.read(bytes.data(), size) != size) throw std::system_error(SystemErrc::UnableToLoadAsset);
  return bytes;
}

}  // namespace Vantor::Detail

// Font faces from untrusted bytes: the face either opens or is refused with the asset error.
#include <Vantor/exceptions/errors.h>
#include <Vantor/ui/fontelement.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    Vantor::FontElement face(data, size);
    if (face.isEmpty()) std::abort();  // an opened face holds its bytes
  } catch (const std::system_error& e) {
    if (e.code() != Vantor::make_error_code(Vantor::SystemErrc::UnableToLoadAsset)) std::abort();
  }
  return 0;
}

// Drives the text codec with arbitrary bytes, read once as UTF-8 and once as UTF-16 units.
#include <Vantor/utility/textcodec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

using Vantor::TextCodec;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void asUtf8(std::string_view bytes) {
  std::u16string wide;
  try {
    wide = TextCodec::toUtf16(bytes);
  } catch (const std::range_error&) {
    return;
  }
  // Whatever toUtf8 writes is well-formed, so decoding it again must succeed, and once text has
  // been through both directions another round changes nothing.
  const std::string back     = TextCodec::toUtf8(wide);
  const std::u16string again = TextCodec::toUtf16(back);
  check(TextCodec::toUtf8(again) == back);
}

void asUtf16(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::string utf8    = TextCodec::toUtf8(units);
  const std::u16string wide = TextCodec::toUtf16(utf8);
  check(TextCodec::toUtf8(wide) == utf8);

  if (size >= 4) {
    uint32_t cp;
    std::memcpy(&cp, data, 4);
    char out[5];
    TextCodec::toUtf8(cp, out);
    check(std::strlen(out) <= 4 && std::strlen(out) >= (cp == 0 ? 0 : 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  asUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  asUtf16(data, size);
  return 0;
}

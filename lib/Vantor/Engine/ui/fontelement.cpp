#include "fontelement.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/ui/truetypecheck.h>

#include <cstdint>
#include <cstring>
#include <system_error>

// The face parser is compiled here and nowhere else, with internal linkage.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace Vantor {

struct FontElement::Impl {
  Impl() = default;
  Impl(const void* bytes, std::size_t len) {
    if (bytes == nullptr || !Detail::isUsableTrueType(static_cast<const std::uint8_t*>(bytes), len))
      throw std::system_error(SystemErrc::UnableToLoadAsset);
    data.reset(new std::uint8_t[len]);
    std::memcpy(data.get(), bytes, len);
    size = len;
    if (stbtt_InitFont(&info, data.get(), 0) == 0) throw std::system_error(SystemErrc::UnableToLoadAsset);
  }
  Impl(const Impl&)            = delete;
  Impl& operator=(const Impl&) = delete;

  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size    = 0;
  stbtt_fontinfo info = {};
};

const std::shared_ptr<FontElement::Impl>& FontElement::emptyImpl() {
  static const std::shared_ptr<Impl> empty = std::make_shared<Impl>();
  return empty;
}

FontElement::FontElement() : ptr(emptyImpl()) {}

FontElement::FontElement(std::nullptr_t) : FontElement() {}

FontElement::FontElement(const void* data, std::size_t size) : ptr(std::make_shared<Impl>(data, size)) {}

bool FontElement::isEmpty() const {
  return ptr->size == 0;
}

}  // namespace Vantor

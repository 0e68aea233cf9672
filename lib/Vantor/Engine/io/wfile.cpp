/*
 * Turns each path form into UTF-8 for the platform's implOpen and moves the one owned handle
 * between writers.
 */
#include "wfile.h"

#include <Vantor/utility/textcodec.h>

#include <utility>

namespace Vantor {

WFile::WFile(const char* path) : handle(implOpen(path)) {}

WFile::WFile(std::string_view path) : handle(implOpen(std::string(path))) {}

WFile::WFile(const char16_t* path) : handle(implOpen(TextCodec::toUtf8(path))) {}

WFile::WFile(std::u16string_view path) : handle(implOpen(TextCodec::toUtf8(path))) {}

WFile::WFile(WFile&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

WFile& WFile::operator=(WFile&& other) noexcept {
  // Nothing is closed here; other now owns the earlier file.
  std::swap(handle, other.handle);
  return *this;
}

}  // namespace Vantor

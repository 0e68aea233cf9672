/*
 * Brings each path form to UTF-8 for the platform's implOpen and passes handles between readers.
 */
#include "rfile.h"

#include <Vantor/utility/textcodec.h>

#include <utility>

namespace Vantor {

RFile::RFile(const char* path) : handle(implOpen(path)) {}

RFile::RFile(std::string_view path) : handle(implOpen(std::string(path))) {}

RFile::RFile(const char16_t* path) : handle(implOpen(TextCodec::toUtf8(path))) {}

RFile::RFile(std::u16string_view path) : handle(implOpen(TextCodec::toUtf8(path))) {}

RFile::RFile(RFile&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

RFile& RFile::operator=(RFile&& other) noexcept {
  // The file held before goes to other, which closes it when destroyed.
  std::swap(handle, other.handle);
  return *this;
}

}  // namespace Vantor

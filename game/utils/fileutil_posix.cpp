/*
 * Looks a path up through std::filesystem; the error_code overload turns a failed lookup into
 * false.
 */
#include "utils/fileutil.h"

#include <Vantor/utility/textcodec.h>

#include <filesystem>
#include <system_error>

bool FileUtil::exists(std::u16string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::u8path(Vantor::TextCodec::toUtf8(path)), ec);
}

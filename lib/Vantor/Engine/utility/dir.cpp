#include "dir.h"

#include <Vantor/utility/textcodec.h>

#include <stdexcept>

namespace Vantor {

namespace {

bool isValidUtf8(const char* s) {
  try {
    TextCodec::toUtf16(s);
    return true;
  } catch (const std::range_error&) {
    return false;
  }
}

}  // namespace

bool Dir::scan(const char* path, std::function<void(const std::string& name, FileType)> cb) {
  // An empty or undecodable path names no directory.
  if (path == nullptr || path[0] == '\0' || !isValidUtf8(path)) return false;
  return implScan(path, [&cb](const char* name, FileType kind) {
    // A name that is not UTF-8 cannot be handed on in this encoding; it is left out.
    if (!isValidUtf8(name)) return;
    cb(std::string(name), kind);
  });
}

bool Dir::scan(const std::string& path, std::function<void(const std::string& name, FileType)> cb) {
  return scan(path.c_str(), cb);
}

bool Dir::scan(const char16_t* path, std::function<void(const std::u16string& name, FileType)> cb) {
  if (path == nullptr) throw std::logic_error("Dir::scan: null path");
  const std::string utf8 = TextCodec::toUtf8(path);
  // The wide form lists "/" for an empty path, as its search pattern "/*" does.
  return implScan(utf8.empty() ? "/" : utf8.c_str(), [&cb](const char* name, FileType kind) {
    std::u16string wide;
    try {
      wide = TextCodec::toUtf16(name);
    } catch (const std::range_error&) {
      return;  // not UTF-8: no UTF-16 name to give
    }
    cb(wide, kind);
  });
}

bool Dir::scan(const std::u16string& path, std::function<void(const std::u16string& name, FileType)> cb) {
  return scan(path.c_str(), cb);
}

}  // namespace Vantor

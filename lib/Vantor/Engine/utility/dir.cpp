#include "dir.h"

#include <Vantor/utility/textcodec.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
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

Dir::FileType kindOf(DIR* d, const dirent& e) {
  if (e.d_type == DT_DIR) return Dir::FT_Dir;
  if (e.d_type != DT_LNK && e.d_type != DT_UNKNOWN) return Dir::FT_File;
  // A link counts as what it points to, as a directory link does on the wide-character systems;
  // a broken link is a file.
  struct stat st {};
  if (fstatat(dirfd(d), e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) return Dir::FT_Dir;
  return Dir::FT_File;
}

// Walks the directory at the UTF-8 path; names reach onEntry as raw bytes.
template <class OnEntry>
bool scanUtf8(const char* path, OnEntry onEntry) {
  DIR* d = opendir(path);
  if (d == nullptr) return false;
  bool complete = true;
  for (;;) {
    errno           = 0;
    const dirent* e = readdir(d);
    if (e == nullptr) {
      complete = (errno == 0);
      break;
    }
    try {
      onEntry(e->d_name, kindOf(d, *e));
    } catch (...) {
      closedir(d);
      throw;
    }
  }
  closedir(d);
  return complete;
}

}  // namespace

bool Dir::scan(const char* path, std::function<void(const std::string& name, FileType)> cb) {
  // An empty or undecodable path names no directory.
  if (path == nullptr || path[0] == '\0' || !isValidUtf8(path)) return false;
  return scanUtf8(path, [&cb](const char* name, FileType kind) {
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
  return scanUtf8(utf8.empty() ? "/" : utf8.c_str(), [&cb](const char* name, FileType kind) {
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

#include "dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace Vantor {

namespace {

Dir::FileType kindOf(DIR* d, const dirent& e) {
  if (e.d_type == DT_DIR) return Dir::FT_Dir;
  if (e.d_type != DT_LNK && e.d_type != DT_UNKNOWN) return Dir::FT_File;
  // A link counts as what it points to, as a directory link does on the wide-character systems;
  // a broken link is a file.
  struct stat st {};
  if (fstatat(dirfd(d), e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) return Dir::FT_Dir;
  return Dir::FT_File;
}

}  // namespace

bool Dir::implScan(const char* utf8Path, const std::function<void(const char* name, FileType)>& onEntry) {
  DIR* d = opendir(utf8Path);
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

}  // namespace Vantor

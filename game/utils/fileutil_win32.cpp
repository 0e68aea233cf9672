#include "utils/fileutil.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shlwapi.h>

#include <string>

bool FileUtil::exists(std::u16string_view path) {
  // The shell takes NUL-terminated text and would read an empty path as the working folder.
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
  const std::wstring wide(path.begin(), path.end());
  return ::PathFileExistsW(wide.c_str()) != FALSE;
}

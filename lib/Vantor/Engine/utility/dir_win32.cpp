#include "dir.h"

#include <Vantor/utility/widepath.h>

#include <windows.h>

#include <string>

namespace Vantor {

namespace {

// Ends the search on every way out, a throwing callback included.
class Search {
 public:
  explicit Search(HANDLE h) : h(h) {}
  ~Search() {
    if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
  }
  Search(const Search&)            = delete;
  Search& operator=(const Search&) = delete;

  const HANDLE h;
};

}  // namespace

bool Dir::implScan(const char* utf8Path, const std::function<void(const char* name, FileType)>& onEntry) {
  std::string folder(utf8Path);
  // "C:/" and "/" end in a separator already; a second one would make "//*" a network path.
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  const std::wstring pattern = WidePath::fromUtf8(folder + "*");
  if (pattern.empty()) return false;
  WIN32_FIND_DATAW entry{};
  const Search search(
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
  // Nothing matching in a folder that exists (a drive's empty root has no "." either) is an empty
  // listing, not a failure.
  if (search.h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    // A name with an unpaired surrogate has no UTF-8 form; it is left out, as a POSIX name that
    // is not UTF-8 is.
    const std::string name = WidePath::toUtf8(entry.cFileName);
    if (name.empty()) continue;
    // A link to a folder carries the folder attribute itself, so it counts as what it points to.
    const FileType kind = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FT_Dir : FT_File;
    onEntry(name.c_str(), kind);
  } while (::FindNextFileW(search.h, &entry) != 0);
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace Vantor

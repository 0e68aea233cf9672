#pragma once

#include <Vantor/utility/dir.h>

#include <initializer_list>
#include <string>
#include <string_view>

// Paths inside the game folder. The game was made on a file system that ignores letter case, so the
// names the program asks for often differ in case from those on disk: each segment takes the spelling
// found on disk. Paths use '/' and folder paths built here end in '/'. Nothing here throws or logs.
class FileUtil final {
 public:
  FileUtil() = delete;

  // True when a file or a folder exists at the path (fileutil_posix.cpp, fileutil_win32.cpp).
  static bool exists(std::u16string_view path);

  // path + segment, with the segment spelled as on disk when an entry of the wanted kind matches it
  // without regard to ASCII case; folders get a trailing '/'.
  static std::u16string caseInsensitiveSegment(std::u16string_view path, std::u16string_view segment,
                                               Vantor::Dir::FileType type);

  // root followed by every segment; all but the last are folders, the last is of the given kind.
  static std::u16string nestedPath(std::u16string_view root,
                                   std::initializer_list<std::u16string_view> segments,
                                   Vantor::Dir::FileType type);
};

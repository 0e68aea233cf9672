#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Vantor {

// Lists the entries of one directory. Every entry the system returns is reported, "." and ".."
// included; callers that look for particular names simply pass over them.
class VANTOR_API Dir final {
 public:
  enum FileType : uint8_t {
    FT_Dir  = 1,
    FT_File = 3,
  };

  Dir() = default;

  // False when the directory cannot be opened (the callback is then never called) or the listing
  // breaks off with an error.
  static bool scan(const char* path, std::function<void(const std::string& name, FileType)> cb);
  static bool scan(const std::string& path, std::function<void(const std::string& name, FileType)> cb);
  static bool scan(const char16_t* path, std::function<void(const std::u16string& name, FileType)> cb);
  static bool scan(const std::u16string& path, std::function<void(const std::u16string& name, FileType)> cb);

 private:
  // Walks the directory at the UTF-8 path; names reach onEntry as the system's bytes (UTF-8 on
  // Windows). The one part that differs by platform: dir_posix.cpp, dir_win32.cpp.
  static bool implScan(const char* utf8Path, const std::function<void(const char* name, FileType)>& onEntry);
};

}  // namespace Vantor

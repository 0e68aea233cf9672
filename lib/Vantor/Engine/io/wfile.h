#pragma once

#include <Vantor/io/odevice.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor {

// Creates a file, or empties an existing one, for writing. Paths are UTF-8 or UTF-16. A file that
// cannot be created throws std::system_error with SystemErrc::UnableToOpenFile.
class VANTOR_API WFile : public ODevice {
 public:
  explicit WFile(const char* path);
  explicit WFile(std::string_view path);
  explicit WFile(const char16_t* path);
  explicit WFile(std::u16string_view path);
  WFile(WFile&& other) noexcept;
  WFile& operator=(WFile&& other) noexcept;
  ~WFile() override;

  size_t write(const void* data, size_t count) override;
  // Hands the written data to the storage device; true on success.
  bool flush() override;

 private:
  // The open call and everything that uses the handle differ by platform (wfile_posix.cpp,
  // wfile_win32.cpp); the path conversions and the moves are shared.
  static std::intptr_t implOpen(const std::string& utf8Path);

  // The file descriptor, or the value of the file's HANDLE on Windows; -1 when the object owns
  // none (moved from).
  std::intptr_t handle = -1;
};

}  // namespace Vantor

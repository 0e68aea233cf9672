#pragma once

#include <Vantor/io/idevice.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor {

// Reads an existing file, unbuffered: every call is a system call. Paths are UTF-8 or UTF-16.
// Opening a missing or unreadable file throws std::system_error with SystemErrc::UnableToOpenFile.
class VANTOR_API RFile : public IDevice {
 public:
  explicit RFile(const char* path);
  explicit RFile(std::string_view path);
  explicit RFile(const char16_t* path);
  explicit RFile(std::u16string_view path);
  RFile(RFile&& other) noexcept;
  RFile& operator=(RFile&& other) noexcept;
  ~RFile() override;

  size_t read(void* dest, size_t count) override;
  size_t size() const override;
  uint8_t peek() override;
  size_t seek(size_t advance) override;
  size_t unget(size_t count) override;

 private:
  // The open call and everything that uses the handle differ by platform (rfile_posix.cpp,
  // rfile_win32.cpp); the path conversions and the moves are shared.
  static std::intptr_t implOpen(const std::string& utf8Path);

  // The file descriptor, or the value of the file's HANDLE on Windows; -1 when the object owns
  // none (moved from).
  std::intptr_t handle = -1;
};

}  // namespace Vantor

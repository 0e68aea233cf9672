/*
 * Declares adapters that let a C `FILE*` or a C++ iostream serve as a `Read` or a `Write`. Each
 * holds a bare pointer and no position of its own, so the wrapped stream must outlive the adapter,
 * and using that stream elsewhere moves the adapter too.
 */
#pragma once
#include <skarda/stream.h>

#include <istream>
#include <ostream>

namespace skarda::detail {
/// Thin wrappers over streams the caller owns (except a `WriteStream` made with `own`).
class ReadFile : public Read {
 public:
  explicit ReadFile(std::FILE* stream) : _m_stream(stream) {}

  std::size_t read(void* buffer, std::size_t count) override;
  void seek(ssize_t offset, Whence whence) override;
  [[nodiscard]] std::size_t tell() const override;
  [[nodiscard]] bool eof() const override;

 private:
  std::FILE* _m_stream;
};

class ReadStream : public Read {
 public:
  explicit ReadStream(std::istream* stream) : _m_stream(stream) {}

  std::size_t read(void* buffer, std::size_t count) override;
  void seek(ssize_t offset, Whence whence) override;
  [[nodiscard]] std::size_t tell() const override;
  [[nodiscard]] bool eof() const override;

 private:
  std::istream* _m_stream;
};

// Does not flush or close on destruction; bytes still buffered then wait for the owner of the
// `FILE*` to do so.
class WriteFile : public Write {
 public:
  explicit WriteFile(std::FILE* stream) : _m_stream(stream) {}

  std::size_t write(const void* buffer, std::size_t count) override;
  void seek(ssize_t offset, Whence whence) override;
  [[nodiscard]] std::size_t tell() const override;

 private:
  std::FILE* _m_stream;
};

class WriteStream : public Write {
 public:
  WriteStream(std::ostream* stream, bool own) : _m_stream(stream), _m_own(own) {}
  ~WriteStream() override;
  // A copy of an owning writer would delete the same stream twice.
  WriteStream(const WriteStream&)            = delete;
  WriteStream& operator=(const WriteStream&) = delete;

  std::size_t write(const void* buffer, std::size_t count) override;
  void seek(ssize_t offset, Whence whence) override;
  [[nodiscard]] std::size_t tell() const override;

 private:
  std::ostream* _m_stream;
  // When true, the destructor deletes `_m_stream`, which must then come from `new`.
  bool _m_own;
};
}  // namespace skarda::detail

#pragma once
#include <skarda/stream.h>

namespace skarda::detail {
/// Reads memory the caller keeps alive; seeks outside [0, length] leave the position.
class ReadMemory : public Read {
 public:
  ReadMemory(const std::byte* bytes, std::size_t length) : _m_bytes(bytes), _m_length(length) {}

  /// As the base class reads a line, but scanning the bytes in place rather than one call each.
  std::string read_line_then_ignore(std::string_view chars) override;
  std::size_t read(void* buffer, std::size_t count) override;
  void seek(ssize_t offset, Whence whence) override;
  [[nodiscard]] std::size_t tell() const override { return _m_position; }
  [[nodiscard]] bool eof() const override { return _m_position >= _m_length; }

 protected:
  const std::byte* _m_bytes;
  std::size_t _m_length;
  std::size_t _m_position = 0;
};

class ReadVector : public ReadMemory {
 public:
  explicit ReadVector(std::vector<std::byte> bytes);

 private:
  std::vector<std::byte> _m_vector;
};

/// Writes into fixed memory; writes are cut at its end.
class WriteStatic : public Write {
 public:
  WriteStatic(std::byte* bytes, std::size_t length) : _m_bytes(bytes), _m_length(length) {}

  std::size_t write(const void* buffer, std::size_t count) override;
  void seek(ssize_t offset, Whence whence) override;
  [[nodiscard]] std::size_t tell() const override { return _m_position; }

 private:
  std::byte* _m_bytes;
  std::size_t _m_length;
  std::size_t _m_position = 0;
};

/// Writes into a vector from offset 0, growing it; a seek past the end leaves a zero-filled gap
/// at the next write.
class WriteDynamic : public Write {
 public:
  explicit WriteDynamic(std::vector<std::byte>* vector) : _m_vector(vector) {}

  std::size_t write(const void* buffer, std::size_t count) override;
  void seek(ssize_t offset, Whence whence) override;
  [[nodiscard]] std::size_t tell() const override { return _m_position; }

 private:
  std::vector<std::byte>* _m_vector;
  std::size_t _m_position = 0;
};
}  // namespace skarda::detail

/*
 * Keeps only the pointer and size taken at construction plus a cursor, so a source vector must not
 * be resized while it is being read.
 */
#pragma once

#include <Vantor/io/idevice.h>

#include <vector>

namespace Vantor {

// Reads the caller's memory, which must outlive the reader.
class VANTOR_API MemReader : public IDevice {
 public:
  MemReader(const char* data, size_t size);
  MemReader(const uint8_t* data, size_t size);
  explicit MemReader(const std::vector<char>& data);
  explicit MemReader(const std::vector<uint8_t>& data);

  MemReader(MemReader&&)            = delete;
  MemReader& operator=(MemReader&&) = delete;

  size_t read(void* dest, size_t count) override;
  size_t size() const override;
  uint8_t peek() override;
  size_t seek(size_t advance) override;
  size_t unget(size_t count) override;

  size_t cursorPosition() const { return pos; }

 private:
  const uint8_t* vec = nullptr;
  size_t sz          = 0;
  // Never passes sz; the bytes before it are the ones unget can give back.
  size_t pos         = 0;
};

}  // namespace Vantor

#pragma once

#include <cstdint>
#include <vector>

#include "bink/video.h"

namespace BinkKit {

// A byte source over a buffer; reading past its end throws a runtime error of its own.
class MemoryInput : public Bink::Video::Input {
 public:
  explicit MemoryInput(std::vector<uint8_t> bytes) : buf(std::move(bytes)) {}
  MemoryInput(const uint8_t* d, size_t n) : buf(d, d + n) {}

  void read(void* dest, size_t count) override;
  void seek(size_t position) override { pos = position; }
  void skip(size_t count) override { pos += count; }

  size_t position() const { return pos; }
  size_t readCount() const { return reads; }

 private:
  std::vector<uint8_t> buf;
  size_t pos   = 0;
  size_t reads = 0;
};

}  // namespace BinkKit

#pragma once

#include <Vantor/io/odevice.h>

#include <cstdint>
#include <vector>

namespace Vantor {

// Appends everything written to the caller's vector.
class VANTOR_API MemWriter : public ODevice {
 public:
  explicit MemWriter(std::vector<uint8_t>& out);

  MemWriter(MemWriter&&)            = delete;
  MemWriter& operator=(MemWriter&&) = delete;

  size_t write(const void* data, size_t count) override;
  bool flush() override;

 private:
  std::vector<uint8_t>& vec;
};

}  // namespace Vantor

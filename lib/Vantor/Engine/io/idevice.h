#pragma once

#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

// A byte source read forwards; the only way back is unget. Failures show as short counts.
class VANTOR_API IDevice {
 public:
  IDevice()                          = default;
  IDevice(const IDevice&)            = delete;
  IDevice& operator=(const IDevice&) = delete;
  virtual ~IDevice()                 = default;

  virtual size_t read(void* dest, size_t count) = 0;
  virtual size_t size() const                   = 0;
  // The byte at the current position, or 0 at the end or on failure (like a 0 byte).
  virtual uint8_t peek() = 0;
  // Skips forward by advance bytes; returns how many were skipped.
  virtual size_t seek(size_t advance) = 0;
  // Steps back by up to count bytes; returns how many.
  virtual size_t unget(size_t count) = 0;
};

}  // namespace Vantor

#pragma once

#include <Vantor/utility/export.h>

#include <cstddef>

namespace Vantor {

// A byte sink. Failures show as short counts.
class VANTOR_API ODevice {
 public:
  ODevice()                          = default;
  ODevice(const ODevice&)            = delete;
  ODevice& operator=(const ODevice&) = delete;
  virtual ~ODevice()                 = default;

  virtual size_t write(const void* data, size_t count) = 0;
  virtual bool flush()                                 = 0;
};

}  // namespace Vantor

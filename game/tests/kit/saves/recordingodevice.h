#pragma once

#include <Vantor/io/odevice.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SavesKit {

// An output device over memory that counts its calls and can fail one of them.
class RecordingODevice : public Vantor::ODevice {
 public:
  enum class Fault { None, Short, Error };

  size_t write(const void* data, size_t count) override;
  bool flush() override;

  // Write call number n (from 1) writes half of what it is asked (Short) or nothing (Error);
  // every later call writes nothing.
  void failWrite(size_t n, Fault f) {
    failAt = n;
    fault  = f;
  }
  void failFlush() { flushFails = true; }

  std::vector<uint8_t> bytes;
  size_t writeCalls = 0;
  size_t flushCalls = 0;

 private:
  size_t failAt   = 0;
  Fault fault     = Fault::None;
  bool flushFails = false;
  bool failed     = false;
};

}  // namespace SavesKit

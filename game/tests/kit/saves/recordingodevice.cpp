/*
 * Collects written bytes in memory and cuts short or refuses the write call chosen by number,
 * after which the device stays failed.
 */
#include "recordingodevice.h"

namespace SavesKit {

size_t RecordingODevice::write(const void* data, size_t count) {
  ++writeCalls;
  size_t n = count;
  if (failed) {
    n = 0;
  } else if (fault != Fault::None && writeCalls == failAt) {
    // A short write of 5 bytes keeps 2.
    n      = fault == Fault::Short ? count / 2 : 0;
    failed = true;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + n);
  return n;
}

bool RecordingODevice::flush() {
  ++flushCalls;
  return !flushFails;
}

}  // namespace SavesKit

#pragma once

#include <Vantor/utility/export.h>

namespace Vantor {

// Names the calling thread for debuggers, profilers and crash reports. Linux keeps at most the
// first 15 bytes of the UTF-8 name; Windows takes all of it from version 10 1607 on and nothing
// before.
class VANTOR_API ThreadName final {
 public:
  ThreadName() = delete;

  static void setCurrent(const char* name);
};

}  // namespace Vantor

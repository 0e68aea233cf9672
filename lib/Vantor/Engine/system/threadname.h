#pragma once

#include <Vantor/utility/export.h>

#include <string>

namespace Vantor {

// Names the calling thread for debuggers, profilers and crash reports. Linux keeps at most the
// first 15 bytes of the UTF-8 name; Windows the first 63 UTF-16 units of it from version 10 1607
// on and nothing before.
class VANTOR_API ThreadName final {
 public:
  ThreadName() = delete;

  static void setCurrent(const char* name);
  // The calling thread's name as the system keeps it; empty where it keeps none.
  static std::string current();
};

}  // namespace Vantor

#include "savefilecalls.h"

// The calls themselves differ by platform: savefilecalls_posix.cpp, savefilecalls_win32.cpp.
SaveFileCalls& SaveFileCalls::host() {
  static SaveFileCalls calls;
  return calls;
}

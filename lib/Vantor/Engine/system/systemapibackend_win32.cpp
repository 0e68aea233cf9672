// The window-system backend of Windows: Win32.
#include <Vantor/system/api/windowsapi.h>
#include <Vantor/system/systemapi.h>

namespace Vantor {

SystemApi& SystemApi::inst() {
  // A constructor that throws (the window class cannot be registered) leaves the static unbuilt, so
  // the next call tries again.
  static WindowsApi api;
  return api;
}

}  // namespace Vantor

// The window-system backend of Linux: X11.
#include <Vantor/system/api/x11api.h>
#include <Vantor/system/systemapi.h>

namespace Vantor {

SystemApi& SystemApi::inst() {
  // A constructor that throws leaves the static unbuilt, so the next call tries again.
  static X11Api api;
  return api;
}

}  // namespace Vantor

#include "surfaceextension.h"

namespace vantor_kit {

// The engine's windows on Linux are X11 windows, reached through Xlib.
const char* platformSurfaceExtension() {
  return "VK_KHR_xlib_surface";
}

}  // namespace vantor_kit

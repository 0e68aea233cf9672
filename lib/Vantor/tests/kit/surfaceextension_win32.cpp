/*
 * Gives the Win32 surface extension's name as a static string nobody frees.
 */
#include "surfaceextension.h"

namespace vantor_kit {

const char* platformSurfaceExtension() {
  return "VK_KHR_win32_surface";
}

}  // namespace vantor_kit

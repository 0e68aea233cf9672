#include "residentdrivers.h"

namespace vantor_kit {

// The Windows build runs without LeakSanitizer, whose reports of an unloaded driver's caches this
// prevents on POSIX (residentdrivers_posix.cpp): nothing needs to stay loaded.
void keepVulkanDriversLoaded() {}

}  // namespace vantor_kit

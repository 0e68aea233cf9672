#pragma once

namespace vantor_kit {

// The Vulkan instance extension through which this platform's windows get their surfaces, as the
// tests expect the instance to ask for it.
const char* platformSurfaceExtension();

}  // namespace vantor_kit

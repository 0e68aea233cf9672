#pragma once

namespace vantor_kit {

// The Vulkan loader unloads the driver with the last instance, and a driver's process-wide
// caches (lavapipe keeps the shaders it builds for blits there) then lose the only pointers to
// them: LeakSanitizer reports the blocks as leaks from frames of a module that is no longer mapped.
// Marking every loaded Vulkan driver as never unloaded keeps those caches reachable, as they are in
// a program that keeps its instance. Call it after an instance exists; repeated calls are cheap.
// (residentdrivers_posix.cpp; residentdrivers_win32.cpp does nothing, with no LeakSanitizer there.)
void keepVulkanDriversLoaded();

}  // namespace vantor_kit

#pragma once

namespace vantor_test {

// The Vulkan loader's own definition of a function that this test program defines again, to
// count its calls: the next definition after the program's on POSIX (vkloaderfunction_posix.cpp),
// the export of vulkan-1.dll on Windows (vkloaderfunction_win32.cpp). Aborts when there is none.
void* vulkanLoaderFunction(const char* name);

}  // namespace vantor_test

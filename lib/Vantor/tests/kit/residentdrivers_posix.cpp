#include "residentdrivers.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantor_kit {

namespace {
int collectDriver(dl_phdr_info* info, size_t, void* out) {
  const char* name = info->dlpi_name;
  if (name == nullptr || name[0] == '\0') return 0;
  const char* base = std::strrchr(name, '/');
  base             = base != nullptr ? base + 1 : name;
  // Drivers are named libvulkan_<driver>.so; the loader itself (libvulkan.so) stays loaded anyway.
  if (std::strncmp(base, "libvulkan_", 10) == 0)
    static_cast<std::vector<std::string>*>(out)->emplace_back(name);
  return 0;
}
}  // namespace

void keepVulkanDriversLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(collectDriver, &drivers);
  // RTLD_NOLOAD only promotes the flags of a library that is already mapped; the extra reference
  // is never dropped on purpose.
  for (auto& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace vantor_kit

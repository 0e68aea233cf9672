#pragma once

#include "graphics/visualfx.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skarda {
class DaedalusVm;
}

// The visual effects of "VisualFx.dat". The machine stays for the table's lifetime, since an effect reads
// its keys from it; an effect is built on its first request and kept until the table goes.
class VisualFxDefinitions final {
 public:
  // Throws what loading the script throws.
  VisualFxDefinitions();
  ~VisualFxDefinitions();
  VisualFxDefinitions(const VisualFxDefinitions&)            = delete;
  VisualFxDefinitions& operator=(const VisualFxDefinitions&) = delete;

  // The visual effect of that name, or null.
  const VisualFx* get(std::string_view name);

 private:
  std::unique_ptr<skarda::DaedalusVm> vm;
  // An entry without an effect stands for one still being built.
  std::unordered_map<std::string, std::unique_ptr<VisualFx>> vfx;
};

#pragma once

#include "graphics/visualfx.h"

#include <memory>
#include <string_view>

namespace skarda {
class DaedalusVm;
}

// The table read from "VisualFx.dat". The machine over the script stays for the table's lifetime, since
// entries are built from it on demand; the entries themselves come with the script bindings.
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
};

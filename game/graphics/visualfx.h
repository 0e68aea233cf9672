#pragma once

#include <string>
#include <string_view>

namespace skarda {
class DaedalusVm;
class IEffectBase;
}  // namespace skarda

// A visual effect as the effect script defines it. So far it keeps its name and the effect it starts
// on creation; the other fields and the effect logic come with the effect subsystem.
class VisualFx {
 public:
  // One key of an effect: how an effect changes a particle system at a moment of its life.
  class Key {};

  VisualFx() = default;
  // Asks the global object for the effect it creates, which may be itself while it is being built.
  VisualFx(const skarda::IEffectBase& src, skarda::DaedalusVm& vm, std::string_view name);

  std::string dbgName;
  const VisualFx* emFXCreate = nullptr;
};
